// Crash reports: a fatal signal or an uncaught exception in a child process leaves a report
// in the persistent-data directory, and the child still dies.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "engine/log/Debug.h"
#include "engine/native/CrashReporter.h"
#include "engine/runtime/Application.h"
#include "support/SteppedPlayer.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // the sanitizer's own handler ends the process after ours
#else
constexpr bool kSanitized = false;
#endif

// An exception that leaves a thread's function calls std::terminate, which aborts the process, so
// join never returns. It also makes the failure happen off the main thread.
void ThrowOutOfAThread() {
    std::thread([] { throw std::runtime_error("boom in a worker"); }).join();
}

// Returns the first file that matches, in whatever order the directory lists them, or an empty
// string if there is none.
std::string ReadReport(const std::filesystem::path& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with("crash-") && name.ends_with(".txt")) {
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        }
    }
    return "";
}

TEST(CrashReporter, AFatalErrorWritesAReportAndTheProcessStillDies) {
    // The fast style forks and carries on from here, while the threadsafe style would run the test
    // again from its start in a new process.
    GTEST_FLAG_SET(death_test_style, "fast");  // the child must see this test's directory
    struct Case {
        const char* name;
        std::function<void()> crash;
        int signal;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"segv", [] { std::raise(SIGSEGV); }, SIGSEGV, {"signal: 11 (SIGSEGV)"}},
        {"fpe", [] { std::raise(SIGFPE); }, SIGFPE, {"signal: 8 (SIGFPE)"}},
        {"abort", [] { std::abort(); }, SIGABRT, {"signal: 6 (SIGABRT)"}},
        {"uncaught", &ThrowOutOfAThread, SIGABRT,
         {"signal: 6 (SIGABRT)", "exception: uncaught exception: boom in a worker"}},
    };
    for (const Case& c : cases) {
        CorvaneTest::SteppedPlayer player;
        // Read in the parent before the fork, so the report can be found after the child is gone.
        std::filesystem::path dir = Engine::Application::persistentDataPath();
        // Receives the raw wait status. Normally the child must die of the expected signal itself,
        // which shows that the reporter passed it on; under a sanitizer a nonzero exit also
        // counts.
        auto died = [&c](int status) {
            if (kSanitized) return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
            return WIFSIGNALED(status) && WTERMSIG(status) == c.signal;
        };
        // The block runs in the child, and the text is matched against what the child wrote to
        // stderr. Handlers installed there do not touch the test process.
        EXPECT_EXIT(
            {
                Engine::CrashReporter::Init("test-app-7f");
                Engine::CrashReporter::EnableUncaughtErrorHandler();
                Engine::Debug::Log("last words before the crash");
                c.crash();
            },
            died, "crash report written to ")
            << c.name;
        std::string report = ReadReport(dir);
        // Stops here if no report was found, since the checks below would only repeat that
        // failure.
        ASSERT_FALSE(report.empty()) << c.name;
        EXPECT_TRUE(report.starts_with("Corvane crash report\napp id: test-app-7f\n")) << report;
        // The surrounding newlines demand a whole line, so a longer line that merely contains the
        // text does not pass.
        for (const std::string& line : c.lines) EXPECT_NE(report.find("\n" + line + "\n"), std::string::npos) << report;
        EXPECT_NE(report.find("\nbacktrace:\n"), std::string::npos) << report;
        EXPECT_NE(report.find("\nlast log lines:\n"), std::string::npos) << report;
        EXPECT_NE(report.find("[Log] last words before the crash\n"), std::string::npos) << report;
    }
}

TEST(CrashReporter, InitKeepsTheIdentifierAndTheRuntimesDataDirectory) {
    CorvaneTest::SteppedPlayer player;
    Engine::CrashReporter::Init("first");
    // A repeated Init is allowed, and the last identifier wins.
    Engine::CrashReporter::Init("second");
    EXPECT_EQ(Engine::CrashReporter::appId(), "second");
    EXPECT_EQ(Engine::CrashReporter::reportDirectory(), Engine::Application::persistentDataPath());
}

} // namespace
