/*
 * Steps an Animator by hand through fixed frame times and checks which state it is in, how far
 * along it is, and which functions its events have called. The native fixture builds its object
 * from a JSON scene document, so state names, event times and function names all travel through
 * the document loader before a test starts. From then on each test repeats one cycle: Play picks a
 * state, frames move its time on, and the probe's counters show which events fired. The counters
 * add up over a whole test, so each expectation depends on the steps before it. The last test
 * drives the same calls from Lua.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/Animator.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/scenes/Scene.h"
#include "engine/scenes/SceneDocument.h"
#include "engine/scenes/SceneManager.h"
#include "support/LogCapture.h"
#include "support/LuaFixture.h"
#include "support/SteppedPlayer.h"

using namespace Engine;

namespace {

// Counts the animation events that reach its object.
class AnimatorEventProbe : public Behaviour {
    CORVANE_OBJECT(AnimatorEventProbe, Behaviour)
public:
    int halfway = 0;
    int ends = 0;
    void OnHalfway() { ++halfway; }
    void OnEnd() { ++ends; }
    template <class R>
    static void Describe(R& r) {
        // An event in the document names its function as text, so these registered names have to
        // match the "functionName" values in SetUp.
        r.method("OnHalfway", &AnimatorEventProbe::OnHalfway);
        r.method("OnEnd", &AnimatorEventProbe::OnEnd);
    }
};
CORVANE_DEFINE_TYPE(AnimatorEventProbe, "AnimatorEventProbe")

// One object with a probe and an animator authored in a document: states Idle and Splash, a
// 2-second Splash with events at half time and at its end, and an Idle event at its start.
class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Event times are fractions of the length: 0.5 of a length of 2 is due at 1.0 s, and 1 is
        // due at 2.0 s.
        InstantiateSceneDocument(R"({"objects": [{"name": "Splashy", "components": [
            {"type": "AnimatorEventProbe"},
            {"type": "Animator", "fields": {
                "states": ["Idle", "Splash"],
                "events": [{"state": "Splash", "length": 2, "time": 0.5, "functionName": "OnHalfway"},
                           {"state": "Splash", "length": 2, "time": 1, "functionName": "OnEnd"},
                           {"state": "Idle", "length": 1, "time": 0, "functionName": "OnEnd"}]}}]}]})",
                                 *player->scenes().GetActiveScene());
        go = GameObject::Find("Splashy");
        ASSERT_NE(go, nullptr);
        animator = go->GetComponent<Animator>();
        probe = go->GetComponent<AnimatorEventProbe>();
    }

    // Declared first, so it is built before the references below and destroyed after they have let
    // go.
    CorvaneTest::SteppedPlayer player;
    Ref<GameObject> go;
    Ref<Animator> animator;
    Ref<AnimatorEventProbe> probe;
};

TEST_F(AnimatorTest, PlaysOnlyItsOwnStatesAndAnUnknownOneChangesNothing) {
    EXPECT_EQ(animator->states(), (std::vector<std::string>{"Idle", "Splash"}));
    EXPECT_EQ(animator->currentState(), "");
    EXPECT_TRUE(animator->HasState("Splash"));
    // Names match by exact case, and the empty name reported before the first Play does not count
    // as a state.
    EXPECT_FALSE(animator->HasState("splash"));
    EXPECT_FALSE(animator->HasState(""));

    animator->Play("Splash");
    EXPECT_EQ(animator->currentState(), "Splash");
    // Six frames of 0.1 s give the 0.6 expected below, which shows that currentStateTime is in
    // seconds; as a fraction of the 2-second state it would be 0.3.
    player.RunFrames(6, 0.1);
    CorvaneTest::LogCapture log;
    animator->Play("Outro");
    EXPECT_TRUE(log.Has(LogType::Warning, "Animator.Play: state 'Outro' not found"));
    EXPECT_EQ(animator->currentState(), "Splash");
    EXPECT_NEAR(animator->currentStateTime(), 0.6f, 1e-4f);
}

TEST_F(AnimatorTest, EventsFireOnceWhenTheStateTimePassesThemAndAgainOnTheNextPlay) {
    animator->Play("Splash");
    player.RunFrames(9, 0.1);  // 0.9 s
    EXPECT_EQ(probe->halfway, 0);
    player.Frame(0.1);  // 1.0 s: half of the 2-second state
    EXPECT_EQ(probe->halfway, 1);
    // Now at 1.9 s, one frame short of the end event.
    player.RunFrames(9, 0.1);
    EXPECT_EQ(probe->ends, 0);
    player.Frame(0.1);
    EXPECT_EQ(probe->ends, 1);
    // Two more seconds past the end: the state does not start over, or the halfway event would
    // fire a second time.
    player.RunFrames(20, 0.1);
    EXPECT_EQ(probe->halfway, 1);
    EXPECT_EQ(probe->ends, 1);  // the Idle event belongs to a state that is not playing

    animator->Play("Splash");
    // The second count comes after exactly 1.0 s, so Play restarted the state's time from zero.
    player.RunFrames(10, 0.1);
    EXPECT_EQ(probe->halfway, 2);

    // Splash is left at 1.0 s, before its end event, so the next rise of ends can only come from
    // Idle's event at time 0.
    animator->Play("Idle");
    player.Frame(0.1);
    EXPECT_EQ(probe->ends, 2);

    // A disabled animator stands still.
    animator->Play("Splash");
    animator->set_enabled(false);
    // Three seconds would pass the halfway event at 1.0 s if the animator were still running.
    player.RunFrames(30, 0.1);
    EXPECT_EQ(probe->halfway, 2);
}

class AnimatorScriptTest : public CorvaneTest::LuaFixture {
protected:
    CorvaneTest::SteppedPlayer player;
};

TEST_F(AnimatorScriptTest, ScriptsPlayStatesAndReadTheCurrentOne) {
    auto go = GameObject::Create("Animated");
    go->AddComponent<Animator>()->set_states({"Splash", "Loop"});
    Run(R"(
        anim = GameObject.Find('Animated'):GetComponent('Animator')
        before = anim.currentState
        anim:Play('Loop')
    )");
    // The script read this before it called Play.
    EXPECT_EQ(Eval("before").AsString(), "");
    EXPECT_EQ(Eval("anim.currentState").AsString(), "Loop");
    EXPECT_TRUE(Eval("anim:HasState('Splash')").AsBool());
    EXPECT_FALSE(Eval("anim:HasState('Outro')").AsBool());
    EXPECT_EQ(go->GetComponent<Animator>()->currentState(), "Loop");
    Run("anim = nil");
}

} // namespace
