// Timers and routines driven from scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/App.h"
#include "schedule/CoroutineService.h"
#include "schedule/ScheduleService.h"
#include "support/LogCapture.h"
#include "support/LuaFixture.h"
#include "support/SteppedPlayer.h"

namespace {

using Corvane::Service::ScheduleService;

class LuaExportsSchedule : public CorvaneTest::LuaFixture {
protected:
    // Startup gets an empty callback, since the tests need only the running host and no
    // application code.
    void SetUp() override {
        LuaFixture::SetUp();
        Corvane::App::Startup([] {});
        player.Frame(0);  // the host starts; nothing is due yet
    }
    // Both calls come before the base TearDown, so the callbacks are let go while the Lua fixture
    // is still up.
    void TearDown() override {
        // Pooled schedules and finished routines let go of the script callbacks they held.
        ScheduleService::Init();
        Corvane::Service::CoroutineService::StopAllCoroutins();
        LuaFixture::TearDown();
    }

    CorvaneTest::SteppedPlayer player;
};

TEST_F(LuaExportsSchedule, TimersFireAfterTheirIntervalAndStopByIdOrOwner) {
    // The note helper tags an entry with the interval in hundredths, rounded to a whole number:
    // 0.25 gives 25 and 0.1 gives 10, which keeps float formatting out of the expected text.
    Run(R"(
        fired = {}
        local function note(tag) return function(s) fired[#fired + 1] = tag .. '@' .. math.floor(s.interval * 100 + 0.5) end end
        owner = {}
        once = ScheduleService.Time(nil, 0.25, false, note('once'))
        ScheduleService.Time(owner, 0.25, false, note('owned'))
        ScheduleService.Loop(owner, 0.1, 0, false, false, note('tick'))
        paused = TimeSchedule.Start(nil, 0.15, false, { word = 'payload' }, function(s)
            fired[#fired + 1] = 'paused:' .. s.args.word
        end)
        ScheduleService.Suspend(paused)
    )");
    EXPECT_EQ(Eval("type(once)").AsString(), "number");
    // At 0.1 s only the loop is due.
    player.RunFrames(1, 0.1);
    EXPECT_EQ(Eval("table.concat(fired, ',')").AsString(), "tick@10");
    // The same table, passed again, names the same owner.
    Run("ScheduleService.Abort(owner)");
    // The time is now 0.3 s. Abort took the loop and 'owned' with it, while 'once' has no owner
    // and fires after 0.25 s.
    player.RunFrames(2, 0.1);
    EXPECT_EQ(Eval("table.concat(fired, ',')").AsString(), "tick@10,once@25");
    Run("ScheduleService.Resume(paused)");
    // The suspended timer gathered no time, so its 0.15 s run from Resume and end within these two
    // frames.
    player.RunFrames(2, 0.1);
    EXPECT_EQ(Eval("table.concat(fired, ',')").AsString(), "tick@10,once@25,paused:payload");
    EXPECT_TRUE(Eval("ScheduleService.active").AsBool());
    EXPECT_EQ(Eval("ScheduleService.servicename").AsString(), "ScheduleService");
    Run("owner = nil; fired = nil");
}

// A bare yield waits for the next frame, a yielded number is a wait in seconds, and a yielded
// routine is waited for until it ends.
TEST_F(LuaExportsSchedule, ScriptRoutinesWaitForWhatTheyYield) {
    Run(R"(
        steps = {}
        local first = CoroutineService.Execute(function()
            steps[#steps + 1] = 'start'
            coroutine.yield()
            steps[#steps + 1] = 'next frame'
            coroutine.yield(0.5)
            steps[#steps + 1] = 'half a second'
        end)
        CoroutineService.WaitForCoroutine(coroutine.create(function()
            coroutine.yield(first)
        end), function() steps[#steps + 1] = 'after the first' end)
        CoroutineService.WaitForFrames(2, function() steps[#steps + 1] = 'two frames' end)
    )");
    // Execute runs the body up to its first yield at once, before a frame has been stepped.
    EXPECT_EQ(Eval("table.concat(steps, ',')").AsString(), "start");
    player.RunFrames(2, 0.1);
    EXPECT_EQ(Eval("table.concat(steps, ',')").AsString(), "start,next frame,two frames");
    // The half second began in the first frame, so it is over about 0.6 s after the start. These
    // frames reach 0.8 s, which leaves room for the routine that waits on the first one.
    player.RunFrames(6, 0.1);
    EXPECT_EQ(Eval("table.concat(steps, ',')").AsString(),
              "start,next frame,two frames,half a second,after the first");
    Run("steps = nil");
}

TEST_F(LuaExportsSchedule, AScriptErrorEndsItsRoutineAndIsLogged) {
    CorvaneTest::LogCapture log;
    Run("CoroutineService.Execute(function() coroutine.yield(); error('broken'); reached = true end)");
    player.Frame();
    std::vector<std::string> errors;
    // Only the first line of a message is kept, so a stack trace after it does not matter; without
    // a line break find gives npos and the whole message stays.
    for (const auto& line : log.Lines())
        if (line.type == Engine::LogType::Exception) errors.push_back(line.message.substr(0, line.message.find('\n')));
    EXPECT_EQ(errors, std::vector<std::string>{"test:1: broken"});
    // The statement after error() did not run, so the global is still nil, which equals an empty
    // Variant.
    EXPECT_EQ(Eval("reached"), Engine::Variant());
}

} // namespace
