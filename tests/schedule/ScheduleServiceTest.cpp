/*
 * Checks the timing and state rules of the schedule service by stepping a player in fixed time
 * steps and counting callback calls. The fixture starts the app and runs one empty frame; from
 * then on a player frame makes an update pass while the service is active, and some tests call
 * Update directly to get a pass without a frame. Schedules are known by id, and the id goes to
 * Find and to the calls that change their state. The service is static, so its ids, live count and
 * pool are shared state that SetUp has to renew for each test.
 */
#include <gtest/gtest.h>

#include "core/App.h"
#include "engine/base/Exceptions.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Time.h"
#include "schedule/HighTickSchedule.h"
#include "schedule/ScheduleExtensions.h"
#include "schedule/ScheduleService.h"
#include "schedule/TickSchedule.h"
#include "schedule/TimeSchedule.h"
#include "support/AllocationCounter.h"
#include "support/SteppedPlayer.h"

using namespace Corvane::Service;
using namespace Corvane::Service::Schedules;
using Engine::Variant;

namespace {

// Its identity is the address it is given, so two separate objects can stand for the same owner.
class FakeTable : public Engine::ScriptValue {
public:
    explicit FakeTable(const void* id) : m_id(id) {}
    const void* identity() const override { return m_id; }

private:
    const void* m_id;
};

// A player whose service host drives the schedules every frame.
class ScheduleTest : public ::testing::Test {
protected:
    void SetUp() override {
        Corvane::App::Startup([] {});
        player.Frame(0);  // the host starts; nothing is due yet
    }
    // With the default step, 10 frames are one second.
    void Frames(int n, double dt = 0.1) { player.RunFrames(n, dt); }

    CorvaneTest::SteppedPlayer player;
};

int g_fires = 0;
// A plain function captures nothing, so handing it over as a callback brings no captured state
// that would need storage. The allocation test relies on that.
void CountFire(Schedule*) { ++g_fires; }

} // namespace

TEST_F(ScheduleTest, IdsStartAtOneAndAreNeverReused) {
    EXPECT_EQ(ScheduleService::Time({}, 0.1f, false, nullptr), 1);
    Schedule* first = ScheduleService::Find(1);
    EXPECT_EQ(ScheduleService::Time({}, 5.0f, false, nullptr), 2);
    // 0.2 s pass: enough for the 0.1 s one-shot to fire and return to the pool, while the 5 s one
    // stays live.
    Frames(2);
    EXPECT_EQ(ScheduleService::Find(1), nullptr);
    EXPECT_EQ(ScheduleService::pooledCount(), 1u);
    int third = ScheduleService::Time({}, 1.0f, false, nullptr);
    EXPECT_EQ(third, 3);
    EXPECT_EQ(ScheduleService::Find(third), first);  // the object is reused under a new id
    ScheduleService::Abort(1);                       // the old id names nothing any more
    EXPECT_EQ(ScheduleExtensions::IsRunning(ScheduleService::Find(third)), true);
    // Init starts the numbering again, so ids are unique only between two Init calls.
    ScheduleService::Init();
    EXPECT_EQ(ScheduleService::Time({}, 1.0f, false, nullptr), 1);
}

TEST_F(ScheduleTest, ScaledOneShotsWaitForGameTimeAndRealOnesDoNot) {
    // At scale 0 game time stands still while real time goes on with every frame.
    Engine::Time::set_timeScale(0);
    int scaled = 0, real = 0;
    ScheduleService::Time({}, 2.0f, false, [&](Schedule*) { ++scaled; });
    ScheduleService::Time({}, 2.0f, true, [&](Schedule*) { ++real; });
    // 19 frames are 1.9 s, just short of the 2 s delay; the next frame reaches it.
    Frames(19);
    EXPECT_EQ(real, 0);
    Frames(1);
    EXPECT_EQ(real, 1);
    Frames(50);
    EXPECT_EQ(scaled, 0);
    Engine::Time::set_timeScale(1);
    // The scaled one-shot still has its whole 2 s to wait, because none of the 70 frames before
    // counted for it.
    Frames(20);
    EXPECT_EQ(scaled, 1);
    EXPECT_EQ(real, 1);
}

TEST_F(ScheduleTest, LoopsFireTheirCountOrUntilAborted) {
    std::vector<int> counts;
    // Intervals that are exact in binary keep the count independent of rounding.
    int bounded = ScheduleService::Loop({}, 0.125f, 3, false, false, [&](Schedule* s) {
        // The count already includes the fire in progress, so the callback sees 1, 2 and 3 rather
        // than 0, 1 and 2.
        counts.push_back(static_cast<TickSchedule*>(s)->didCount());
        EXPECT_EQ(s->state(), ScheduleState::Running);  // still running during the last fire
    });
    int endless = 0;
    // A count of 0 means no limit: this loop ends only when it is aborted.
    int forever = ScheduleService::Loop({}, 0.125f, 0, false, false, [&](Schedule*) { ++endless; });
    Frames(10, 0.125);
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ScheduleService::Find(bounded), nullptr);
    EXPECT_EQ(endless, 10);
    ScheduleService::Abort(forever);
    Frames(3, 0.125);
    EXPECT_EQ(endless, 10);
    EXPECT_EQ(ScheduleService::liveCount(), 0u);
}

TEST_F(ScheduleTest, DoImmediatelyFiresOnTheFirstUpdateAndInTheSamePassWhenCreatedByACallback) {
    int immediate = 0, later = 0, nested = 0;
    // This loop and the next differ only in the immediate flag: set, the fire comes in the first
    // pass; clear, it comes after the 1 s interval.
    ScheduleService::Loop({}, 1.0f, 1, true, false, [&](Schedule*) { ++immediate; });
    ScheduleService::Loop({}, 1.0f, 1, false, false, [&](Schedule*) { ++later; });
    ScheduleService::Time({}, 0.05f, false, [&](Schedule*) {
        ScheduleService::Loop({}, 1.0f, 1, true, false, [&](Schedule*) { ++nested; });
        ScheduleService::Time({}, 0.0f, false, [&](Schedule*) { ++nested; });
    });
    Frames(1);
    EXPECT_EQ(immediate, 1);
    EXPECT_EQ(nested, 2);  // both created during the pass fire in the same frame
    EXPECT_EQ(later, 0);
    // Together with the first frame this makes 10 * 0.1 = 1 s, the interval of the plain loop.
    Frames(9);
    EXPECT_EQ(later, 1);
}

TEST_F(ScheduleTest, OperationsInTheWrongStateChangeNothing) {
    int id = ScheduleService::Time({}, 1.0f, false, &CountFire);
    auto* s = static_cast<TimeSchedule*>(ScheduleService::Find(id));
    // Resuming a suspended schedule moves its due time, so an unchanged value shows that the
    // refused calls did not touch it.
    float due = s->nextTime();
    ScheduleService::Resume(id);  // not suspended
    ScheduleService::Start(id);   // not unstarted
    EXPECT_EQ(s->nextTime(), due);
    EXPECT_EQ(s->state(), ScheduleState::Running);
    ScheduleService::Suspend(id);
    ScheduleService::Suspend(id);
    EXPECT_EQ(s->state(), ScheduleState::Suspended);
    // Reset takes the suspended schedule back to Unstarted, where Suspend has no effect either.
    ScheduleService::Reset(id);
    ScheduleService::Suspend(id);  // not running
    EXPECT_EQ(s->state(), ScheduleState::Unstarted);
    for (int bad : {0, -1, 999}) ScheduleService::Complete(bad);  // nothing, no failure
}

TEST_F(ScheduleTest, SuspensionShiftsTheDueTime) {
    int fires = 0;
    int id = ScheduleService::Time({}, 2.0f, false, [&](Schedule*) { ++fires; });
    Frames(10);  // 1 s in
    ScheduleService::Suspend(id);
    Frames(50);  // 5 s suspended
    ScheduleService::Resume(id);
    // The schedule was due at 2 s and suspended from 1 s to 6 s, so it is now due at 7 s. Nine
    // frames reach 6.9 s and the tenth fires it.
    Frames(9);
    EXPECT_EQ(fires, 0);
    Frames(1);  // 1 s after the resume: 5 s later than without the suspension
    EXPECT_EQ(fires, 1);
}

TEST_F(ScheduleTest, CompleteAndAbortCallBackPerKind) {
    std::vector<std::string> calls;
    // All the intervals here are 10 s and only one frame runs, so every recorded call comes from
    // Complete or Abort and none from elapsed time.
    int one = ScheduleService::Time({}, 10.0f, false, [&](Schedule* s) {
        calls.push_back("one-shot");
        // The state has already changed when Complete calls back, unlike a timed loop fire, which
        // still sees Running.
        EXPECT_EQ(s->state(), ScheduleState::Stoped);
    });
    int tick = ScheduleService::Loop({}, 10.0f, 0, false, false, [&](Schedule*) { calls.push_back("tick"); });
    int high = HighTickSchedule::Start({}, 10.0f, 0, false, false, [&](Schedule*) { calls.push_back("high tick"); },
                                       [&](Schedule*) { calls.push_back("high complete"); });
    int aborted = HighTickSchedule::Start({}, 10.0f, 0, false, false, nullptr,
                                          [&](Schedule*) { calls.push_back("aborted complete"); });
    ScheduleService::Complete(one);
    EXPECT_EQ(calls, (std::vector<std::string>{"one-shot"}));  // inside the call
    // Completing a plain loop calls nothing, as its callback is for ticks only. The high tick kind
    // has a separate completion callback, which Complete calls and Abort does not.
    ScheduleService::Complete(tick);
    ScheduleService::Complete(high);
    ScheduleService::Abort(aborted);
    EXPECT_EQ(calls, (std::vector<std::string>{"one-shot", "high complete"}));
    // Stopped schedules remain in the service until a pass removes them.
    Frames(1);
    EXPECT_EQ(ScheduleService::liveCount(), 0u);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(ScheduleTest, RestartReArmsAOneShotAndTickKindsCannotBeReset) {
    int fires = 0;
    int id = ScheduleService::Time({}, 1.0f, false, [&](Schedule*) { ++fires; });
    Frames(8);
    ScheduleService::Restart(id);
    // Restarted at 0.8 s, the one-shot is due at 1.8 s. Nine frames reach 1.7 s, well past the old
    // due time of 1 s, and the tenth fires it.
    Frames(9);
    EXPECT_EQ(fires, 0);
    Frames(1);
    EXPECT_EQ(fires, 1);

    int tick = ScheduleService::Loop({}, 1.0f, 0, false, false, nullptr);
    EXPECT_THROW(ScheduleService::Reset(tick), Engine::NotImplementedException);
    // Suspended first, so that a Restart which carried on after the failed reset would show up as
    // a changed state.
    ScheduleService::Suspend(tick);
    EXPECT_THROW(ScheduleService::Restart(tick), Engine::NotImplementedException);
    EXPECT_EQ(ScheduleService::Find(tick)->state(), ScheduleState::Suspended);  // not started
}

TEST_F(ScheduleTest, InactiveServiceFreezesAndCatchesUpOneFirePerFrame) {
    int once = 0, ticks = 0;
    ScheduleService::Time({}, 0.5f, false, [&](Schedule*) { ++once; });
    ScheduleService::Loop({}, 0.5f, 0, false, false, [&](Schedule*) { ++ticks; });
    ScheduleService::set_active(false);
    Frames(20);  // 2 s: four tick intervals overdue
    EXPECT_EQ(once + ticks, 0);
    ScheduleService::set_active(true);
    // No time is added here, yet both are overdue. A pass fires each of them once, however many
    // intervals were missed.
    player.Frame(0);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(ticks, 1);
    // 2 s / 0.5 s = 4 intervals were missed: one fired above and three fire here. The next is due
    // at 2.5 s, so the frames after these add nothing.
    player.RunFrames(3, 0);  // no time passes, the tick catches up one fire a frame
    EXPECT_EQ(ticks, 4);
    player.RunFrames(3, 0);
    EXPECT_EQ(ticks, 4);
}

TEST_F(ScheduleTest, HostOperationsReachEveryScheduleOfThatOwner) {
    int table = 0;
    Variant ownerA(std::make_shared<FakeTable>(&table));
    Variant ownerAgain(std::make_shared<FakeTable>(&table));  // the same script table, pushed again
    auto screen = Engine::GameObject::Create("screen");
    // The owner gets one running, one suspended and one unstarted schedule, so the abort has to
    // reach every one of these states.
    int a1 = ScheduleService::Time(ownerA, 1.0f, false, nullptr);
    int a2 = ScheduleService::Loop(ownerA, 1.0f, 0, false, false, nullptr);
    ScheduleService::Suspend(a2);
    int a3 = ScheduleService::Time(ownerA, 1.0f, false, nullptr);
    ScheduleService::Reset(a3);  // unstarted
    int b = ScheduleService::Time(Variant(screen), 1.0f, false, nullptr);
    int none = ScheduleService::Time({}, 1.0f, false, nullptr);

    // This is a different object with the same identity, so owners are matched by identity and not
    // by object.
    ScheduleService::Abort(ownerAgain);
    // No pass has run since the abort, so Find still returns the stopped schedules.
    for (int id : {a1, a2, a3}) EXPECT_EQ(ScheduleService::Find(id)->state(), ScheduleState::Stoped) << id;
    EXPECT_EQ(ScheduleService::Find(b)->state(), ScheduleState::Running);
    ScheduleService::Suspend(Variant(screen));
    EXPECT_EQ(ScheduleService::Find(b)->state(), ScheduleState::Suspended);
    // The schedule created without an owner would be hit here if null matched null.
    ScheduleService::Abort(Variant());  // a null owner reaches nothing
    EXPECT_EQ(ScheduleService::Find(none)->state(), ScheduleState::Running);
}

TEST_F(ScheduleTest, AFailingCallbackLeavesUpdateAndTheRestWaitsForTheNextPass) {
    int after = 0, failing = 0;
    ScheduleService::Loop({}, 0.125f, 1, false, false, [&](Schedule*) {
        if (++failing == 1) throw std::runtime_error("callback failed");
    });
    ScheduleService::Time({}, 0.125f, false, [&](Schedule*) { ++after; });
    // The exception does not come out of the player's frame, whereas a direct Update call passes
    // it on, as the end of this test shows.
    player.Frame(0.125);
    EXPECT_EQ(failing, 1);
    EXPECT_EQ(after, 0);  // behind the failure: not advanced in this pass
    // A second pass at the same time: it reaches the one-shot left behind, while the loop has
    // already moved on to its next due time.
    ScheduleService::Update();
    EXPECT_EQ(after, 1);
    EXPECT_EQ(failing, 1);  // the failed fire is not repeated
    player.Frame(0.125);
    EXPECT_EQ(failing, 2);  // the count test of the failed fire was skipped: one more fire ends it
    player.Frame(0.125);
    EXPECT_EQ(failing, 2);
    EXPECT_EQ(ScheduleService::liveCount(), 0u);

    ScheduleService::Time({}, 0.0f, false, [](Schedule*) { throw std::runtime_error("to the caller"); });
    EXPECT_THROW(ScheduleService::Update(), std::runtime_error);
}

TEST_F(ScheduleTest, AfterDisposeNothingRunsUntilInit) {
    int fires = 0;
    ScheduleService::Time({}, 0.1f, false, [&](Schedule*) { ++fires; });
    ScheduleService::Dispose();
    Frames(3);
    EXPECT_EQ(fires, 0);
    // Aborting after Dispose is silently ignored, but creating a schedule throws.
    ScheduleService::Abort(1);
    EXPECT_THROW(ScheduleService::Time({}, 1.0f, false, nullptr), Engine::InvalidOperationException);
    ScheduleService::Init();
    EXPECT_EQ(ScheduleService::Time({}, 0.1f, false, [&](Schedule*) { ++fires; }), 1);
    Frames(1);
    // One fire and not two: the schedule dropped by Dispose does not come back with Init.
    EXPECT_EQ(fires, 1);
}

TEST_F(ScheduleTest, CallbacksMayDisposeTheServiceDuringAPass) {
    // Both are due in the same pass and this one was created first, so the second would run on a
    // disposed service if the pass did not stop.
    ScheduleService::Time({}, 0.1f, false, [](Schedule*) { ScheduleService::Dispose(); });
    ScheduleService::Time({}, 0.1f, false, [](Schedule*) { ADD_FAILURE() << "disposed service ran on"; });
    Frames(1);
    // Leaves the service usable again after the callback disposed it.
    ScheduleService::Init();
}

TEST_F(ScheduleTest, ASteadyStreamOfOneShotsAllocatesNothingAfterWarmUp) {
    // Warm-up: puts eight objects into the pool and lets the service's storage grow to the size
    // the measured rounds need.
    for (int i = 0; i < 8; ++i) ScheduleService::Time({}, 0.0f, false, &CountFire);
    Frames(1);
    std::size_t allocations;
    {
        // Lives only in this block, so allocations made by the assertions below are not counted.
        CorvaneTest::AllocationCounter counter;
        for (int round = 0; round < 50; ++round) {
            for (int i = 0; i < 8; ++i) ScheduleService::Time({}, 0.0f, false, &CountFire);
            // Calls Update directly, so that allocations of a whole player frame stay out of the
            // count.
            ScheduleService::Update();
        }
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0u);
    // 50 rounds of 8 made 400 one-shots, all served by the same eight objects.
    EXPECT_EQ(ScheduleService::pooledCount(), 8u);
}
