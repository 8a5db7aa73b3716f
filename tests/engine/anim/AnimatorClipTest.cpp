// Animators playing controller states: clips over members below the animator, triggers,
// next states, normalised times and speeds, on the stepped clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/assets/Sprite.h"
#include "engine/object/GameObject.h"
#include "engine/object/Instantiate.h"
#include "engine/object/Transform.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/runtime/Time.h"
#include "support/LogCapture.h"
#include "support/SteppedPlayer.h"

using namespace Engine;

namespace {

// Members of each kind a clip can drive.
class AnimProbe : public Behaviour {
    CORVANE_OBJECT(AnimProbe, Behaviour)
public:
    float level = 0.0f;
    int count = 0;
    bool lit = false;
    Ref<Sprite> picture;
    // Text cannot follow a number curve; this member is here to show that a curve aimed at it
    // drives nothing.
    std::string label;
    template <class R>
    static void Describe(R& r) {
        // The names given here are the ones curves use as their property, so a renamed entry would
        // leave its curves without a target.
        r.field("level", &AnimProbe::level);
        r.field("count", &AnimProbe::count);
        r.field("lit", &AnimProbe::lit);
        r.field("picture", &AnimProbe::picture);
        r.field("label", &AnimProbe::label);
    }
};
// The quoted name is what clips and documents give as the component type.
CORVANE_DEFINE_TYPE(AnimProbe, "AnimProbe")

Ref<AnimationClip> Clip(const char* name, float length, WrapMode wrap) {
    auto clip = New<AnimationClip>();
    clip->set_name(name);
    // The length is set explicitly, so the loop period does not hang on the last key and a clip
    // without curves still lasts a known time.
    clip->set_length(length);
    clip->set_wrapMode(wrap);
    return clip;
}

// An empty next state means that nothing follows when the clip ends; a null clip is allowed too.
AnimatorState State(const char* name, Ref<AnimationClip> clip, float speed = 1.0f, const char* next = "") {
    return AnimatorState{name, std::move(clip), speed, next};
}

// "Hero" with an animator; its child "Body" with a probe and a sprite renderer.
class AnimatorClipTest : public ::testing::Test {
protected:
    // Clip paths start at the animator's object, so the child has to be named Body and sit
    // directly below Hero. The controller is made here but reaches the animator only in Use.
    void SetUp() override {
        hero = GameObject::Create("Hero");
        body = GameObject::Create("Body");
        body->transform()->SetParent(hero->transform(), false);
        probe = body->AddComponent<AnimProbe>();
        sprite = body->AddComponent<SpriteRenderer>();
        animator = hero->AddComponent<Animator>();
        controller = New<AnimatorController>();
    }

    // The controller is filled before it is assigned, because assigning it is what starts the
    // default state.
    void Use(std::vector<AnimatorState> states, std::vector<AnimatorTransition> transitions = {}) {
        controller->set_states(std::move(states));
        controller->set_transitions(std::move(transitions));
        animator->set_runtimeAnimatorController(controller);
    }

    // Declared first, so it is destroyed last, after the objects and components that ran on its
    // clock.
    CorvaneTest::SteppedPlayer player;
    Ref<GameObject> hero, body;
    Ref<AnimProbe> probe;
    Ref<SpriteRenderer> sprite;
    Ref<Animator> animator;
    Ref<AnimatorController> controller;
};

TEST_F(AnimatorClipTest, AClipDrivesANumberOnTheGameClockAndLoops) {
    auto clip = Clip("rise", 1.0f, WrapMode::Loop);
    clip->SetCurve("Body", "AnimProbe", "level", AnimationCurve::Linear(0, 0, 1, 10));
    clip->SetCurve("Body", "AnimProbe", "count", AnimationCurve::Linear(0, 0, 1, 10));
    clip->SetCurve("Body", "AnimProbe", "lit", AnimationCurve::Linear(0, 0, 1, 1));
    // An animator without a controller has no state to play and counts as not initialised.
    EXPECT_FALSE(animator->isInitialized());
    Use({State("Rise", clip)});
    EXPECT_TRUE(animator->isInitialized());
    EXPECT_EQ(animator->currentState(), "Rise");  // the default state: the first

    // The line rises by 10 a second. The fourth frame reaches 1.0 s, which a loop of length 1
    // wraps to 0, and the fifth is at 0.25 s again.
    const float expected[] = {2.5f, 5.0f, 7.5f, 0.0f, 2.5f};
    for (float level : expected) {
        player.Frame(0.25);
        EXPECT_FLOAT_EQ(probe->level, level);
    }
    EXPECT_EQ(probe->count, 3);  // 2.5 rounded
    EXPECT_FALSE(probe->lit);    // 0.25
    // Seven frames have now run, 1.75 s in all, which puts the pose at 0.75 s into the second
    // round.
    player.RunFrames(2, 0.25);
    EXPECT_TRUE(probe->lit);  // 0.75
    const AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_FLOAT_EQ(info.normalizedTime, 1.75f);  // the whole part counts the loops
    EXPECT_TRUE(info.loop);
    EXPECT_TRUE(info.IsName("Rise"));

    // A game clock that stands still holds the pose; the unscaled clock goes on.
    Time::set_timeScale(0.0f);
    // With a scale of 0 the frame adds no game time, so the state stays at 1.75 s and the level at
    // 7.5.
    player.Frame(0.25);
    EXPECT_FLOAT_EQ(probe->level, 7.5f);
    animator->set_updateMode(AnimatorUpdateMode::UnscaledTime);
    // The unscaled step of 0.25 takes the state to 2.0 s, which wraps to the start of the loop.
    player.Frame(0.25);
    EXPECT_FLOAT_EQ(probe->level, 0.0f);
}

TEST_F(AnimatorClipTest, ChannelCurvesChangeOneChannelOfAColourAndTheRestStays) {
    sprite->set_color({0.2f, 0.4f, 0.6f, 1.0f});
    auto fade = Clip("fade", 1.0f, WrapMode::Once);
    fade->SetCurve("Body", "SpriteRenderer", "color.a", AnimationCurve::Linear(0, 1, 1, 0));
    fade->SetCurve("Body", "SpriteRenderer", "color.r", AnimationCurve::Linear(0, 0, 1, 1));
    // Curves naming what is not there drive nothing.
    fade->SetCurve("Nobody", "SpriteRenderer", "color.a", AnimationCurve::Constant(0, 1, 5));
    // Body has no camera, colours have no channel w, and label is text: three different ways to
    // miss, none of which may disturb the two working curves.
    fade->SetCurve("Body", "Camera", "fieldOfView", AnimationCurve::Constant(0, 1, 5));
    fade->SetCurve("Body", "SpriteRenderer", "color.w", AnimationCurve::Constant(0, 1, 5));
    fade->SetCurve("Body", "AnimProbe", "label", AnimationCurve::Constant(0, 1, 5));
    Use({State("Fade", fade)});

    player.RunFrames(2, 0.25);
    // At 0.5 s red has risen to 0.5 and alpha has fallen to 0.5. Green and blue keep the values
    // set above, so a channel curve must read the colour and put back the rest.
    EXPECT_EQ(sprite->color(), Color(0.5f, 0.4f, 0.6f, 0.5f));
    player.RunFrames(4, 0.25);  // past the end: the last pose holds
    EXPECT_EQ(sprite->color(), Color(1.0f, 0.4f, 0.6f, 0.0f));

    // The same clip sampled on another object by hand.
    auto other = GameObject::Create("Other");
    auto otherBody = GameObject::Create("Body");
    otherBody->transform()->SetParent(other->transform(), false);
    auto otherSprite = otherBody->AddComponent<SpriteRenderer>();
    // Sampling needs no animator: paths are looked up from the object passed in, here Other and
    // its own Body. Its sprite has its default white, which is why green and blue are 1.
    fade->SampleAnimation(*other, 0.75f);
    EXPECT_EQ(otherSprite->color(), Color(0.75f, 1.0f, 1.0f, 0.25f));
}

TEST_F(AnimatorClipTest, ObjectCurvesSwapSpritesOnSteppedFrames) {
    std::vector<Ref<Sprite>> frames;
    std::vector<ObjectReferenceKeyframe> keys;
    for (int i = 0; i < 4; ++i) {
        frames.push_back(New<Sprite>());
        frames.back()->set_name("walk_" + std::to_string(i));
        // Steps of 0.125 are exact in binary, so the frames fall right on the keys with no
        // rounding to either side.
        keys.push_back({0.125f * static_cast<float>(i), frames.back()});
    }
    // The last key is at 0.375; the length of 0.5 gives that sprite its full 0.125 s before the
    // loop.
    auto walk = Clip("walk", 0.5f, WrapMode::Loop);
    walk->SetObjectReferenceCurve("Body", "SpriteRenderer", "sprite", keys);
    walk->SetObjectReferenceCurve("Body", "AnimProbe", "picture", keys);
    Use({State("Walk", walk)});

    // The clock moves before the pose is written, so the first frame already shows index 1.
    const int shown[] = {1, 2, 3, 0, 1, 2};
    for (int i : shown) {
        player.Frame(0.125);
        EXPECT_EQ(sprite->sprite(), frames[static_cast<std::size_t>(i)]);
        EXPECT_EQ(probe->picture, frames[static_cast<std::size_t>(i)]);
    }

    // Twice the speed: two frames a step.
    animator->set_speed(2.0f);
    // Six frames have reached 0.75 s. At double speed this step adds 0.25, and 1.0 s wraps to 0,
    // the first sprite.
    player.Frame(0.125);
    EXPECT_EQ(sprite->sprite(), frames[0]);

    // A wrong kind of object is reported once and written no more.
    walk->SetObjectReferenceCurve("Body", "SpriteRenderer", "sprite", {{0.0f, New<AnimationClip>()}});
    CorvaneTest::LogCapture log;
    // The animator picks up the curve that was replaced while it plays. Three frames give one
    // warning, so a bad reference does not flood the log, and the sprite shown before stays.
    player.RunFrames(3, 0.125);
    EXPECT_EQ(log.Count(LogType::Warning), 1u);
    EXPECT_EQ(sprite->sprite(), frames[0]);
}

TEST_F(AnimatorClipTest, TriggersTakeTransitionsAndNextStatesFollowTheEnd) {
    auto idle = Clip("idle", 1.0f, WrapMode::Loop);
    idle->SetCurve("Body", "AnimProbe", "level", AnimationCurve::Constant(0, 1, 1));
    auto hit = Clip("hit", 0.5f, WrapMode::Once);
    hit->SetCurve("Body", "AnimProbe", "level", AnimationCurve::Linear(0, 10, 0.5f, 20));
    auto run = Clip("run", 1.0f, WrapMode::Loop);
    run->SetCurve("Body", "AnimProbe", "level", AnimationCurve::Constant(0, 1, 3));
    // Hurt has an empty source and works from any state; Go needs Idle and Stop needs Run. Hit is
    // the one state with a next state, so it returns to Idle by itself.
    Use({State("Idle", idle), State("Hit", hit, 1.0f, "Idle"), State("Run", run)},
        {{"", "Hurt", "Hit"}, {"Idle", "Go", "Run"}, {"Run", "Stop", "Idle"}});
    player.Frame(0.1);
    EXPECT_EQ(probe->level, 1.0f);

    // A trigger with no transition from the playing state stays set until one takes it.
    animator->SetTrigger("Stop");
    player.Frame(0.1);
    EXPECT_EQ(animator->currentState(), "Idle");
    // Stop leaves from Run alone, so in Idle it is kept and not thrown away.
    EXPECT_TRUE(animator->IsTriggerSet("Stop"));
    animator->SetTrigger("Go");
    player.Frame(0.1);
    // Stop was already waiting, yet this frame ends in Run: one frame takes one transition, and
    // the next frame takes the other.
    EXPECT_EQ(animator->currentState(), "Run");
    EXPECT_FALSE(animator->IsTriggerSet("Go"));
    EXPECT_EQ(probe->level, 3.0f);
    player.Frame(0.1);
    EXPECT_EQ(animator->currentState(), "Idle");  // the waiting Stop
    EXPECT_FALSE(animator->IsTriggerSet("Stop"));

    // From any state; the state starts at its beginning in the frame it is entered.
    animator->SetTrigger("Hurt");
    animator->SetTrigger("Go");
    // Both triggers have a transition open from Idle. Hurt comes first in the list and wins; Go is
    // not used up.
    player.Frame(0.125);
    EXPECT_EQ(animator->currentState(), "Hit");
    // The entering frame does not advance the new state, so the pose is that of time 0.
    EXPECT_EQ(probe->level, 10.0f);
    EXPECT_TRUE(animator->IsTriggerSet("Go"));
    // Left set, Go would fire as soon as Hit hands back to Idle and would spoil the checks below.
    animator->ResetTrigger("Go");
    player.RunFrames(2, 0.125);
    // After 0.25 s of a line from 10 to 20 over 0.5 s the level is 15, which is also a normalised
    // time of 0.25 / 0.5.
    EXPECT_EQ(probe->level, 15.0f);
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(-1).normalizedTime, 0.5f);
    // The end hands over to the next state, carrying the time played past it.
    player.Frame(0.2);
    // 0.25 + 0.2 = 0.45 s is still short of the clip's 0.5 s.
    EXPECT_EQ(animator->currentState(), "Hit");
    player.Frame(0.2);
    EXPECT_EQ(animator->currentState(), "Idle");
    // Hit would have reached 0.65 s; the 0.15 s past its end are played in Idle, so no time is
    // lost at the change.
    EXPECT_NEAR(animator->currentStateTime(), 0.15f, 1e-5f);
    EXPECT_EQ(probe->level, 1.0f);

    // A trigger nothing listens to, and an unknown one reset, change nothing.
    animator->SetTrigger("Dance");
    animator->ResetTrigger("Fly");
    player.Frame(0.1);
    EXPECT_EQ(animator->currentState(), "Idle");
}

TEST_F(AnimatorClipTest, PlayAtANormalisedTimeWithSpeedZeroHoldsAPose) {
    auto scroll = Clip("scroll", 2.0f, WrapMode::Once);
    scroll->SetCurve("Body", "AnimProbe", "level", AnimationCurve::Linear(0, 0, 2, 100));
    auto other = Clip("other", 1.0f, WrapMode::Once);
    Use({State("Other", other), State("scroll", scroll)});
    const int id = Animator::StringToHash("scroll");
    EXPECT_EQ(id, Animator::StringToHash(std::string("scr") + "oll"));
    // The hash depends on the case of the letters.
    EXPECT_NE(id, Animator::StringToHash("Scroll"));

    // The start is given as a share of the length: 0.75 * 2 s = 1.5 s, where the line to 100
    // stands at 75. With speed 0 the frames that follow write this pose again without moving on.
    animator->Play(id, -1, 0.75f);
    animator->set_speed(0.0f);
    player.RunFrames(3, 0.1);
    EXPECT_FLOAT_EQ(probe->level, 75.0f);
    AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_EQ(info.shortNameHash, id);
    EXPECT_TRUE(info.IsName("scroll"));
    // The name is accepted with the layer's name in front as well.
    EXPECT_TRUE(info.IsName("Base Layer.scroll"));
    EXPECT_FALSE(info.IsName("Other"));
    EXPECT_FLOAT_EQ(info.normalizedTime, 0.75f);
    EXPECT_FLOAT_EQ(info.length, 2.0f);

    // With a time given, Play moves a state that is already playing: 0.25 * 2 s = 0.5 s, level 25.
    animator->Play("scroll", 0, 0.25f);
    player.Frame(0.1);
    EXPECT_FLOAT_EQ(probe->level, 25.0f);

    // Played from the start: a state already playing plays on, another starts at its beginning.
    animator->set_speed(2.0f);
    animator->Play("scroll", -1);
    // No time was given and scroll was playing, so it goes on from 0.5 s. The frame adds 0.25 * 2
    // = 0.5 s, which makes 1.0 s and level 50.
    player.Frame(0.25);
    EXPECT_FLOAT_EQ(probe->level, 50.0f);
    animator->Play("Other", -1);
    // Play changes the state at once, without waiting for a frame.
    EXPECT_EQ(animator->currentStateTime(), 0.0f);
    animator->Play("scroll", -1);
    // Having left for Other, scroll starts again at 0 and gets 0.5 s in this frame, so it shows 25
    // and not 75.
    player.Frame(0.25);
    EXPECT_FLOAT_EQ(probe->level, 25.0f);

    // One layer only; unknown names and hashes change nothing.
    CorvaneTest::LogCapture log;
    animator->Play("scroll", 1, 0.5f);
    animator->Play(12345, -1, 0.5f);
    animator->Play("Missing", -1, 0.5f);
    EXPECT_TRUE(log.Has(LogType::Warning, "Animator.Play: layer 1 does not exist (an animator has one layer)"));
    EXPECT_TRUE(log.Has(LogType::Warning, "Animator.Play: no state has the name hash 12345"));
    EXPECT_TRUE(log.Has(LogType::Warning, "Animator.Play: state 'Missing' not found"));
    // Asking for a layer that does not exist gives an empty info with hash 0 instead of throwing.
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(3).shortNameHash, 0);
    EXPECT_EQ(animator->currentState(), "scroll");
}

TEST_F(AnimatorClipTest, AnAnimatorFromATemplateDocumentPlaysItsController) {
    auto clip = Clip("glow", 1.0f, WrapMode::Loop);
    clip->SetCurve("Body", "AnimProbe", "level", AnimationCurve::Linear(0, 0, 1, 4));
    Use({State("Idle", nullptr), State("Glow", clip)});
    // Idle has no clip and comes first, so the level below can rise only if the new animator
    // follows this default.
    controller->set_defaultState("Glow");

    // Answers to the one name used in the document; other names get null.
    AssetResolver assets = [&](const std::string& name) -> Ref<Object> { return name == "hero" ? controller : nullptr; };
    auto root = BuildTemplateDocument(R"({"name": "Lamp", "components": [
            {"type": "Animator", "fields": {"controller": {"asset": "hero"}, "speed": 0.5, "updateMode": "Normal"}}],
        "children": [{"name": "Body", "components": [{"type": "AnimProbe"}]}]})",
                                      "Lamp", assets);
    // The document builds a template; the test plays an instance of it, which must keep the
    // reference to the controller.
    auto lamp = Instantiate(root);
    auto lampAnimator = lamp->GetComponent<Animator>();
    ASSERT_NE(lampAnimator, nullptr);
    EXPECT_EQ(lampAnimator->runtimeAnimatorController(), controller);
    player.RunFrames(4, 0.25);
    EXPECT_TRUE(lampAnimator->isInitialized());
    EXPECT_EQ(lampAnimator->currentState(), "Glow");
    // Four frames of 0.25 s at speed 0.5 make 0.5 s of clip time, and the line of 4 a second gives
    // 2.
    EXPECT_FLOAT_EQ(lamp->transform()->Find("Body")->gameObject()->GetComponent<AnimProbe>()->level, 2.0f);

    // Without its controller the animator plays its clip states no more.
    lampAnimator->set_runtimeAnimatorController(nullptr);
    EXPECT_FALSE(lampAnimator->isInitialized());
    EXPECT_EQ(lampAnimator->currentState(), "");
}

} // namespace
