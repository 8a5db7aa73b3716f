// A batch downloaded from a real nginx on loopback, with the server stopped in the middle of the
// first file and started again: the download must resume with a Range request and every file
// must end up byte for byte equal to the served one.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/Tools.h"
#include "net/download/DownloadService.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Corvane::Service::DownloadService;

constexpr const char* kNginx = "/usr/sbin/nginx";

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A port on 127.0.0.1 that nothing listened on a moment ago.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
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

// One nginx process in the foreground, serving `<dir>/www` on 127.0.0.1:port with its pid,
// logs and temporary folders all inside `dir`. Stopped by the pid it was started with, at the
// latest when the object goes (so a failing test never leaves it running).
class NginxProcess {
public:
    NginxProcess(fs::path dir, int port) : m_dir(std::move(dir)), m_port(port) {
        const std::string d = m_dir.string();
        std::ofstream conf(m_dir / "nginx.conf", std::ios::trunc);
        conf << "daemon off;\n"
                "master_process off;\n"
                "pid " << d << "/nginx.pid;\n"
                "error_log " << d << "/error.log;\n"
                "events {}\n"
                "http {\n"
                // The Range header is not in the default format: it is what shows a resume.
                "  log_format ranges '$request_uri \"$http_range\" $status $body_bytes_sent';\n"
                "  access_log " << d << "/access.log ranges;\n"
                "  client_body_temp_path " << d << "/client_body;\n"
                "  proxy_temp_path " << d << "/proxy;\n"
                "  fastcgi_temp_path " << d << "/fastcgi;\n"
                "  uwsgi_temp_path " << d << "/uwsgi;\n"
                "  scgi_temp_path " << d << "/scgi;\n"
                // Slow enough that the server can be stopped while the big file is under way.
                "  limit_rate 512k;\n"
                "  server { listen 127.0.0.1:" << m_port << "; root " << d << "/www; }\n"
                "}\n";
    }
    ~NginxProcess() { Stop(); }
    NginxProcess(const NginxProcess&) = delete;
    NginxProcess& operator=(const NginxProcess&) = delete;

    // Spawns nginx and waits until the port accepts connections; false (with the reason in
    // `error`) when it could not be spawned or exited first.
    bool Start(std::string& error) {
        const std::string prefix = m_dir.string();
        const std::string errorLog = (m_dir / "error.log").string();
        const std::string conf = (m_dir / "nginx.conf").string();
        // -e keeps nginx's start-up error log out of /var/log.
        std::vector<std::string> args = {kNginx, "-p", prefix, "-e", errorLog, "-c", conf};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (const int rc = ::posix_spawn(&pid, kNginx, nullptr, nullptr, argv.data(), environ); rc != 0) {
            error = "posix_spawn failed: " + std::to_string(rc);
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

    // Terminates the process started last and reaps it.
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

    bool running() const { return m_pid > 0; }
    std::string accessLog() const { return ReadText(m_dir / "access.log"); }
    std::string Url(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/" + name;
    }

private:
    fs::path m_dir;
    int m_port;
    pid_t m_pid = -1;
};

class NginxEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access(kNginx, X_OK) != 0)
            GTEST_SKIP() << kNginx << " is not installed (scripts/setup.sh installs nginx-light)";
        DownloadService::set_breakPointResume(true);
        DownloadService::set_maxDownloading(1);
        DownloadService::set_netcheckInterval(0.5f);
        DownloadService::Init();
    }
    void TearDown() override {
        DownloadService::set_breakPointResume(false);
        DownloadService::set_maxDownloading(1);
        DownloadService::set_netcheckInterval(3);
    }

    static DownloadService& Service() { return *DownloadService::instance(); }

    // Steps frames, sleeping a little between them for the network, until `done` holds. The
    // bound is in frames, generous enough for a slow (sanitized) build.
    bool RunUntil(const std::function<bool()>& done, int maxFrames = 200000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            m_player.Frame(1.0 / 60.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    static std::string RandomBytes(std::size_t size, std::uint32_t seed) {
        std::mt19937 gen(seed);
        std::string s(size, '\0');
        for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
        return s;
    }

    static std::int64_t SizeOf(const std::string& path) {
        std::error_code ec;
        const auto n = fs::file_size(path, ec);
        return ec ? -1 : static_cast<std::int64_t>(n);
    }

    CorvaneTest::SteppedPlayer m_player;
    CorvaneTest::TempDir m_serverDir;
    CorvaneTest::TempDir m_destDir;
};

TEST_F(NginxEndToEndTest, BatchSurvivesAServerStopMidFileAndResumesWithARange) {
    struct Served {
        std::string name;
        std::size_t size;
    };
    const std::vector<Served> files = {{"big.bin", 3u << 20}, {"mid.bin", 1u << 20}, {"small.bin", 5u << 10}};
    std::vector<std::string> urls;
    std::vector<std::string> saves;
    std::vector<std::int64_t> sizes;

    NginxProcess nginx(m_serverDir.path(), FreePort());
    for (std::size_t i = 0; i < files.size(); ++i) {
        m_serverDir.Write("www/" + files[i].name, RandomBytes(files[i].size, static_cast<std::uint32_t>(i + 1)));
        urls.push_back(nginx.Url(files[i].name));
        saves.push_back((m_destDir.path() / "pack" / files[i].name).string());
        sizes.push_back(static_cast<std::int64_t>(files[i].size));
    }
    std::string error;
    ASSERT_TRUE(nginx.Start(error)) << error;

    DownloadService::Start(urls, saves, sizes, "e2e");
    const std::string bigTemp = saves[0] + ".temp";
    const auto bigSize = sizes[0];

    // Cut the server off once a good part, but not all, of the first file is on disk.
    ASSERT_TRUE(RunUntil([&] { return SizeOf(bigTemp) >= (256 << 10) || fs::exists(saves[0]); }));
    ASSERT_LT(SizeOf(bigTemp), bigSize) << "the first file finished before the server could be stopped";
    nginx.Stop();

    // The broken transfer pauses the queue; after the pause the request is retried, fails
    // against the closed port and pauses the queue again.
    ASSERT_TRUE(RunUntil([] { return Service().netchecking(); }));
    ASSERT_TRUE(RunUntil([] { return !Service().netchecking(); }));
    ASSERT_TRUE(RunUntil([] { return Service().netchecking(); }));
    EXPECT_FALSE(fs::exists(saves[0]));
    const std::int64_t kept = SizeOf(bigTemp);
    EXPECT_GT(kept, 0) << "the bytes received before the cut were not kept";
    EXPECT_LT(kept, bigSize);

    ASSERT_TRUE(nginx.Start(error)) << error;
    ASSERT_TRUE(RunUntil([] {
        return Service().batches().empty() && Service().downloadingRequests().empty() &&
               Service().waitingCount() == 0;
    }));

    for (std::size_t i = 0; i < files.size(); ++i) {
        std::int64_t servedSize = 0;
        std::int64_t savedSize = 0;
        const std::string served = (m_serverDir.path() / "www" / files[i].name).string();
        ASSERT_TRUE(fs::exists(saves[i])) << files[i].name;
        EXPECT_EQ(Corvane::Tools::MD5File(saves[i], savedSize), Corvane::Tools::MD5File(served, servedSize))
            << files[i].name;
        EXPECT_EQ(savedSize, servedSize) << files[i].name;
    }

    // The resume: a partial answer for the first file from where the kept bytes end, carrying
    // exactly the rest of it.
    const std::string log = nginx.accessLog();
    const std::regex line(R"(/big\.bin "bytes=(\d+)-" (\d+) (\d+))");
    bool resumed = false;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        const std::int64_t start = std::stoll((*it)[1]);
        if (start == 0) continue;
        resumed = true;
        EXPECT_EQ(start, kept);
        EXPECT_EQ((*it)[2], "206");
        EXPECT_EQ(std::stoll((*it)[3]), bigSize - start);
    }
    EXPECT_TRUE(resumed) << "no Range request with a non-zero start for big.bin:\n" << log;

    for (const auto& entry : fs::recursive_directory_iterator(m_destDir.path()))
        EXPECT_NE(entry.path().extension(), ".temp") << entry.path();
}

} // namespace
