#pragma once
// The `corvane` command as a child process whose output (stdout and stderr together) is read
// line by line; it can be killed by its pid at any line.
#include <string>
#include <sys/types.h>
#include <vector>

namespace CorvaneTest {

class PlayerProcess {
public:
    explicit PlayerProcess(const std::vector<std::string>& args);
    ~PlayerProcess();
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;

    // The next line without its newline; false at the end of the output.
    bool ReadLine(std::string& line);
    // SIGKILL to this child only, then reaps it.
    void Kill();
    // Reads the rest of the output into lines(), waits and answers the exit code (-signal
    // when a signal ended it).
    int Wait();

    const std::vector<std::string>& lines() const { return m_lines; }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_buffer;
    std::vector<std::string> m_lines;
    int m_status = 0;
    bool m_reaped = false;
};

} // namespace CorvaneTest
