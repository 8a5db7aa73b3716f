// Device tools: stopwatches on the stepped clock, timestamps, and the browser, clipboard and
// identifier through the native tools class on Android and the host elsewhere.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "engine/base/Exceptions.h"
#include "engine/native/Clipboard.h"
#include "engine/native/NativeCalls.h"
#include "engine/native/SystemInfo.h"
#include "platform/DeviceTools.h"
#include "support/LogCapture.h"
#include "support/LuaFixture.h"
#include "support/SteppedPlayer.h"

namespace {

using Corvane::DeviceTools;
using CorvaneTest::LogCapture;

class DeviceToolsTest : public ::testing::Test {
protected:
    CorvaneTest::SteppedPlayer player;  // a fresh runtime: no watches, numbering from 0
    LogCapture log;
};

// Watch 1 starts at 0 s and watch 2 at 0.25 s, both read at 0.75 s: 500 ms for watch 2 and 750 ms
// for watch 1. An empty string and nullopt mean the same. A keyless stop goes by the last number
// given out, so once watch 2 is cleared it reports "not found" and does not fall back to watch 1.
TEST_F(DeviceToolsTest, EmptyKeysNumberTheWatchesAndStopTheLastOne) {
    DeviceTools::StartWatch("");
    player.RunFrames(1, 0.25);
    DeviceTools::StartWatch(std::nullopt);
    player.RunFrames(1, 0.5);
    DeviceTools::StopWatch("", "x", true);
    DeviceTools::StopWatch(std::nullopt, "again", true);
    DeviceTools::StopWatch("1", "first", false);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"2 : 500 ms x", "v_v: watch 2 not found!!!", "1 : 750 ms first"}));
}

// Three frames of 0.125 s make 375 ms, and a further 0.0078125 s brings the total to 382.8125 ms.
// The second reading is a total, not a lap time. The steps are binary fractions, so the sums are
// exact and the text can be compared literally.
TEST_F(DeviceToolsTest, StoppingWithoutClearMeasuresFromTheSameStartEachTime) {
    DeviceTools::StartWatch("load");
    player.RunFrames(3, 0.125);
    DeviceTools::StopWatch("load", "step one", false);
    player.RunFrames(1, 0.0078125);
    DeviceTools::StopWatch("load", "step two", false);
    // Milliseconds with their fraction, in the shortest text that reads back the same number.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"load : 375 ms step one", "load : 382.8125 ms step two"}));
}

// Follows one key through its life: a second start throws and leaves the first start time alone, a
// stop without clearing keeps the watch, and only clearing frees the key. After that it starts
// afresh, at 62.5 ms and not 1062.5.
TEST_F(DeviceToolsTest, ARunningKeyCannotStartAgainUntilCleared) {
    DeviceTools::StartWatch("k");
    player.RunFrames(1, 1.0);
    EXPECT_THROW(DeviceTools::StartWatch("k"), Engine::ArgumentException);
    DeviceTools::StopWatch("k", "kept", false);
    EXPECT_TRUE(log.Has("k : 1000 ms kept")) << "the refused start keeps the old start time";
    DeviceTools::ClearWatch("k");
    DeviceTools::StopWatch("k", "gone", false);
    EXPECT_TRUE(log.Has("v_v: watch k not found!!!"));
    DeviceTools::StartWatch("k");
    player.RunFrames(1, 0.0625);
    DeviceTools::StopWatch("k", "", true);
    // The separating space is written even when the message is empty.
    EXPECT_TRUE(log.Has("k : 62.5 ms "));
}

TEST_F(DeviceToolsTest, TimestampsAreRawTicksBeforeTheMessage) {
    DeviceTools::LogTimestamp("loaded");
    // An ASSERT, because the next line indexes the first message.
    ASSERT_EQ(log.Messages().size(), 1u);
    // The tick count changes from run to run, so only its form is checked: digits, the separator
    // and then the message.
    EXPECT_TRUE(std::regex_match(log.Messages()[0], std::regex(R"(\d+ -- loaded)"))) << log.Messages()[0];
}

TEST_F(DeviceToolsTest, OnTheDesktopTheClipboardAndIdentifierAreTheHosts) {
    Engine::Clipboard::SetBackend({});
    DeviceTools::SetClipboard("invite code 42");
    // On the desktop the argument plays no part in the result; the text set just before comes
    // back.
    EXPECT_EQ(DeviceTools::GetClipboard("ignored"), "invite code 42");
    EXPECT_EQ(Engine::Clipboard::GetText(), "invite code 42");
    std::string id = DeviceTools::GetDeviceUniqueIdentifier();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
    // The identifier must be stable between calls and equal to the engine's, not generated anew
    // each time.
    EXPECT_EQ(id, Engine::SystemInfo::deviceUniqueIdentifier());
}

// Needs a player set to Android, so it does not use the fixture above, whose player has default
// settings.
TEST(DeviceToolsAndroid, BrowserAndClipboardGoThroughTheNativeToolsClass) {
    CorvaneTest::SteppedPlayer player({.platform = Engine::RuntimePlatform::Android});
    Engine::NativeCalls::Clear();
    std::vector<std::string> calls;
    using H1 = Engine::NativeCalls::Handler1;
    // The handlers capture calls by reference, so they must be unregistered before this test
    // returns. The Clear at the end does that.
    Engine::NativeCalls::Register(DeviceTools::kToolsClass, "OpenBrowser", H1([&](const std::string& url) {
        calls.push_back("OpenBrowser " + url);
        return std::string();
    }));
    Engine::NativeCalls::Register(DeviceTools::kToolsClass, "SetClipboard", H1([&](const std::string& text) {
        calls.push_back("SetClipboard " + text);
        return std::string();
    }));
    // Registered as a handler without arguments: the text given to GetClipboard is not passed on
    // to the native side.
    Engine::NativeCalls::Register(DeviceTools::kToolsClass, "GetClipboard", Engine::NativeCalls::Handler0([&] {
        calls.push_back("GetClipboard");
        return std::string("from android");
    }));
    DeviceTools::OpenBrowser("https://example.com/?q=1");
    DeviceTools::SetClipboard("copied");
    EXPECT_EQ(DeviceTools::GetClipboard(""), "from android");
    EXPECT_EQ(calls, (std::vector<std::string>{"OpenBrowser https://example.com/?q=1", "SetClipboard copied", "GetClipboard"}));
    Engine::NativeCalls::Clear();
}

class DeviceToolsScript : public CorvaneTest::LuaFixture {
protected:
    CorvaneTest::SteppedPlayer player;
};

// A missing argument and nil both count as an empty key, so the two starts create watches 1 and 2,
// and stopping with nil reports the second.
TEST_F(DeviceToolsScript, ScriptsUseTheToolsWithMissingKeys) {
    LogCapture log;
    Engine::Clipboard::SetBackend({});
    Run(R"(
        DeviceTools.SetClipboard("from lua")
        clip = DeviceTools.GetClipboard("")
        DeviceTools.StartWatch()
        DeviceTools.StartWatch(nil)
    )");
    player.RunFrames(1, 0.125);
    Run(R"(DeviceTools.StopWatch(nil, "done", true))");
    EXPECT_EQ(Eval("clip").AsString(), "from lua");
    EXPECT_TRUE(log.Has("2 : 125 ms done"));
    // Numbered watches share one key space with named ones, so the explicit key "1" collides with
    // the first automatic number, and the script receives the exception as an error.
    EXPECT_NE(ErrorOf(R"(DeviceTools.StartWatch("1"))").find("An item with the same key has already been added. Key: 1"),
              std::string::npos);
    Run("clip = nil");
}

} // namespace
