/*
 * Drives the scene manager of a stepped player through single, additive and deferred loads,
 * unloading, and scenes read from a package directory. Each test makes its own player and has its
 * scenes registered or written before loading, because names and build indices are resolved
 * against that list. A plain load is checked straight after the call, while an async one moves on
 * only as the test runs frames. Objects are found again by name, which shows whether a scene's
 * content exists yet.
 */
#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/scenes/SceneManager.h"
#include "support/LogCapture.h"
#include "support/Recorder.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

using namespace Engine;
using namespace CorvaneTest;

namespace {

// Component that a scene document can name. The default speed of 1 differs from the document's
// 3.5, so awokeWithFields becomes true only if the fields were written before Awake ran.
class Spinner : public Behaviour {
    CORVANE_OBJECT(Spinner, Behaviour)
public:
    float speed = 1;
    std::string label;
    bool awokeWithFields = false;
    template <class R>
    static void Describe(R& r) {
        // These strings are the keys used under "fields" in the scene document, so renaming one
        // here means changing the document too.
        r.field("speed", &Spinner::speed);
        r.field("label", &Spinner::label);
    }

protected:
    // Comparing floats with == is fine here: 3.5 has an exact binary form.
    void Awake() override { awokeWithFields = speed == 3.5f && label == "fast"; }
};

void AddObject(const std::string& name) { GameObject::Create(name); }

} // namespace

// Documents refer to the component by this name, not by the class name.
CORVANE_DEFINE_TYPE(Spinner, "TestSpinner")

TEST(SceneManager, SingleLoadReplacesScenesAndAdditiveKeepsThem) {
    SteppedPlayer player;
    auto& sm = player->scenes();
    sm.RegisterBuiltinScene("Menu", [](Scene&) { AddObject("menuRoot"); });
    sm.RegisterBuiltinScene("Hud", [](Scene&) { AddObject("hudRoot"); });
    EXPECT_EQ(sm.sceneCountInBuildSettings(), 2);

    Scene* menu = sm.LoadScene("Menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(sm.GetActiveScene(), menu);
    EXPECT_EQ(menu->buildIndex(), 0);
    EXPECT_EQ(menu->rootCount(), 1u);
    // Build indices follow the order of registration: Menu is 0 and Hud is 1.
    Scene* hud = sm.LoadScene(1, LoadSceneMode::Additive);
    EXPECT_EQ(sm.sceneCount(), 2);
    EXPECT_EQ(sm.GetActiveScene(), menu);  // additive loads keep the active scene
    EXPECT_NE(GameObject::Find("menuRoot"), nullptr);
    EXPECT_EQ(GameObject::Find("hudRoot")->scene(), hud);

    // Held across the single load to show that the handle remains but its object is destroyed.
    auto menuRoot = GameObject::Find("menuRoot");
    sm.LoadScene("Hud");
    EXPECT_EQ(sm.sceneCount(), 1);
    EXPECT_TRUE(IsNull(menuRoot));

    // Captured from here on, so the count covers only the failed load.
    LogCapture log;
    EXPECT_EQ(sm.LoadScene("Nowhere"), nullptr);
    EXPECT_EQ(log.Count(LogType::Error), 1u);
}

TEST(SceneManager, LoadedNotificationCarriesTheBuildIndex) {
    Journal j;
    SteppedPlayer player;
    auto& sm = player->scenes();
    sm.RegisterBuiltinScene("A", nullptr);
    sm.RegisterBuiltinScene("B", nullptr);
    auto keeper = GameObject::Create("keeper");
    // The single load of B would otherwise destroy keeper, and its Recorder could not report the
    // load.
    Object::DontDestroyOnLoad(keeper);
    Recorder::Next(j);
    auto r = keeper->AddComponent<Recorder>();
    int events = 0;
    // Adding index + 1 checks index and count together: one event for B gives 1 + 1 = 2, and a
    // second event would give 4.
    sm.sceneLoaded().Add([&](Scene* s, LoadSceneMode) { events += s->buildIndex() + 1; });
    sm.LoadScene("B");
    EXPECT_EQ(j.back(), "r.SceneLoaded(1)");
    EXPECT_EQ(events, 2);
}

TEST(SceneManager, AsyncLoadCompletesInALaterFrameAndWaitsForActivation) {
    SteppedPlayer player;
    auto& sm = player->scenes();
    sm.RegisterBuiltinScene("Level", [](Scene&) { AddObject("levelRoot"); });
    auto op = sm.LoadSceneAsync("Level");
    ASSERT_NE(op, nullptr);
    // Set before the first frame, so the load stops at 0.9 however many frames run.
    op->set_allowSceneActivation(false);
    EXPECT_EQ(GameObject::Find("levelRoot"), nullptr);
    player.RunFrames(3);
    EXPECT_FALSE(op->isDone());
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    op->set_allowSceneActivation(true);
    player.Frame();
    EXPECT_TRUE(op->isDone());
    EXPECT_NE(GameObject::Find("levelRoot"), nullptr);

    auto again = sm.LoadSceneAsync("Level", LoadSceneMode::Additive);
    EXPECT_FALSE(again->isDone());
    player.Frame();
    EXPECT_EQ(sm.sceneCount(), 2);

    // Index 1 is the additively loaded copy; the first Level stays at 0.
    auto unload = sm.UnloadSceneAsync(sm.GetSceneAt(1));
    ASSERT_NE(unload, nullptr);
    player.Frame();
    EXPECT_TRUE(unload->isDone());
    EXPECT_EQ(sm.sceneCount(), 1);
    LogCapture log;
    EXPECT_EQ(sm.UnloadSceneAsync(sm.GetActiveScene()), nullptr);  // the last scene stays
    EXPECT_EQ(log.Count(LogType::Error), 1u);
}

TEST(SceneManager, PackageScenesAreDocumentsOfObjectsAndComponents) {
    TempDir dir;
    dir.Write("package.json", R"({"name": "demo", "scenes": ["Boot", "Second"]})");
    dir.Write("Scenes/Boot.scene", R"({"objects": [
        {"name": "Root", "components": [{"type": "Transform", "fields": {"localPosition": {"x": 1, "y": 2}}},
                                        {"type": "TestSpinner", "fields": {"speed": 3.5, "label": "fast"}}],
         "children": [{"name": "Hidden", "active": false, "children": [{"name": "Deep"}]}]}]})");
    SteppedPlayer player({.packagePath = dir.path()});
    auto& sm = player->scenes();
    // No file was written for Second; its index comes from its place in the package's scene list.
    EXPECT_EQ(sm.BuildIndexOf("Second"), 1);
    ASSERT_NE(sm.LoadScene("Boot"), nullptr);
    auto root = GameObject::Find("Root");
    ASSERT_NE(root, nullptr);
    auto spinner = root->GetComponent<Spinner>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->awokeWithFields);  // fields are set before Awake
    // The document leaves out z, which stays 0, and the rotation, which stays the identity.
    EXPECT_EQ(root->transform()->localPosition(), Vector3(1, 2, 0));
    EXPECT_EQ(root->transform()->localRotation(), Quaternion::identity());
    Transform* deep = root->transform()->Find("Hidden/Deep");
    ASSERT_NE(deep, nullptr);
    // Deep is active itself, but its parent Hidden is not, so the two flags differ.
    EXPECT_FALSE(deep->gameObject()->activeInHierarchy());
    EXPECT_TRUE(deep->gameObject()->activeSelf());
}
