/*
 * Puts the program path in front of the arguments, spawns it directly without a shell and blocks
 * until it ends. The child inherits this process's environment.
 */
#include "support/CliRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace CorvaneTest {

int RunCorvane(const std::vector<std::string>& args, const std::filesystem::path& errFile) {
    std::vector<std::string> all{CORVANE_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers refer into `all`, which must not change before the spawn has returned.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Truncated on open, so the file holds the messages of this run alone.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, CORVANE_CLI_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

} // namespace CorvaneTest
