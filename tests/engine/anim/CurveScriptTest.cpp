// Curves, gradients and the animator as scripts use them.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/object/GameObject.h"
#include "support/LuaFixture.h"
#include "support/SteppedPlayer.h"

using namespace Engine;

namespace {

// Scripts leave their results in Lua globals, which the C++ side then reads one at a time through
// Eval.
class CurveScriptTest : public CorvaneTest::LuaFixture {
protected:
    CorvaneTest::SteppedPlayer player;
};

TEST_F(CurveScriptTest, ScriptsBuildAndEvaluateCurves) {
    // The line from (0, 0) to (2, 4) has slope 2, so it gives 2 at time 1. The key added at time 1
    // reports the zero-based index 1, while Lua's keys[2] counts from one and is the same key. A
    // second key at a time already taken is refused with -1, so the count stays at 3.
    Run(R"(
        ramp = AnimationCurve.Linear(0, 0, 2, 4)
        half = ramp:Evaluate(1)
        inserted = ramp:AddKey(1, 5)
        refused = ramp:AddKey(Keyframe(1, 0))
        count = ramp.length
        middle = ramp.keys[2]

        bounce = AnimationCurve(Keyframe(0, 0, 1, 1), Keyframe(1, 1, 1, 1))
        bounce.postWrapMode = WrapMode.PingPong
        back = bounce:Evaluate(1.25)
        copy = bounce.keys
        copy[1].value = 9            -- a copy: the curve keeps its key
        first = bounce:Evaluate(0)
        ok, err = pcall(function() bounce:RemoveKey(5) end)

        stepped = AnimationCurve.New({Keyframe(0, 1, 0, math.huge), Keyframe(1, 3)})
        held = stepped:Evaluate(0.9)
        ease = AnimationCurve.EaseInOut(0, 0, 1, 1):Evaluate(0.25)
        empty = AnimationCurve():Evaluate(3)
    )");
    EXPECT_DOUBLE_EQ(Eval("half").AsNumber(), 2.0);
    EXPECT_EQ(Eval("inserted").AsInteger(), 1);
    EXPECT_EQ(Eval("refused").AsInteger(), -1);
    EXPECT_EQ(Eval("count").AsInteger(), 3);
    EXPECT_DOUBLE_EQ(Eval("middle.value").AsNumber(), 5.0);
    // The new key's tangent equals the slope between its neighbours, (4 - 0) / (2 - 0) = 2,
    // although its value 5 lies off that line.
    EXPECT_DOUBLE_EQ(Eval("middle.inTangent").AsNumber(), 2.0);
    // Ping-pong folds 1.25 back to 0.75, and with both tangents at 1 the curve is a straight line
    // there.
    EXPECT_DOUBLE_EQ(Eval("back").AsNumber(), 0.75);
    EXPECT_DOUBLE_EQ(Eval("first").AsNumber(), 0.0);
    EXPECT_FALSE(Eval("ok").AsBool());
    EXPECT_NE(Eval("err").AsString().find("Index was outside the bounds of the array."), std::string::npos);
    // An infinite outgoing tangent makes a step: the value stays 1 until the key at time 1 is
    // reached.
    EXPECT_DOUBLE_EQ(Eval("held").AsNumber(), 1.0);
    // Flat tangents at both ends give 3t² - 2t³, and at 0.25 that is 0.1875 - 0.03125 = 0.15625.
    EXPECT_DOUBLE_EQ(Eval("ease").AsNumber(), 0.15625);
    EXPECT_DOUBLE_EQ(Eval("empty").AsNumber(), 0.0);
    EXPECT_TRUE(Eval("AnimationCurve.Linear(0, 0, 1, 1) == AnimationCurve.Linear(0, 0, 1, 1)").AsBool());
    EXPECT_FALSE(Eval("bounce == AnimationCurve(Keyframe(0, 0, 1, 1), Keyframe(1, 1, 1, 1))").AsBool());  // wraps differ
    Run("ramp, bounce, stepped, copy, middle = nil; collectgarbage()");
}

TEST_F(CurveScriptTest, ScriptsBuildAndEvaluateGradients) {
    // At 0.25 the blend is three quarters red, one quarter blue, with alpha 1 - 0.25 = 0.75. In
    // fixed mode the same time takes the whole colour and alpha of the next key, at time 1, hence
    // blue with alpha 0. The list of nine alpha keys is one over the limit and has to raise a Lua
    // error, which pcall catches.
    Run(R"(
        g = Gradient()
        white = g:Evaluate(0.5)
        g:SetKeys({GradientColorKey(Color.red, 0), GradientColorKey(Color.blue, 1)},
                  {GradientAlphaKey(1, 0), GradientAlphaKey(0, 1)})
        blend = g:Evaluate(0.25)
        g.mode = GradientMode.Fixed
        fixed = g:Evaluate(0.25)
        keys = #g.colorKeys
        secondTime = g.colorKeys[2].time
        tooMany = {}
        for i = 1, 9 do tooMany[i] = GradientAlphaKey(1, i / 10) end
        ok, err = pcall(function() g.alphaKeys = tooMany end)
    )");
    EXPECT_TRUE(Eval("white == Color.white").AsBool());
    EXPECT_TRUE(Eval("blend == Color(0.75, 0, 0.25, 0.75)").AsBool());
    EXPECT_TRUE(Eval("fixed == Color(0, 0, 1, 0)").AsBool());
    EXPECT_EQ(Eval("keys").AsInteger(), 2);
    EXPECT_DOUBLE_EQ(Eval("secondTime").AsNumber(), 1.0);
    EXPECT_FALSE(Eval("ok").AsBool());
    EXPECT_NE(Eval("err").AsString().find("a gradient has at most 8 alpha keys, not 9"), std::string::npos);
    EXPECT_EQ(Eval("g.mode").AsInteger(), 1);
}

TEST_F(CurveScriptTest, ScriptsPlayAnimatorStatesByHashAtANormalisedTime) {
    auto go = GameObject::Create("Animated");
    auto controller = New<AnimatorController>();
    auto clip = New<AnimationClip>();
    clip->set_length(2.0f);
    controller->set_states({{"Idle", nullptr, 1.0f, ""}, {"scroll", clip, 1.0f, ""}});
    controller->set_transitions({{"", "Poke", "Idle"}});
    go->AddComponent<Animator>()->set_runtimeAnimatorController(controller);
    // Play takes the state by hash and starts it at 0.75 of its length. Setting the speed to 0
    // then holds it there: at normal speed the following 0.5 s frame would add 0.5 / 2 = 0.25 and
    // end at 1.0.
    Run(R"(
        anim = GameObject.Find('Animated'):GetComponent('Animator')
        ready = anim.isInitialized
        id = Animator.StringToHash('scroll')
        anim:Play(id, -1, 0.75)
        anim.speed = 0
    )");
    player.Frame(0.5);
    Run(R"(
        info = anim:GetCurrentAnimatorStateInfo(0)
        anim:SetTrigger('Poke')
        poked = anim:IsTriggerSet('Poke')
    )");
    EXPECT_TRUE(Eval("ready").AsBool());
    EXPECT_EQ(Eval("id").AsInteger(), Animator::StringToHash("scroll"));
    EXPECT_DOUBLE_EQ(Eval("info.normalizedTime").AsNumber(), 0.75);
    EXPECT_DOUBLE_EQ(Eval("info.length").AsNumber(), 2.0);
    EXPECT_TRUE(Eval("info:IsName('scroll')").AsBool());
    // The trigger is still set here because no frame has run since SetTrigger; the next frame
    // takes the transition to Idle, even with the speed at 0.
    EXPECT_TRUE(Eval("poked").AsBool());
    player.Frame(0.5);
    EXPECT_EQ(Eval("anim.currentState").AsString(), "Idle");
    EXPECT_EQ(Eval("anim.updateMode").AsInteger(), 0);
    Run("anim:Play('scroll', 0)  anim.updateMode = AnimatorUpdateMode.UnscaledTime");
    // No frame runs between the script and this check, so Play changes the current state at once.
    EXPECT_EQ(go->GetComponent<Animator>()->currentState(), "scroll");
    EXPECT_EQ(go->GetComponent<Animator>()->updateMode(), AnimatorUpdateMode::UnscaledTime);
    Run("anim, info = nil");
}

} // namespace
