/*
 * Drives named pools of game object copies, both directly and through the service that registers
 * them. The fixture initialises the service and makes one template; a test then either fills a
 * pool's records before its object activates or asks the service for an empty pool. Spawning and
 * despawning move copies between a record's active and inactive lists, which the assertions read
 * directly together with the captured log. Destruction requested through a pool or the service is
 * checked after stepping a frame, while DestroyImmediate needs no step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "pools/PoolService.h"
#include "pools/TemplatePool.h"
#include "support/LogCapture.h"
#include "support/SteppedPlayer.h"

using namespace Corvane::Service;
using namespace Corvane::Service::Pools;
using Engine::GameObject;
using Engine::Ref;

namespace {

// Records the spawn messages it receives, with the object's active state at that moment.
class MessageProbe : public Engine::Behaviour {
    CORVANE_OBJECT(MessageProbe, Engine::Behaviour)
public:
    // Static, so the probes on a copy and on its children write into one list and their relative
    // order can be checked. It outlives a single test, so a test clears it before use.
    static inline std::vector<std::string> received;
    void OnSpawn() { Record("OnSpawn"); }
    void OnDespawn() { Record("OnDespawn"); }
    template <class R>
    static void Describe(R& r) {
        // Registers the handlers under their names, which makes them reachable by name without a
        // virtual function in the base class.
        r.method("OnSpawn", &MessageProbe::OnSpawn);
        r.method("OnDespawn", &MessageProbe::OnDespawn);
    }

private:
    void Record(const char* what) {
        // An entry looks like "Gun:OnSpawn:on". The hierarchy state is recorded rather than the
        // object's own flag, so a child under an inactive parent would read ":off".
        received.push_back(name() + ":" + what + (gameObject()->activeInHierarchy() ? ":on" : ":off"));
    }
};

} // namespace
CORVANE_DEFINE_TYPE(MessageProbe, "PoolServiceTestMessageProbe")
namespace {

class PoolServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Init has to come first, because instance() returns null while no service exists.
        PoolService::Init();
        service = PoolService::instance();
        enemy = GameObject::CreateDetached("Enemy");
    }

    // A pool made the way a scene makes one: records filled before the object first activates.
    Ref<Pool> MakePool(const std::string& name, std::vector<PoolOptions> options) {
        auto go = GameObject::Create(name);
        // Switched off before the component is added, so the pool does not start with an empty
        // record list. Activating the object at the end is what sets off the preloading; without
        // this step the records would arrive too late for it.
        go->SetActive(false);
        auto pool = go->AddComponent<Pool>();
        pool->poolOptions() = std::move(options);
        go->SetActive(true);
        return pool;
    }

    static std::vector<std::string> Names(const std::vector<Ref<GameObject>>& list) {
        std::vector<std::string> out;
        for (auto& go : list) out.push_back(go->name());
        return out;
    }

    // Declared first so that it is constructed before the template and outlives the reference to
    // it. The service pointer below is not owning and stays null until SetUp runs.
    CorvaneTest::SteppedPlayer player;
    CorvaneTest::LogCapture logs;
    PoolService* service = nullptr;
    Ref<GameObject> enemy;
};

TEST_F(PoolServiceTest, InitCreatesPersistentServiceObject) {
    auto go = GameObject::Find("PoolService");
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->GetComponent<PoolService>().get(), service);
    EXPECT_EQ(service->servicename(), "PoolService");
}

TEST_F(PoolServiceTest, PreloadMakesNumberedDeactivatedCopies) {
    auto pool = MakePool("Enemies", {PoolOptions{.prefab = enemy, .preLoad = 5}});
    EXPECT_EQ(service->GetPool("Enemies"), pool);
    const PoolOptions& o = pool->poolOptions()[0];
    // Copies are numbered from 001 with three digits, appended to the cloned name, and are kept in
    // the order they were made.
    EXPECT_EQ(Names(o.inactive), (std::vector<std::string>{"Enemy(Clone)001", "Enemy(Clone)002", "Enemy(Clone)003",
                                                           "Enemy(Clone)004", "Enemy(Clone)005"}));
    for (auto& copy : o.inactive) {
        EXPECT_FALSE(copy->activeSelf());
        EXPECT_EQ(copy->transform()->parent(), pool->container());
    }
    EXPECT_TRUE(o.active.empty());
    // Count covers copies in use, so five preloaded ones still give 0.
    EXPECT_EQ(pool->Count(), 0);
}

TEST_F(PoolServiceTest, PreloadWithoutTemplateWarnsAndSkips) {
    // The record asks for three copies but names no template, so there is nothing to clone: one
    // warning text is expected and the list stays empty.
    auto pool = MakePool("Empty", {PoolOptions{.preLoad = 3}});
    EXPECT_TRUE(logs.Has(Engine::LogType::Warning, "Prefab in pool empty! Please check references."));
    EXPECT_TRUE(pool->poolOptions()[0].inactive.empty());
}

TEST_F(PoolServiceTest, LimitRefusesNewCopiesButReuseIsAllowed) {
    auto pool = MakePool("Limited", {PoolOptions{.prefab = enemy, .limit = true, .maxCount = 2}});
    auto a = pool->Spawn(enemy);
    auto b = pool->Spawn(enemy);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Two copies are in use, none is put aside, and the limit of 2 is reached, so the result is
    // null instead of a third copy.
    EXPECT_EQ(pool->Spawn(enemy), nullptr);
    EXPECT_EQ(pool->Count(), 2);

    pool->Despawn(a);
    EXPECT_FALSE(a->activeSelf());
    // Reuse makes no new copy, so the limit does not stand in its way. The position passed here
    // must replace whatever the copy had before.
    auto c = pool->Spawn(enemy, Engine::Vector3(1, 2, 3), Engine::Quaternion::identity());
    EXPECT_EQ(c, a);  // the put-aside copy, not a new one
    EXPECT_TRUE(c->activeSelf());
    EXPECT_EQ(c->transform()->position(), Engine::Vector3(1, 2, 3));
    // Counts copies made, not spawns: three spawns succeeded, but the last one reused a copy, so
    // it stays at 2.
    EXPECT_EQ(pool->poolOptions()[0].index, 2);
    // Despawning the first copy moves the second to index 0, and the reused one is appended behind
    // it at index 1.
    EXPECT_EQ((*pool)[0], b);
    EXPECT_EQ((*pool)[1], c);
}

TEST_F(PoolServiceTest, UnknownTemplateGetsItsOwnRecord) {
    service->CreatePool("Fx");
    auto pool = service->GetPool("Fx");
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->gameObject()->transform()->parent(), service->transform());

    // Spawning by object adds a record when none has this template, so the pool can start without
    // any.
    auto copy = pool->Spawn(enemy);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(pool->poolOptions().size(), 1u);
    EXPECT_EQ(pool->poolOptions()[0].prefab, enemy);
    EXPECT_EQ(copy->name(), "Enemy(Clone)001");
    EXPECT_TRUE(copy->activeInHierarchy());
    EXPECT_EQ(copy->transform()->parent(), pool->container());
    // By name only a template the pool already knows is found.
    EXPECT_EQ(pool->Spawn("Enemy")->name(), "Enemy(Clone)002");
    // A bare name gives the pool nothing to clone, so an unknown one yields null and leaves the
    // record list at one entry.
    EXPECT_EQ(pool->Spawn("Boss"), nullptr);
    EXPECT_EQ(pool->poolOptions().size(), 1u);
}

TEST_F(PoolServiceTest, DespawnOfForeignObjectWarnsAndChangesNothing) {
    service->CreatePool("Fx");
    auto pool = service->GetPool("Fx");
    auto copy = pool->Spawn(enemy);
    auto stranger = GameObject::Create("Stranger");
    pool->Despawn(stranger);
    EXPECT_TRUE(logs.Has(Engine::LogType::Warning, "Can't despawn - Prefab not found: Stranger in Pool Fx"));
    EXPECT_TRUE(stranger->activeSelf());
    // Still without a parent, which shows the refused object was not moved under the pool's
    // container.
    EXPECT_EQ(stranger->transform()->parent(), nullptr);
    EXPECT_EQ(pool->Count(), 1);
    EXPECT_TRUE(pool->poolOptions()[0].inactive.empty());
    pool->Despawn(nullptr);  // nothing, no log
    // One warning in total, from the stranger; the null call added none.
    EXPECT_EQ(logs.Count(Engine::LogType::Warning), 1);
}

TEST_F(PoolServiceTest, DeactivateAllInstancesLeavesNoneInUse) {
    service->CreatePool("Fx");
    auto pool = service->GetPool("Fx");
    auto other = GameObject::CreateDetached("Spark");
    // The two templates are interleaved so that both records have two copies in use. A loop that
    // skipped entries while the active lists shrink would leave some behind and miss the count of
    // two per record below.
    pool->Spawn(enemy);
    pool->Spawn(other);
    pool->Spawn(enemy);
    pool->Spawn(other);
    ASSERT_EQ(pool->Count(), 4);
    service->DeactivateAllInstances("Fx");
    EXPECT_EQ(pool->Count(), 0);
    for (auto& o : pool->poolOptions()) {
        EXPECT_TRUE(o.active.empty());
        EXPECT_EQ(o.inactive.size(), 2u);
    }
}

TEST_F(PoolServiceTest, SpawnAndDespawnMessagesReachTheCopyAndItsChildren) {
    auto templ = GameObject::CreateDetached("Unit");
    auto child = GameObject::CreateDetached("Gun");
    child->transform()->SetParent(templ->transform(), false);
    templ->AddComponent<MessageProbe>();
    child->AddComponent<MessageProbe>();
    service->CreatePool("Units");
    auto pool = service->GetPool("Units");
    // Cleared after the probes are attached, so that only messages from the spawn and despawn
    // below are compared.
    MessageProbe::received.clear();
    auto copy = pool->Spawn(templ);
    pool->Despawn(copy);
    // The object hears a message before its child does. OnDespawn still sees ":on", so it has to
    // be sent before the copy is deactivated. Only the root gets the clone suffix and number; the
    // child keeps the name "Gun".
    EXPECT_EQ(MessageProbe::received,
              (std::vector<std::string>{"Unit(Clone)001:OnSpawn:on", "Gun:OnSpawn:on", "Unit(Clone)001:OnDespawn:on",
                                        "Gun:OnDespawn:on"}));
    EXPECT_FALSE(copy->activeSelf());
}

TEST_F(PoolServiceTest, DestroyCountTakesTheMostRecentlyPutAside) {
    struct Case {
        int count;
        std::vector<std::string> left;
        bool warns;
    };
    // With five copies put aside, a count of 3 removes 003 to 005 from the end of the list and
    // leaves 001 and 002. A count of 8 exceeds the five available, so all of them go and a warning
    // is logged.
    const Case cases[] = {
        {3, {"Enemy(Clone)001", "Enemy(Clone)002"}, false},
        {8, {}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Pool names must be unique within the service, so each case gets its own numbered name.
        auto pool = MakePool("Count" + std::to_string(n++), {PoolOptions{.prefab = enemy, .preLoad = 5}});
        // A copy of the references taken beforehand, so objects that leave the pool's list can
        // still be asked whether they were destroyed.
        std::vector<Ref<GameObject>> before = pool->poolOptions()[0].inactive;
        pool->DestroyPrefabCount(enemy, c.count);
        EXPECT_EQ(Names(pool->poolOptions()[0].inactive), c.left);
        const std::string warning =
            "Destroy Count value: 8 is greater than inactive Count: 5. Destroying all available inactive objects of "
            "type: Enemy. Use ClearUpUnused(false) instead to achieve the same.";
        // The log is not reset between cases, so the case without a warning has to run first;
        // after the other one the text would be found every time.
        EXPECT_EQ(logs.Has(Engine::LogType::Warning, warning), c.warns);
        player.Frame();
        // The survivors are the front of the old list, so their number is the boundary: with two
        // left, indexes 0 and 1 must live and 2 to 4 must be destroyed.
        for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i]->IsDestroyed(), i >= c.left.size()) << i;
    }
    auto pool = service->GetPool("Count0");
    // The first case's pool is still registered. A template it has no record for is reported as an
    // error here, whereas spawning would have added a record.
    pool->DestroyPrefabCount(GameObject::CreateDetached("Boss"), 1);
    EXPECT_TRUE(logs.Has(Engine::LogType::Error, "Prefab to destroy count of Pool Count0 not found: Boss"));
}

TEST_F(PoolServiceTest, ClearUpUnusedKeepsThePreloadedFirst) {
    auto pool = MakePool("Trim", {PoolOptions{.prefab = enemy, .preLoad = 2}});
    std::vector<Ref<GameObject>> spawned;
    // Two spawns can be served by the preloaded copies and the other four need new ones, so six
    // copies are put aside afterwards.
    for (int i = 0; i < 6; ++i) spawned.push_back(pool->Spawn(enemy));
    for (auto& s : spawned) pool->Despawn(s);
    PoolOptions& o = pool->poolOptions()[0];
    ASSERT_EQ(o.inactive.size(), 6u);
    auto first = o.inactive[0], second = o.inactive[1];
    // True keeps as many entries as were preloaded, counted from the front of the list: two of the
    // six remain. False keeps none.
    o.ClearUpUnused(true);
    EXPECT_EQ(o.inactive, (std::vector<Ref<GameObject>>{first, second}));
    o.ClearUpUnused(false);
    EXPECT_TRUE(o.inactive.empty());
}

TEST_F(PoolServiceTest, PoolNamesAreUnique) {
    service->CreatePool("Fx");
    auto first = service->GetPool("Fx");
    service->CreatePool("Fx");
    EXPECT_TRUE(logs.Has(Engine::LogType::Error, "Pool Manager already contains Pool: Fx"));
    EXPECT_EQ(service->Pools().size(), 1u);
    EXPECT_EQ(service->GetPool("Fx"), first);
    // A single child shows that the refused second call left no stray pool object under the
    // service.
    EXPECT_EQ(service->transform()->childCount(), 1u);

    EXPECT_EQ(service->GetPool("None"), nullptr);
    // Unknown names are logged, with a different text for each operation, and the calls return
    // normally.
    service->DeactivateAllInstances("None");
    service->DestroyPool("None");
    EXPECT_TRUE(logs.Has(Engine::LogType::Error, "Pool Manager couldn't find Pool to return: None"));
    EXPECT_TRUE(logs.Has(Engine::LogType::Error, "Pool Manager couldn't find Pool to deactive instances: None"));
    EXPECT_TRUE(logs.Has(Engine::LogType::Error, "Pool Manager couldn't find Pool to destroy: None"));
}

TEST_F(PoolServiceTest, DelayedDespawnRunsOnGameTime) {
    service->CreatePool("Fx");
    auto pool = service->GetPool("Fx");
    auto a = pool->Spawn(enemy);
    auto b = pool->Spawn(enemy);
    pool->Despawn(a, 1.0f);
    pool->Despawn(b, 1.0f);
    // The pending delay for this copy is not a mistake to report: when it ends there must be no
    // warning and no second entry in the inactive list, so the final size is 2 and not 3.
    pool->Despawn(b);  // already put aside when the delay ends: nothing then
    // Five frames of 0.1 make 0.5 seconds, short of the delay. The ten frames further down bring
    // the total to 1.5, well past it.
    player.RunFrames(5, 0.1);
    EXPECT_TRUE(a->activeSelf());
    player.RunFrames(10, 0.1);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_EQ(pool->Count(), 0);
    EXPECT_EQ(pool->poolOptions()[0].inactive.size(), 2u);
    EXPECT_EQ(logs.Count(Engine::LogType::Warning), 0);
}

TEST_F(PoolServiceTest, DestroyPoolTakesItsCopiesAlong) {
    service->CreatePool("Fx");
    // A second pool, so that DestroyAllPools still has one to remove after the first is gone.
    service->CreatePool("Gx");
    auto copy = service->GetPool("Fx")->Spawn(enemy);
    service->DestroyPool("Fx");
    // The registration ends within the call, before a frame has passed; the copy is checked only
    // after the next frame.
    EXPECT_FALSE(service->ContainsPool("Fx"));
    player.Frame();
    EXPECT_TRUE(copy->IsDestroyed());
    service->DestroyAllPools();
    EXPECT_TRUE(service->Pools().empty());
}

TEST_F(PoolServiceTest, DestroyedPutAsideCopyDoesNotBlockReuse) {
    auto pool = MakePool("Reuse", {PoolOptions{.prefab = enemy, .preLoad = 2}});
    auto gone = pool->poolOptions()[0].inactive[0];
    auto kept = pool->poolOptions()[0].inactive[1];
    // Destroyed without telling the pool, so its dead reference is still in the inactive list.
    // Spawn has to pass over it and return the live copy.
    Engine::Object::DestroyImmediate(gone);
    EXPECT_EQ(pool->Spawn(enemy), kept);
}

} // namespace

namespace {

TEST_F(PoolServiceTest, ClearAllInstancePutsAsideThenTrims) {
    auto a = MakePool("A", {PoolOptions{.prefab = enemy, .preLoad = 1}});
    auto b = MakePool("B", {});
    for (int i = 0; i < 3; ++i) {
        a->Spawn(enemy);
        b->Spawn(enemy);
    }
    // Putting aside must come before trimming. All six copies are in use here, so trimming first
    // would find nothing and leave three in each pool; in the right order A keeps its one
    // preloaded copy and B keeps none.
    service->ClearAllInstance(true);
    EXPECT_EQ(a->Count() + b->Count(), 0);
    EXPECT_EQ(a->poolOptions()[0].inactive.size(), 1u);
    EXPECT_TRUE(b->poolOptions()[0].inactive.empty());
}

// Does not use the fixture, because its SetUp would initialise the service that has to be absent
// here.
TEST(PoolServiceStandalone, PoolWithoutServiceStillWorksUnregistered) {
    CorvaneTest::SteppedPlayer player;
    CorvaneTest::LogCapture logs;
    ASSERT_EQ(PoolService::instance(), nullptr);  // the last run's service went with its runtime
    auto pool = GameObject::Create("Loose")->AddComponent<Pool>();
    EXPECT_TRUE(logs.Has(Engine::LogType::Warning,
                         "Pool Loose was created before PoolService.Init and is not registered"));
    // Spawning and despawning work on the pool's own records, so they do not depend on being
    // registered.
    auto copy = pool->Spawn(GameObject::CreateDetached("Enemy"));
    ASSERT_NE(copy, nullptr);
    pool->Despawn(copy);
    EXPECT_EQ(pool->Count(), 0);
}

} // namespace
