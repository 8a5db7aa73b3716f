/*
 * Writes an nginx configuration confined to one folder, spawns the server on a loopback port
 * picked beforehand and polls until it can be reached. The constructor fixes both port and
 * configuration, so Start and Stop can alternate on the same address. The process id is the only
 * record of a running server: above zero from a successful spawn until the process is reaped, -1
 * otherwise.
 */
#include "support/NginxServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace CorvaneTest {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

sockaddr_in Loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    return addr;
}

// A port on 127.0.0.1 that nothing listened on a moment ago.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    // Binding to port 0 lets the system choose a free one, and getsockname then tells which. A
    // failure on the way gives 0.
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// Probes with a real connection that is closed at once, without sending a request.
bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const sockaddr_in addr = Loopback(port);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

} // namespace

bool NginxServer::Installed() { return ::access(kBinary, X_OK) == 0; }

NginxServer::NginxServer(fs::path dir) : NginxServer(std::move(dir), Options{}) {}

NginxServer::NginxServer(fs::path dir, Options options) : m_dir(std::move(dir)), m_port(FreePort()) {
    std::error_code ec;
    fs::create_directories(root(), ec);
    const std::string d = m_dir.string();
    std::ofstream conf(m_dir / "nginx.conf", std::ios::trunc);
    // Foreground and single-process, so the spawned pid is the server and nothing outlives it.
    conf << "daemon off;\n"
            "master_process off;\n"
            "pid " << d << "/nginx.pid;\n"
            "error_log " << d << "/error.log;\n"
            "events {}\n"
            "http {\n";
    if (options.logRanges)
        // The Range and If-Range headers are not in the default format: they show a resume and
        // the version it continues.
        conf << "  log_format ranges '$request_uri \"$http_range\" $status $body_bytes_sent \"$http_if_range\"';\n"
                "  access_log " << d << "/access.log ranges;\n";
    else
        conf << "  access_log off;\n";
    if (options.sendfile) conf << "  sendfile on;\n";
    // Each temporary path is set because the built-in defaults may lie outside `dir`, in folders
    // an ordinary user cannot write to.
    conf << "  client_body_temp_path " << d << "/client_body;\n"
            "  proxy_temp_path " << d << "/proxy;\n"
            "  fastcgi_temp_path " << d << "/fastcgi;\n"
            "  uwsgi_temp_path " << d << "/uwsgi;\n"
            "  scgi_temp_path " << d << "/scgi;\n";
    if (!options.limitRate.empty()) conf << "  limit_rate " << options.limitRate << ";\n";
    conf << "  server { listen 127.0.0.1:" << m_port << "; root " << d << "/www; }\n"
            "}\n";
}

NginxServer::~NginxServer() { Stop(); }

bool NginxServer::Start(std::string& error) {
    // A second Start keeps the process already spawned; another one could not bind the same port.
    if (m_pid > 0) return true;
    const std::string prefix = m_dir.string();
    const std::string errorLog = (m_dir / "error.log").string();
    const std::string conf = (m_dir / "nginx.conf").string();
    // -e keeps nginx's start-up error log out of /var/log.
    std::vector<std::string> args = {kBinary, "-p", prefix, "-e", errorLog, "-c", conf};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (const int rc = ::posix_spawn(&pid, kBinary, nullptr, nullptr, argv.data(), environ); rc != 0) {
        error = "posix_spawn nginx failed: " + std::to_string(rc);
        return false;
    }
    m_pid = pid;
    // At most 20000 rounds with a pause of at least 1 ms, so it gives up after 20 seconds or
    // somewhat more.
    for (int i = 0; i < 20000; ++i) {
        int status = 0;
        // WNOHANG gives 0 while nginx runs. The exit is checked before the port, so a server that
        // failed on its configuration is reported with its own error log instead of by a timeout.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // The process has been reaped and the system may reuse its number, so Stop must not
            // signal it any more.
            m_pid = -1;
            error = "nginx exited at start-up: " + ReadText(m_dir / "error.log");
            return false;
        }
        if (Accepts(m_port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    error = "nginx never accepted connections";
    // The process is still there although it does not answer, so it is ended and reaped here.
    Stop();
    return false;
}

// Port, configuration and served files stay the same, so addresses from `Url` remain valid, and
// `error` is filled as by Start.
bool NginxServer::Restart(std::string& error) {
    Stop();
    return Start(error);
}

// Does nothing when no process is held, so the destructor may call it after an explicit Stop.
void NginxServer::Stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    bool reaped = false;
    // Allows about 10 seconds for an orderly end. Once reaped, the loop must not wait again, as
    // the id no longer belongs to this process.
    for (int i = 0; i < 10000 && !reaped; ++i) {
        reaped = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
        if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // SIGKILL cannot be caught or ignored, so the wait that follows may block without a time
    // limit.
    if (!reaped) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
}

// The name is appended as it is: relative to `root()`, without a leading slash and already escaped
// where a URL needs it.
std::string NginxServer::Url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/" + name;
}

// Reads the whole file anew on each call; the text is empty when there is no log to read.
std::string NginxServer::accessLog() const { return ReadText(m_dir / "access.log"); }

} // namespace CorvaneTest
