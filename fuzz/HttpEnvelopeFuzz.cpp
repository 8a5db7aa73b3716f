// The HTTP service's texts, without a network: the command taken from a URL, the form fields
// of a POST query and the body they are sent as, the answer envelope and the length header.
//
// The input's first line is a URL (its command names the envelope) and a "Content-Length"
// value; the rest is a POST query and an answer body. Checked: the command is the URL's last
// path piece before any "?"; Post keeps exactly the pieces with one "=", newPost refuses a
// piece without "=" and otherwise gives back the query; the form body decodes to the same
// fields; an answer that is a JSON object (without "cmd") comes back as that object with the
// command added; the length reads as a plain 32-bit integer or as "".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/Exceptions.h"
#include "engine/net/WebRequest.h"
#include "net/HttpRequestOperation.h"
#include "net/HttpService.h"

namespace {

using Corvane::Service::HttpService;
using Corvane::Service::Net::HttpRequestOperation;
using Fields = HttpService::FormFields;

[[noreturn]] void Fail() { __builtin_trap(); }

std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? text.npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // the body uses upper-case digits only
}

// application/x-www-form-urlencoded back to text; nothing for a byte that should have been
// escaped, or a bad escape.
std::optional<std::string> FormDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            if (i + 2 >= s.size()) return std::nullopt;
            const int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' ||
                   c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

void CheckFormBody(const Fields& fields) {
    const std::string body = Engine::WebRequest::FormBody(fields);
    if (fields.empty()) {
        if (!body.empty()) Fail();
        return;
    }
    const std::vector<std::string> pairs = Split(body, '&');
    if (pairs.size() != fields.size()) Fail();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const std::vector<std::string> nv = Split(pairs[i], '=');
        if (nv.size() != 2) Fail();
        if (FormDecode(nv[0]) != fields[i].first || FormDecode(nv[1]) != fields[i].second) Fail();
    }
}

void CheckCommand(const std::string& url) {
    try {
        const std::string command = HttpService::ParseCommand(url);
        if (command.find('/') != std::string::npos || command.find('?') != std::string::npos) Fail();
        const std::size_t slash = url.rfind('/');
        const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
        if (url.compare(start, command.size(), command) != 0) Fail();
        if (start + command.size() != url.size() && url[start + command.size()] != '?') Fail();
    } catch (const Engine::ArgumentException&) {
        const std::size_t question = url.find('?');
        if (question == std::string::npos || url.rfind('/') < question) Fail();
    }
}

void CheckQuery(const std::string& query) {
    // Post: the pieces with exactly one "=", in order.
    Fields expected;
    for (const std::string& piece : Split(query, '&')) {
        const std::vector<std::string> nv = Split(piece, '=');
        if (nv.size() == 2) expected.emplace_back(nv[0], nv[1]);
    }
    const Fields post = HttpService::PostFields(query);
    if (post != expected) Fail();
    CheckFormBody(post);

    // newPost: every piece split at its first "=", or refused; joined again it is the query.
    bool everyPieceHasEq = true;
    for (const std::string& piece : Split(query, '&'))
        everyPieceHasEq = everyPieceHasEq && piece.find('=') != piece.npos;
    try {
        const Fields fields = HttpService::NewPostFields(query);
        if (!everyPieceHasEq) Fail();
        std::string joined;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].first.find('=') != std::string::npos) Fail();
            joined += (i ? "&" : "") + fields[i].first + "=" + fields[i].second;
        }
        if (joined != query) Fail();
        CheckFormBody(fields);
    } catch (const Engine::ArgumentException&) {
        if (everyPieceHasEq) Fail();
    }
}

bool ValidUtf8(const std::string& s) {
    try {
        (void)nlohmann::json(s).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

void CheckEnvelope(const std::string& command, const std::string& body, long code) {
    const std::string envelope = HttpRequestOperation::SuccessEnvelope(command, body);
    const nlohmann::json bodyJson = nlohmann::json::parse(body, nullptr, false);
    if (body.empty() || (body[0] == '{' && bodyJson.is_object() && !bodyJson.contains("cmd"))) {
        const nlohmann::json answer = nlohmann::json::parse(envelope, nullptr, false);
        if (!answer.is_object()) Fail();
        const auto cmd = answer.find("cmd");
        if (cmd == answer.end() || !cmd->is_string()) Fail();
        if (ValidUtf8(command) && cmd->get<std::string>() != command) Fail();
        nlohmann::json rest = answer;
        rest.erase("cmd");
        if (rest != (body.empty() ? nlohmann::json::object() : bodyJson)) Fail();
    }
    if (!body.empty() && (envelope.empty() || envelope[0] != body[0])) Fail();

    const nlohmann::json failure =
        nlohmann::json::parse(HttpRequestOperation::FailureEnvelope(command, code), nullptr, false);
    if (!failure.is_object() || failure.size() != 2 || failure.value("error", 0L) != code ||
        !failure.contains("cmd") || !failure.at("cmd").is_string())
        Fail();
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void CheckLength(const std::string& header) {
    std::string_view s = header;
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    std::optional<std::int64_t> plain;
    bool negative = false;
    std::string_view digits = s;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
        while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
        if (digits.size() <= 10) {
            std::int64_t v = 0;
            for (char c : digits) v = v * 10 + (c - '0');
            v = negative ? -v : v;
            if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
                plain = v;
        }
    }
    const std::string got = HttpRequestOperation::ParseLength(header);
    if (got != (plain ? std::to_string(*plain) : std::string())) Fail();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Line 1: the URL; line 2: the length header; the rest: the query, then (after a blank
    // line) the answer body. The whole input is also tried as a body.
    const std::size_t nl1 = std::min(input.find('\n'), input.size());
    const std::size_t nl2 = std::min(input.find('\n', std::min(nl1 + 1, input.size())), input.size());
    const std::string url = input.substr(0, nl1);
    const std::string header = nl1 < input.size() ? input.substr(nl1 + 1, nl2 - nl1 - 1) : std::string();
    const std::string tail = nl2 < input.size() ? input.substr(nl2 + 1) : std::string();
    const std::size_t gap = tail.find("\n\n");
    const std::string query = tail.substr(0, gap);
    const std::string body = gap == std::string::npos ? std::string() : tail.substr(gap + 2);

    CheckCommand(url);
    std::string command;
    try {
        command = HttpService::ParseCommand(url);
    } catch (const Engine::ArgumentException&) {
        command = url;
    }
    CheckLength(header);
    CheckQuery(query);
    const long code = static_cast<long>(size) * 37 - 500;
    CheckEnvelope(command, body, code);
    CheckEnvelope(command, input, code);
    return 0;
}
