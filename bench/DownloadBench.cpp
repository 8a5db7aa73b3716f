// Downloading one 1 GiB file from nginx on loopback with the download queue, while the frame loop
// runs flat out, against `curl -s -o` fetching the same file in the same run.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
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
#include <thread>
#include <vector>

#include "engine/runtime/Runtime.h"
#include "net/download/DownloadService.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Corvane::Service::DownloadService;

constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr std::uint64_t kFileBytes = 1ull << 30;
constexpr double kGoal = 0.9;
constexpr double kGiveUpSeconds = 600;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
    return false;
}

int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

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
        std::vector<std::uint64_t> block((4u << 20) / sizeof(std::uint64_t));
        std::mt19937_64 gen(42);
        for (auto& w : block) w = gen();
        std::ofstream out(served, std::ios::binary | std::ios::trunc);
        const std::uint64_t blockBytes = block.size() * sizeof(std::uint64_t);
        for (std::uint64_t written = 0; written < kFileBytes; written += blockBytes) {
            block[0] = written;
            block[block.size() / 2] ^= gen();
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(blockBytes));
        }
        out.close();
        if (!out) error = "could not write " + served.string();
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// nginx in the foreground on 127.0.0.1, everything it writes kept inside the fixture folder;
// stopped by the pid it was started with.
class Nginx {
public:
    Nginx(const fs::path& dir, int port) : m_dir(dir), m_port(port) {
        const std::string d = dir.string();
        std::ofstream conf(dir / "nginx.conf", std::ios::trunc);
        conf << "daemon off;\n"
                "master_process off;\n"
                "pid " << d << "/nginx.pid;\n"
                "error_log " << d << "/error.log;\n"
                "events {}\n"
                "http {\n"
                "  access_log off;\n"
                "  sendfile on;\n"
                "  client_body_temp_path " << d << "/client_body;\n"
                "  proxy_temp_path " << d << "/proxy;\n"
                "  fastcgi_temp_path " << d << "/fastcgi;\n"
                "  uwsgi_temp_path " << d << "/uwsgi;\n"
                "  scgi_temp_path " << d << "/scgi;\n"
                "  server { listen 127.0.0.1:" << port << "; root " << d << "/www; }\n"
                "}\n";
    }
    ~Nginx() { Stop(); }
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    bool Start(std::string& error) {
        const std::string prefix = m_dir.string();
        const std::string errorLog = (m_dir / "error.log").string();
        const std::string conf = (m_dir / "nginx.conf").string();
        std::vector<std::string> args = {kNginx, "-p", prefix, "-e", errorLog, "-c", conf};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (const int rc = ::posix_spawn(&pid, kNginx, nullptr, nullptr, argv.data(), environ); rc != 0) {
            error = "posix_spawn nginx failed: " + std::to_string(rc);
            return false;
        }
        m_pid = pid;
        for (int i = 0; i < 20000; ++i) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                error = "nginx exited at start-up: " + ReadText(m_dir / "error.log");
                return false;
            }
            if (Accepts(m_port)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        error = "nginx never accepted connections";
        Stop();
        return false;
    }

    void Stop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        bool reaped = false;
        for (int i = 0; i < 10000 && !reaped; ++i) {
            reaped = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
            if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }

    std::string Url(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/" + name;
    }

private:
    fs::path m_dir;
    int m_port;
    pid_t m_pid = -1;
};

// Seconds curl took to fetch url into dest; negative when it could not be run or failed.
double CurlSeconds(const std::string& url, const fs::path& dest) {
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
        if (ia.gcount() != ib.gcount() || std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(ia.gcount())) != 0)
            return false;
    }
    return !ia && !ib;
}

// Seconds the download queue took to fetch url into dest while frames ran back to back;
// negative on a failed or overlong download. longestFrame gets the slowest single frame.
double OursSeconds(Engine::Runtime& runtime, const std::string& url, const fs::path& dest, double& longestFrame) {
    std::atomic<int> outcome{0};  // 0 running, 1 done, -1 failed
    DownloadService::CompleteHandler onComplete = [&outcome](bool ok) { outcome = ok ? 1 : -1; };
    DownloadService::add_onComplete(onComplete);
    const auto start = Clock::now();
    DownloadService::Start(url, dest.string(), static_cast<std::int64_t>(kFileBytes));
    while (outcome == 0 && Seconds(start) < kGiveUpSeconds) {
        const auto frameStart = Clock::now();
        runtime.RunFrames(1, 1.0 / 60.0);
        longestFrame = std::max(longestFrame, Seconds(frameStart));
    }
    const double seconds = Seconds(start);
    DownloadService::remove_onComplete(onComplete);
    return outcome == 1 ? seconds : -1;
}

void BM_Download1GiBFromNginx(benchmark::State& state) {
    if (::access(kNginx, X_OK) != 0) {
        state.SkipWithError("nginx is not installed (scripts/setup.sh installs nginx-light)");
        return;
    }
    if (!OnPath("curl")) {
        state.SkipWithError("curl is not installed (scripts/setup.sh installs it)");
        return;
    }
    Fixture f;
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    Nginx nginx(f.dir, FreePort());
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
        fs::remove(oursDest, ec);
        fs::remove(curlDest, ec);
        const double o = OursSeconds(runtime, url, oursDest, longestFrame);
        const double p = CurlSeconds(url, curlDest);
        if (o < 0 || SizeOf(oursDest) != kFileBytes || !SameBytes(oursDest, f.served)) {
            state.SkipWithError("the download queue failed to fetch the file");
            return;
        }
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
    const double oursRate = mib / (ours / n);
    const double curlRate = mib / (peer / n);
    state.counters["ours_MiB_per_s"] = oursRate;
    state.counters["curl_MiB_per_s"] = curlRate;
    state.counters["ratio"] = oursRate / curlRate;
    state.counters["goal"] = kGoal;
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["longest_frame_ms"] = longestFrame * 1000.0;
}
BENCHMARK(BM_Download1GiBFromNginx)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
