/*
 * Starts a program with its output joined into one pipe, splits that into lines, and kills the
 * child or waits for it. Kill and Wait both set m_reaped once the child is reaped, so its pid is
 * not used again.
 */
#include "demo/PlayerProcess.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace CorvaneTest {

PlayerProcess::PlayerProcess(const std::vector<std::string>& args) {
    int fds[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copies on 1 and 2 stay
    // open, since dup2 clears the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end is closed by now, as otherwise read would never report the end of the
    // output.
    m_fd = fds[0];
    if (rc != 0) {
        ::close(m_fd);
        m_fd = -1;
        throw std::runtime_error(std::string("cannot start ") + args[0] + ": " + std::strerror(rc));
    }
}

PlayerProcess::~PlayerProcess() {
    if (!m_reaped) Kill();
    if (m_fd >= 0) ::close(m_fd);
}

bool PlayerProcess::ReadLine(std::string& line) {
    for (;;) {
        if (auto nl = m_buffer.find('\n'); nl != std::string::npos) {
            line = m_buffer.substr(0, nl);
            m_buffer.erase(0, nl + 1);
            m_lines.push_back(line);
            return true;
        }
        char chunk[4096];
        const ssize_t n = m_fd >= 0 ? ::read(m_fd, chunk, sizeof chunk) : 0;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (m_buffer.empty()) return false;
            line = std::move(m_buffer);
            m_buffer.clear();
            m_lines.push_back(line);
            return true;
        }
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

void PlayerProcess::Kill() {
    if (m_reaped) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, &m_status, 0);
    m_reaped = true;
}

int PlayerProcess::Wait() {
    std::string line;
    // Draining the pipe first keeps the child from blocking on a full pipe while the parent waits.
    while (ReadLine(line)) {
    }
    if (!m_reaped) {
        ::waitpid(m_pid, &m_status, 0);
        m_reaped = true;
    }
    // Exit code 3 gives 3; death by SIGKILL gives -9.
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -WTERMSIG(m_status);
}

} // namespace CorvaneTest
