// The settings texts: the packaged "Settings" document and the values its getters read.
//
// First byte even: the rest is the "Settings" resource; once it loads, its document written
// again reads back the same, and every key answers its first item's value through the getters.
// First byte odd: the rest is a list of values, one per line, stored with Set and read back.
// The number getters are held to a plain reading of the value: GetInt to [blanks][sign]digits
// [blanks] within 32 bits, GetFloat to the C library's reading of decimal text; either fails
// with FormatException only. GetBool is true exactly for "1", "true" and "yes" in any case.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Settings.h"
#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"
#include "engine/reflect/Document.h"
#include "engine/resources/Package.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Runtime.h"
#include "FuzzSupport.h"

namespace {

namespace fs = std::filesystem;
using Corvane::Settings;

Engine::Runtime* g_runtime = nullptr;
fs::path* g_home = nullptr;

[[noreturn]] void Fail() { __builtin_trap(); }

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsWhite(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsWhite(s.back())) s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// [sign]digits within 32 bits, after trimming; nothing otherwise.
std::optional<int> PlainInt(std::string_view text) {
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || !std::all_of(s.begin(), s.end(), IsDigit)) return std::nullopt;
    while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
    if (s.size() > 10) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    if (negative) v = -v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(v);
}

// The decimal text of a float value without group separators ([sign]digits[.digits][e[sign]
// digits], commas after the first integer digit dropped), for strtof; nothing when the value
// is not of that shape (the symbols, hex forms, ...).
std::optional<std::string> PlainDecimal(std::string_view text) {
    std::string_view s = Trim(text);
    std::string out;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) out += s[i++];
    std::size_t digits = 0;
    for (; i < s.size() && (IsDigit(s[i]) || (s[i] == ',' && digits > 0)); ++i)
        if (s[i] != ',') out += s[i], ++digits;
    if (i < s.size() && s[i] == '.') {
        out += s[i++];
        for (; i < s.size() && IsDigit(s[i]); ++i) out += s[i], ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        out += s[i++];
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) out += s[i++];
        std::size_t exponentDigits = 0;
        for (; i < s.size() && IsDigit(s[i]); ++i) out += s[i], ++exponentDigits;
        if (exponentDigits == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    return out;
}

void CheckGetters(const std::string& key, const std::string& value) {
    if (Settings::GetString(key, value + "x") != value) Fail();

    const std::optional<int> plainInt = PlainInt(value);
    try {
        const int got = Settings::GetInt(key, 0);
        if (!plainInt || got != *plainInt) Fail();
    } catch (const Engine::FormatException&) {
        if (plainInt) Fail();
    }

    const std::string lowered = Lower(Trim(value));
    const std::string_view symbol = !lowered.empty() && (lowered[0] == '+' || lowered[0] == '-')
                                        ? std::string_view(lowered).substr(1)
                                        : std::string_view(lowered);
    const bool isSymbol = symbol == "infinity" || symbol == "nan";
    const std::optional<std::string> decimal = PlainDecimal(value);
    try {
        const float got = Settings::GetFloat(key, 0.0f);
        if (isSymbol) {
            if (symbol == "nan" ? !std::isnan(got) : !std::isinf(got) || std::signbit(got) != (lowered[0] == '-'))
                Fail();
        } else {
            if (!decimal) Fail();
            errno = 0;
            const float expected = std::strtof(decimal->c_str(), nullptr);
            // Beyond float's range the value is infinite or zero, with its sign.
            if (!(got == expected || (std::isinf(got) && std::isinf(expected) && got == expected) ||
                  (got == 0.0f && expected == 0.0f)))
                Fail();
            if (std::signbit(got) != std::signbit(expected)) Fail();
        }
    } catch (const Engine::FormatException&) {
        if (isSymbol || decimal) Fail();
    }

    const bool truth = Lower(value) == "1" || Lower(value) == "true" || Lower(value) == "yes";
    if (Settings::GetBool(key, !truth) != truth) Fail();
}

void CheckDocument(const std::string& text) {
    g_runtime->package().AddResource("Settings", text, /*dataAsset=*/true);
    Settings::Init();
    auto store = Engine::Resources::Load<Settings>("Settings");
    if (!store) {
        // Nothing loaded: no store, every getter answers its default.
        if (Settings::GetString("key", "d") != "d" || Settings::GetInt("key", 5) != 5) Fail();
        return;
    }
    const std::string written = Engine::WriteDocument(*store);
    Engine::Ref<Engine::Object> again;
    try {
        again = Engine::CreateFromDocument(written, "Settings");
    } catch (const Engine::FormatException&) {
        Fail();
    }
    auto reread = std::dynamic_pointer_cast<Settings>(again);
    if (!reread || Engine::WriteDocument(*reread) != written) Fail();

    const nlohmann::json doc = nlohmann::json::parse(written, nullptr, false);
    if (doc.is_discarded()) Fail();
    const nlohmann::json& list = doc.at("fields").at("m_list");
    std::set<std::string> seen;
    for (const nlohmann::json& item : list) {
        const std::string key = item.at("key").get<std::string>();
        if (!seen.insert(key).second) continue;  // the first item with a key is the one read
        CheckGetters(key, item.at("value").get<std::string>());
    }
}

void CheckValues(std::string_view text) {
    // A resource that does not load leaves no store; Set starts an empty one.
    g_runtime->package().AddResource("Settings", "not a document", /*dataAsset=*/true);
    Settings::Init();
    std::size_t start = 0;
    for (int n = 0; start <= text.size() && n < 64; ++n) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string value(text.substr(start, end - start));
        Settings::Set("v", value);
        CheckGetters("v", value);
        start = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_home = new fs::path(CorvaneFuzz::QuietScratchDir("settings"));
    Engine::RuntimeOptions options;
    options.clock = std::make_shared<Engine::SteppedClock>();
    options.persistentDataPath = *g_home;
    g_runtime = new Engine::Runtime(options);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        CheckValues(rest);
    else
        CheckDocument(rest);
    return 0;
}
