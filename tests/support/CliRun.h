#pragma once
// Runs the corvane command of this build as a child process and waits for it.
#include <filesystem>
#include <string>
#include <vector>

namespace CorvaneTest {

// Exit status of `corvane ARGS...` (-1 when it could not start or did not exit normally); its
// stdout is dropped and its stderr written to `errFile`.
int RunCorvane(const std::vector<std::string>& args, const std::filesystem::path& errFile);

} // namespace CorvaneTest
