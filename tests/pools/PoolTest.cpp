/*
 * Checks a generic object pool and the list pool that comes with it. Elements travel as unique
 * pointers: Get hands ownership to the caller, Release gives it back, and optional hooks run on
 * creation, on get and on release. The tests keep raw addresses to tell a reused element from a
 * new one and compare the counters along the way. ListPool is reached through static functions per
 * element type, so its state is shared between tests.
 */
#include "pools/Pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pools/ListPool.h"
#include "support/AllocationCounter.h"
#include "support/LogCapture.h"

using Corvane::Pools::ListPool;
using Corvane::Pools::Pool;

namespace {

struct Item {
    int value = 0;
    std::string text;
};

const char* const kDoubleRelease = "Internal error. Trying to destroy object that is already released to pool.";

TEST(PoolTest, CountsFollowGetAndRelease) {
    Pool<Item> pool;
    auto item = pool.Get();
    // Kept only to compare addresses after ownership has moved back to the pool.
    Item* first = item.get();
    EXPECT_EQ(pool.countAll(), 1);
    EXPECT_EQ(pool.countActive(), 1);
    EXPECT_EQ(pool.countInactive(), 0);

    pool.Release(std::move(item));
    EXPECT_EQ(pool.countActive(), 0);
    EXPECT_EQ(pool.countInactive(), 1);

    auto again = pool.Get();
    EXPECT_EQ(again.get(), first);
    EXPECT_EQ(pool.countAll(), 1);
    pool.Release(std::move(again));

    pool.Dispose();
    EXPECT_EQ(pool.countInactive(), 0);
    // Dispose drops the idle element but does not lower the total, so the next Get finds nothing
    // to reuse, creates a second element and raises it to 2.
    EXPECT_EQ(pool.countAll(), 1);
    EXPECT_NE(pool.Get(), nullptr);
    EXPECT_EQ(pool.countAll(), 2);
}

TEST(PoolTest, HandsOutLastReleasedFirstAndRunsHooks) {
    std::vector<std::string> calls;
    int made = 0;
    // The create hook numbers its items, so the call log shows which element went through which
    // hook. The get hook runs for new elements as well as reused ones.
    Pool<Item> pool(
        [&] {
            auto item = std::make_unique<Item>();
            item->value = ++made;
            return item;
        },
        [&](Item& i) { calls.push_back("get " + std::to_string(i.value)); },
        [&](Item& i) { calls.push_back("release " + std::to_string(i.value)); });

    auto a = pool.Get();
    auto b = pool.Get();
    pool.Release(std::move(a));
    pool.Release(std::move(b));
    // Item 2 was released last, so it comes out first. The temporary pointer destroys it at the
    // end of the statement without a Release, hence no further "release" entry below.
    EXPECT_EQ(pool.Get()->value, 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"get 1", "get 2", "release 1", "release 2", "get 2"}));
}

TEST(PoolTest, NullCreateHookFallsBackToDefaultConstruction) {
    bool released = false;
    Pool<Item> pool(nullptr, nullptr, [&](Item&) { released = true; });
    auto item = pool.Get();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->value, 0);
    pool.Release(std::move(item));
    EXPECT_TRUE(released);
}

TEST(PoolTest, TypeWithoutParameterlessConstructorFailsOnGet) {
    struct NoDefault {
        explicit NoDefault(int) {}
    };
    Pool<NoDefault> pool;
    // The missing constructor shows up as an exception at the first Get and not at compile time.
    // The failed creation must not be counted.
    EXPECT_THROW(pool.Get(), Engine::InvalidOperationException);
    EXPECT_EQ(pool.countAll(), 0);
}

TEST(PoolTest, RepeatedReleaseIsLoggedOnceAndNotKeptTwice) {
    CorvaneTest::LogCapture log;
    int releases = 0;
    Pool<Item> pool(nullptr, nullptr, [&](Item&) { ++releases; });
    auto item = pool.Get();
    Item* raw = item.get();
    pool.Release(std::move(item));
    // A caller that kept the raw pointer gives it back again.
    pool.Release(std::unique_ptr<Item>(raw));

    EXPECT_EQ(log.Count(Engine::LogType::Error), 1u);
    EXPECT_TRUE(log.Has(Engine::LogType::Error, kDoubleRelease));
    // The release hook must not run again for the refused call.
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(pool.countInactive(), 1);
    auto first = pool.Get();
    auto second = pool.Get();
    EXPECT_EQ(first.get(), raw);
    EXPECT_NE(second.get(), raw);  // never handed out twice
}

TEST(ListPoolTest, ReleasedListsComeBackEmptyWithTheirCapacity) {
    auto list = ListPool<int>::Get();
    list->assign({1, 2, 3});
    const auto capacity = list->capacity();
    // An equal address later proves that the same buffer came back: the list is emptied without
    // freeing its memory.
    const int* storage = list->data();
    ListPool<int>::Release(std::move(list));

    auto reused = ListPool<int>::Get();
    EXPECT_TRUE(reused->empty());
    EXPECT_EQ(reused->capacity(), capacity);
    EXPECT_EQ(reused->data(), storage);
    ListPool<int>::Release(std::move(reused));

    // Each element type has its own pool.
    auto other = ListPool<std::string>::Get();
    EXPECT_TRUE(other->empty());
    ListPool<std::string>::Release(std::move(other));

    ListPool<int>::Dispose();
    EXPECT_TRUE(ListPool<int>::Get()->empty());
}

TEST(PoolTest, WarmedUpGetAndReleaseAllocateNothing) {
    Pool<Item> pool(nullptr, [](Item& i) { i.value = 1; }, [](Item& i) { i.value = 0; });
    // Warm up with as many elements in flight as the loop below uses.
    {
        std::vector<std::unique_ptr<Item>> held;
        // Eight elements are held at once, so eight get created; taking and returning them one by
        // one would create a single one.
        for (int i = 0; i < 8; ++i) held.push_back(pool.Get());
        for (auto& h : held) pool.Release(std::move(h));
    }
    auto warmList = ListPool<Item*>::Get();
    // Room for 16 entries lets the loop below push eight pointers without the vector growing.
    warmList->resize(16);
    ListPool<Item*>::Release(std::move(warmList));

    std::unique_ptr<Item> held[8];
    std::size_t allocations = 0;
    {
        CorvaneTest::AllocationCounter counter;
        for (int round = 0; round < 100; ++round) {
            // The slots are null here, either initially or because Release moved from them, so the
            // assignment deletes nothing.
            for (auto& h : held) h = pool.Get();
            auto list = ListPool<Item*>::Get();
            for (auto& h : held) list->push_back(h.get());
            ListPool<Item*>::Release(std::move(list));
            for (auto& h : held) pool.Release(std::move(h));
        }
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0u);
    // The 100 rounds made 800 Get calls and still needed no ninth element.
    EXPECT_EQ(pool.countAll(), 8);
}

} // namespace
