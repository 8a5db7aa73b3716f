#include "schedule/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/LogCapture.h"
#include "support/SteppedPlayer.h"

using Corvane::Pools::ThreadPool;
using namespace std::chrono_literals;

namespace {

// Generous: only reached when the pool is broken, never part of a passing run.
constexpr auto kSafety = 10s;

// Holds work items until the test opens it; shared so items never outlive it.
struct Gate {
    std::latch open{1};
    void Open() { open.count_down(); }
};

class ThreadPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ThreadPool::set_capacity(10);
        ASSERT_TRUE(ThreadPool::WaitForIdle(kSafety));
        ASSERT_LE(ThreadPool::threadCount(), 10);
    }
    void TearDown() override {
        EXPECT_TRUE(ThreadPool::WaitForIdle(kSafety));
        ThreadPool::set_capacity(10);
    }
};

TEST_F(ThreadPoolTest, HeldItemsStartOnceTheLastHoldIsResumed) {
    std::mutex m;
    std::vector<int> ran;
    ThreadPool::Hold();
    ThreadPool::Hold();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(ThreadPool::QueueUserWorkItem(Engine::Action([&, i] {
            std::lock_guard lock(m);
            ran.push_back(i);
        })));
    ThreadPool::Resume();
    ASSERT_TRUE(ThreadPool::WaitForIdle(kSafety));
    {
        std::lock_guard lock(m);
        EXPECT_TRUE(ran.empty()) << "one hold is still on";
    }
    ThreadPool::Resume();
    ASSERT_TRUE(ThreadPool::WaitForIdle(kSafety));
    std::lock_guard lock(m);
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

TEST_F(ThreadPoolTest, NullActionIsRefused) {
    EXPECT_FALSE(ThreadPool::QueueUserWorkItem(nullptr));
    CorvaneTest::SteppedPlayer editor({.platform = Engine::RuntimePlatform::LinuxEditor});
    EXPECT_FALSE(ThreadPool::QueueUserWorkItem(nullptr));
}

TEST_F(ThreadPoolTest, SurplusWorkersRetireDownToCapacity) {
    auto gate = std::make_shared<Gate>();
    auto started = std::make_shared<std::latch>(12);
    auto done = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(ThreadPool::QueueUserWorkItem([gate, started, done] {
            started->count_down();
            gate->open.wait();
            done->fetch_add(1);
        }));
    started->wait();  // all twelve run at once, so each has its own worker
    EXPECT_EQ(ThreadPool::threadCount(), 12);

    gate->Open();
    ASSERT_TRUE(ThreadPool::WaitForIdle(kSafety));
    EXPECT_EQ(done->load(), 12);
    EXPECT_EQ(ThreadPool::threadCount(), 10);
}

TEST_F(ThreadPoolTest, LoweredCapacityRetiresOnlyWorkersThatFinishAnItem) {
    const int before = ThreadPool::threadCount();
    ThreadPool::set_capacity(1);
    auto gate = std::make_shared<Gate>();
    auto started = std::make_shared<std::latch>(3);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ThreadPool::QueueUserWorkItem([gate, started] {
            started->count_down();
            gate->open.wait();
        }));
    started->wait();
    gate->Open();
    ASSERT_TRUE(ThreadPool::WaitForIdle(kSafety));
    // Each of the three workers that ran an item retires while more than one remains; idle
    // workers that ran nothing are left alone.
    EXPECT_EQ(ThreadPool::threadCount(), std::max(1, std::max(before, 3) - 3));
}

// Marks the thread it runs on the first time: equal marks mean the same, still living thread
// (thread ids may be reused by the system once a thread ends; these marks are not).
thread_local int tl_mark = 0;
std::atomic<int> g_nextMark{1};

int ThreadMark() {
    if (tl_mark == 0) tl_mark = g_nextMark.fetch_add(1);
    return tl_mark;
}

// One item held on its own gate, reporting which worker took it.
struct HeldItem {
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<std::latch> started = std::make_shared<std::latch>(1);
    std::shared_ptr<int> worker = std::make_shared<int>(0);

    // Queues the item and waits until it runs.
    bool Run() {
        bool queued = ThreadPool::QueueUserWorkItem([g = gate, s = started, w = worker] {
            *w = ThreadMark();
            s->count_down();
            g->open.wait();
        });
        if (queued) started->wait();
        return queued;
    }
};

TEST_F(ThreadPoolTest, FreeWorkersAreReusedInCreationOrder) {
    HeldItem a, b;
    ASSERT_TRUE(a.Run());
    ASSERT_TRUE(b.Run());
    ASSERT_NE(*a.worker, *b.worker);
    const int workers = ThreadPool::threadCount();
    b.gate->Open();
    a.gate->Open();
    ASSERT_TRUE(ThreadPool::WaitForIdle(kSafety));

    // Whatever order they finished in, the first free worker in creation order goes first.
    HeldItem c, d;
    ASSERT_TRUE(c.Run());
    ASSERT_TRUE(d.Run());
    EXPECT_EQ(*c.worker, *a.worker);
    EXPECT_EQ(*d.worker, *b.worker);
    EXPECT_EQ(ThreadPool::threadCount(), workers);
    c.gate->Open();
    d.gate->Open();
}

TEST_F(ThreadPoolTest, ThrowingWorkItemIsLoggedAndItsWorkerStays) {
    struct Case {
        const char* name;
        Engine::Action item;
        const char* logged;
    };
    const Case cases[] = {
        {"std exception", [] { throw std::runtime_error("work item failed"); }, "work item failed"},
        {"other value", [] { throw 42; }, "ThreadPool: a work item threw a value that is not an exception"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CorvaneTest::LogCapture log;
        HeldItem first;
        ASSERT_TRUE(first.Run());  // the worker the failing item will take
        first.gate->Open();
        ASSERT_TRUE(ThreadPool::WaitForIdle(kSafety));
        const int workers = ThreadPool::threadCount();

        ASSERT_TRUE(ThreadPool::QueueUserWorkItem(c.item));
        ASSERT_TRUE(ThreadPool::WaitForIdle(kSafety));
        EXPECT_TRUE(log.Has(Engine::LogType::Exception, c.logged));
        EXPECT_EQ(log.Count(Engine::LogType::Exception), 1u);

        HeldItem after;
        ASSERT_TRUE(after.Run());
        after.gate->Open();
        ASSERT_TRUE(ThreadPool::WaitForIdle(kSafety));
        EXPECT_EQ(*after.worker, *first.worker);  // the same worker survived the failure
        EXPECT_EQ(ThreadPool::threadCount(), workers);
    }
}

TEST_F(ThreadPoolTest, WorkItemsMayQueueMoreWork) {
    auto ran = std::make_shared<std::latch>(2);
    ASSERT_TRUE(ThreadPool::QueueUserWorkItem([ran] {
        EXPECT_TRUE(ThreadPool::QueueUserWorkItem([ran] { ran->count_down(); }));
        ran->count_down();
    }));
    ran->wait();
}

TEST_F(ThreadPoolTest, EditorRunsTheItemBeforeReturning) {
    CorvaneTest::SteppedPlayer editor({.platform = Engine::RuntimePlatform::LinuxEditor});
    CorvaneTest::LogCapture log;
    const int workers = ThreadPool::threadCount();
    std::thread::id ranOn;
    EXPECT_TRUE(ThreadPool::QueueUserWorkItem([&] { ranOn = std::this_thread::get_id(); }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // Failures are logged there too rather than thrown at the caller.
    EXPECT_TRUE(ThreadPool::QueueUserWorkItem([] { throw std::runtime_error("inline failure"); }));
    EXPECT_TRUE(log.Has(Engine::LogType::Exception, "inline failure"));
    EXPECT_EQ(ThreadPool::threadCount(), workers);
}

// Dispose ends the pool for the rest of the process, so it runs in a child process.
void DisposeThenQueue() {
    bool ok = true;
    auto gate = std::make_shared<Gate>();
    auto started = std::make_shared<std::latch>(1);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    ok &= ThreadPool::QueueUserWorkItem([] {});
    ok &= ThreadPool::WaitForIdle(kSafety);
    ok &= ThreadPool::QueueUserWorkItem([gate, started, finished] {
        started->count_down();
        gate->open.wait();
        finished->store(true);
    });
    started->wait();
    std::thread disposer([] { ThreadPool::Dispose(); });
    gate->Open();
    disposer.join();
    ok &= finished->load();                    // the running item was let finish
    ok &= ThreadPool::threadCount() == 0;      // every worker ended
    bool ranAfter = false;
    ok &= !ThreadPool::QueueUserWorkItem([&] { ranAfter = true; });
    ok &= !ranAfter;
    ThreadPool::Dispose();                     // a second call is harmless
    std::exit(ok ? 0 : 1);
}

TEST(ThreadPoolDisposeTest, EndsEveryWorkerAndRefusesLaterWork) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(DisposeThenQueue(), ::testing::ExitedWithCode(0), "");
}

} // namespace
