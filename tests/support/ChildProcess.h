#pragma once
// Runs a program (no shell) as a child process and collects its exit status and standard output;
// a test re-runs its own binary this way when it needs a process of its own (a resource limit,
// an environment read at first use).
#include <string>
#include <vector>

namespace CorvaneTest {

struct ChildRun {
    int status = -1;  // the exit status; -1 when it could not start or did not exit normally
    std::string out;
};

// `extraEnv` entries ("NAME=value") are added to this process's environment, replacing
// variables of the same name.
ChildRun RunChild(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {});

// This test binary running only the named test ("Suite.Name").
ChildRun RunThisTest(const std::string& testName, const std::vector<std::string>& extraEnv = {});

} // namespace CorvaneTest
