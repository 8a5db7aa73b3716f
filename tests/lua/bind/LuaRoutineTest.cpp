// Script functions and coroutines run as host routines on a behaviour.
#include <gtest/gtest.h>

#include "engine/object/Behaviour.h"
#include "engine/object/GameObject.h"
#include "support/LuaFixture.h"
#include "support/SteppedPlayer.h"

namespace {

class LuaRoutines : public CorvaneTest::LuaFixture {
protected:
    CorvaneTest::SteppedPlayer player;
    void SetUp() override {
        LuaFixture::SetUp();
        auto go = Engine::GameObject::Create("Runner");
        env->SetGlobal("runner", Engine::Variant(go->AddComponent<Engine::Behaviour>()));
        Run("steps = {}; function note(s) steps[#steps + 1] = s end");
    }
    // Joins the notes in the order they were made, so one comparison checks both order and count.
    std::string Steps() { return Eval("table.concat(steps, ',')").AsString(); }
};

TEST_F(LuaRoutines, YieldsWaitForTheNextFrameSecondsAndOtherRoutines) {
    Run(R"(
        inner = runner:StartCoroutine(function() note('inner'); coroutine.yield(0.5); note('inner done') end)
        runner:StartCoroutine(function()
            note('start')             -- the first step runs inside the start call
            coroutine.yield()         -- next frame
            note('frame')
            coroutine.yield(inner)    -- until the other routine ends
            note('after inner')
        end)
    )");
    // inner ran up to its first yield before the second routine was started, so its note comes
    // first.
    EXPECT_EQ(Steps(), "inner,start");
    player.Frame(0.1);
    EXPECT_EQ(Steps(), "inner,start,frame");
    // Five frames of 0.1 bring the time waited to 0.6 seconds, past the 0.5 inner asked for; the
    // outer routine goes on within the same frames.
    player.RunFrames(5, 0.1);
    EXPECT_EQ(Steps(), "inner,start,frame,inner done,after inner");
    Run("inner = nil");
}

TEST_F(LuaRoutines, StoppedOrFailingRoutinesGoNoFurther) {
    Run(R"(
        local co = coroutine.create(function() note('a'); coroutine.yield(); note('b') end)
        handle = runner:StartCoroutine(co)
        runner:StartCoroutine(function() coroutine.yield(); error('routine broke') end)
    )");
    // The stop comes before the first frame, so the resume that would note 'b' does not happen.
    Run("runner:StopCoroutine(handle); handle = nil");
    // The other routine raises in the first of these frames; the later two show the player
    // stepping on after the failure.
    player.RunFrames(3);
    EXPECT_EQ(Steps(), "a");
}

} // namespace
