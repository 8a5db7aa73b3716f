#pragma once
// The development content server: serves a content folder over HTTP on loopback (GET and HEAD,
// Content-Length, single byte ranges, strong ETags and If-Range) and logs every request. For testing an update flow it can
// misbehave on purpose: answer late, cut a transfer after some bytes, ignore ranges, answer
// an error status for paths that match a pattern, or let a random fraction of answers go wrong.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Corvane::Content {

struct ServeFaults {
    int delayMs = 0;                // wait before every answer
    std::int64_t cutAfterBytes = -1;  // close the connection after this many body bytes (< 0: never)
    bool ignoreRanges = false;      // answer 200 with the whole file even when a range was asked for
    struct StatusRule {
        std::string pattern;  // '*' matches any run of characters, '?' one character
        int status;
    };
    std::vector<StatusRule> statusRules;  // the first rule whose pattern matches the path wins
    // Random faults: this fraction (0..1) of the answers to GET requests for a file goes wrong
    // in one of the ways of FaultKind. Which answers, and how, follows from the seed and the
    // request's number alone.
    double faultRate = 0;
    std::uint64_t faultSeed = 0;
    int faultDelayMs = 2000;  // how late a "delay" fault answers
};

enum class FaultKind { None, Status500, Status503, Cut, Corrupt, Delay };

// What a random fault does to one answer of `length` body bytes.
struct FaultChoice {
    FaultKind kind = FaultKind::None;
    std::uint64_t cutAt = 0;            // Cut: the body bytes sent before the connection closes
    // Corrupt: body offsets whose byte gets its high bit toggled (a text answer turns invalid
    // rather than quietly different)
    std::vector<std::uint64_t> flips;
};

struct ServeOptions {
    std::filesystem::path root;
    std::string host = "127.0.0.1";  // loopback only: 127.0.0.0/8 or ::1
    int port = 0;                    // 0: any free port
    ServeFaults faults;
};

class DevContentServer {
public:
    // Binds at once; throws Engine::ArgumentException for a host that is not loopback and
    // Engine::IOException when the root is not a directory or the port cannot be bound.
    explicit DevContentServer(ServeOptions options);
    ~DevContentServer();
    DevContentServer(const DevContentServer&) = delete;
    DevContentServer& operator=(const DevContentServer&) = delete;

    int port() const;
    // "http://127.0.0.1:PORT/"
    std::string baseUrl() const;

    // Serves on a thread of its own until Stop (or destruction).
    void Start();
    // Serves on the calling thread until Stop is called from another thread.
    void Run();
    void Stop();

    // Requests answered so far.
    std::int64_t requestCount() const;

    // Random faults injected so far.
    std::int64_t faultCount() const;

    // The fault for request number `index` (counted from 0) with these rate and seed; the same
    // arguments give the same choice. Every kind but None is equally likely.
    static FaultChoice ChooseFault(double rate, std::uint64_t seed, std::uint64_t index, std::uint64_t length);
    static const char* FaultName(FaultKind kind);

    // Parses "PATTERN=STATUS" (as given on the command line).
    static ServeFaults::StatusRule ParseStatusRule(const std::string& text);
    static bool IsLoopback(const std::string& host);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Corvane::Content
