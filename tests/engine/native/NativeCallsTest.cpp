// Native calls by class and method name, and native messages delivered to named objects.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/native/NativeCalls.h"
#include "engine/native/NativeClass.h"
#include "engine/native/NativeMessages.h"
#include "engine/object/Behaviour.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "support/LogCapture.h"
#include "support/SteppedPlayer.h"

namespace CorvaneTest {

// Receives native answers by method name, as a component of a named object.
class NativeReceiver : public Engine::Behaviour {
    CORVANE_OBJECT(NativeReceiver, Engine::Behaviour)
public:
    void onAnswer(const std::string& text) { received.push_back(text); }
    std::vector<std::string> received;

    template <class R>
    static void Describe(R& r) {
        // The message names its method as a string, so onAnswer has to be registered under that
        // name to be found.
        r.method("onAnswer", &NativeReceiver::onAnswer);
    }
};
CORVANE_DEFINE_TYPE(NativeReceiver, "CorvaneTest.NativeReceiver")

} // namespace CorvaneTest

namespace {

using Engine::NativeCalls;
using CorvaneTest::LogCapture;

// Handlers live in a static registry and several capture a test's locals by reference. Clearing on
// both sides keeps one test from calling into another's dead variables or finding its
// registrations.
class NativeCallsTest : public ::testing::Test {
protected:
    void SetUp() override { NativeCalls::Clear(); }
    void TearDown() override { NativeCalls::Clear(); }
};

TEST_F(NativeCallsTest, CallsTheHandlerOfTheArgumentCountGiven) {
    std::vector<std::string> calls;
    // The same class and method are registered twice on purpose: the two handlers differ in
    // argument count, and the second must not replace the first.
    NativeCalls::Register("com.example.Tools", "Echo", NativeCalls::Handler0([&] {
        calls.push_back("none");
        return std::string("nothing");
    }));
    NativeCalls::Register("com.example.Tools", "Echo", NativeCalls::Handler1([&](const std::string& a) {
        calls.push_back("one:" + a);
        return "got " + a;
    }));
    EXPECT_EQ(NativeCalls::CallStatic("com.example.Tools", "Echo"), "nothing");
    EXPECT_EQ(NativeCalls::CallStatic("com.example.Tools", "Echo", "abc"), "got abc");
    Engine::NativeClass tools("com.example.Tools");
    // An empty string is still an argument, so the one-argument handler runs.
    EXPECT_EQ(tools.CallStatic("Echo", ""), "got ");
    EXPECT_EQ(calls, (std::vector<std::string>{"none", "one:abc", "one:"}));
}

TEST_F(NativeCallsTest, AMethodNobodyProvidesIsReportedInOneErrorLine) {
    NativeCalls::Register("com.example.Tools", "OnlyOne", NativeCalls::Handler1([](const std::string&) { return std::string("x"); }));
    // The return type is spelled out because a body that only throws would otherwise be deduced as
    // void.
    NativeCalls::Register("com.example.Tools", "Throws", NativeCalls::Handler0([]() -> std::string {
        throw std::runtime_error("native side failed");
    }));
    struct Case {
        std::string className, method;
        // Empty means a call without an argument, which is a different lookup from a call with
        // one.
        std::optional<std::string> arg;
        std::string report;
    };
    const Case cases[] = {
        {"com.example.Missing", "login", std::nullopt,
         "native call failed: no static method 'login' taking no argument in class 'com.example.Missing'"},
        {"com.example.Missing", "login", "abc",
         "native call failed: no static method 'login' taking one argument in class 'com.example.Missing'"},
        {"com.example.Tools", "OnlyOne", std::nullopt,
         "native call failed: no static method 'OnlyOne' taking no argument in class 'com.example.Tools'"},
        {"com.example.Tools", "Throws", std::nullopt, "native call failed: com.example.Tools.Throws(): native side failed"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so the count below covers just this call.
        LogCapture log;
        std::string result = c.arg ? NativeCalls::CallStatic(c.className, c.method, *c.arg)
                                   : NativeCalls::CallStatic(c.className, c.method);
        // Failures, including an exception thrown by the handler, reach the caller as an empty
        // string and not as an exception.
        EXPECT_EQ(result, "") << c.report;
        ASSERT_EQ(log.Lines().size(), 1u) << c.report;
        EXPECT_EQ(log.Lines()[0].type, Engine::LogType::Error);
        EXPECT_EQ(log.Lines()[0].message, c.report);
    }
}

TEST_F(NativeCallsTest, AClassHandlerAnswersMethodsWithoutTheirOwnAndUnregisterForgets) {
    std::vector<std::string> seen;
    // The class handler gets the method name and an optional argument, so it can tell a missing
    // argument from an empty one.
    NativeCalls::RegisterClass("com.example.Bridge", [&](const std::string& method, const std::optional<std::string>& arg) {
        seen.push_back(method + "=" + arg.value_or("<none>"));
        return std::string("class");
    });
    NativeCalls::Register("com.example.Bridge", "own", NativeCalls::Handler0([] { return std::string("own"); }));
    EXPECT_EQ(NativeCalls::CallStatic("com.example.Bridge", "own"), "own");
    EXPECT_EQ(NativeCalls::CallStatic("com.example.Bridge", "other", "x"), "class");
    NativeCalls::Unregister("com.example.Bridge", "own");
    // With its own handler gone, the method falls back to the class handler instead of failing.
    EXPECT_EQ(NativeCalls::CallStatic("com.example.Bridge", "own"), "class");
    // The first call to own is absent from the list: a method's own handler takes precedence, and
    // the class handler is not told.
    EXPECT_EQ(seen, (std::vector<std::string>{"other=x", "own=<none>"}));
}

TEST(NativeMessages, SentFromAnyThreadArriveAtTheNextFrameOnTheMainThread) {
    CorvaneTest::SteppedPlayer player;
    auto go = Engine::GameObject::Create("NativeTarget");
    auto receiver = go->AddComponent<CorvaneTest::NativeReceiver>();
    // Joining before the second Send fixes the order of the two messages, so the test can expect
    // them in sequence.
    std::thread([] { Engine::NativeMessages::Send("NativeTarget", "onAnswer", "{\"from\":\"thread\"}"); }).join();
    Engine::NativeMessages::Send("NativeTarget", "onAnswer", "second");
    // Even the message sent from this thread waits for a frame; Send does not call the receiver
    // directly.
    EXPECT_TRUE(receiver->received.empty());
    player.Frame();
    EXPECT_EQ(receiver->received, (std::vector<std::string>{"{\"from\":\"thread\"}", "second"}));
}

TEST(NativeMessages, AnObjectThatDoesNotExistIsReported) {
    CorvaneTest::SteppedPlayer player;
    LogCapture log;
    Engine::NativeMessages::Send("Nobody", "onAnswer", "x");
    // The error is looked for after a frame, because delivery happens there.
    player.Frame();
    EXPECT_TRUE(log.Has(Engine::LogType::Error, "SendMessage: object Nobody not found!"));
}

} // namespace
