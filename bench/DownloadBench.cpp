// Downloading one 1 GiB file from nginx on loopback with the download queue, while the frame loop
// runs flat out, against `curl -s -o` fetching the same file in the same run.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BenchTools.h"
#include "engine/runtime/Runtime.h"
#include "net/download/DownloadService.h"
#include "support/NginxServer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Corvane::Service::DownloadService;
using CorvaneTest::NginxServer;

constexpr std::uint64_t kFileBytes = 1ull << 30;
// Reported next to the measured ratio so the two can be read together; the benchmark itself does
// not compare them.
constexpr double kGoal = 0.9;
// Longest wait for one queue download. A stalled transfer then ends as a failure instead of
// running frames forever.
constexpr double kGiveUpSeconds = 600;

using CorvaneBench::OnPath;
using CorvaneBench::Seconds;

// The served file, the server's folders and both destinations in one temporary folder; the
// file holds pseudo-random bytes (every 4 MiB block differs) so nothing is sparse or trivially
// compressible on the way.
struct Fixture {
    fs::path dir;
    fs::path served;
    std::string error;

    Fixture() {
        dir = fs::temp_directory_path() / ("corvane-bench-download-" + std::to_string(getpid()));
        fs::create_directories(dir / "www");
        served = dir / "www" / "big.bin";
        // 4 MiB is 524,288 words of 8 bytes, and 256 such blocks fill the 1 GiB file.
        std::vector<std::uint64_t> block((4u << 20) / sizeof(std::uint64_t));
        // The fixed seed gives the same file contents on every run.
        std::mt19937_64 gen(42);
        for (auto& w : block) w = gen();
        std::ofstream out(served, std::ios::binary | std::ios::trunc);
        const std::uint64_t blockBytes = block.size() * sizeof(std::uint64_t);
        for (std::uint64_t written = 0; written < kFileBytes; written += blockBytes) {
            // The block's offset goes into its first word, which makes each block unique without
            // generating 4 MiB of new random data every time.
            block[0] = written;
            block[block.size() / 2] ^= gen();
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(blockBytes));
        }
        // Closing flushes the last bytes, so the check below also sees a late write error.
        out.close();
        if (!out) error = "could not write " + served.string();
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Seconds curl took to fetch url into dest; negative when it could not be run or failed.
double CurlSeconds(const std::string& url, const fs::path& dest) {
    // argv points into these strings, so they must stay alive and unchanged until the child is
    // spawned.
    std::vector<std::string> args = {"curl", "-s", "-o", dest.string(), url};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = Seconds(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// A missing or unreadable file gives 0, which never equals kFileBytes, so callers need only one
// comparison.
std::uint64_t SizeOf(const fs::path& p) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

// True when both files hold the same bytes.
bool SameBytes(const fs::path& a, const fs::path& b) {
    std::ifstream ia(a, std::ios::binary), ib(b, std::ios::binary);
    std::vector<char> ba(1u << 20), bb(1u << 20);
    while (ia && ib) {
        ia.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        ib.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        // Counts are compared first, so files of different length fail here and memcmp looks only
        // at bytes that were read. For two 1 GiB files, 1024 full reads match and the 1025th gets
        // 0 bytes and ends both streams.
        if (ia.gcount() != ib.gcount() || std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(ia.gcount())) != 0)
            return false;
    }
    return !ia && !ib;
}

// Seconds the download queue took to fetch url into dest while frames ran back to back;
// negative on a failed or overlong download. longestFrame gets the slowest single frame.
double OursSeconds(Engine::Runtime& runtime, const std::string& url, const fs::path& dest, double& longestFrame) {
    // Atomic, so the handler may set it from another thread while this one polls.
    std::atomic<int> outcome{0};  // 0 running, 1 done, -1 failed
    DownloadService::CompleteHandler onComplete = [&outcome](bool ok) { outcome = ok ? 1 : -1; };
    // Registered before Start, so that even a very quick completion is seen.
    DownloadService::add_onComplete(onComplete);
    const auto start = Clock::now();
    DownloadService::Start(url, dest.string(), static_cast<std::int64_t>(kFileBytes));
    while (outcome == 0 && Seconds(start) < kGiveUpSeconds) {
        const auto frameStart = Clock::now();
        runtime.RunFrames(1, 1.0 / 60.0);
        // Not reset here, so the caller's value ends up as the slowest frame of all iterations.
        longestFrame = std::max(longestFrame, Seconds(frameStart));
    }
    const double seconds = Seconds(start);
    // The handler refers to the local outcome, so it has to be removed before this function
    // returns, after a timeout as well.
    DownloadService::remove_onComplete(onComplete);
    return outcome == 1 ? seconds : -1;
}

// Checks for both tools before building the fixture, so a missing one skips the benchmark without
// writing 1 GiB first. Each iteration then downloads the file once with the queue and once with
// curl.
void BM_Download1GiBFromNginx(benchmark::State& state) {
    if (!NginxServer::Installed()) {
        state.SkipWithError("nginx is not installed (scripts/setup.sh installs nginx-light)");
        return;
    }
    if (!OnPath("curl")) {
        state.SkipWithError("curl is not installed (scripts/setup.sh installs it)");
        return;
    }
    // Declared before the server, so it is destroyed after it and the folder is not deleted while
    // nginx still serves from it.
    Fixture f;
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    NginxServer nginx(f.dir, {.sendfile = true});
    std::string error;
    if (!nginx.Start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string url = nginx.Url("big.bin");
    const fs::path oursDest = f.dir / "ours" / "big.bin";
    const fs::path curlDest = f.dir / "curl.bin";

    Engine::Runtime runtime({.clock = std::make_shared<Engine::SteppedClock>()});
    DownloadService::set_breakPointResume(false);
    DownloadService::set_maxDownloading(1);
    DownloadService::Init();

    double ours = 0, peer = 0, longestFrame = 0;
    for (auto _ : state) {
        std::error_code ec;
        // Neither side may find its file from the previous iteration. On the first pass there is
        // nothing to remove.
        fs::remove(oursDest, ec);
        fs::remove(curlDest, ec);
        const double o = OursSeconds(runtime, url, oursDest, longestFrame);
        const double p = CurlSeconds(url, curlDest);
        // Checked after both timings, so the comparison does not enter ours or peer. The cheap
        // size test comes first and spares reading 1 GiB when the length is already wrong.
        if (o < 0 || SizeOf(oursDest) != kFileBytes || !SameBytes(oursDest, f.served)) {
            state.SkipWithError("the download queue failed to fetch the file");
            return;
        }
        // Without -f, curl exits with 0 even when the server answers with an error page, so the
        // size is checked too.
        if (p < 0 || SizeOf(curlDest) != kFileBytes) {
            state.SkipWithError("curl failed to fetch the file");
            return;
        }
        ours += o;
        peer += p;
    }
    const double n = static_cast<double>(state.iterations());
    const double mib = static_cast<double>(kFileBytes) / (1024.0 * 1024.0);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // With 2 iterations, totals of 4 s for ours and 3.6 s for curl give 512 and about 569 MiB/s, a
    // ratio of 0.9.
    const double oursRate = mib / (ours / n);
    const double curlRate = mib / (peer / n);
    state.counters["ours_MiB_per_s"] = oursRate;
    state.counters["curl_MiB_per_s"] = curlRate;
    state.counters["ratio"] = oursRate / curlRate;
    state.counters["goal"] = kGoal;
    // ru_maxrss is in KiB on Linux and covers this process, not the curl child.
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["longest_frame_ms"] = longestFrame * 1000.0;
}
// Wall time is used because curl works in its own process. The library's time column spans both
// downloads and the comparison, so the counters are the figures to read.
BENCHMARK(BM_Download1GiBFromNginx)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
