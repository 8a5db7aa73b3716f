// The desktop browser opener and clipboard.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/native/Browser.h"
#include "engine/native/Clipboard.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

// The opener is a process-wide setting, so it is put back after each test; otherwise a later one
// would inherit the script path or the missing program.
class BrowserTest : public ::testing::Test {
protected:
    void TearDown() override { Engine::Browser::set_opener("xdg-open"); }
};

TEST_F(BrowserTest, TheUrlReachesTheOpenerAsOneArgumentUntouched) {
    CorvaneTest::TempDir dir;
    auto out = dir / "args.txt";
    // Records its argument count and first argument; a shell would have split or expanded them.
    auto opener = dir.Write("opener.sh", "#!/bin/sh\nprintf '%s\\n%s\\n' \"$#\" \"$1\" > \"" + out.string() + ".tmp\"\nmv \"" +
                                             out.string() + ".tmp\" \"" + out.string() + "\"\n");
    // The script is started by its path, which requires the execute bit.
    chmod(opener.c_str(), 0755);
    Engine::Browser::set_opener(opener.string());
    const std::string url = "https://example.com/a b?x=1&y=$(touch pwned);'q' `id`";
    ASSERT_TRUE(Engine::Browser::Open(url));
    // The opener runs as its own process, so its output is polled for, up to 500 * 10 ms = 5
    // seconds. The script writes to a .tmp name and then renames it, so once the file exists it is
    // complete.
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(BrowserTest, AnOpenerThatCannotStartIsLogged) {
    CorvaneTest::LogCapture log;
    Engine::Browser::set_opener("/nonexistent/opener");
    EXPECT_FALSE(Engine::Browser::Open("https://example.com"));
    EXPECT_TRUE(log.Has(Engine::LogType::Error, "OpenBrowser: cannot start /nonexistent/opener: No such file or directory"));
}

TEST(Clipboard, KeepsTextInMemoryUntilABackendTakesOver) {
    Engine::Clipboard::SetBackend({});
    EXPECT_EQ(Engine::Clipboard::GetText(), "");
    Engine::Clipboard::SetText("copied ✓");
    EXPECT_EQ(Engine::Clipboard::GetText(), "copied ✓");
    std::string system = "from the desktop";
    // Both functions capture the local string by reference, so this backend has to be removed
    // again before the test returns.
    Engine::Clipboard::SetBackend({[&] { return system; }, [&](const std::string& t) { system = t; }});
    EXPECT_EQ(Engine::Clipboard::GetText(), "from the desktop");
    Engine::Clipboard::SetText("pasted");
    EXPECT_EQ(system, "pasted");
    Engine::Clipboard::SetBackend({});
    // Going back to memory starts empty: neither the earlier copied text nor the backend's text
    // shows up.
    EXPECT_EQ(Engine::Clipboard::GetText(), "");
}

} // namespace
