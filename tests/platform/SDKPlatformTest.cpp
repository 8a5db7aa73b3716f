// The SDK bridge: requests to the native bridge class, answers to the scripts' callbacks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Exceptions.h"
#include "engine/native/NativeCalls.h"
#include "engine/native/NativeMessages.h"
#include "engine/object/GameObject.h"
#include "platform/MayJson.h"
#include "platform/SDKPlatform.h"
#include "support/LogCapture.h"
#include "support/LuaFixture.h"
#include "support/SteppedPlayer.h"

namespace {

using Engine::NativeCalls;
using SDKS::SDKPlatform;

// What the fake bridge class was asked: method and argument (none: nullopt).
struct BridgeCall {
    std::string method;
    // Kept apart from an empty string on purpose, since a call without arguments and a call with
    // "" are different native methods.
    std::optional<std::string> arg;
    // Lets whole vectors of calls be compared, which checks order and number along with the
    // content.
    bool operator==(const BridgeCall&) const = default;
};

// The bridge class answers every call with "" and records it; then the SDK bridge starts.
void RecordBridgeCalls(std::vector<BridgeCall>& calls) {
    // Removes handlers left from an earlier test, so that calls reach only the recorder.
    NativeCalls::Clear();
    // The handler refers to the caller's vector, so that vector must outlive the registration.
    // Both fixtures clear the registrations in TearDown, before their members are destroyed.
    NativeCalls::RegisterClass(SDKPlatform::kBridgeClass,
                               [&calls](const std::string& method, const std::optional<std::string>& arg) {
                                   calls.push_back({method, arg});
                                   return std::string();
                               });
    SDKPlatform::Init();
}

// The callbacks are static and would outlast a test. What they hold may not: lambdas here capture
// locals by reference, and scripts assign Lua functions.
void ResetCallbacks() {
    SDKPlatform::set_onCustomAntiAddiction(nullptr);
    SDKPlatform::set_onYiDunLogin(nullptr);
    SDKPlatform::set_onIPhoneInfo(nullptr);
    SDKPlatform::set_onAgreToggle(nullptr);
    SDKPlatform::set_onRewardVideo(nullptr);
    SDKPlatform::set_onTapTapLogin(nullptr);
}

class SDKPlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The player member already exists at this point, so Init has a runtime in which to create
        // its object.
        RecordBridgeCalls(calls);
    }
    void TearDown() override {
        NativeCalls::Clear();
        ResetCallbacks();
    }

    CorvaneTest::SteppedPlayer player;
    std::vector<BridgeCall> calls;
};

// Init has already run in SetUp, so the call below is the second. The object's name matters
// because native messages are addressed to it by that name.
TEST_F(SDKPlatformTest, InitMakesOnePersistentObjectNamedForTheNativeSide) {
    SDKPlatform::Init();  // a second Init keeps the one object
    auto go = Engine::GameObject::Find("SDKPlatform");
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->GetComponent<SDKPlatform>().get(), SDKPlatform::instance());
    EXPECT_EQ(go->GetComponents<SDKPlatform>().size(), 1u);
}

// Missing data and null data both lead to a call without an argument, while an empty string is
// still passed as one. The log line is the same in all three cases, so only the recorded call
// tells them apart. Fields other than type and data are ignored.
TEST_F(SDKPlatformTest, ARequestCallsItsTypeWithDataOrWithoutArguments) {
    struct Case {
        std::string request;
        BridgeCall call;
        std::string dataLog;
    };
    const Case cases[] = {
        {R"({"type":"M"})", {"M", std::nullopt}, "SDKPlatform ===>json.data=="},
        {R"({"type":"M","data":"abc"})", {"M", "abc"}, "SDKPlatform ===>json.data==abc"},
        {R"({"type":"login","data":"","extra":[1,2]})", {"login", ""}, "SDKPlatform ===>json.data=="},
        {R"({"data":null,"type":"getIPhoneInfo"})", {"getIPhoneInfo", std::nullopt}, "SDKPlatform ===>json.data=="},
    };
    for (const Case& c : cases) {
        // The recorder lives as long as the fixture, so it is emptied for each case.
        calls.clear();
        CorvaneTest::LogCapture log;
        SDKPlatform::callBridgeMgr(c.request);
        EXPECT_EQ(calls, std::vector<BridgeCall>{c.call}) << c.request;
        // Compares the complete list, so an extra line or a different order fails as well.
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{"SDKPlatform ===>callCommonMgr",
                                                            "SDKPlatform ===>json.type==" + c.call.method, c.dataLog}))
            << c.request;
        for (const auto& line : log.Lines()) EXPECT_EQ(line.type, Engine::LogType::Log);
    }
}

TEST_F(SDKPlatformTest, TextThatIsNotAJsonObjectThrowsAndSendsNothing) {
    // The array and the quoted string are valid JSON but not objects, and must be refused with the
    // same exception as malformed or empty text.
    for (const char* text : {"not json", "[1,2]", "\"type\"", ""}) {
        EXPECT_THROW(SDKPlatform::callBridgeMgr(text), Engine::FormatException) << text;
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(SDKPlatformTest, AnUnknownBridgeMethodIsReportedByTheNativeCallLayer) {
    // Takes away the recorder set up by the fixture, which would accept any method name. The
    // lookup then fails, and the failure is logged as an error instead of being thrown to the
    // caller.
    NativeCalls::Clear();
    CorvaneTest::LogCapture log;
    SDKPlatform::callBridgeMgr(R"({"type":"noSuchMethod","data":"x"})");
    EXPECT_TRUE(log.Has(Engine::LogType::Error,
                        "native call failed: no static method 'noSuchMethod' taking one argument in class "
                        "'com.MyActivity.BridgeMgr'"));
}

TEST_F(SDKPlatformTest, EachEntryPointLogsAndHandsTheTextToItsCallback) {
    struct Entry {
        std::string method;
        std::string log;
        // A pointer to the static setter, so that each row pairs a native method name with the
        // callback it must reach. A mix-up of two entry points then shows as an empty result.
        void (*assign)(SDKPlatform::Callback);
    };
    const Entry entries[] = {
        {"onCallback_CustomAntiAddiction", "SDKPlatform ===>onJava_customAntiAddiction", &SDKPlatform::set_onCustomAntiAddiction},
        {"onCallback_YiDunLogin", "SDKPlatform ===>onYiDunLogin", &SDKPlatform::set_onYiDunLogin},
        {"onCallback_TapTapLogin", "SDKPlatform ===>onTapTapLogin", &SDKPlatform::set_onTapTapLogin},
        {"onCallback_getIPhoneInfo", "SDKPlatform ===>onIPhoneInfo", &SDKPlatform::set_onIPhoneInfo},
        {"onCallback_agreToggle", "SDKPlatform ===>onCallback_agreToggle", &SDKPlatform::set_onAgreToggle},
        {"onCallback_RewardVideo", "SDKPlatform ===>onCallback_RewardVideo", &SDKPlatform::set_onRewardVideo},
    };
    // Non-ASCII characters, quotes and a trailing newline must arrive byte for byte; the bridge
    // neither parses nor trims the answer.
    const std::string text = "{\"code\":0,\"name\":\"玩家 1\"}\n";
    for (const Entry& e : entries) {
        std::vector<std::string> got;
        e.assign([&got](std::string msg) { got.push_back(msg); });
        CorvaneTest::LogCapture log;
        Engine::NativeMessages::Send("SDKPlatform", e.method, text);
        // Send only queues the message. Callbacks therefore run during a frame and not in the
        // middle of whatever code called Send.
        EXPECT_TRUE(got.empty()) << "delivered at the next frame, not inside Send";
        player.Frame();
        EXPECT_EQ(got, std::vector<std::string>{text}) << e.method;
        EXPECT_TRUE(log.Has(Engine::LogType::Log, e.log)) << e.method;
        // The lambda refers to got, which ends with this iteration, so it must be unassigned here.
        e.assign(nullptr);
    }
}

TEST_F(SDKPlatformTest, AnAnswerWithoutACallbackIsLoggedAndDropped) {
    CorvaneTest::LogCapture log;
    Engine::NativeMessages::Send("SDKPlatform", "onCallback_TapTapLogin", "lost");
    player.Frame();
    // Exactly one line: the missing callback causes neither an error nor a warning, and the text
    // itself is not logged.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"SDKPlatform ===>onTapTapLogin"});
}

TEST_F(SDKPlatformTest, TheDesktopStubsAnswerTheDeviceInfoRequestWithThisMachine) {
    NativeCalls::Clear();
    // Replaces the recorder with the stubs, so requests now get real answers in place of the
    // recorded empty string.
    NativeCalls::RegisterDesktopStubs();
    std::optional<std::string> info;
    SDKPlatform::set_onIPhoneInfo([&](std::string msg) { info = msg; });
    CorvaneTest::LogCapture log;
    SDKPlatform::callBridgeMgr(R"({"type":"getIPhoneInfo"})");
    SDKPlatform::callBridgeMgr(R"({"type":"TapTapLogin","data":"{}"})");
    EXPECT_TRUE(log.Has(Engine::LogType::Log, "desktop native stub: com.MyActivity.BridgeMgr.TapTapLogin({})"));
    // The stub answers through the message queue like a device would, so nothing has arrived
    // before the next frame.
    EXPECT_FALSE(info);
    player.Frame();
    // An ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(info);
    auto j = nlohmann::json::parse(*info);
    EXPECT_EQ(j["deviceUniqueIdentifier"].get<std::string>().size(), 32u);
    // Ties this test to a Linux host. The other values depend on the machine, so only their size,
    // range or presence is checked.
    EXPECT_EQ(j["platform"], "LinuxPlayer");
    EXPECT_GE(j["processorCount"].get<int>(), 1);
    EXPECT_FALSE(j["operatingSystem"].get<std::string>().empty());
}

// Scripts have no generated binding of the bridge: they reach it through reflection.
class SDKPlatformScript : public CorvaneTest::LuaFixture {
protected:
    void SetUp() override {
        // The Lua environment is set up first and the bridge started in it afterwards; TearDown
        // goes the other way round.
        LuaFixture::SetUp();
        RecordBridgeCalls(calls);
    }
    void TearDown() override {
        NativeCalls::Clear();
        // Callbacks assigned by a script hold Lua functions, so they are dropped before the base
        // class takes down the Lua environment.
        ResetCallbacks();
        LuaFixture::TearDown();
    }

    CorvaneTest::SteppedPlayer player;
    std::vector<BridgeCall> calls;
};

// Static members are reached through an instance here, and the request method works with a dot as
// well as a colon, so the extra self argument of the colon form must be tolerated. Assigning a
// callback twice replaces the first one, hence "new:" without "old:".
TEST_F(SDKPlatformScript, ScriptsSendRequestsAndReceiveAnswersThroughReflection) {
    Run(R"(
        sdk = GameObject.Find("SDKPlatform"):GetComponent("SDKPlatform")
        got = {}
        sdk.onTapTapLogin = function(msg) got[#got + 1] = "tap:" .. msg end
        sdk.onRewardVideo = function(msg) got[#got + 1] = "old:" .. msg end
        sdk.onRewardVideo = function(msg) got[#got + 1] = "new:" .. msg end
        sdk.callBridgeMgr('{"type":"TapTapLogin","data":"abc"}')
        sdk:callBridgeMgr('{"type":"ShowRewardVideo"}')
    )");
    EXPECT_EQ(calls, (std::vector<BridgeCall>{{"TapTapLogin", "abc"}, {"ShowRewardVideo", std::nullopt}}));
    Engine::NativeMessages::Send("SDKPlatform", "onCallback_TapTapLogin", R"({"token":"t-1"})");
    Engine::NativeMessages::Send("SDKPlatform", "onCallback_RewardVideo", "done");
    // One frame delivers both queued messages in the order they were sent, which the joined text
    // below confirms.
    player.Frame();
    EXPECT_EQ(Eval("table.concat(got, '|')").AsString(), R"(tap:{"token":"t-1"}|new:done)");
    EXPECT_TRUE(Eval("sdk.instance == sdk").AsBool());
    EXPECT_NE(ErrorOf("sdk.callBridgeMgr('not json')"), "");
    // Still the two calls from before: the malformed request raised an error in the script and
    // sent nothing.
    EXPECT_EQ(calls.size(), 2u);
    Run("sdk = nil; got = nil");
}

} // namespace
