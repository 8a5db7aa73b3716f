/*
 * Checks that the first Instance calls, made by several threads at once, construct one shared
 * object, and that a class with a public constructor is refused with an exception.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "core/TSingleton.h"

namespace {

std::atomic<int> g_constructed{0};

class Registry : public Corvane::TSingleton<Registry> {
    // The constructor is private, so the base template needs friendship to create the object.
    friend class Corvane::TSingleton<Registry>;
    Registry() {
        ++g_constructed;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // widen the race window
    }

public:
    int value = 7;
};

class OpenClass : public Corvane::TSingleton<OpenClass> {
public:
    OpenClass() = default;
};

} // namespace

TEST(TSingleton, ConcurrentFirstAccessCreatesOneInstance) {
    constexpr int kThreads = 8;
    std::barrier start(kThreads);
    std::vector<Registry*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // Holds each thread until all eight have arrived, so the Instance calls start close
            // together.
            start.arrive_and_wait();
            // Each thread writes its own element, so the vector needs no lock.
            seen[static_cast<std::size_t>(i)] = Registry::Instance();
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(g_constructed.load(), 1);
    for (Registry* r : seen) EXPECT_EQ(r, seen[0]);
    EXPECT_EQ(Registry::Instance()->value, 7);
}

TEST(TSingleton, AClassAnyoneMayConstructIsRefused) {
    try {
        OpenClass::Instance();
        FAIL() << "expected a failure";
    } catch (const Engine::InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "class must contain a private constructor");
    }
    EXPECT_THROW(OpenClass::Instance(), Engine::InvalidOperationException);  // every access
}
