/*
 * Spawns a program with its standard output tied to a pipe, reads that pipe to its end and only
 * then reaps the child. Reading before waiting matters: a child that prints more than the pipe
 * holds would block if nobody emptied it.
 */
#include "support/ChildProcess.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>

extern char** environ;

namespace CorvaneTest {

ChildRun RunChild(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // These pointers borrow from `args`, which outlives the spawn.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : extraEnv) envp.push_back(const_cast<char*>(e.c_str()));
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        bool replaced = false;
        // Names are compared up to the '=': an extra "A=1" drops an inherited "A=2" but keeps
        // "AB=2".
        for (const auto& x : extraEnv) replaced |= entry.substr(0, entry.find('=')) == x.substr(0, x.find('='));
        if (!replaced) envp.push_back(*e);
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    ChildRun run;
    char buffer[4096];
    // End of file comes only once all write ends are closed, so the parent's own copy had to be
    // closed first.
    for (ssize_t n; rc == 0 && (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, n);
    ::close(pipeFds[0]);
    if (rc == 0 && ::waitpid(pid, &run.status, 0) == pid && WIFEXITED(run.status))
        run.status = WEXITSTATUS(run.status);
    else
        run.status = -1;
    return run;
}

ChildRun RunThisTest(const std::string& testName, const std::vector<std::string>& extraEnv) {
    return RunChild({"/proc/self/exe", "--gtest_filter=" + testName}, extraEnv);
}

} // namespace CorvaneTest
