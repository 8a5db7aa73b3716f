/*
 * Serves the files below one root folder on a loopback HTTP port and can spoil its answers on
 * purpose. The constructor checks host and root, registers the handlers and binds the port; Start
 * or Run then accepts connections until Stop. In Handle a request takes a number, meets the fixed
 * status rules, is resolved to a file inside the root, has its range worked out, may draw a random
 * fault and is streamed in chunks. The handlers share Impl: options and root are settled before
 * listening, and the counters are atomic because the library answers on several threads.
 */
#include "content/DevContentServer.h"

#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"

namespace Corvane::Content {

namespace {

// The pattern must cover the whole text, and '*' also runs across '/': "*.zip" matches "/a/b.zip"
// but not "/a/b.zip.tmp".
bool Matches(const char* pattern, const char* text) {
    if (*pattern == '\0') return *text == '\0';
    // A star first tries to match nothing, then swallows one character and stays in force for the
    // rest.
    if (*pattern == '*') return Matches(pattern + 1, text) || (*text != '\0' && Matches(pattern, text + 1));
    if (*text == '\0') return false;
    return (*pattern == '?' || *pattern == *text) && Matches(pattern + 1, text + 1);
}

// A single range "bytes=FIRST-" or "bytes=FIRST-LAST"; false for anything else.
bool ParseRange(const std::string& header, std::uint64_t size, std::uint64_t& first, std::uint64_t& last) {
    const std::string prefix = "bytes=";
    if (header.compare(0, prefix.size(), prefix) != 0) return false;
    std::string range = header.substr(prefix.size());
    if (range.find(',') != std::string::npos) return false;
    std::size_t dash = range.find('-');
    // A suffix range such as "bytes=-500" has its dash at 0 and is refused, so the whole file is
    // sent.
    if (dash == std::string::npos || dash == 0) return false;
    try {
        first = std::stoull(range.substr(0, dash));
        // An open end means the last byte: "bytes=100-" of a 1000-byte file gives 100 to 999.
        last = dash + 1 < range.size() ? std::stoull(range.substr(dash + 1)) : (size ? size - 1 : 0);
    } catch (...) {
        return false;
    }
    // An end past the file is clamped, but a start past it is left as it is for Handle to answer
    // with 416.
    if (last >= size) last = size ? size - 1 : 0;
    return true;
}

// The validators of a file's current version: a strong ETag made of its size and its
// modification time to the nanosecond, and the modification time as an HTTP date.
struct Validators {
    std::string etag;
    std::string lastModified;
};

Validators ValidatorsOf(const std::filesystem::path& file) {
    Validators v;
    struct stat st {};
    // Both strings stay empty when the file cannot be read; Handle then sends no validator
    // headers.
    if (::stat(file.c_str(), &st) != 0) return v;
    const auto nanos = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000ull +
                       static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
    // Size and time are written in hex, so a 255-byte file has a tag starting with "ff-". Two
    // writes of the same size within one second still get different tags if their nanoseconds
    // differ.
    v.etag = fmt::format("\"{:x}-{:x}\"", static_cast<std::uint64_t>(st.st_size), nanos);
    std::tm tm {};
    ::gmtime_r(&st.st_mtim.tv_sec, &tm);
    // HTTP dates need the English names whatever the locale, so they come from fixed tables.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    v.lastModified = fmt::format("{}, {:02d} {} {:04d} {:02d}:{:02d}:{:02d} GMT", kDays[tm.tm_wday], tm.tm_mday,
                                 kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return v;
}

// Whether an If-Range value names the current version: the same strong tag, or exactly the
// modification date (a weak tag never matches).
bool IfRangeHolds(const std::string& ifRange, const Validators& v) {
    // Without If-Range the range is unconditional.
    if (ifRange.empty()) return true;
    if (ifRange.front() == '"') return ifRange == v.etag;
    if (ifRange.rfind("W/", 0) == 0) return false;
    return ifRange == v.lastModified;
}

// SplitMix64: a fixed, well-mixed function of its input, the same on every platform.
std::uint64_t Mix(std::uint64_t x) {
    // Without this addition an input of 0 would come out as 0, since the shifts and products below
    // keep it.
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

} // namespace

struct DevContentServer::Impl {
    ServeOptions options;
    // In canonical form, because Resolve compares it with canonical paths.
    std::filesystem::path root;
    httplib::Server server;
    int port = 0;
    std::thread thread;
    // Also the source of each request's number, which ChooseFault takes as its index.
    std::atomic<std::int64_t> requests{0};
    std::atomic<std::int64_t> faults{0};

    void Log(const httplib::Request& req, int status, std::uint64_t bytes, const std::string& note = {}) {
        std::string range = req.get_header_value("Range");
        Engine::Debug::Log(fmt::format("serve: {} {}{} -> {} ({} bytes){}", req.method, req.path,
                                       range.empty() ? "" : " " + range, status, bytes, note));
    }

    // The file for a request path, inside the root; empty when there is none.
    std::filesystem::path Resolve(const std::string& path) const {
        // The leading '/' has to go, because joining an absolute path to the root would replace
        // the root. Normalising folds "a/../b" to "b" and leaves ".." in front only when the path
        // climbs above its start.
        std::filesystem::path rel = std::filesystem::path(path).relative_path().lexically_normal();
        if (rel.empty() || *rel.begin() == "..") return {};
        std::error_code ec;
        // Links are resolved here; a missing file is no error at this step and is turned away by
        // the regular-file test below.
        std::filesystem::path full = std::filesystem::weakly_canonical(root / rel, ec);
        if (ec) return {};
        // Compared component by component, so with the root "/srv/data" the path "/srv/data2/x"
        // does not count as inside.
        auto [rootEnd, fullIt] = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
        if (rootEnd != root.end()) return {};  // left the root through a link
        if (!std::filesystem::is_regular_file(full, ec)) return {};
        return full;
    }

    void Handle(const httplib::Request& req, httplib::Response& res, bool head) {
        // The old value is the number, so the first request is 0. Requests that end in 404 or in a
        // status rule use up a number too, which shifts the random faults of later ones.
        const auto index = static_cast<std::uint64_t>(requests++);
        // The ranges are answered here (or ignored on purpose), never by the library.
        const_cast<httplib::Request&>(req).ranges.clear();
        if (options.faults.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options.faults.delayMs));
        // The rules come before the file lookup, so they also apply to paths that do not exist.
        for (const auto& rule : options.faults.statusRules) {
            if (Matches(rule.pattern.c_str(), req.path.c_str())) {
                res.status = rule.status;
                res.set_content(fmt::format("status {} for {}", rule.status, req.path), "text/plain");
                Log(req, rule.status, res.body.size());
                return;
            }
        }
        std::filesystem::path file = Resolve(req.path);
        if (file.empty()) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            Log(req, 404, res.body.size());
            return;
        }
        std::error_code ec;
        const std::uint64_t size = std::filesystem::file_size(file, ec);
        // The whole file, unless a range narrows it below.
        std::uint64_t first = 0, last = size ? size - 1 : 0;
        const Validators validators = ValidatorsOf(file);
        std::string rangeHeader = req.get_header_value("Range");
        // A range of another version of the file would be spliced onto the client's bytes:
        // when If-Range names another version the whole file is sent instead.
        const std::string ifRange = req.get_header_value("If-Range");
        const bool changed = !rangeHeader.empty() && !IfRangeHolds(ifRange, validators);
        bool partial = !rangeHeader.empty() && !changed && !options.faults.ignoreRanges &&
                       ParseRange(rangeHeader, size, first, last);
        if (partial && first >= size) {
            res.status = 416;
            res.set_header("Content-Range", fmt::format("bytes */{}", size));
            if (!validators.etag.empty()) res.set_header("ETag", validators.etag);
            Log(req, 416, 0);
            return;
        }
        // Both ends are included: 100 to 199 is 100 bytes. An empty file needs its own case, as 0
        // - 0 + 1 would give 1.
        const std::uint64_t length = size == 0 ? 0 : last - first + 1;
        FaultChoice fault;
        if (!head && options.faults.faultRate > 0)
            fault = ChooseFault(options.faults.faultRate, options.faults.faultSeed, index, length);
        std::string note = changed ? " [changed since " + ifRange + "]" : std::string();
        if (fault.kind != FaultKind::None) {
            ++faults;
            note += fault.kind == FaultKind::Cut ? fmt::format(" [fault: cut after {} bytes]", fault.cutAt)
                                                 : fmt::format(" [fault: {}]", FaultName(fault.kind));
        }
        // An error fault replaces the answer before any file header is set, so the error text
        // never carries the file's ETag.
        if (fault.kind == FaultKind::Status500 || fault.kind == FaultKind::Status503) {
            res.status = fault.kind == FaultKind::Status500 ? 500 : 503;
            res.set_content(fmt::format("status {} for {}", res.status, req.path), "text/plain");
            Log(req, res.status, res.body.size(), note);
            return;
        }
        // This comes on top of the fixed delayMs; afterwards the answer goes on as normal.
        if (fault.kind == FaultKind::Delay)
            std::this_thread::sleep_for(std::chrono::milliseconds(options.faults.faultDelayMs));
        res.status = partial ? 206 : 200;
        res.set_header("Accept-Ranges", "bytes");
        if (!validators.etag.empty()) {
            res.set_header("ETag", validators.etag);
            res.set_header("Last-Modified", validators.lastModified);
        }
        if (partial) res.set_header("Content-Range", fmt::format("bytes {}-{}/{}", first, last, size));
        Log(req, res.status, length, note);
        if (head) {
            res.set_header("Content-Length", std::to_string(length));
            return;
        }
        // Counts body bytes of this answer, not offsets in the file. With both a fixed and a
        // random cut the earlier one wins: 5000 and 1200 give 1200.
        std::int64_t cut = options.faults.cutAfterBytes;
        if (fault.kind == FaultKind::Cut) {
            const auto at = static_cast<std::int64_t>(fault.cutAt);
            cut = cut < 0 ? at : std::min(cut, at);
        }
        // The library calls the provider after Handle has returned, so the lambda must own what it
        // uses. Shared pointers also keep it copyable, which a stream held by value would not be.
        auto flips = std::make_shared<std::vector<std::uint64_t>>(std::move(fault.flips));
        auto stream = std::make_shared<std::ifstream>(file, std::ios::binary);
        // The full length is announced even when a cut is planned, so the client can tell that the
        // body stopped short.
        res.set_content_provider(
            static_cast<std::size_t>(length), "application/octet-stream",
            [stream, first, cut, flips](std::size_t offset, std::size_t want, httplib::DataSink& sink) {
                // Limits the buffer to 256 KiB a call; the library calls again with the next
                // offset.
                std::size_t n = std::min<std::size_t>(want, 256 * 1024);
                if (cut >= 0) {
                    if (static_cast<std::int64_t>(offset) >= cut) return false;  // drop the connection
                    // Trimmed so that exactly the cut length goes out: for a cut at 300000, full
                    // chunks give 262144 bytes, then 37856, and the next call returns false.
                    n = std::min<std::size_t>(n, static_cast<std::size_t>(cut - static_cast<std::int64_t>(offset)));
                }
                std::string buffer(n, '\0');
                // The offset counts from the start of the body, so the start of the range is
                // added.
                stream->seekg(static_cast<std::streamoff>(first + offset));
                stream->read(buffer.data(), static_cast<std::streamsize>(n));
                std::size_t got = static_cast<std::size_t>(stream->gcount());
                // The file has become shorter since its size was read; the announced length can no
                // longer be reached.
                if (got == 0) return false;
                // The flips are body offsets, so each is tested against the current chunk: 300000
                // falls in the chunk at 262144, at buffer index 37856.
                for (std::uint64_t at : *flips)
                    if (at >= offset && at < offset + got) buffer[at - offset] ^= static_cast<char>(0x80);
                return sink.write(buffer.data(), got);
            });
    }
};

// Uses no state but its arguments, so a run can be repeated from its seed. A rate of 0 never gives
// a fault and a rate of 1 always does, because the drawn number is at least 0 and below 1.
FaultChoice DevContentServer::ChooseFault(double rate, std::uint64_t seed, std::uint64_t index, std::uint64_t length) {
    FaultChoice choice;
    // The index is mixed before it meets the seed; a plain seed ^ index would give seed 1, request
    // 0 the same draw as seed 0, request 1.
    std::uint64_t h = Mix(seed ^ Mix(index));
    // The top 53 bits as a number in [0, 1).
    if (static_cast<double>(h >> 11) * 0x1.0p-53 >= rate) return choice;
    // A fresh draw, so that the kind does not hang on the number that just passed the rate test.
    h = Mix(h);
    constexpr FaultKind kinds[] = {FaultKind::Status500, FaultKind::Status503, FaultKind::Cut, FaultKind::Corrupt,
                                   FaultKind::Delay};
    choice.kind = kinds[h % std::size(kinds)];
    // An empty body can be neither cut nor damaged: it gets the error status instead.
    if (length == 0 && (choice.kind == FaultKind::Cut || choice.kind == FaultKind::Corrupt))
        choice.kind = FaultKind::Status500;
    // Lies in 0 to length - 1, so a cut always loses at least one byte, and 0 sends no body at
    // all. The length is not 0 here, thanks to the case above.
    if (choice.kind == FaultKind::Cut) choice.cutAt = Mix(h + 1) % length;
    if (choice.kind == FaultKind::Corrupt) {
        // One to three flips; each offset is drawn from an input of its own, apart from those for
        // the cut and the count.
        const std::uint64_t count = 1 + Mix(h + 2) % 3;
        for (std::uint64_t k = 0; k < count; ++k) choice.flips.push_back(Mix(h + 3 + k) % length);
    }
    return choice;
}

const char* DevContentServer::FaultName(FaultKind kind) {
    switch (kind) {
    case FaultKind::None: return "none";
    case FaultKind::Status500: return "status 500";
    case FaultKind::Status503: return "status 503";
    case FaultKind::Cut: return "cut";
    case FaultKind::Corrupt: return "corrupt";
    case FaultKind::Delay: return "delay";
    }
    return "?";
}

bool DevContentServer::IsLoopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

ServeFaults::StatusRule DevContentServer::ParseStatusRule(const std::string& text) {
    // The last '=' separates, so a pattern may contain one: "/a=b=503" gives "/a=b" and 503.
    std::size_t eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0) throw Engine::ArgumentException("expected PATTERN=STATUS, got '" + text + "'");
    int status = 0;
    try {
        status = std::stoi(text.substr(eq + 1));
    } catch (...) {
        throw Engine::ArgumentException("expected PATTERN=STATUS, got '" + text + "'");
    }
    if (status < 100 || status > 599) throw Engine::ArgumentException("status out of range in '" + text + "'");
    return {text.substr(0, eq), status};
}

DevContentServer::DevContentServer(ServeOptions options) : m_impl(std::make_unique<Impl>()) {
    if (!IsLoopback(options.host))
        throw Engine::ArgumentException("the content server only listens on loopback, not on '" + options.host + "'");
    std::error_code ec;
    if (!std::filesystem::is_directory(options.root, ec))
        throw Engine::IOException("'" + options.root.string() + "' is not a directory");
    m_impl->root = std::filesystem::canonical(options.root);
    // The argument is moved from here on; the code below reads impl->options.
    m_impl->options = std::move(options);
    // The handlers keep this raw pointer. It stays good because Impl lives on the heap and the
    // destructor stops the server before freeing it.
    Impl* impl = m_impl.get();
    impl->server.Get(".*", [impl](const httplib::Request& req, httplib::Response& res) { impl->Handle(req, res, false); });
    impl->server.Options(".*", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    // Stop waits for the connections a client keeps open: they are not kept idle for long.
    impl->server.set_keep_alive_timeout(1);
    // HEAD is answered by the GET handler without a body (the library drops it).
    const std::string& host = impl->options.host;
    // Binding here makes port() and baseUrl() usable before Start, also when the system picks the
    // port.
    impl->port = impl->options.port > 0
                     ? (impl->server.bind_to_port(host.c_str(), impl->options.port) ? impl->options.port : -1)
                     : impl->server.bind_to_any_port(host.c_str());
    if (impl->port <= 0) throw Engine::IOException("cannot listen on " + host);
}

// A thread still joinable when Impl is destroyed would end the program.
DevContentServer::~DevContentServer() { Stop(); }

int DevContentServer::port() const { return m_impl->port; }

std::string DevContentServer::baseUrl() const {
    const std::string& host = m_impl->options.host;
    // An IPv6 address needs brackets in a URL, or its colons would run into the port.
    return "http://" + (host == "::1" ? "[::1]" : host) + ":" + std::to_string(m_impl->port) + "/";
}

void DevContentServer::Start() {
    // A second Start is ignored until Stop has joined the thread.
    if (m_impl->thread.joinable()) return;
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->server.listen_after_bind(); });
    // Stop only reaches a server that is listening.
    while (!m_impl->server.is_running()) std::this_thread::yield();
}

void DevContentServer::Run() { m_impl->server.listen_after_bind(); }

// Stopping makes listen_after_bind return, which lets the join finish. A repeated call finds
// nothing left to join.
void DevContentServer::Stop() {
    m_impl->server.stop();
    if (m_impl->thread.joinable()) m_impl->thread.join();
}

// Counted on entry to Handle, so it includes requests still being answered but not OPTIONS.
std::int64_t DevContentServer::requestCount() const { return m_impl->requests.load(); }

// Status rules, the fixed delay and the fixed cut are not included.
std::int64_t DevContentServer::faultCount() const { return m_impl->faults.load(); }

} // namespace Corvane::Content
