/*
 * Checks callback-style waits that run as routines on a service component, and a second component
 * that queues routines. A test steps the player by hand, so the frame or the elapsed time at which
 * a callback arrives is exact. The static wait functions run on the current service instance,
 * which Init creates or, before that, first use creates as a hidden object. The handles they
 * return can stop a wait before its callback comes.
 */
#include <gtest/gtest.h>

#include "assets/AssetBundleLoadLevelOperation.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Time.h"
#include "engine/scenes/SceneManager.h"
#include "schedule/CoroutineService.h"
#include "schedule/MonoThread.h"
#include "support/LogCapture.h"
#include "support/SteppedPlayer.h"

using namespace Corvane::Service;

namespace {

// Yields once per requested frame between two log entries; with 0 it finishes in its first step.
// The name is taken by value because the routine outlives the call that made it, while the vector
// behind the pointer must stay alive until the routine ends.
Engine::Routine Steps(std::vector<std::string>* log, std::string name, int frames) {
    log->push_back(name + " begins");
    for (int i = 0; i < frames; ++i) co_yield nullptr;
    log->push_back(name + " ends");
}

} // namespace

TEST(CoroutineService, WaitForFramesCountsFramesAndZeroCallsBackInsideTheCall) {
    CorvaneTest::SteppedPlayer player;
    CoroutineService::Init();
    int calledAt[3] = {-1, -1, -1};
    int frame = 0;
    auto zero = CoroutineService::WaitForFrames(0, [&] { calledAt[0] = frame; });
    EXPECT_EQ(calledAt[0], 0);
    EXPECT_TRUE(zero->IsDone());
    CoroutineService::WaitForFrames(1, [&] { calledAt[1] = frame; });
    CoroutineService::WaitForFrames(3, [&] { calledAt[2] = frame; });
    // The counter is set before the frame runs, so a callback records the frame it runs in: a wait
    // of 1 gives 1 and a wait of 3 gives 3. The fourth frame would overwrite a value if a callback
    // came twice.
    for (frame = 1; frame <= 4; ++frame) player.Frame();
    EXPECT_EQ(calledAt[1], 1);
    EXPECT_EQ(calledAt[2], 3);
}

// The level form's operation comes from whoever was given the making of it (the bundle manager,
// when it is initialised); without one the callback still comes, with nothing.
TEST(CoroutineService, WaitForFramesHandsOverTheLevelOperationItsFactoryMakes) {
    using Operation = std::shared_ptr<AssetBundles::AssetBundleLoadLevelOperation>;
    CorvaneTest::SteppedPlayer player;
    CoroutineService::Init();
    std::vector<std::string> made;
    CoroutineService::set_levelOperationFactory(
        [&](const std::string& bundle, const std::string& level, bool additive) {
            made.push_back(bundle + "/" + level + (additive ? " additive" : ""));
            return std::make_shared<AssetBundles::AssetBundleLoadLevelOperation>(bundle, level, additive, true);
        });
    int calls = 0;
    Operation got;
    auto keep = [&](Operation op) {
        ++calls;
        got = std::move(op);
    };
    CoroutineService::WaitForFrames(1, "scenes/a", "one", true, keep);
    EXPECT_EQ(made, std::vector<std::string>{"scenes/a/one additive"});  // made at the call
    EXPECT_EQ(calls, 0);
    player.Frame();
    EXPECT_EQ(calls, 1);
    EXPECT_NE(got, nullptr);

    CoroutineService::set_levelOperationFactory(nullptr);
    CorvaneTest::LogCapture log;
    // Zero frames again means the callback comes inside the call, so no frame is stepped before
    // the count is checked.
    CoroutineService::WaitForFrames(0, "scenes/a", "one", false, keep);
    EXPECT_EQ(calls, 2);
    // This held an operation from the first part, so null shows that the callback really was
    // handed nothing.
    EXPECT_EQ(got, nullptr);
    EXPECT_TRUE(log.Has(Engine::LogType::Error, "WaitForFrames: the bundle manager is not initialised, so there is "
                                                "no level operation for scenes/a"));
}

TEST(CoroutineService, TimedWaitsFollowTheirClocks) {
    CorvaneTest::SteppedPlayer player;
    CoroutineService::Init();
    // Stops game time only. The realtime wait must still finish, while the scaled one must not.
    Engine::Time::set_timeScale(0);
    bool scaled = false, real = false, endOfFrame = false, nextFrame = false, fixed = false;
    CoroutineService::WaitForSeconds(1, [&] { scaled = true; });
    CoroutineService::WaitForSecondsRealtime(1, [&] { real = true; });
    CoroutineService::WaitForEndOfFrame([&] { endOfFrame = true; });
    CoroutineService::WaitForNextFrame([&] { nextFrame = true; });
    // Half a second of real time: enough for the two waits that need one frame, but not for the
    // one-second realtime wait, which needs the second half.
    player.Frame(0.5);
    EXPECT_TRUE(endOfFrame);
    EXPECT_TRUE(nextFrame);
    EXPECT_FALSE(real);
    player.Frame(0.5);
    EXPECT_TRUE(real);
    // Another five seconds of real time add nothing to the scaled clock, so that wait stays
    // pending.
    player.RunFrames(10, 0.5);
    EXPECT_FALSE(scaled);
    Engine::Time::set_timeScale(1);
    CoroutineService::WaitForFixedUpdate([&] { fixed = true; });
    // A fixed update does not come with each frame: after 0.01 seconds there has been none, after
    // 0.02 there has.
    player.Frame(0.01);
    EXPECT_FALSE(fixed);
    player.Frame(0.01);
    EXPECT_TRUE(fixed);
}

TEST(CoroutineService, PredicatesAndOtherRoutines) {
    CorvaneTest::SteppedPlayer player;
    CoroutineService::Init();
    bool open = false, untilCalled = false, whileCalled = false, afterRoutine = false;
    CoroutineService::WaitUntil([&] { return open; }, [&] { untilCalled = true; });
    // The opposite condition on the same flag, so a single change must release both waits in the
    // same frame.
    CoroutineService::WaitWhile([&] { return !open; }, [&] { whileCalled = true; });
    std::vector<std::string> log;
    auto wait = CoroutineService::WaitForCoroutine(Steps(&log, "inner", 2), [&] { afterRoutine = true; });
    EXPECT_EQ(log, (std::vector<std::string>{"inner begins"}));  // its first step ran inside the call
    // The inner routine yields twice and ends in the second frame; the callback has to follow in
    // that same frame.
    player.RunFrames(2);
    EXPECT_TRUE(afterRoutine);
    EXPECT_FALSE(untilCalled || whileCalled);
    open = true;
    player.Frame();
    EXPECT_TRUE(untilCalled && whileCalled);

    // Stopping the wait leaves the inner routine running, without the callback.
    log.clear();
    bool called = false;
    auto wait2 = CoroutineService::WaitForCoroutine(Steps(&log, "second", 2), [&] { called = true; });
    CoroutineService::StopCoroutin(wait2);
    player.RunFrames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"second begins", "second ends"}));
    EXPECT_FALSE(called);
}

TEST(CoroutineService, StoppingPreventsCallbacks) {
    CorvaneTest::SteppedPlayer player;
    CoroutineService::Init();
    int calls = 0;
    auto one = CoroutineService::WaitForSeconds(0.5f, [&] { ++calls; });
    CoroutineService::StopCoroutin(one);
    // Runs for one second, twice the stopped wait, so a callback that was merely late would still
    // be caught.
    player.RunFrames(10, 0.1);
    EXPECT_EQ(calls, 0);
    CoroutineService::WaitForSeconds(0.5f, [&] { ++calls; });
    // A different kind of wait beside the timed one, to show that stopping everything is not tied
    // to one kind.
    CoroutineService::WaitForNextFrame([&] { ++calls; });
    CoroutineService::StopAllCoroutins();
    player.RunFrames(10, 0.1);
    EXPECT_EQ(calls, 0);
}

TEST(CoroutineService, ACallbackThatThrowsEndsOnlyItsOwnWait) {
    CorvaneTest::SteppedPlayer player;
    CoroutineService::Init();
    CorvaneTest::LogCapture log;
    bool other = false;
    // The exception must be caught and logged for this wait alone; the two-frame wait started next
    // still has to finish.
    CoroutineService::WaitForNextFrame([] { throw std::runtime_error("callback broke"); });
    CoroutineService::WaitForFrames(2, [&] { other = true; });
    player.RunFrames(2);
    EXPECT_TRUE(other);
    EXPECT_TRUE(log.Has(Engine::LogType::Exception, "callback broke"));
}

TEST(CoroutineService, TheInstanceFallsBackToAHiddenExecutorBeforeInit) {
    CorvaneTest::SteppedPlayer player;
    // Registered so that a scene change can be made later, with waits still pending.
    player->scenes().RegisterBuiltinScene("Next", nullptr);
    CoroutineService* hidden = CoroutineService::instance();
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->gameObject()->name(), "CoroutineExecutor");
    EXPECT_EQ(hidden->gameObject()->hideFlags(), Engine::HideFlags::HideInHierarchy);
    bool early = false;
    CoroutineService::WaitForFrames(2, [&] { early = true; });
    // Replaces the current instance without stopping the old one: the wait started above belongs
    // to the hidden object and goes on there.
    CoroutineService::Init();
    EXPECT_NE(CoroutineService::instance(), hidden);
    EXPECT_EQ(CoroutineService::instance()->gameObject()->name(), "CoroutineService");
    player->scenes().LoadScene("Next");  // both objects persist
    player.RunFrames(2);
    EXPECT_TRUE(early);  // went on running on the hidden one

    // Destroying the instance's object ends its routines; the next use makes a new executor.
    bool lost = false;
    // Started after Init, so it belongs to the new instance and ends with the object destroyed on
    // the next line.
    CoroutineService::WaitForFrames(1, [&] { lost = true; });
    Engine::Object::DestroyImmediate(CoroutineService::instance()->gameObject()->SelfRef<Engine::Object>());
    player.RunFrames(2);
    EXPECT_FALSE(lost);
    EXPECT_EQ(CoroutineService::instance()->gameObject()->name(), "CoroutineExecutor");
}

TEST(MonoThread, RunsRoutinesStrictlyOneAfterAnother) {
    CorvaneTest::SteppedPlayer player;
    auto runner = Engine::GameObject::Create("runner")->AddComponent<MonoThread>();
    std::vector<std::string> log;
    // An idle runner performs the first step inside the call. The two routines that follow are
    // only queued, which is why the log holds nothing but "a begins" at first.
    runner->Excute(Steps(&log, "a", 2));
    runner->Excute(Steps(&log, "b", 1));
    runner->Excute(Steps(&log, "c", 0));
    EXPECT_TRUE(runner->runing());
    EXPECT_EQ(log, (std::vector<std::string>{"a begins"}));
    player.RunFrames(5);
    // No entry of one routine falls between those of another. Five frames are enough for the three
    // yields and the handovers, and the routine without yields begins and ends in one step.
    EXPECT_EQ(log, (std::vector<std::string>{"a begins", "a ends", "b begins", "b ends", "c begins", "c ends"}));
    EXPECT_FALSE(runner->runing());
    runner->Excute(Steps(&log, "d", 0));  // idle again: starts at once
    EXPECT_EQ(log.back(), "d ends");
}
