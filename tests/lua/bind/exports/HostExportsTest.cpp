// Host types from scripts on a stepped player: scene objects, components by name, destruction,
// clocks, preferences, the log, scenes and the application.
#include <gtest/gtest.h>

#include <string>

#include "engine/object/Behaviour.h"
#include "engine/object/GameObject.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/runtime/Application.h"
#include "engine/scenes/SceneManager.h"
#include "support/LogCapture.h"
#include "support/LuaFixture.h"
#include "support/SteppedPlayer.h"

namespace {

using namespace Engine;

// A component type scripts know only by name.
class LuaHostProbe : public Behaviour {
    CORVANE_OBJECT(LuaHostProbe, Behaviour)
public:
    int hits = 0;
    void Hit() { ++hits; }
    template <class R>
    static void Describe(R& r) {
        // Describing the members is what lets scripts call Hit and SendMessage find it by name, as
        // the type has no Lua export here.
        r.field("hits", &LuaHostProbe::hits);
        r.method("Hit", &LuaHostProbe::Hit);
    }
};
CORVANE_DEFINE_TYPE(LuaHostProbe, "LuaHostProbe")

class LuaHost : public CorvaneTest::LuaFixture {
protected:
    CorvaneTest::SteppedPlayer player;
};

// source is a Lua expression or statement; expected is its tostring text, or the whole error
// message in WrongArgumentTypesAreNamed.
struct Case {
    const char* source;
    const char* expected;
};

TEST_F(LuaHost, GameObjectsFormAHierarchyScriptsCanWalk) {
    Run(R"(
        root = GameObject('Root')
        child = GameObject.New('Child')
        child.transform:SetParent(root.transform)
    )");
    // A slash makes the name a path from the parent down; a bare name finds the child at its depth
    // too.
    EXPECT_TRUE(Eval("GameObject.Find('Root/Child') == child").AsBool());
    EXPECT_TRUE(Eval("GameObject.Find('Child') == child").AsBool());
    EXPECT_EQ(Eval("root.transform.childCount").AsInteger(), 1);
    // GetChild counts from 0 as the host does, while lists that come back as Lua tables count from
    // 1.
    EXPECT_TRUE(Eval("root.transform:GetChild(0) == child.transform").AsBool());
    EXPECT_TRUE(Eval("child.transform.parent == root.transform").AsBool());
    EXPECT_TRUE(Eval("child.transform.root == root.transform").AsBool());
    EXPECT_TRUE(Eval("root.transform:Find('Child').gameObject == child").AsBool());
    EXPECT_TRUE(Eval("child.scene == SceneManager.GetActiveScene()").AsBool());
    ASSERT_NE(GameObject::Find("Root/Child"), nullptr);

    // The child keeps its own active flag and is inactive through its parent, and Find passes over
    // inactive objects.
    Run("root:SetActive(false)");
    EXPECT_TRUE(Eval("child.activeSelf and not child.activeInHierarchy").AsBool());
    EXPECT_TRUE(Eval("GameObject.Find('Child') == nil").AsBool());

    // second joins behind child; moving it to the front then pushes child from index 0 to 1.
    Run("root:SetActive(true); second = GameObject('Second'); second.transform:SetParent(root.transform)");
    Run("second.transform:SetAsFirstSibling()");
    EXPECT_EQ(Eval("child.transform:GetSiblingIndex()").AsInteger(), 1);
    Run("copy = Object.Instantiate(root)");
    EXPECT_EQ(Eval("copy.name").AsString(), "Root(Clone)");
    EXPECT_EQ(Eval("copy.transform.childCount").AsInteger(), 2);
    Run("root = nil; child = nil; second = nil; copy = nil");
}

TEST_F(LuaHost, ComponentsAreAddedAndFoundByTypeName) {
    Run(R"(
        holder = GameObject('Holder')
        probe = holder:AddComponent('LuaHostProbe')
        kid = GameObject('Kid')
        kid.transform:SetParent(holder.transform)
        hidden = kid:AddComponent('LuaHostProbe')
        kid:SetActive(false)
    )");
    // A lookup by a base type name matches the derived component, and an unknown name gives nil
    // where AddComponent raises. The inactive kid is left out unless the second argument is true,
    // so the count under holder goes from 1 to 2.
    const Case cases[] = {
        {"holder:GetComponent('LuaHostProbe') == probe", "true"},
        {"holder:GetComponent('Behaviour') == probe", "true"},
        {"holder:GetComponent('Transform') == holder.transform", "true"},
        {"holder:GetComponent('NoSuchType') == nil", "true"},
        {"#holder:GetComponents('LuaHostProbe')", "1"},
        {"holder.transform:GetComponentInChildren('LuaHostProbe') == probe", "true"},
        {"#holder:GetComponentsInChildren('LuaHostProbe')", "1"},
        {"#holder:GetComponentsInChildren('LuaHostProbe', true)", "2"},
        {"kid:GetComponentInChildren('LuaHostProbe') == nil", "true"},
        {"kid:GetComponentInChildren('LuaHostProbe', true) == hidden", "true"},
        {"hidden:GetComponentInParent('LuaHostProbe', true) == hidden", "true"},
        {"hidden.gameObject == kid and hidden.transform == kid.transform", "true"},
        {"probe.isActiveAndEnabled", "true"},
        {"tostring(probe)", "LuaHostProbe: Holder"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval("tostring(" + std::string(c.source) + ")").AsString(), c.expected) << c.source;

    // Disabling the component blocks neither the direct call nor the message, so hits ends at 2.
    Run("probe.enabled = false; probe:Hit(); holder:SendMessage('Hit')");
    auto probe = GameObject::Find("Holder")->GetComponent<LuaHostProbe>();
    EXPECT_FALSE(probe->enabled());
    EXPECT_EQ(probe->hits, 2);
    EXPECT_EQ(ErrorOf("holder:AddComponent('NoSuchType')"), "test:1: no type named 'NoSuchType'");
    // Vector3 is known to scripts but is not a component, and it is refused with the same message
    // as an unknown name.
    EXPECT_EQ(ErrorOf("holder:AddComponent('Vector3')"), "test:1: no type named 'Vector3'");
    Run("holder = nil; probe = nil; kid = nil; hidden = nil");
}

TEST_F(LuaHost, DestroyedObjectsReadAsNullAfterTheFrame) {
    // Two destructions: doomed goes at the end of the current frame, later after a delay of one
    // second.
    Run("doomed = GameObject('Doomed'); Object.Destroy(doomed); later = GameObject('Later'); Object.Destroy(later, 1)");
    EXPECT_FALSE(Eval("IsNull(doomed)").AsBool());  // destruction waits for the end of the frame
    player.Frame();
    EXPECT_TRUE(Eval("IsNull(doomed)").AsBool());
    EXPECT_TRUE(Eval("GameObject.Find('Doomed') == nil").AsBool());
    EXPECT_EQ(ErrorOf("doomed:SetActive(true)"), "test:1: attempt to use a destroyed GameObject");

    // 30/60 is half a second, short of the delay; the next 31 frames bring the total to at least
    // 61/60 of a second, so rounding in the summed steps cannot leave later alive.
    player.RunFrames(30, 1.0 / 60.0);
    EXPECT_FALSE(Eval("IsNull(later)").AsBool());
    player.RunFrames(31, 1.0 / 60.0);
    EXPECT_TRUE(Eval("IsNull(later)").AsBool());

    Run("now = GameObject('Now'); Object.DestroyImmediate(now)");
    EXPECT_TRUE(Eval("IsNull(now)").AsBool());
    Run("doomed = nil; later = nil; now = nil");
}

TEST_F(LuaHost, TransformPropertiesAreCopiesThatWriteBackWhenAssigned) {
    Run(R"(
        mover = GameObject('Mover')
        t = mover.transform
        t.position = Vector3(1, 2, 3)
        local p = t.position
        p.x = 100
    )");
    EXPECT_EQ(Eval("tostring(t.position)").AsString(), "(1.00, 2.00, 3.00)");
    // A quarter turn about y points the local z axis along world x. Translate moves along local
    // axes, so one step on z takes x from 1 to 2.
    Run("t.eulerAngles = Vector3(0, 90, 0); t:Translate(Vector3(0, 0, 1))");
    EXPECT_EQ(Eval("tostring(t.position)").AsString(), "(2.00, 2.00, 3.00)");
    EXPECT_EQ(Eval("tostring(t.forward)").AsString(), "(1.00, 0.00, 0.00)");
    // SetParent keeps the world position by default, so the position reads the same under a parent
    // at x = 10 and the local x becomes 2 - 10 = -8.
    Run("parent = GameObject('Parent'); parent.transform.position = Vector3(10, 0, 0); t:SetParent(parent.transform)");
    EXPECT_EQ(Eval("tostring(t.position)").AsString(), "(2.00, 2.00, 3.00)");
    // Detached, the local position equals the world one, (2, 2, 3). With false that local value is
    // kept under the parent, so x becomes 10 + 2 = 12.
    Run("t:SetParent(nil); t:SetParent(parent.transform, false)");
    EXPECT_EQ(Eval("tostring(t.position)").AsString(), "(12.00, 2.00, 3.00)");
    Run("t.localScale = Vector3(2, 2, 2)");
    EXPECT_EQ(Eval("tostring(t.lossyScale)").AsString(), "(2.00, 2.00, 2.00)");
    Run("mover = nil; t = nil; parent = nil");
}

TEST_F(LuaHost, TimeFollowsTheSteppedClock) {
    player.RunFrames(3, 0.1);
    const Case cases[] = {
        {"Time.frameCount", "3"},
        {"string.format('%.3f', Time.deltaTime)", "0.100"},
        {"string.format('%.3f', Time.time)", "0.300"},
        {"string.format('%.3f', Time.realtimeSinceStartup)", "0.300"},
        {"string.format('%.3f', Time.fixedDeltaTime)", "0.020"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval("tostring(" + std::string(c.source) + ")").AsString(), c.expected) << c.source;

    // Half speed turns a 0.1 frame into 0.05 of scaled time, so Time.time goes from 0.300 to 0.350
    // while the unscaled delta stays 0.100.
    Run("Time.timeScale = 0.5; Time.fixedDeltaTime = 0.05");
    player.Frame(0.1);
    EXPECT_EQ(Eval("string.format('%.3f %.3f %.3f', Time.deltaTime, Time.unscaledDeltaTime, Time.time)").AsString(),
              "0.050 0.100 0.350");
    // The expected value is a float literal because 0.05 rounded to single precision differs from
    // the double 0.05.
    EXPECT_DOUBLE_EQ(player->time().fixedDeltaTime, 0.05f);
    EXPECT_NE(ErrorOf("Time.timeScale = -1"), "");
}

TEST_F(LuaHost, PlayerPrefsRoundTrip) {
    Run(R"(
        PlayerPrefs.SetInt('level', 7)
        PlayerPrefs.SetFloat('volume', 0.5)
        PlayerPrefs.SetString('name', 'Ada')
        PlayerPrefs.Save()
    )");
    const Case cases[] = {
        {"PlayerPrefs.GetInt('level')", "7"},
        {"PlayerPrefs.GetFloat('volume')", "0.5"},
        {"PlayerPrefs.GetString('name')", "Ada"},
        {"PlayerPrefs.GetInt('missing', 3)", "3"},
        {"PlayerPrefs.GetString('missing', 'none')", "none"},
        {"PlayerPrefs.HasKey('level')", "true"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval("tostring(" + std::string(c.source) + ")").AsString(), c.expected) << c.source;
    EXPECT_EQ(PlayerPrefs::Current().GetString("name"), "Ada");
    // A second store built on the same file sees just what Save wrote there, so the 7 proves the
    // value left memory.
    PlayerPrefs reread(PlayerPrefs::Current().file());
    EXPECT_EQ(reread.GetInt("level"), 7);
    Run("PlayerPrefs.DeleteKey('level')");
    EXPECT_FALSE(Eval("PlayerPrefs.HasKey('level')").AsBool());
}

TEST_F(LuaHost, DebugWritesAnyValueToTheHostLog) {
    CorvaneTest::LogCapture log;
    Run("Debug.Log('hello'); Debug.LogWarning(42); Debug.LogError(Vector3(1, 2, 3)); Debug.Log(nil); Debug.Log(true)");
    EXPECT_TRUE(log.Has(LogType::Log, "hello"));
    EXPECT_TRUE(log.Has(LogType::Warning, "42"));
    EXPECT_TRUE(log.Has(LogType::Error, "(1.00, 2.00, 3.00)"));
    EXPECT_TRUE(log.Has(LogType::Log, "nil"));
    EXPECT_TRUE(log.Has(LogType::Log, "true"));
    Run("Debug.Log(setmetatable({}, {__tostring = function() return 'custom' end}))");
    EXPECT_TRUE(log.Has(LogType::Log, "custom"));
    // An explicit nil is a value and gets logged, as above; leaving the argument out is an error.
    EXPECT_EQ(ErrorOf("Debug.Log()"), "test:1: bad argument #1 to 'Log' (any expected, got no value)");
}

TEST_F(LuaHost, WrongArgumentTypesAreNamed) {
    Run("go = GameObject('Target')");
    // A failed assignment names the property, as there is no argument number to give. The last
    // case is an error raised by the host itself, which gets the script position in front like the
    // others.
    const Case cases[] = {
        {"go:SetActive('yes')", "test:1: bad argument #1 to 'SetActive' (boolean expected, got string)"},
        {"Object.DestroyImmediate(5)", "test:1: bad argument #1 to 'DestroyImmediate' (Object expected, got number)"},
        {"go.transform.position = 3", "test:1: bad value for property 'position' (Vector3 expected, got number)"},
        {"go.transform:GetChild(0)", "test:1: Transform child out of bounds"},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.source), c.expected) << c.source;
    Run("go = nil");
}

TEST_F(LuaHost, ScenesLoadByNameAndAnnounceThemselves) {
    // The first scene registered, so its build index is 0; the builder runs when the scene loads
    // and creates its one root object.
    player->scenes().RegisterBuiltinScene("Level", [](Scene&) { GameObject::Create("levelRoot"); });
    Run(R"(
        seen = {}
        onLoaded = function(scene, mode) seen[#seen + 1] = scene.name .. ':' .. mode end
        SceneManager.sceneLoaded:Add(onLoaded)
        level = SceneManager.LoadScene('Level')
    )");
    // The handler ran before LoadScene returned, so seen is already filled. The mode reaches Lua
    // as a number, hence the cast to int.
    EXPECT_EQ(Eval("seen[1]").AsString(), "Level:" + std::to_string(static_cast<int>(LoadSceneMode::Single)));
    const Case cases[] = {
        {"SceneManager.GetActiveScene() == level", "true"},
        {"level.name", "Level"},
        {"level.buildIndex", "0"},
        {"level.isLoaded", "true"},
        {"level:GetRootGameObjects()[1].name", "levelRoot"},
        {"SceneManager.sceneCountInBuildSettings", "1"},
        {"SceneManager.LoadScene('Missing')", "nil"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval("tostring(" + std::string(c.source) + ")").AsString(), c.expected) << c.source;
    // A single-mode load by index replaces the scene. The old handle stays readable: it keeps its
    // name and reports that it is not loaded.
    Run("SceneManager.LoadScene(0, LoadSceneMode.Single)");
    EXPECT_TRUE(Eval("not level.isLoaded and level.name == 'Level'").AsBool());
    // Removal needs the same function value that was added, which is why the handler was kept in a
    // global.
    EXPECT_TRUE(Eval("SceneManager.sceneLoaded:Remove(onLoaded)").AsBool());
    Run("level = nil; onLoaded = nil");
}

TEST_F(LuaHost, ApplicationReportsThePlayer) {
    EXPECT_TRUE(Eval("Application.platform == RuntimePlatform.LinuxPlayer").AsBool());
    EXPECT_FALSE(Eval("Application.isMobilePlatform").AsBool());
    EXPECT_FALSE(Eval("Application.isEditor").AsBool());
    EXPECT_EQ(Eval("Application.persistentDataPath").AsString(), Application::persistentDataPath());
    // Set from Lua and read back through the C++ statics, so both sides share one setting.
    Run("Application.targetFrameRate = 30; Application.sleepTimeout = SleepTimeout.NeverSleep");
    EXPECT_EQ(Application::targetFrameRate(), 30);
    EXPECT_EQ(Screen::sleepTimeout(), Screen::NeverSleep);
}

} // namespace
