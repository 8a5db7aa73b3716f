/*
 * Pins down the value types that callbacks and script values rest on. A Delegate carries an
 * identity, which Event uses to find the listener to remove, and a Variant carries an equality
 * that has to agree with its hash. The Variant test needs a running player because it creates and
 * destroys a GameObject.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "engine/base/Delegate.h"
#include "engine/base/Event.h"
#include "engine/base/Variant.h"
#include "engine/object/GameObject.h"
#include "support/SteppedPlayer.h"

using namespace Engine;

namespace {
int g_calls = 0;
void FreeA() { ++g_calls; }
// The body differs from FreeA, so a linker that merges identical functions cannot give both the
// same address and make them compare equal.
void FreeB() { g_calls += 10; }

struct Target {
    int n = 0;
    void Bump() { ++n; }
    void Other() { n += 100; }
};

// Two instances built on the same pointer stand for the same script value, although they are
// separate C++ objects.
class FakeScriptValue : public ScriptValue {
public:
    explicit FakeScriptValue(const void* id) : m_id(id) {}
    const void* identity() const override { return m_id; }

private:
    const void* m_id;
};
} // namespace

TEST(Delegate, IdentityIsTargetAndFunction) {
    Target t1, t2;
    EXPECT_EQ(Action(&FreeA), Action(&FreeA));
    EXPECT_FALSE(Action(&FreeA) == Action(&FreeB));
    EXPECT_EQ(Action(&t1, &Target::Bump), Action(&t1, &Target::Bump));
    EXPECT_FALSE(Action(&t1, &Target::Bump) == Action(&t2, &Target::Bump));
    EXPECT_FALSE(Action(&t1, &Target::Bump) == Action(&t1, &Target::Other));
    int x = 0;
    Action lambda([&x] { ++x; });
    Action copy = lambda;
    EXPECT_EQ(lambda, copy);
    // A copy keeps the identity of its source, but writing the same lambda again makes a new one.
    EXPECT_FALSE(lambda == Action([&x] { ++x; }));
    DelegateKey key{&t1, {42, 0}};
    // The two callables differ and neither is looked at: target and function numbers in the key
    // match, and that is enough.
    EXPECT_EQ(Action(key, [] {}), Action(key, [&x] { ++x; }));  // an explicit key decides
    EXPECT_TRUE(Action() == nullptr);
}

TEST(Event, AuthoredListenersFirstRemoveByIdentityAndInvokeOverASnapshot) {
    Event<> ev;
    std::vector<std::string> order;
    Target t;
    ev.Add(Action(&t, &Target::Bump));
    ev.AddAuthored([&] { order.push_back("authored"); });
    // Declared before it is assigned so that the lambda can capture it by reference and hand it to
    // Remove while running.
    Action self;
    self = Action(DelegateKey{&order, {1, 0}}, [&] {
        order.push_back("self");
        ev.Remove(self);          // removing itself while running
        ev.Add([&] { order.push_back("late"); });  // not called in this pass
    });
    ev.Add(self);
    ev.Invoke();
    // Bump also ran in this pass but writes nothing to the list; the next line sees it through the
    // counter. "late" was added too late for the snapshot.
    EXPECT_EQ(order, (std::vector<std::string>{"authored", "self"}));
    EXPECT_EQ(t.n, 1);
    order.clear();
    ev.Invoke();
    // The changes made during the first pass now show: "self" is gone and "late" is called.
    EXPECT_EQ(order, (std::vector<std::string>{"authored", "late"}));
    EXPECT_TRUE(ev.Remove(Action(&t, &Target::Bump)));
    EXPECT_FALSE(ev.Remove(Action(&t, &Target::Bump)));
    ev.RemoveAll();
    EXPECT_EQ(ev.Count(), 1u);  // the authored one stays
}

TEST(Event, RemoveTakesTheMostRecentOfDuplicates) {
    Event<int> ev;
    std::vector<int> seen;
    Target t;
    ev.Add([&](int v) { seen.push_back(v); });
    ev.Add(Delegate<void(int)>(DelegateKey{&t, {7, 0}}, [&](int v) { seen.push_back(v * 10); }));
    ev.Add(Delegate<void(int)>(DelegateKey{&t, {7, 0}}, [&](int v) { seen.push_back(v * 100); }));
    // The empty lambda is matched by key alone. Both keyed listeners fit and the later one, times
    // 100, goes, so Invoke(2) yields 2 and 20 but not 200.
    ev.Remove(Delegate<void(int)>(DelegateKey{&t, {7, 0}}, [](int) {}));
    ev.Invoke(2);
    EXPECT_EQ(seen, (std::vector<int>{2, 20}));
}

TEST(Variant, KindsEqualityAndHashing) {
    CorvaneTest::SteppedPlayer player;
    auto go = GameObject::Create("g");
    int table = 0, other = 0;
    auto s1 = std::make_shared<FakeScriptValue>(&table);
    auto s2 = std::make_shared<FakeScriptValue>(&table);
    auto s3 = std::make_shared<FakeScriptValue>(&other);
    EXPECT_EQ(Variant(s1), Variant(s2));  // the same script table twice
    EXPECT_FALSE(Variant(s1) == Variant(s3));
    EXPECT_EQ(Variant(go), Variant(go));
    EXPECT_FALSE(Variant(go) == Variant(GameObject::Create("g")));
    EXPECT_EQ(Variant(1), Variant(1.0));
    EXPECT_FALSE(Variant(1) == Variant("1"));
    EXPECT_EQ(Variant(), Variant(nullptr));
    // Lookup works only if equal variants hash alike: s2 is not in the set, yet it is found
    // through s1, which shares its identity.
    std::unordered_set<Variant> owners{Variant(s1), Variant(go), Variant("id")};
    EXPECT_TRUE(owners.count(Variant(s2)));
    EXPECT_TRUE(owners.count(Variant(go)));
    EXPECT_EQ(Variant(3.0).AsInteger(), 3);
    // 3.0 converts because it is whole; a fraction is refused rather than rounded.
    EXPECT_THROW(Variant(3.5).AsInteger(), ArgumentException);
    EXPECT_THROW(Variant("x").AsNumber(), ArgumentException);
    Object::DestroyImmediate(go);
    // The shared pointer still holds the C++ object, so null-like here means destroyed, not an
    // empty pointer.
    EXPECT_TRUE(Variant(go).IsNullLike());
}
