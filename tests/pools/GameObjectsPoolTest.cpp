/*
 * Checks a component that maps a bundle name and an asset name to an engine object. The fixture
 * gives a test its own player, log capture and host object; the test then adds, looks up or clears
 * pairs and inspects the references that come back. Warnings are part of the contract, so two
 * tests also require the captured log to be empty at the end, and a new message on those paths
 * would fail them.
 */
#include "pools/GameObjectsPool.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/object/GameObject.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/resources/TextAsset.h"
#include "support/LogCapture.h"
#include "support/SteppedPlayer.h"

using Corvane::Service::GameObjectsPool;

namespace {

Engine::Ref<Engine::Object> Asset(const char* name) { return Engine::New<Engine::TextAsset>(name, ""); }

class GameObjectsPoolTest : public ::testing::Test {
protected:
    // Declaration order matters: the player is built before the objects that need a running
    // engine, the log before the pool is added, and the host before the pool that is attached to
    // it. Destruction runs the other way round.
    CorvaneTest::SteppedPlayer player;
    CorvaneTest::LogCapture log;
    Engine::Ref<Engine::GameObject> host = Engine::GameObject::Create("AssetService");
    Engine::Ref<GameObjectsPool> pool = host->AddComponent<GameObjectsPool>();
};

TEST_F(GameObjectsPoolTest, InstanceIsTheComponentUntilItIsDestroyed) {
    EXPECT_EQ(GameObjectsPool::Instance(), pool.get());
    Engine::Object::DestroyImmediate(host);
    EXPECT_EQ(GameObjectsPool::Instance(), nullptr);
}

TEST_F(GameObjectsPoolTest, AddingTheSameObjectTwiceKeepsOneEntrySilently) {
    auto button = Asset("button");
    pool->AddToPool("ui", "button", button);
    pool->AddToPool("ui", "button", button);
    EXPECT_EQ(pool->GetObjFromPool("ui", "button"), button);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(GameObjectsPoolTest, ADifferentObjectReplacesTheMappedOneAfterAWarning) {
    auto oldButton = Asset("button");
    auto newButton = Asset("button");
    pool->AddToPool("ui", "button", oldButton);
    pool->AddToPool("ui", "button", newButton);
    EXPECT_EQ(log.Count(Engine::LogType::Warning), 1u);
    // The warning joins the two names with an underscore, so bundle "ui" and asset "button" read
    // as "ui_button".
    EXPECT_TRUE(log.Has(Engine::LogType::Warning, "!!!!!! ui_button is existed, please check!!"));
    EXPECT_EQ(pool->GetObjFromPool("ui", "button"), newButton);
    EXPECT_FALSE(oldButton->IsDestroyed());  // replaced, not released
}

TEST_F(GameObjectsPoolTest, LookupsOfMissingPairsAddNothing) {
    pool->AddToPool("ui", "button", Asset("button"));
    struct Case {
        const char* bundle;
        const char* asset;
    };
    // The cases miss in three ways: an unknown bundle, an unknown asset in a known bundle, and a
    // bundle name that differs only in letter case.
    for (const Case& c : {Case{"never", "button"}, Case{"ui", "icon"}, Case{"UI", "button"}}) {
        SCOPED_TRACE(std::string(c.bundle) + "/" + c.asset);
        EXPECT_EQ(pool->GetObjFromPool(c.bundle, c.asset), nullptr);
        // Asked after the lookup on purpose: a lookup that inserted an empty entry would turn this
        // true.
        EXPECT_FALSE(pool->IsContainsKey(c.bundle, c.asset));
    }
}

TEST_F(GameObjectsPoolTest, ADestroyedObjectStillCountsAsMapped) {
    auto go = Engine::GameObject::Create("prefab");
    pool->AddToPool("ui", "prefab", go);
    Engine::Object::DestroyImmediate(go);
    // The key decides, not the state of the object, so a true result does not promise a live
    // object.
    EXPECT_TRUE(pool->IsContainsKey("ui", "prefab"));
}

TEST_F(GameObjectsPoolTest, ClearingOneBundleLeavesTheOthers) {
    pool->AddToPool("ui", "button", Asset("button"));
    pool->AddToPool("ui", "icon", Asset("icon"));
    pool->AddToPool("fx", "spark", Asset("spark"));

    pool->ClearObjectsPool("ui");
    pool->ClearObjectsPool("never");  // nothing to clear
    EXPECT_FALSE(pool->IsContainsKey("ui", "button"));
    EXPECT_FALSE(pool->IsContainsKey("ui", "icon"));
    EXPECT_TRUE(pool->IsContainsKey("fx", "spark"));

    // The bundle's emptied entry takes new assets as before, without warnings.
    auto button = Asset("button");
    pool->AddToPool("ui", "button", button);
    EXPECT_EQ(pool->GetObjFromPool("ui", "button"), button);

    pool->ClearObjectsPool();
    EXPECT_FALSE(pool->IsContainsKey("ui", "button"));
    EXPECT_FALSE(pool->IsContainsKey("fx", "spark"));
    // Covers the whole test, including the second "button": had its old entry survived the clear,
    // adding a different object would have warned.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(GameObjectsPoolTest, ScriptsReachTheOperationsByName) {
    auto button = Asset("button");
    // Arguments are matched by position, and the object reference is wrapped in a variant
    // explicitly.
    std::vector<Engine::Variant> add{"ui", "button", Engine::Variant(button)};
    Engine::InvokeMember(*pool, "AddToPool", add);
    std::vector<Engine::Variant> key{"ui", "button"};
    EXPECT_TRUE(Engine::InvokeMember(*pool, "IsContainsKey", key).AsBool());
    EXPECT_EQ(Engine::InvokeMember(*pool, "GetObjFromPool", key).AsObject(), button);
    Engine::InvokeMember(*pool, "ClearObjectsPool", {});
    EXPECT_FALSE(pool->IsContainsKey("ui", "button"));
}

} // namespace
