// Whole-file MD5 (Tools::MD5File) against the OpenSSL command line on the same 256 MiB file,
// both measured in the same run; the file is read from the page cache by both.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "net/Tools.h"

extern char** environ;

namespace {

constexpr std::int64_t kFileBytes = std::int64_t{256} << 20;
constexpr double kMiB = 1024.0 * 1024.0;

// The digested file: made once, on first use, and removed when the program ends.
class DigestFile {
public:
    DigestFile() : m_path("/tmp/corvane-digest-bench-" + std::to_string(::getpid()) + ".bin") {
        int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // Nothing is thrown: m_ready stays false and the benchmark reports a skip.
        if (fd < 0) return;
        // 1 MiB is 131,072 words, and 256 chunks make up the file.
        std::vector<std::uint64_t> chunk((1 << 20) / sizeof(std::uint64_t));
        // The state must not be zero, since xorshift maps zero to itself. It carries over from
        // chunk to chunk, so the chunks do not repeat one another.
        std::uint64_t x = 0x9E3779B97F4A7C15ull;
        bool ok = true;
        for (std::int64_t written = 0; ok && written < kFileBytes;) {
            for (auto& word : chunk) {  // xorshift: incompressible, cheap to make
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                word = x;
            }
            const std::size_t bytes = chunk.size() * sizeof(std::uint64_t);
            // A short write counts as a failure and ends the loop.
            ok = ::write(fd, chunk.data(), bytes) == static_cast<ssize_t>(bytes);
            written += static_cast<std::int64_t>(bytes);
        }
        // close comes first in the condition, so the descriptor is released even when a write
        // failed.
        m_ready = ::close(fd) == 0 && ok;
    }
    ~DigestFile() { ::unlink(m_path.c_str()); }
    const std::string& path() const { return m_path; }
    bool ready() const { return m_ready; }

private:
    std::string m_path;
    bool m_ready = false;
};

const DigestFile& TheFile() {
    static DigestFile file;
    return file;
}

// Runs "openssl dgst -md5 -r <file>" and returns the digest it prints ("" on failure);
// `seconds` gets the child's whole run, process start included.
std::string OpenSslMd5(const std::string& path, double& seconds) {
    int out[2];
    if (::pipe(out) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe, and the read end, which only
    // the parent uses, is closed in the child.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* argv[] = {"openssl", "dgst", "-md5", "-r", path.c_str(), nullptr};
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "openssl", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // With the parent's write end closed, read reports end of file once openssl exits. Were it
    // still open, the loop below would wait forever.
    std::string text;
    char buffer[256];
    // Drains the pipe before waitpid, so the child cannot block on a full pipe while the parent
    // waits for it. A failed spawn skips the loop.
    for (ssize_t n; rc == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    // On any failure seconds keeps the caller's value; it is set only after a clean exit.
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // With -r the digest comes first, followed by a space and the file name, so the text is cut at
    // the first space.
    return text.substr(0, text.find(' '));
}

void BM_FileDigest_MD5File_vs_OpenSsl(benchmark::State& state) {
    const DigestFile& file = TheFile();
    if (!file.ready()) {
        state.SkipWithError("cannot make the 256 MiB file in /tmp");
        return;
    }
    double oursTotal = 0, peerTotal = 0;
    for (auto _ : state) {
        std::int64_t size = 0;
        auto start = std::chrono::steady_clock::now();
        std::string ours = Corvane::Tools::MD5File(file.path(), size);
        double oursSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Only our digest counts as the iteration's time; the openssl run goes into peerTotal
        // alone.
        state.SetIterationTime(oursSeconds);

        double peerSeconds = 0;
        std::string peer = OpenSslMd5(file.path(), peerSeconds);
        // Also a correctness check: the two texts must match exactly, letter case included, and
        // the reported size must be the full 256 MiB.
        if (peer.empty() || peer != ours || size != kFileBytes) {
            state.SkipWithError(("digests differ: ours " + ours + ", openssl " + peer).c_str());
            return;
        }
        oursTotal += oursSeconds;
        peerTotal += peerSeconds;
    }
    // The amount for all iterations together, as the totals are sums: 8 × 256 = 2048 MiB, so 4 s
    // in total is 512 MiB/s.
    const double mib = static_cast<double>(kFileBytes) / kMiB * static_cast<double>(state.iterations());
    state.SetBytesProcessed(kFileBytes * static_cast<std::int64_t>(state.iterations()));
    state.counters["ours_MiB/s"] = mib / oursTotal;
    state.counters["openssl_MiB/s"] = mib / peerTotal;
    // The times are inverted to compare speeds: 5 s for openssl against 4 s for ours gives 1.25,
    // and above 1 ours is faster.
    state.counters["ratio_ours/openssl"] = peerTotal / oursTotal;  // throughput ratio
}

// UseManualTime makes the library use the value from SetIterationTime instead of its own clock.
BENCHMARK(BM_FileDigest_MD5File_vs_OpenSsl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace
