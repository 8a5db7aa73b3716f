/*
 * Checks when routines run, wait, resume and end. Each test starts them on a Host component and
 * moves the player frame by frame, then reads counters, flags or logs that the routines write
 * through pointers or references to the test's locals. A routine runs to its first wait inside
 * StartCoroutine, so the expected counts include that step as well as one for each frame. Its life
 * is tied to the component and game object that started it, which the tests on stopping,
 * destroying and deactivating build on.
 */
#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/runtime/Time.h"
#include "support/LogCapture.h"
#include "support/Recorder.h"
#include "support/SteppedPlayer.h"

using namespace Engine;
using namespace CorvaneTest;

namespace {

// Adds nothing to Behaviour; it only gives the routines an owner.
class Host : public Behaviour {};

Ref<Host> MakeHost() { return GameObject::Create("host")->AddComponent<Host>(); }

// Adds one per step and one more at the end, steps + 1 in all. With steps = 2 the counter is 1
// after the start, 2 after one frame, and 3 after the second, when the routine ends.
Routine Count(int* counter, int steps) {
    for (int i = 0; i < steps; ++i) {
        ++*counter;
        co_yield nullptr;
    }
    ++*counter;
}

// The wait is taken by value, so it lives in the routine itself and not in the caller's scope.
// `done` is a bare pointer and must stay valid for as long as the routine can still resume.
template <class W>
Routine WaitThenMark(W wait, bool* done) {
    co_yield std::move(wait);
    *done = true;
}

// The frame in which a routine that waits for `wait` goes on, counted from the start frame.
template <class W>
int FramesUntilDone(SteppedPlayer& player, W wait, double dt, int limit = 1000) {
    auto host = MakeHost();
    bool done = false;
    host->StartCoroutine(WaitThenMark(std::move(wait), &done));
    // Frames count from 1, as the start call has already run the routine up to its wait.
    for (int f = 1; f <= limit; ++f) {
        player.Frame(dt);
        if (done) return f;
    }
    // The limit stops a wait that never ends from hanging the test; -1 matches no expected frame.
    return -1;
}

} // namespace

TEST(Routine, FirstStepRunsInsideTheStartCall) {
    SteppedPlayer player;
    auto host = MakeHost();
    int n = 0;
    auto c = host->StartCoroutine(Count(&n, 2));
    EXPECT_EQ(n, 1);
    EXPECT_FALSE(c->IsDone());
    player.Frame();
    EXPECT_EQ(n, 2);
    player.Frame();
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(c->IsDone());
    EXPECT_EQ(c->state(), Coroutine::State::Finished);
}

TEST(Routine, WaitsResumeInTheExpectedFrame) {
    struct Case {
        const char* name;
        std::function<int(SteppedPlayer&)> run;
        int frame;
    };
    const double dt = 0.1;
    // At 0.1 a frame, 1 second takes 10 frames and 0.5 takes 5. The fixed step case uses frames of
    // 0.01, so the step of 0.02 falls due only in the second.
    std::vector<Case> cases = {
        {"next frame", [&](SteppedPlayer& p) { return FramesUntilDone(p, nullptr, dt); }, 1},
        {"0 seconds waits a frame", [&](SteppedPlayer& p) { return FramesUntilDone(p, WaitForSeconds(0), dt); }, 1},
        {"1 second of game time", [&](SteppedPlayer& p) { return FramesUntilDone(p, WaitForSeconds(1.0f), dt); }, 10},
        {"real time", [&](SteppedPlayer& p) { return FramesUntilDone(p, WaitForSecondsRealtime(0.5f), dt); }, 5},
        {"end of frame", [&](SteppedPlayer& p) { return FramesUntilDone(p, WaitForEndOfFrame(), dt); }, 1},
        {"fixed step", [&](SteppedPlayer& p) { return FramesUntilDone(p, WaitForFixedUpdate(), 0.01); }, 2},
    };
    for (auto& c : cases) {
        // A new player for each case, so that clocks and the fixed step remainder start from zero.
        SteppedPlayer player;
        EXPECT_EQ(c.run(player), c.frame) << c.name;
    }
}

TEST(Routine, RealTimeWaitsGoOnAtTimeScaleZeroAndGameTimeWaitsDoNot) {
    SteppedPlayer player;
    Time::set_timeScale(0);
    auto host = MakeHost();
    bool real = false, game = false;
    host->StartCoroutine(WaitThenMark(WaitForSecondsRealtime(2.0f), &real));
    host->StartCoroutine(WaitThenMark(WaitForSeconds(0.1f), &game));
    // 19 * 0.1 = 1.9 seconds, just short of 2; the next frame reaches it.
    player.RunFrames(19, 0.1);
    EXPECT_FALSE(real);
    player.Frame(0.1);
    EXPECT_TRUE(real);
    // Ten more real seconds, but at scale 0 not even 0.1 seconds of game time go by.
    player.RunFrames(100, 0.1);
    EXPECT_FALSE(game);
}

TEST(Routine, ConditionsAreCheckedEachFrame) {
    SteppedPlayer player;
    auto host = MakeHost();
    bool ready = false, busy = true, untilDone = false, whileDone = false;
    // The conditions capture by reference, so the changes below are seen at the next frame's
    // check.
    host->StartCoroutine(WaitThenMark(WaitUntil([&] { return ready; }), &untilDone));
    host->StartCoroutine(WaitThenMark(WaitWhile([&] { return busy; }), &whileDone));
    player.RunFrames(3);
    EXPECT_FALSE(untilDone);
    EXPECT_FALSE(whileDone);
    ready = true;
    busy = false;
    player.Frame();
    EXPECT_TRUE(untilDone);
    EXPECT_TRUE(whileDone);
}

TEST(Routine, OperationsAndOtherRoutinesCanBeAwaited) {
    SteppedPlayer player;
    auto host = MakeHost();
    auto op = std::make_shared<SignalOperation>();
    player->Track(op);
    bool afterOp = false;
    host->StartCoroutine(WaitThenMark(op, &afterOp));
    int n = 0;
    // Reaches 3 after the two frames below and ends in the third, the same frame in which the
    // operation completes.
    auto counting = host->StartCoroutine(Count(&n, 3));
    bool afterOther = false;
    host->StartCoroutine(WaitThenMark(counting, &afterOther));
    player.RunFrames(2);
    EXPECT_FALSE(afterOp);
    EXPECT_FALSE(afterOther);
    op->Finish();
    player.Frame();  // the operation completes and the routine goes on in the same frame
    EXPECT_TRUE(afterOp);
    EXPECT_TRUE(counting->IsDone());
    EXPECT_TRUE(afterOther);  // goes on as soon as the routine it waits for ends
}

TEST(Routine, NestedRoutineRunsItsFirstStepAtOnceAndReturnsToItsCaller) {
    SteppedPlayer player;
    auto host = MakeHost();
    std::vector<std::string> log;
    // Captures of a lambda coroutine live in the lambda object, not in the routine, so both
    // lambdas are named locals that outlast the frames run below.
    auto inner = [&]() -> Routine {
        log.push_back("inner 1");
        co_yield nullptr;
        log.push_back("inner 2");
    };
    auto outer = [&]() -> Routine {
        log.push_back("outer 1");
        // Yielding a routine runs it as a nested one: its first step comes at once, and this one
        // resumes in the frame in which it ends, with no extra frame between.
        co_yield inner();
        log.push_back("outer 2");
    };
    host->StartCoroutine(outer());
    EXPECT_EQ(log, (std::vector<std::string>{"outer 1", "inner 1"}));
    player.Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"outer 1", "inner 1", "inner 2", "outer 2"}));
}

TEST(Routine, StoppingEndsARoutineWithoutFurtherSteps) {
    SteppedPlayer player;
    auto host = MakeHost();
    int a = 0, b = 0, c = 0;
    auto ra = host->StartCoroutine(Count(&a, 10));
    host->StartCoroutine(Count(&b, 10));
    auto other = MakeHost();
    other->StartCoroutine(Count(&c, 10));
    player.Frame();
    host->StopCoroutine(ra);
    EXPECT_EQ(ra->state(), Coroutine::State::Stopped);
    player.Frame();
    // One step at the start and one in the first frame; the second frame comes after the stop.
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
    host->StopAllCoroutines();
    player.Frame();
    EXPECT_EQ(b, 3);
    // 1 at the start plus one for each of the three frames.
    EXPECT_EQ(c, 4);  // another component's routine is not touched
}

TEST(Routine, ARoutineCanStopItself) {
    SteppedPlayer player;
    auto host = MakeHost();
    Ref<Coroutine> self;
    int steps = 0;
    auto body = [&]() -> Routine {
        ++steps;
        co_yield nullptr;
        ++steps;
        // Stopping does not cut off the running step; the routine goes on to its next wait and is
        // not resumed from there. `self` is set only once StartCoroutine returns, so this cannot
        // stand in the first step.
        host->StopCoroutine(self);
        co_yield nullptr;
        ++steps;
    };
    self = host->StartCoroutine(body());
    player.RunFrames(3);
    EXPECT_EQ(steps, 2);
    EXPECT_TRUE(self->IsDone());
}

TEST(Routine, DestroyingTheComponentEndsItsRoutines) {
    SteppedPlayer player;
    auto host = MakeHost();
    int n = 0;
    auto c = host->StartCoroutine(Count(&n, 10));
    Object::Destroy(host);
    player.Frame();  // the step of this frame still runs; destruction is at its end
    EXPECT_EQ(n, 2);
    // The ref still points to the component, but a destroyed object counts as null.
    EXPECT_TRUE(IsNull(host));
    EXPECT_TRUE(c->IsDone());
    player.RunFrames(3);
    EXPECT_EQ(n, 2);
}

TEST(Routine, DeactivatingTheObjectEndsItsRoutinesButDisablingTheComponentDoesNot) {
    SteppedPlayer player;
    auto host = MakeHost();
    int a = 0, b = 0;
    host->StartCoroutine(Count(&a, 10));
    host->set_enabled(false);
    player.Frame();
    // The routine went on in the frame after its component was disabled: 1 at the start, then 2.
    EXPECT_EQ(a, 2);
    host->gameObject()->SetActive(false);
    player.Frame();
    EXPECT_EQ(a, 2);
    LogCapture log;
    // On an inactive object the start is refused: it returns null, logs one error and does not run
    // even the first step, so b stays 0.
    EXPECT_EQ(host->StartCoroutine(Count(&b, 1)), nullptr);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(log.Count(LogType::Error), 1u);
}

TEST(Routine, AFailingRoutineEndsAloneAndIsLogged) {
    SteppedPlayer player;
    auto host = MakeHost();
    LogCapture log;
    auto failing = [&]() -> Routine {
        // The wait moves the throw out of StartCoroutine and into a frame, where the other routine
        // is running too.
        co_yield nullptr;
        throw std::runtime_error("routine broke");
    };
    int n = 0;
    auto bad = host->StartCoroutine(failing());
    host->StartCoroutine(Count(&n, 5));
    player.RunFrames(3);
    EXPECT_TRUE(bad->IsDone());
    EXPECT_TRUE(log.Has(LogType::Exception, "routine broke"));
    // 1 at the start and 3 frames: the failure next to it cost this routine no step.
    EXPECT_EQ(n, 4);
}
