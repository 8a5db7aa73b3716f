#pragma once
// A real nginx on a free 127.0.0.1 port for end-to-end downloads: serves `<dir>/www` with its
// configuration, pid, logs and temporary folders all inside `dir`. Only ever stopped by the pid
// it was started with, at the latest when the object goes (so a failing test never leaves it
// running).
#include <filesystem>
#include <string>

#include <sys/types.h>

namespace CorvaneTest {

class NginxServer {
public:
    struct Options {
        // Writes `<dir>/access.log` with each request's URI, Range header, status, body bytes
        // and If-Range header (nginx writes a quote in it as \x22, an absent header as -);
        // otherwise nothing is logged per request.
        bool logRanges = false;
        bool sendfile = false;
        // An nginx `limit_rate` value such as "512k"; empty serves at full speed.
        std::string limitRate;
    };

    static constexpr const char* kBinary = "/usr/sbin/nginx";
    static bool Installed();

    // Writes the configuration and creates the root folder; nothing runs until Start.
    explicit NginxServer(std::filesystem::path dir);
    NginxServer(std::filesystem::path dir, Options options);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Spawns nginx and waits until the port accepts connections; false (with the reason in
    // `error`) when it could not be spawned, exited first or never listened. May be called
    // again after Stop, on the same port, to bring the server back mid-transfer.
    bool Start(std::string& error);
    bool Restart(std::string& error);
    // Terminates the process started last (SIGTERM, SIGKILL if it lingers) and reaps it.
    void Stop();

    bool running() const { return m_pid > 0; }
    int port() const { return m_port; }
    std::filesystem::path root() const { return m_dir / "www"; }
    std::string Url(const std::string& name) const;
    std::string accessLog() const;

private:
    std::filesystem::path m_dir;
    int m_port = 0;
    pid_t m_pid = -1;
};

} // namespace CorvaneTest
