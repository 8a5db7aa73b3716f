/*
 * The App tests start the service host with App::Startup on a SteppedPlayer and then step frames
 * by hand, checking which objects exist and in what order work runs inside a frame. The host is
 * reached through the global App::inst(), and it goes away together with its player, so a player
 * of its own gives a test a fresh start. Entries pushed into updateList() are raw pointers to
 * locals of the test. The remaining tests cover a component that removes itself and an update
 * check whose callback stays unused.
 */
#include <gtest/gtest.h>

#include "core/App.h"
#include "core/DontDestroyOnLoad.h"
#include "core/UpdateService.h"
#include "engine/object/GameObject.h"
#include "engine/scenes/SceneManager.h"
#include "schedule/ScheduleService.h"
#include "support/SteppedPlayer.h"

using namespace Corvane;
using namespace Engine;

namespace {
// An update entry that counts its calls and can append a second entry to the list while the host
// is walking it. The append may reallocate the vector, which would invalidate any iterator the
// walking loop still held.
struct CountingUpdate : Service::IUpdate {
    std::vector<Service::IUpdate*>* list = nullptr;
    int calls = 0;
    bool addAnother = false;
    CountingUpdate* another = nullptr;
    void Update() override {
        ++calls;
        if (addAnother && another) {
            list->push_back(another);
            // Cleared after the first append so that `another` enters the list once; otherwise it
            // would be added again in later frames and second.calls would be too high.
            addAnother = false;
        }
    }
};
} // namespace

TEST(App, StartupCreatesAPersistentHostObject) {
    CorvaneTest::SteppedPlayer player;
    player->scenes().RegisterBuiltinScene("Other", nullptr);
    EXPECT_EQ(App::inst(), nullptr);
    bool continued = false;
    App::Startup([&] { continued = true; });
    ASSERT_NE(App::inst(), nullptr);
    auto host = GameObject::Find("App");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->GetComponent<App>().get(), App::inst());
    const char* persistent[] = {"App", "CoroutineService", "PoolService", "AssetService", "BundleObjectPool", "AssetBundleManager"};
    for (const char* name : persistent) EXPECT_NE(GameObject::Find(name), nullptr) << name;
    for (const char* name : {"CacheService", "ScheduleService", "UpdateService"})
        EXPECT_EQ(GameObject::Find(name), nullptr) << name;
    player->scenes().LoadScene("Other");
    // The same search after the scene change shows that these objects are persistent and not just
    // members of the first scene.
    for (const char* name : persistent) EXPECT_NE(GameObject::Find(name), nullptr) << name;
    EXPECT_TRUE(App::inst()->serviceDic().empty());
    App::GetService<Service::UpdateService>();  // no effect
    App::AddService<Service::UpdateService>();
    EXPECT_TRUE(App::inst()->serviceDic().empty());
}

TEST(App, HostOfAnEndedRuntimeIsGone) {
    {
        CorvaneTest::SteppedPlayer player;
        App::Startup([] {});
        EXPECT_NE(App::inst(), nullptr);
    }
    // The player was destroyed at the end of the inner block, so this checks that no pointer to
    // the old host is left behind.
    EXPECT_EQ(App::inst(), nullptr);
}

TEST(App, UpdateListRunsEveryFrameIncludingEntriesAddedDuringTheLoop) {
    CorvaneTest::SteppedPlayer player;
    App::Startup([] {});
    auto& list = App::inst()->updateList();
    CountingUpdate first, second;
    first.list = &list;
    first.addAnother = true;
    first.another = &second;
    list.push_back(&first);
    player.Frame();  // the host starts in this frame and updates at once
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);  // added during the loop, updated in the same frame
    player.Frame();
    EXPECT_EQ(first.calls, 2);
    EXPECT_EQ(second.calls, 2);
}

TEST(App, SchedulesAdvanceBeforeAnyUpdateEntry) {
    CorvaneTest::SteppedPlayer player;
    App::Startup([] {});
    std::vector<std::string> order;
    struct Entry : Service::IUpdate {
        std::vector<std::string>* order;
        void Update() override { order->push_back("entry"); }
    } entry;
    entry.order = &order;
    // The entry is registered before the schedule, so an order that merely followed registration
    // would put "entry" first and fail.
    App::inst()->updateList().push_back(&entry);
    Service::ScheduleService::Loop({}, 0, 0, true, false, [&](Service::Schedules::Schedule*) { order.push_back("schedule"); });
    player.RunFrames(2);
    EXPECT_EQ(order, (std::vector<std::string>{"schedule", "entry", "schedule", "entry"}));
}

TEST(DontDestroyOnLoad, KeepsItsObjectAndRemovesItself) {
    CorvaneTest::SteppedPlayer player;
    player->scenes().RegisterBuiltinScene("Next", nullptr);
    auto go = GameObject::Create("keep me");
    auto c = go->AddComponent<Corvane::DontDestroyOnLoad>();
    // No frame has run yet: the component is already gone when AddComponent returns, while its
    // object stays.
    EXPECT_TRUE(IsNull(c));
    EXPECT_EQ(go->GetComponent<Corvane::DontDestroyOnLoad>(), nullptr);
    player->scenes().LoadScene("Next");
    EXPECT_FALSE(IsNull(go));
}

TEST(UpdateService, CheckUpdateNeverCallsBack) {
    Service::UpdateService s;
    EXPECT_EQ(s.servicename(), "UpdateService");
    bool called = false;
    Service::UpdateService::CheckUpdate("module", [&] { called = true; });
    EXPECT_FALSE(called);
}
