/*
 * Pins down what happens in a frame, and in which order. Recorder components write each callback
 * as "tag.Callback" to a Journal, SteppedPlayer advances the clock by a chosen number of seconds,
 * and the tests compare the whole journal or count entries in it. Clearing the journal between
 * steps limits a check to what came after. Further tests cover the clocks, application events,
 * exceptions, and work that other threads hand to the main thread.
 */
#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/runtime/Time.h"
#include "support/Recorder.h"
#include "support/SteppedPlayer.h"

using namespace Engine;
using namespace CorvaneTest;

namespace {

// Next sets the journal and tag for the recorder created after it, so it must come right before
// AddComponent: Awake and OnEnable already run, and write, inside that call.
Ref<Recorder> MakeRecorder(Journal& j, const std::string& tag, const std::string& objectName = "obj") {
    auto go = GameObject::Create(objectName);
    Recorder::Next(j, tag);
    return go->AddComponent<Recorder>();
}

// A recorder that also runs routines waiting at each place of the frame.
Routine NoteEachFrame(Recorder* r, int frames) {
    // Waits before it notes, so the first entry comes one frame after the start, not in the frame
    // that started it.
    for (int i = 0; i < frames; ++i) {
        co_yield nullptr;
        r->Note("routine");
    }
}
Routine NoteAtEndOfFrame(Recorder* r) {
    co_yield WaitForEndOfFrame();
    r->Note("endOfFrame");
}
Routine NoteAfterFixed(Recorder* r) {
    co_yield WaitForFixedUpdate();
    r->Note("afterFixed");
}

} // namespace

TEST(FrameLoop, PhasesRunInTheirDocumentedOrder) {
    Journal j;  // outlives the player: components write to it while it ends
    SteppedPlayer player;
    auto r = MakeRecorder(j, "a");
    r->onStart = [](Recorder& self) {
        // Each routine runs up to its first wait inside StartCoroutine, so all three are already
        // waiting when Start returns.
        self.StartCoroutine(NoteEachFrame(&self, 1));
        self.StartCoroutine(NoteAtEndOfFrame(&self));
        self.StartCoroutine(NoteAfterFixed(&self));
    };
    EXPECT_EQ(j, (Journal{"a.Awake", "a.OnEnable"}));  // at AddComponent
    j.clear();

    // One frame with exactly one fixed step: 0.02 of game time.
    player.Frame(0.02);
    // Start comes before the fixed step, so a routine begun there still catches this frame's fixed
    // step and end of frame. The one that waits for the next frame writes nothing yet.
    EXPECT_EQ(j, (Journal{"a.Start", "a.FixedUpdate", "a.afterFixed", "a.Update", "a.LateUpdate", "a.endOfFrame"}));
    j.clear();
    player.Frame(0.02);
    // That routine resumes between Update and LateUpdate. The other two ended after their single
    // note and do not appear again.
    EXPECT_EQ(j, (Journal{"a.FixedUpdate", "a.Update", "a.routine", "a.LateUpdate"}));
}

TEST(FrameLoop, ComponentCreatedDuringUpdateStartsBeforeItsFirstUpdateInTheNextFrame) {
    Journal j;  // outlives the player: components write to it while it ends
    SteppedPlayer player;
    auto a = MakeRecorder(j, "a");
    Ref<Recorder> b;
    a->onUpdate = [&](Recorder& self) {
        // Adds b once only; without the check each later Update would add another.
        if (!b) {
            Recorder::Next(j, "b");
            b = self.gameObject()->AddComponent<Recorder>();
        }
    };
    player.Frame(0.001);  // no fixed step
    // Awake and OnEnable of b run in the middle of a's Update, but b gets neither Start nor
    // LateUpdate in this frame.
    EXPECT_EQ(j, (Journal{"a.Awake", "a.OnEnable", "a.Start", "a.Update", "b.Awake", "b.OnEnable", "a.LateUpdate"}));
    j.clear();
    player.Frame(0.001);
    // Waiting Starts run before any Update of the frame, so b.Start precedes even a.Update.
    EXPECT_EQ(j, (Journal{"b.Start", "a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate"}));
}

TEST(FrameLoop, UpdatesRunInCreationOrderAndDisabledComponentsAreSkipped) {
    Journal j;  // outlives the player: components write to it while it ends
    SteppedPlayer player;
    auto a = MakeRecorder(j, "a");
    auto b = MakeRecorder(j, "b");
    auto c = MakeRecorder(j, "c");
    player.Frame(0.001);
    j.clear();
    b->set_enabled(false);
    // OnDisable is called inside set_enabled, without waiting for a frame.
    EXPECT_EQ(j, (Journal{"b.OnDisable"}));
    j.clear();
    player.Frame(0.001);
    EXPECT_EQ(j, (Journal{"a.Update", "c.Update", "a.LateUpdate", "c.LateUpdate"}));
}

TEST(FrameLoop, ComponentStartsOnlyOnceEnabled) {
    Journal j;  // outlives the player: components write to it while it ends
    SteppedPlayer player;
    auto go = GameObject::Create("x");
    go->SetActive(false);
    Recorder::Next(j);
    auto r = go->AddComponent<Recorder>();
    r->set_enabled(false);
    player.Frame(0.001);
    EXPECT_TRUE(j.empty());  // inactive: not even awoken
    go->SetActive(true);
    // The object is active now but the component is still disabled, so it awakes without OnEnable.
    EXPECT_EQ(j, (Journal{"r.Awake"}));
    // A frame while disabled adds nothing: Start waits until the component is enabled, as the
    // final journal shows.
    player.Frame(0.001);
    r->set_enabled(true);
    player.Frame(0.001);
    EXPECT_EQ(j, (Journal{"r.Awake", "r.OnEnable", "r.Start", "r.Update", "r.LateUpdate"}));
}

TEST(FrameLoop, ClocksAdvanceWithTimeScaleAndRealTime) {
    SteppedPlayer player;
    player.Frame(0.1);
    EXPECT_EQ(Time::frameCount(), 1);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.1f);
    EXPECT_FLOAT_EQ(Time::time(), 0.1f);
    Time::set_timeScale(0.5f);
    player.Frame(0.1);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.05f);
    // Game time adds the scaled step, 0.1 + 0.1 * 0.5 = 0.15, while real time adds the full one,
    // 0.1 + 0.1 = 0.2.
    EXPECT_FLOAT_EQ(Time::time(), 0.15f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.1f);
    EXPECT_FLOAT_EQ(Time::realtimeSinceStartup(), 0.2f);
    Time::set_timeScale(0);
    player.RunFrames(10, 0.1);
    EXPECT_FLOAT_EQ(Time::time(), 0.15f);
    // Ten frames at scale 0 leave game time where it was, but add 10 * 0.1 to real time and 10 to
    // the frame count: 1.2 seconds and 1 + 1 + 10 = 12 frames.
    EXPECT_NEAR(Time::realtimeSinceStartup(), 1.2f, 1e-5);
    EXPECT_EQ(Time::frameCount(), 12);
    EXPECT_THROW(Time::set_timeScale(-1), ArgumentException);
}

TEST(FrameLoop, GameTimeDeltaIsCappedButRealTimeIsNot) {
    SteppedPlayer player;
    player.Frame(2.0);
    // A frame of 2 seconds counts as a third of a second of game time. Fixed steps follow game
    // time, so at 0.02 each this leaves about 16 to catch up instead of 100.
    EXPECT_NEAR(Time::deltaTime(), 1.0 / 3.0, 1e-6);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 2.0f);
    EXPECT_FLOAT_EQ(Time::realtimeSinceStartup(), 2.0f);
}

TEST(FrameLoop, FixedStepsFollowGameTime) {
    Journal j;  // outlives the player: components write to it while it ends
    SteppedPlayer player;
    auto r = MakeRecorder(j, "a");
    // Too short for a fixed step, but its 0.001 is kept and added to the next frame's time.
    player.Frame(0.001);
    j.clear();
    player.Frame(0.05);  // 0.051 accumulated: two steps of 0.02
    EXPECT_EQ(std::count(j.begin(), j.end(), "a.FixedUpdate"), 2);
    j.clear();
    Time::set_timeScale(0);
    // 0.25 seconds of real time pass, but no game time, so no step falls due.
    player.RunFrames(5, 0.05);
    EXPECT_EQ(std::count(j.begin(), j.end(), "a.FixedUpdate"), 0);
}

TEST(FrameLoop, ApplicationEventsReachLiveComponents) {
    Journal j;  // outlives the player: components write to it while it ends
    SteppedPlayer player;
    auto a = MakeRecorder(j, "a");
    auto b = MakeRecorder(j, "b");
    b->set_enabled(false);
    player.Frame();
    // Drops the start-up entries and b's OnDisable; from here b must stay silent because it is
    // disabled.
    j.clear();
    player->SetPaused(true);
    player->SetPaused(true);  // no change, no call
    player->SetPaused(false);
    player->SetFocused(false);
    player->Quit();
    // Quitting twice reports once, like the repeated pause above.
    player->Quit();
    EXPECT_EQ(j, (Journal{"a.Pause", "a.Resume", "a.Blur", "a.Quit"}));
}

TEST(FrameLoop, AnExceptionInOneComponentDoesNotStopTheFrame) {
    Journal j;  // outlives the player: components write to it while it ends
    SteppedPlayer player;
    auto a = MakeRecorder(j, "a");
    auto b = MakeRecorder(j, "b");
    // a was created first and updates first, so b.Update can only appear if the loop goes on after
    // the throw.
    a->onUpdate = [](Recorder&) { throw std::runtime_error("boom"); };
    player.Frame(0.001);
    EXPECT_NE(std::find(j.begin(), j.end(), "b.Update"), j.end());
}

TEST(FrameLoop, CompletionsPostedFromAnotherThreadRunOnTheMainThreadNextFrame) {
    SteppedPlayer player;
    bool ranOnMain = false;
    std::thread worker([&] { player->mainThread().Post([&] { ranOnMain = player->mainThread().IsMainThread(); }); });
    // Joining first makes sure the work has been posted and that reading the flag here does not
    // race with the worker.
    worker.join();
    EXPECT_FALSE(ranOnMain);
    player.Frame();
    EXPECT_TRUE(ranOnMain);
}

TEST(FrameLoop, OperationsCompleteAtTheCompletionPointOfAFrame) {
    SteppedPlayer player;
    auto op = std::make_shared<SignalOperation>();
    // Tracking hands the operation to the player, whose frame then completes it.
    player->Track(op);
    int completions = 0;
    op->OnCompleted([&](AsyncOperation&) { ++completions; });
    std::thread worker([&] { op->Finish(); });
    worker.join();
    // Finish only signals from the worker; the operation counts as done, and its listeners run,
    // inside the next frame.
    EXPECT_FALSE(op->isDone());
    player.Frame();
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(completions, 1);
    op->OnCompleted([&](AsyncOperation&) { ++completions; });  // late listener: at once
    EXPECT_EQ(completions, 2);
}
