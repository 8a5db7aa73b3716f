/*
 * Drives a logger that has its own on/off switch on top of the engine's log, and captures what
 * reaches that log. A table runs the plain and the formatting calls with the switch off and then
 * on, comparing level and text. The other tests show that the two switches are separate and that a
 * bad format throws once logging is on. The switch is static, so it outlives a test and has to be
 * put back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "diagnostics/Loger.h"
#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"
#include "support/LogCapture.h"

using Corvane::Loger;
using CorvaneTest::LogCapture;
using Engine::LogType;

namespace {

class LogerTest : public ::testing::Test {
protected:
    // The first test expects the switch to start off, so a test that turned it on must not leave
    // it on.
    void TearDown() override { Loger::set_logEnabled(false); }
};

struct Case {
    const char* name;
    std::function<void()> write;
    LogType type;
    const char* expected;
};

const Case kCases[] = {
    {"Log", [] { Loger::Log("plain"); }, LogType::Log, "plain"},
    {"LogWarning", [] { Loger::LogWarning("careful"); }, LogType::Warning, "careful"},
    {"LogError", [] { Loger::LogError("broken"); }, LogType::Error, "broken"},
    {"LogFormat", [] { Loger::LogFormat("{0} of {1}", 3, "five"); }, LogType::Log, "3 of five"},
    {"LogWarningFormat", [] { Loger::LogWarningFormat("{1}-{0}-{1}", std::string("a"), 2.5); }, LogType::Warning,
     "2.5-a-2.5"},
    {"LogErrorFormat", [] { Loger::LogErrorFormat("检查 {0} == >{1}", 7u, true); }, LogType::Error, "检查 7 == >true"},
};

TEST_F(LogerTest, EachFormWritesAtItsLevelOnlyWhileEnabled) {
    EXPECT_FALSE(Loger::logEnabled());  // until the boot switches it
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        {
            // This capture ends with its block, so the enabled run below starts on an empty one.
            LogCapture log;
            Loger::set_logEnabled(false);
            c.write();
            EXPECT_TRUE(log.Lines().empty());
        }
        LogCapture log;
        Loger::set_logEnabled(true);
        c.write();
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].type, c.type);
        EXPECT_EQ(log.Lines()[0].message, c.expected);
    }
}

TEST_F(LogerTest, TheSwitchLeavesTheHostLogAloneAndTheHostSwitchSilencesIt) {
    LogCapture log;
    Loger::set_logEnabled(false);
    Engine::Debug::LogError("from the host");
    EXPECT_TRUE(log.Has(LogType::Error, "from the host"));

    Loger::set_logEnabled(true);
    Engine::Debug::set_logEnabled(false);
    Loger::LogError("silenced below");
    Engine::Debug::set_logEnabled(true);
    EXPECT_FALSE(log.Contains("silenced below"));
}

TEST_F(LogerTest, AMalformedFormatThrowsOnlyWhenSomethingIsWritten) {
    Loger::set_logEnabled(false);
    // "{0" lacks its closing brace, yet with the switch off the text is never formatted and
    // nothing throws.
    EXPECT_NO_THROW(Loger::LogFormat("{0", 1));
    Loger::set_logEnabled(true);
    EXPECT_THROW(Loger::LogFormat("{0", 1), Engine::FormatException);
    // One argument fills index 0, so "{1}" points past the list.
    EXPECT_THROW(Loger::LogErrorFormat("{1}", 1), Engine::FormatException);
    EXPECT_EQ(Loger::Format("{0:.2f}s", std::vector<Engine::Variant>{1.5}), "1.50s");
}

} // namespace
