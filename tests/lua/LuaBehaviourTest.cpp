/*
 * Checks how components forward engine events to functions in a Lua table named by moduleName.
 * Each test defines its module in Lua first, then places an object, since the functions are looked
 * up when the component awakes. The Lua functions append to a global list through note, and the
 * tests read that list back as one joined string. Frames are stepped by hand for what the engine
 * defers, such as Start and Destroy.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/object/GameObject.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Physics.h"
#include "lua/LuaBehaviour.h"
#include "lua/LuaCollisionTrigger.h"
#include "lua/LuaFileLoader.h"
#include "lua/LuaManager.h"
#include "lua/bind/LuaEnv.h"
#include "support/SteppedPlayer.h"

using LuaFramework::LuaBehaviour;
using LuaFramework::LuaCollisionTrigger;
using LuaFramework::LuaManager;

namespace {

class LuaBehaviourTest : public ::testing::Test {
protected:
    // Init comes first, since the chunk needs a Lua environment to run in. It also resets calls,
    // so no entries carry over from an earlier test.
    void SetUp() override {
        LuaManager::Init();
        LuaManager::Dotring("calls = {}; function note(s) calls[#calls + 1] = s end");
    }
    void TearDown() override { LuaFramework::LuaFileLoader::Instance()->Dispose(); }

    std::string Calls() {
        return LuaManager::instance()->luaenv()->Evaluate("return table.concat(calls, ';')").AsString();
    }

    // An inactive object gets the component, its module set, then is activated (created).
    template <class T>
    Engine::Ref<T> Place(const std::string& objectName, const std::string& module) {
        auto go = Engine::GameObject::Create(objectName);
        // Keeps Awake from running inside AddComponent, before moduleName is set; the bindings
        // would otherwise be looked up under the wrong name.
        go->SetActive(false);
        auto c = go->AddComponent<T>();
        c->moduleName = module;
        go->SetActive(true);
        return c;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so both run with a live
    // player.
    CorvaneTest::SteppedPlayer player;
};

TEST_F(LuaBehaviourTest, EmptyModuleNameIsTheObjectsNameAndTheLifeCycleReachesIt) {
    LuaManager::Dotring(R"(
        Shop = {}
        function Shop.Awake(go) note('awake ' .. go.name) end
        function Shop.Start() note('start') end
        function Shop.Destroy() note('destroy') end
    )");
    auto c = Place<LuaBehaviour>("Shop", "");
    // Awake wrote the object's name into the empty field.
    EXPECT_EQ(c->moduleName, "Shop");
    EXPECT_EQ(Calls(), "awake Shop");
    player.Frame();
    EXPECT_EQ(Calls(), "awake Shop;start");
    // Destruction is deferred, so the Lua Destroy is noted only after the next frame.
    Engine::Object::Destroy(c->gameObject()->SelfRef<Engine::GameObject>());
    player.Frame();
    EXPECT_EQ(Calls(), "awake Shop;start;destroy");
}

TEST_F(LuaBehaviourTest, DottedModulePathsAndMissingFunctions) {
    LuaManager::Dotring(R"(
        UI = {Shop = {}}
        function UI.Shop.Awake(go) note('ui awake') end
    )");
    // The path is followed table by table, from UI to Shop; the object's own name plays no part.
    auto c = Place<LuaBehaviour>("Anything", "UI.Shop");
    player.Frame();
    EXPECT_EQ(Calls(), "ui awake");  // no Start or Destroy: nothing called, nothing fails
    // Bound once at creation: a function added later is not seen.
    LuaManager::Dotring("function UI.Shop.Destroy() note('late destroy') end");
    Engine::Object::DestroyImmediate(c->gameObject()->SelfRef<Engine::GameObject>());
    EXPECT_EQ(Calls(), "ui awake");
    // A module that does not exist at all.
    Place<LuaBehaviour>("Nobody", "No.Such.Module");
    player.Frame();
    EXPECT_EQ(Calls(), "ui awake");
}

TEST_F(LuaBehaviourTest, CollisionFunctionsAreLookedUpAfterAwake) {
    LuaManager::Dotring(R"(
        Car = {}
        function Car.Awake(go)
            -- defined while Awake runs: found, since the collision lookups come after it
            function Car.OnCollisionEnter(go, c) note('enter ' .. go.name .. ' ' .. c.gameObject.name) end
        end
        function Car.OnCollisionStay(go, c) note('stay') end
    )");
    auto c = Place<LuaCollisionTrigger>("Car", "");
    auto wall = Engine::GameObject::Create("Wall");
    auto record = Engine::New<Engine::Collision>();
    record->set_gameObject(wall.get());
    // The phases are raised directly, without simulating physics. Car has no function for Exit, so
    // that phase leaves no entry.
    for (auto phase : {Engine::CollisionPhase::Enter, Engine::CollisionPhase::Stay, Engine::CollisionPhase::Exit})
        Engine::Physics::RaiseCollision(*c->gameObject(), phase, record);
    EXPECT_EQ(Calls(), "enter Car Wall;stay");
}

TEST_F(LuaBehaviourTest, DestroyReleasesTheBindings) {
    LuaManager::Dotring("M = {Awake = function() end, Start = function() end, Destroy = function() end}");
    auto* env = LuaManager::instance()->luaenv();
    // Run before counting, so that references already let go do not inflate the baseline.
    env->Tick();
    const auto before = env->liveReferences();
    auto c = Place<LuaCollisionTrigger>("Obj", "M");
    // One reference for each of Awake, Start and Destroy; collision functions the module lacks
    // take none.
    EXPECT_EQ(env->liveReferences(), before + 3);
    Engine::Object::DestroyImmediate(c->gameObject()->SelfRef<Engine::GameObject>());
    env->Tick();
    EXPECT_EQ(env->liveReferences(), before);
}

} // namespace
