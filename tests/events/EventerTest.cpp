/*
 * Exercises a hub that maps a key to a chain of callbacks sharing one signature. Listeners return
 * nothing and run through Dispatch or Execut; executors return values, collected by Execut<R> or
 * reduced to the last one by Execut0<R>. Registration fixes the signature for a key until its last
 * callback is removed, and both later registrations and calls are checked against it. A running
 * call keeps to the chain it started with, so callbacks may change the hub. The same behaviour is
 * tried with int, string and enum keys.
 */
#include "events/Eventer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/Delegate.h"
#include "engine/base/Exceptions.h"
#include "events/EnumEventer.h"
#include "events/IntEventer.h"
#include "events/StringEventer.h"

namespace {

using Corvane::EnumEventer;
using Corvane::IntEventer;
using Corvane::StringEventer;
using Engine::Delegate;

// Records what its callbacks were called with.
struct Recorder {
    // One list for all the methods, so it shows the order of calls as well as their arguments.
    std::vector<std::string> calls;

    void First() { calls.push_back("first"); }
    void Second() { calls.push_back("second"); }
    void Pair(int a, int b) { calls.push_back("pair " + std::to_string(a) + "," + std::to_string(b)); }
    void Four(int a, float b, const std::string& c, bool d) {
        calls.push_back("four " + std::to_string(a) + " " + std::to_string(b) + " " + c + " " + (d ? "true" : "false"));
    }
    // Serves as an executor on an object; it gives 0 for a recorder that has not been called.
    int Value() const { return static_cast<int>(calls.size()); }
};

// A free function has no target object to record in, so it writes here. The list outlives a single
// test and must be cleared before use.
std::vector<std::string> g_log;
void Free() { g_log.push_back("free"); }
int One() { return 1; }
int Two() { return 2; }
int Three() { return 3; }

TEST(EventerTest, CallbacksRunInTheOrderAddedAndARepeatedAddIsIgnored) {
    IntEventer hub;
    Recorder rec;
    hub.AddListener(5, &rec, &Recorder::First);
    hub.AddListener(5, &rec, &Recorder::Second);
    hub.AddListener(5, &rec, &Recorder::First);  // same target and function
    hub.Dispatch(5);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"first", "second"}));

    Recorder other;  // same function, other target: another callback
    hub.AddListener(5, &other, &Recorder::First);
    hub.Dispatch(5);
    EXPECT_EQ(other.calls, (std::vector<std::string>{"first"}));
    hub.Dispatch(6);  // absent key: nothing
    // Two calls from each dispatch of key 5 make 4; key 6 added none.
    EXPECT_EQ(rec.calls.size(), 4u);
}

TEST(EventerTest, ArgumentsFromZeroToFourReachTheirCallbacks) {
    StringEventer hub;
    Recorder rec;
    g_log.clear();
    hub.AddListener("none", &Free);
    hub.AddListener("one", [&](const std::string& s) { rec.calls.push_back("one " + s); });
    hub.AddListener("two", &rec, &Recorder::Pair);
    hub.AddListener("three", [&](int a, int b, int c) { rec.calls.push_back("three " + std::to_string(a + b + c)); });
    hub.AddListener("four", &rec, &Recorder::Four);

    hub.Dispatch("none");
    hub.Dispatch("one", "text");  // a C string is passed as std::string
    hub.Dispatch("two", 1, 2);
    hub.Dispatch("three", 1, 2, 3);
    // Argument types can also be spelled out. Four takes its string by const reference and still
    // matches std::string, and std::to_string writes 0.5f with six decimals.
    hub.Dispatch<int, float, std::string, bool>("four", 1, 0.5f, "x", true);
    EXPECT_EQ(g_log, (std::vector<std::string>{"free"}));
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"one text", "pair 1,2", "three 6", "four 1 0.500000 x true"}));
}

TEST(EventerTest, RemovingTheLastCallbackRemovesTheKey) {
    IntEventer hub;
    Recorder rec;
    hub.AddExecutor(1, &rec, &Recorder::Value);
    // The recorder has no calls yet, so the single executor yields a list holding 0.
    ASSERT_EQ(hub.Execut<int>(1), (std::optional<std::vector<int>>(std::vector<int>{0})));
    hub.RemoveExecutor(1, &rec, &Recorder::Value);
    EXPECT_EQ(hub.Execut<int>(1), std::nullopt);  // nothing, not an empty list
    // Without callbacks Execut0 gives a value-initialized result, so this 0 looks the same as one
    // returned by an executor. Execut<int> tells the two apart.
    EXPECT_EQ(hub.Execut0<int>(1), 0);
    hub.RemoveExecutor(1, &rec, &Recorder::Value);  // absent key: nothing
    // First has another signature than the chain had, but with the key gone there is nothing to
    // compare against, so this does not throw.
    hub.RemoveListener(1, &rec, &Recorder::First);

    // After the key is gone, another signature may take it.
    hub.AddListener(1, &rec, &Recorder::Pair);
    hub.Dispatch(1, 3, 4);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"pair 3,4"}));
}

TEST(EventerTest, DelegatesWithTheSameKeyAreOneCallback) {
    // The script layer wraps a Lua function anew for each call, keyed by the function.
    IntEventer hub;
    int calls = 0;
    // Only the address matters, as the identity in the key; static storage keeps it fixed for
    // every wrapper.
    static const int scriptFunction = 0;
    // Each call builds a new Delegate around a new lambda, but the key is equal each time, and
    // equality goes by the key.
    auto wrap = [&] { return Delegate<void(int)>(Engine::DelegateKey{&scriptFunction, {1, 0}}, [&](int) { ++calls; }); };
    hub.AddListener(2, wrap());
    hub.AddListener(2, wrap());
    hub.Dispatch(2, 0);
    EXPECT_EQ(calls, 1);
    // A third wrapper, never added itself, removes the first one because their keys match.
    hub.RemoveListener(2, wrap());
    hub.Dispatch(2, 0);
    EXPECT_EQ(calls, 1);

    // A lambda has a key of its own: only its own Delegate removes it.
    Delegate<void(int)> lambda([&](int) { ++calls; });
    hub.AddListener(2, lambda);
    // The same source text still makes a Delegate with another key, so nothing is removed and the
    // next dispatch raises calls from 1 to 2.
    hub.RemoveListener(2, Delegate<void(int)>([&](int) { ++calls; }));
    hub.Dispatch(2, 0);
    EXPECT_EQ(calls, 2);
    hub.RemoveListener(2, lambda);
    // The chain is empty by now and its key gone, so the call does nothing.
    hub.Execut(2, 0);
    EXPECT_EQ(calls, 2);
}

TEST(EventerTest, ExecutorsReturnAllResultsOrTheLast) {
    IntEventer hub;
    std::vector<int> order;
    // Records its run, because Execut0 returns only the last result and would not show that the
    // first executor ran.
    hub.AddExecutor(3, [&] { order.push_back(1); return 1; });
    hub.AddExecutor(3, &Two);
    hub.AddExecutor(3, &Three);
    hub.AddExecutor(3, &Two);  // repeated: ignored
    // The chain is 1, 2, 3. Had the repeated Two been appended, the last result would be 2.
    EXPECT_EQ(hub.Execut0<int>(3), 3);
    EXPECT_EQ(order, (std::vector<int>{1}));  // all of them ran
    EXPECT_EQ(hub.Execut0<int>(99), 0);
    EXPECT_EQ(hub.Execut0<std::shared_ptr<int>>(99), nullptr);

    EXPECT_EQ(*hub.Execut<int>(3), (std::vector<int>{1, 2, 3}));
    std::vector<int> results{0};
    // Starting with 0 in the list shows that results are appended, not replaced; the absent key 99
    // then adds nothing.
    hub.Execut(3, results);  // appends to the given list
    hub.Execut(99, results);
    EXPECT_EQ(results, (std::vector<int>{0, 1, 2, 3}));

    hub.AddExecutor(4, [](int a, int b) { return std::to_string(a * b); });
    EXPECT_EQ(hub.Execut0<std::string>(4, 6, 7), "42");
}

TEST(EventerTest, SignatureMismatchesAreRefused) {
    IntEventer hub;
    Recorder rec;
    hub.AddListener(1, &rec, &Recorder::Pair);

    // Registering or unregistering another signature: an error, the chain unchanged.
    EXPECT_THROW(hub.AddListener(1, &rec, &Recorder::First), Engine::ArgumentException);
    // Listeners and executors share one chain per key, so an executor is refused where a listener
    // is registered.
    EXPECT_THROW(hub.AddExecutor(1, &One), Engine::ArgumentException);
    // Removal is checked against an existing chain too, unlike removal under an absent key, which
    // does nothing.
    EXPECT_THROW(hub.RemoveListener(1, &rec, &Recorder::First), Engine::ArgumentException);
    hub.Dispatch(1, 1, 2);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"pair 1,2"}));

    // Calling with another signature: a type error before the callback runs.
    EXPECT_THROW(hub.Dispatch(1, 1), Engine::InvalidOperationException);
    // Types must match exactly: a float is not converted to the int parameter.
    EXPECT_THROW(hub.Dispatch(1, 1, 2.0f), Engine::InvalidOperationException);
    // The arguments fit, but the result type is part of the signature, and a void callback cannot
    // supply an int.
    EXPECT_THROW(hub.Execut<int>(1, 1, 2), Engine::InvalidOperationException);
    EXPECT_THROW(hub.Execut0<int>(1, 1, 2), Engine::InvalidOperationException);
    EXPECT_EQ(rec.calls.size(), 1u);

    try {
        hub.Dispatch(1, std::string("x"));
        // Reached only if nothing was thrown; FAIL then ends the test, so a missing exception
        // cannot pass unnoticed.
        FAIL() << "no error";
    } catch (const Engine::InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "a call of type void (std::string) reached a callback of type void (int, int)");
    }
}

TEST(EventerTest, ListenersRunForExecutButExecutorsAreNotListeners) {
    IntEventer hub;
    std::vector<int> seen;
    hub.AddListener(1, [&](int v) { seen.push_back(v); });
    // Execut without a result type acts like Dispatch, which is why the listener sees 8.
    hub.Execut(1, 8);
    EXPECT_EQ(seen, (std::vector<int>{8}));

    hub.AddExecutor(2, [](int v) { return v; });
    // Both forms ask for a void callback, and an executor returning int is not accepted as one,
    // even with its result unused.
    EXPECT_THROW(hub.Dispatch(2, 1), Engine::InvalidOperationException);
    EXPECT_THROW(hub.Execut(2, 1), Engine::InvalidOperationException);
    // Parameters compare by value type: a const& executor takes a plain int call.
    hub.AddExecutor(3, [](const int& v) { return v + 1; });
    EXPECT_EQ(hub.Execut0<int>(3, 1), 2);
}

TEST(EventerTest, ACallWorksOnASnapshotOfTheChain) {
    IntEventer hub;
    std::vector<std::string> calls;
    Delegate<void()> added([&] { calls.push_back("added"); });
    // Declared before it is assigned so that the lambda can capture it by reference; when the
    // callback runs, self already holds the finished Delegate and can remove itself.
    Delegate<void()> self;
    self = Delegate<void()>(Engine::DelegateKey{&calls, {1, 0}}, [&] {
        calls.push_back("self");
        hub.RemoveListener(1, self);
        hub.AddListener(1, added);
    });
    Delegate<void()> last([&] { calls.push_back("last"); });
    hub.AddListener(1, self);
    hub.AddListener(1, last);

    hub.Dispatch(1);
    // The first call still runs last and does not run added, although self changed the chain
    // before last was reached. The second call sees the result: self gone, added at the end.
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "last"}));
    calls.clear();
    hub.Dispatch(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"last", "added"}));

    // A removal of a later callback does not stop it in the running call; nor does Clear.
    calls.clear();
    // Clear empties the whole hub, key 1 included, so both dispatches at the end of the test find
    // nothing.
    hub.AddListener(2, [&] { calls.push_back("clear"); hub.Clear(); });
    hub.AddListener(2, last);
    hub.Dispatch(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"clear", "last"}));
    calls.clear();
    hub.Dispatch(1);
    hub.Dispatch(2);
    EXPECT_TRUE(calls.empty());
}

TEST(EventerTest, AnErrorInACallbackStopsTheCall) {
    IntEventer hub;
    std::vector<int> ran;
    hub.AddExecutor(1, [&] { ran.push_back(1); return 1; });
    hub.AddExecutor(1, [&]() -> int { throw std::runtime_error("boom"); });
    hub.AddExecutor(1, [&] { ran.push_back(3); return 3; });
    EXPECT_THROW(hub.Execut<int>(1), std::runtime_error);
    EXPECT_THROW(hub.Execut0<int>(1), std::runtime_error);
    // Each of the two calls runs the first executor and stops at the second, which throws; the
    // third never adds its 3.
    EXPECT_EQ(ran, (std::vector<int>{1, 1}));
}

// Both enumerators have the value 1, so only the enum type can keep their keys apart.
enum class Fruit { Apple = 1 };
enum Tool { Hammer = 1 };

TEST(EventerTest, EnumKeysCompareByTypeAndValue) {
    EnumEventer hub;
    std::vector<std::string> calls;
    hub.AddListener(Fruit::Apple, [&] { calls.push_back("apple"); });
    hub.AddListener(Hammer, [&](int) { calls.push_back("hammer"); });  // another signature is fine
    hub.Dispatch(Fruit::Apple);
    hub.Dispatch(Hammer, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"apple", "hammer"}));
    // A call without arguments would fit Apple's chain; the exception shows that the lookup
    // reached Hammer's, which takes an int.
    EXPECT_THROW(hub.Dispatch(Hammer), Engine::InvalidOperationException);  // Hammer's own chain
}

} // namespace
