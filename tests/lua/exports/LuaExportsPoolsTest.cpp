// Named template pools managed from scripts.
#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "pools/PoolService.h"
#include "pools/TemplatePool.h"
#include "support/LogCapture.h"
#include "support/LuaFixture.h"
#include "support/SteppedPlayer.h"

namespace {

using namespace Corvane::Service;

// Shares one player and one detached enemy between the C++ side and the scripts, which see the
// enemy as a global.
class LuaExportsPools : public CorvaneTest::LuaFixture {
protected:
    // The pool service is set up anew here, so a test starts without the pools of an earlier one.
    void SetUp() override {
        LuaFixture::SetUp();
        PoolService::Init();
        env->SetGlobal("enemy", Engine::Variant(enemy));
    }

    CorvaneTest::SteppedPlayer player;
    Engine::Ref<Engine::GameObject> enemy = Engine::GameObject::CreateDetached("Enemy");
};

TEST_F(LuaExportsPools, ScriptsCreateFindDespawnAndDestroyPools) {
    // Capturing starts before the script, because the second CreatePool('Fx') answers the
    // duplicate name with an error log and lets the script run on.
    CorvaneTest::LogCapture logs;
    Run(R"(
        service = PoolService.instance
        service:CreatePool('Fx')
        service:CreatePool('Fx')
        pool = service.Pools['Fx']
    )");
    EXPECT_TRUE(logs.Has(Engine::LogType::Error, "Pool Manager already contains Pool: Fx"));
    EXPECT_TRUE(Eval("service:ContainsPool('Fx') and service:GetPool('Fx') == pool").AsBool());
    EXPECT_EQ(Eval("service.servicename").AsString(), "PoolService");

    auto pool = PoolService::instance()->GetPool("Fx");
    Run("a = pool:Spawn(enemy); b = pool:Spawn(enemy, Vector3(1, 2, 3), Quaternion.identity)");
    auto a = Eval("a").As<Engine::GameObject>();
    auto b = Eval("b").As<Engine::GameObject>();
    ASSERT_TRUE(a && b);
    EXPECT_FLOAT_EQ(b->transform()->position().y, 2.0f);
    // Count covers the copies in use: two after both spawns, one after Despawn(a), although a
    // still exists as an inactive object.
    EXPECT_EQ(Eval("pool.Count").AsInteger(), 2);
    Run("pool:Despawn(a)");
    EXPECT_FALSE(a->activeSelf());
    EXPECT_EQ(pool->Count(), 1);
    // Now b waits in the pool as well, behind a, which is why the next Spawn must return a.
    Run("service:DeactivateAllInstances('Fx')");
    EXPECT_FALSE(b->activeSelf());
    EXPECT_EQ(pool->Spawn(enemy), a);  // despawned copies come back first

    // Replacing the map from a script: the service then knows only what the script gave it.
    Run("service.Pools = { Other = pool }");
    EXPECT_FALSE(Eval("service:ContainsPool('Fx')").AsBool());
    EXPECT_TRUE(Eval("service:ContainsPool('Other')").AsBool());
    // The globals that still refer to the pool and its copies are dropped along with it.
    Run("service:DestroyPool('Other'); pool = nil; a = nil; b = nil");
    EXPECT_TRUE(Eval("PoolService.instance.Pools.Other == nil").AsBool());
    Run("service = nil");
}

} // namespace
