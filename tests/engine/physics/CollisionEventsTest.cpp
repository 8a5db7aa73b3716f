/*
 * Checks how a reported collision reaches the behaviours of one game object, and what the
 * collision record says about the other side. Tests call Physics::RaiseCollision directly and step
 * no frames, so delivery happens inside that call. Toucher behaviours write their tag and hook
 * into a shared journal, which shows who was told and in which order. A reaction run from inside a
 * hook changes the object during delivery.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/object/Behaviour.h"
#include "engine/object/GameObject.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Physics.h"
#include "engine/reflect/TypeInfo.h"
#include "support/LogCapture.h"
#include "support/SteppedPlayer.h"

using namespace Engine;
using namespace CorvaneTest;

namespace {

using Journal = std::vector<std::string>;

// Notes each collision hook with its tag; `react` runs after the note.
class Toucher : public Behaviour {
public:
    Journal* journal = nullptr;
    std::string tag;
    // Kept only to compare addresses; it does not own the record.
    const Collision* last = nullptr;
    // Empty by default; a test sets it to change the object from within a hook.
    std::function<void()> react;

protected:
    void OnCollisionEnter(Collision& c) override { Got("Enter", c); }
    void OnCollisionExit(Collision& c) override { Got("Exit", c); }
    void OnCollisionStay(Collision& c) override { Got("Stay", c); }

private:
    // The note is written before the reaction, so the journal holds this hook even if the reaction
    // throws or switches the object off.
    void Got(const char* what, Collision& c) {
        last = &c;
        if (journal) journal->push_back(tag + "." + what);
        if (react) react();
    }
};

// The behaviour keeps a plain pointer to the journal, so the journal has to exist for as long as
// collisions are reported to it.
Ref<Toucher> AddToucher(GameObject& go, Journal& j, std::string tag) {
    auto t = go.AddComponent<Toucher>();
    t->journal = &j;
    t->tag = std::move(tag);
    return t;
}

// Builds a record whose other side is the given object. The record does not keep that object
// alive.
Ref<Collision> With(GameObject& other) {
    auto c = New<Collision>();
    c->set_gameObject(&other);
    return c;
}

} // namespace

TEST(CollisionEvents, EachPhaseReachesItsHookOnEveryBehaviourInOrder) {
    SteppedPlayer player;
    auto ball = GameObject::Create("Ball");
    auto wall = GameObject::Create("Wall");
    Journal j;
    auto a = AddToucher(*ball, j, "a");
    auto b = AddToucher(*ball, j, "b");
    auto collision = With(*wall);
    const struct {
        CollisionPhase phase;
        const char* hook;
    } cases[] = {{CollisionPhase::Enter, "Enter"}, {CollisionPhase::Stay, "Stay"}, {CollisionPhase::Exit, "Exit"}};
    for (const auto& c : cases) {
        j.clear();
        Physics::RaiseCollision(*ball, c.phase, collision);
        // Behaviours are told in the order they were added, and each phase calls its own hook
        // only.
        EXPECT_EQ(j, (Journal{std::string("a.") + c.hook, std::string("b.") + c.hook}));
    }
    // Both behaviours were handed the very same record, not a copy each.
    EXPECT_EQ(a->last, collision.get());
    EXPECT_EQ(b->last, collision.get());
    EXPECT_TRUE(wall->GetComponents<Toucher>().empty());  // the other side is not told by this call
    // A missing record is refused at the call instead of reaching the hooks.
    EXPECT_THROW(Physics::RaiseCollision(*ball, CollisionPhase::Enter, nullptr), ArgumentNullException);
}

TEST(CollisionEvents, DisabledBehavioursAndInactiveObjectsReceiveNothing) {
    SteppedPlayer player;
    auto wall = GameObject::Create("Wall");
    auto parent = GameObject::Create("Parent");
    auto ball = GameObject::Create("Ball");
    ball->transform()->SetParent(parent->transform());
    Journal j;
    auto a = AddToucher(*ball, j, "a");
    auto b = AddToucher(*ball, j, "b");
    auto collision = With(*wall);

    b->set_enabled(false);
    Physics::RaiseCollision(*ball, CollisionPhase::Enter, collision);
    EXPECT_EQ(j, (Journal{"a.Enter"}));

    j.clear();
    parent->SetActive(false);  // inactive through its parent
    Physics::RaiseCollision(*ball, CollisionPhase::Stay, collision);
    parent->SetActive(true);
    // The parent is active again, so this time the object's own flag is what stops the delivery.
    ball->SetActive(false);
    Physics::RaiseCollision(*ball, CollisionPhase::Stay, collision);
    // The journal was not cleared between the two reports, so this covers both.
    EXPECT_TRUE(j.empty());
}

TEST(CollisionEvents, EarlierReceiversCanTakeLaterOnesOutOfTheDelivery) {
    SteppedPlayer player;
    auto wall = GameObject::Create("Wall");
    auto collision = With(*wall);
    // Outside the loop, so that the exception logged by the last case can still be found at the
    // end.
    LogCapture log;
    struct Case {
        const char* name;
        std::function<void(GameObject&, Toucher& later)> act;
        Journal expected;
    };
    // The first behaviour acts on the second. Destroying or disabling b skips b alone, and c is
    // still told; switching the object off ends the delivery for b and c. An exception from a
    // stops nobody: it is logged and the others get their call.
    const Case cases[] = {
        {"destroys", [](GameObject&, Toucher& later) { Object::DestroyImmediate(later.SelfRef<Object>()); },
         {"a.Enter", "c.Enter"}},
        {"disables", [](GameObject&, Toucher& later) { later.set_enabled(false); }, {"a.Enter", "c.Enter"}},
        {"deactivates", [](GameObject& go, Toucher&) { go.SetActive(false); }, {"a.Enter"}},
        {"throws", [](GameObject&, Toucher&) { throw InvalidOperationException("boom"); },
         {"a.Enter", "b.Enter", "c.Enter"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ball = GameObject::Create("Ball");
        Journal j;
        auto a = AddToucher(*ball, j, "a");
        auto b = AddToucher(*ball, j, "b");
        AddToucher(*ball, j, "c");
        // Captures the loop's locals by reference; this holds because the ball is destroyed before
        // the iteration ends.
        a->react = [&] { c.act(*ball, *b); };
        Physics::RaiseCollision(*ball, CollisionPhase::Enter, collision);
        EXPECT_EQ(j, c.expected);
        // A behaviour added by a receiver waits for the next report.
        a->react = [&] { AddToucher(*ball, j, "late"); };
        // The "deactivates" case left the object off. Without this the next report would reach
        // nobody, and the check on the late behaviour would prove nothing.
        ball->SetActive(true);
        j.clear();
        Physics::RaiseCollision(*ball, CollisionPhase::Stay, collision);
        EXPECT_EQ(std::count(j.begin(), j.end(), "late.Stay"), 0);
        Object::DestroyImmediate(ball);
    }
    // The exception did not leave RaiseCollision; it ended up in the log with its text.
    EXPECT_TRUE(log.Has(LogType::Exception, "boom"));
}

TEST(CollisionEvents, RecordDescribesTheOtherSideAndItsContacts) {
    SteppedPlayer player;
    auto wall = GameObject::Create("Wall");
    auto brick = GameObject::Create("Brick");
    brick->transform()->SetParent(wall->transform());
    auto c = With(*brick);
    EXPECT_EQ(c->gameObject(), brick.get());
    EXPECT_EQ(c->transform(), brick->transform());  // no collider transform given: the object's own
    // A transform set by hand takes precedence over that of the other object.
    c->set_transform(wall->transform());
    EXPECT_EQ(c->transform(), wall->transform());

    c->set_relativeVelocity(Vector3(0, -3, 0));
    c->set_impulse(Vector3(0, 1.5f, 0));
    c->AddContact({Vector3(1, 0, 0), Vector3(0, 1, 0)});
    c->AddContact({Vector3(2, 0, 0), Vector3(0, 0, 1)});
    EXPECT_EQ(c->relativeVelocity(), Vector3(0, -3, 0));
    EXPECT_EQ(c->impulse(), Vector3(0, 1.5f, 0));
    EXPECT_EQ(c->contactCount(), 2);
    EXPECT_EQ(c->GetContactPoint(1), Vector3(2, 0, 0));
    EXPECT_EQ(c->GetContactNormal(0), Vector3(0, 1, 0));
    EXPECT_THROW(c->GetContact(2), IndexOutOfRangeException);
    // The index is signed, so a negative one must be refused as well; with two contacts only 0 and
    // 1 are valid.
    EXPECT_THROW(c->GetContact(-1), IndexOutOfRangeException);

    const TypeInfo& type = c->GetTypeInfo();
    EXPECT_EQ(type.name(), "Collision");
    // The lookup by name gives the same TypeInfo object, not merely an equal one.
    EXPECT_EQ(TypeInfo::Find("Collision"), &type);
    for (const char* member : {"gameObject", "transform", "relativeVelocity", "impulse", "contactCount"}) {
        SCOPED_TRACE(member);
        const MemberInfo* m = type.FindMember(member);
        // Stops before the pointer is used if the member is not described.
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->readOnly);
    }
    EXPECT_EQ(type.FindMember("gameObject")->typeName(), "GameObject");
    EXPECT_EQ(type.FindMember("relativeVelocity")->typeName(), "Vector3");
    // The described signature uses its own type names: the index parameter reads as "integer".
    EXPECT_EQ(type.FindMember("GetContactPoint")->parameterTypes(), std::vector<std::string>{"integer"});

    // The record outlives the other object, which then reads as null.
    Object::DestroyImmediate(wall);
    // Destroying the wall takes the brick, its child, along. The transform reads as null too,
    // although it was set by hand.
    EXPECT_EQ(c->gameObject(), nullptr);
    EXPECT_EQ(c->transform(), nullptr);
}
