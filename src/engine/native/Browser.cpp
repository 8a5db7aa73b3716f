/*
 * Starts the configured opener program with a URL and reports whether it could be started. The
 * program name is shared state behind a mutex; Open takes a copy first, so the lock is not held
 * while the process starts.
 */
#include "engine/native/Browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/log/Debug.h"

extern char** environ;

namespace Engine {

namespace {

std::mutex g_mutex;
std::string g_opener = "xdg-open";

} // namespace

std::string Browser::opener() {
    std::lock_guard lock(g_mutex);
    return g_opener;
}

void Browser::set_opener(std::string program) {
    std::lock_guard lock(g_mutex);
    g_opener = std::move(program);
}

bool Browser::Open(const std::string& url) {
    std::string program = opener();
    // argv needs writable character pointers, hence the local copy of the URL.
    std::string arg = url;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        // posix_spawnp returns its error code, so rc is used here and not errno.
        Debug::LogError("OpenBrowser: cannot start " + program + ": " + std::strerror(rc));
        return false;
    }
    // The opener may wait for the browser; nothing here waits for it, but it is reaped.
    std::thread([pid] {
        // A signal can interrupt the wait, which is then repeated.
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace Engine
