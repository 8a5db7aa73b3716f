/*
 * Checks how game objects, transforms and components behave together: hierarchy and lookup,
 * activation, messages, type names, scene changes and the end of an object's life. Most tests
 * build a small tree, act on it and read back its state or a journal of component hooks.
 * Destruction has two sides here: an object reads as null through IsNull while references to it
 * still exist, and its memory goes once the last reference is dropped. A SteppedPlayer must exist
 * before objects are created, and frames run only where a test steps them.
 */
#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/scenes/SceneManager.h"
#include "support/LogCapture.h"
#include "support/Recorder.h"
#include "support/SteppedPlayer.h"

using namespace Engine;
using namespace CorvaneTest;

namespace {

class Marker : public Behaviour {
public:
    int value = 0;
};
// Lets the lookup test show that asking for a base type also finds a derived component.
class SubMarker : public Marker {};

// A component that answers messages through its description.
class Receiver : public Behaviour {
    CORVANE_OBJECT(Receiver, Behaviour)
public:
    // Calls in the order they arrived, with the argument written into the text.
    std::vector<std::string> got;
    void OnSpawn() { got.push_back("OnSpawn"); }
    void Hit(int damage) { got.push_back("Hit " + std::to_string(damage)); }
    template <class R>
    static void Describe(R& r) {
        // The string is the name a message is sent by; SendMessage and BroadcastMessage reach the
        // method through it.
        r.method("OnSpawn", &Receiver::OnSpawn);
        r.method("Hit", &Receiver::Hit);
    }
};

// The object starts as a root and is then attached, which puts it last among its siblings.
// Children therefore stand in the order of the calls.
Ref<GameObject> Child(const Ref<GameObject>& parent, const std::string& name) {
    auto go = GameObject::Create(name);
    go->transform()->SetParent(parent->transform());
    return go;
}

} // namespace

// The registered name differs from the class name; lookups by name must use "TestReceiver".
CORVANE_DEFINE_TYPE(Receiver, "TestReceiver")

TEST(ObjectModel, HierarchyKeepsOrderAndFindsBySlashPath) {
    SteppedPlayer player;
    auto root = GameObject::Create("Canvas");
    auto panel = Child(root, "Panel");
    auto a = Child(panel, "A");
    auto b = Child(panel, "B");
    EXPECT_EQ(panel->transform()->childCount(), 2u);
    EXPECT_EQ(panel->transform()->GetChild(1), b->transform());
    EXPECT_EQ(root->transform()->Find("Panel/B"), b->transform());
    EXPECT_EQ(root->transform()->Find("Panel/C"), nullptr);
    // A path is followed from a root object, while a bare name, as in the next line, also finds an
    // object deep in the tree.
    EXPECT_EQ(GameObject::Find("Canvas/Panel/A"), a);
    EXPECT_EQ(GameObject::Find("B"), b);
    b->transform()->SetAsFirstSibling();
    EXPECT_EQ(panel->transform()->GetChild(0), b->transform());
    // The order is now B, A, so A has moved from index 0 to 1.
    EXPECT_EQ(a->transform()->GetSiblingIndex(), 1u);
    // Two children give the valid indices 0 and 1; the count itself is already out of range.
    EXPECT_THROW(panel->transform()->GetChild(2), IndexOutOfRangeException);
    EXPECT_EQ(a->transform()->root(), root->transform());

    // Installed only here, so the count of errors below covers the refused call alone.
    LogCapture log;
    root->transform()->SetParent(a->transform());  // a cycle is refused
    EXPECT_EQ(root->transform()->parent(), nullptr);
    EXPECT_EQ(log.Count(LogType::Error), 1u);
}

TEST(ObjectModel, ReparentingKeepsWorldPosition) {
    SteppedPlayer player;
    auto parent = GameObject::Create("p");
    parent->transform()->set_position(Vector3(10, 0, 0));
    parent->transform()->set_localScale(Vector3(2, 2, 2));
    auto child = GameObject::Create("c");
    child->transform()->set_position(Vector3(12, 0, 0));
    child->transform()->SetParent(parent->transform());
    // The world position stays at 12, so the local one becomes (12 - 10) / 2 = 1 under a parent at
    // 10 with scale 2.
    EXPECT_FLOAT_EQ(child->transform()->localPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(child->transform()->position().x, 12.0f);
    // With false the local position is kept instead: 1 without a parent is also 1 in the world,
    // and the object jumps from 12.
    child->transform()->SetParent(nullptr, false);
    EXPECT_FLOAT_EQ(child->transform()->position().x, 1.0f);
}

TEST(ObjectModel, ActiveInHierarchyFollowsParentsAndDrivesEnableDisable) {
    Journal j;  // outlives the player: components write to it while it ends
    SteppedPlayer player;
    auto root = GameObject::Create("root");
    auto child = Child(root, "child");
    // Must come before AddComponent, which already runs Awake and OnEnable; no frame is stepped in
    // this test.
    Recorder::Next(j);
    auto r = child->AddComponent<Recorder>();
    root->SetActive(false);
    EXPECT_TRUE(child->activeSelf());
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_FALSE(r->isActiveAndEnabled());
    root->SetActive(true);
    // Awake runs once; switching the parent off and on repeats only OnDisable and OnEnable on the
    // child's component.
    EXPECT_EQ(j, (Journal{"r.Awake", "r.OnEnable", "r.OnDisable", "r.OnEnable"}));
    EXPECT_EQ(GameObject::Find("child"), child);
    child->SetActive(false);
    // Find passes over inactive objects, even while a reference to them is held.
    EXPECT_EQ(GameObject::Find("child"), nullptr);
}

TEST(ObjectModel, ComponentsAreFoundByTypeOnTheObjectChildrenAndParents) {
    SteppedPlayer player;
    auto root = GameObject::Create("root");
    auto mid = Child(root, "mid");
    auto leaf = Child(mid, "leaf");
    auto m1 = root->AddComponent<Marker>();
    auto m2 = leaf->AddComponent<SubMarker>();
    auto m3 = leaf->AddComponent<Marker>();
    // Both components of the leaf match; m2 was added before m3.
    EXPECT_EQ(leaf->GetComponent<Marker>(), m2);  // derived types match, first wins
    EXPECT_EQ(leaf->GetComponents<Marker>().size(), 2u);
    EXPECT_EQ(mid->GetComponent<Marker>(), nullptr);
    // mid has no Marker of its own, so the search goes down to the leaf here and up to the root in
    // the next line.
    EXPECT_EQ(mid->GetComponentInChildren<Marker>(), m2);
    EXPECT_EQ(mid->GetComponentInParent<Marker>(), m1);
    EXPECT_EQ(root->GetComponentsInChildren<Marker>().size(), 3u);
    leaf->SetActive(false);
    // Only m1 on the root is left, since both components on the inactive leaf drop out. Passing
    // true counts them again.
    EXPECT_EQ(root->GetComponentsInChildren<Marker>().size(), 1u);
    EXPECT_EQ(root->GetComponentsInChildren<Marker>(true).size(), 3u);
    EXPECT_EQ(root->GetComponent(Behaviour::StaticType()), m1);
}

TEST(ObjectModel, DestroyIsDeferredToTheEndOfTheFrameAndEveryReferenceSeesNull) {
    Journal j;  // outlives the player: components write to it while it ends
    SteppedPlayer player;
    auto root = GameObject::Create("root");
    auto child = Child(root, "child");
    Recorder::Next(j);
    auto r = child->AddComponent<Recorder>();
    // Gets the hooks of the first frame out of the way, so that the cleared journal holds only the
    // last frame's.
    player.Frame(0.001);
    j.clear();
    WeakRef<Recorder> weak = r;
    Object::Destroy(root);
    EXPECT_FALSE(IsNull(root));  // until the end of the frame
    player.Frame(0.001);
    EXPECT_TRUE(IsNull(root));
    EXPECT_TRUE(IsNull(child));
    EXPECT_TRUE(IsNull(r));
    // The object still gets a full last frame, and only then OnDisable and OnDestroy. Destroying
    // the root takes the child and its component along.
    EXPECT_EQ(j, (Journal{"r.Update", "r.LateUpdate", "r.OnDisable", "r.OnDestroy"}));
    EXPECT_EQ(GameObject::Find("root"), nullptr);
    EXPECT_EQ(player->scenes().GetActiveScene()->rootCount(), 0u);
    // The test's reference keeps the memory, so the call is valid on a destroyed component and
    // answers null.
    EXPECT_EQ(r->gameObject(), nullptr);
    // The test's strong references go first; if the weak one has not expired after that, something
    // else still holds the component.
    r.reset();
    child.reset();
    root.reset();
    EXPECT_TRUE(weak.expired());  // nothing kept the memory after the frame
}

TEST(ObjectModel, DestroyImmediateAndDelayedDestroy) {
    SteppedPlayer player;
    auto a = GameObject::Create("a");
    auto m = a->AddComponent<Marker>();
    Object::DestroyImmediate(m);
    EXPECT_TRUE(IsNull(m));
    EXPECT_EQ(a->GetComponent<Marker>(), nullptr);
    EXPECT_FALSE(IsNull(a));

    auto b = GameObject::Create("b");
    Object::Destroy(b, 1.0f);
    // 9 steps of 0.1 make 0.9, short of the delay of 1.0, and two more make 1.1. The test does not
    // look at 1.0 itself, where rounding could decide either way.
    player.RunFrames(9, 0.1);
    EXPECT_FALSE(IsNull(b));
    player.RunFrames(2, 0.1);
    EXPECT_TRUE(IsNull(b));

    LogCapture log;
    Object::DestroyImmediate(a->transform()->SelfRef<Object>());  // refused: destroy the object instead
    EXPECT_FALSE(IsNull(a->transform()));
    EXPECT_EQ(log.Count(LogType::Error), 1u);
}

TEST(ObjectModel, AComponentMayDestroyItsOwnObjectFromItsUpdate) {
    Journal j;  // outlives the player: components write to it while it ends
    SteppedPlayer player;
    auto go = GameObject::Create("self");
    Recorder::Next(j);
    auto r = go->AddComponent<Recorder>();
    r->onUpdate = [](Recorder& self) {
        Object::DestroyImmediate(self.gameObject()->SelfRef<Object>());
        self.Note("after");  // the memory is still valid here
    };
    WeakRef<Recorder> weak = r;
    // Without the test's references, only the engine can keep the component alive while its own
    // Update destroys it.
    r.reset();
    go.reset();
    player.Frame();
    // The note made after the destruction comes last, so no hook wrote to the journal after it.
    EXPECT_EQ(j.back(), "r.after");
    EXPECT_TRUE(weak.expired());
}

TEST(ObjectModel, MessagesReachDescribedMethodsOfTheObjectAndItsChildren) {
    SteppedPlayer player;
    auto root = GameObject::Create("root");
    auto child = Child(root, "child");
    auto r1 = root->AddComponent<Receiver>();
    auto r2 = child->AddComponent<Receiver>();
    // SendMessage stays on the object itself; BroadcastMessage further down also reaches the
    // child.
    root->SendMessage("OnSpawn");
    EXPECT_EQ(r1->got.size(), 1u);
    EXPECT_TRUE(r2->got.empty());
    root->BroadcastMessage("Hit", 5);
    EXPECT_EQ(r1->got.back(), "Hit 5");
    EXPECT_EQ(r2->got.back(), "Hit 5");
    LogCapture log;
    // A message without a receiver is no error and logs nothing.
    root->BroadcastMessage("NobodyListens");
    EXPECT_TRUE(log.Lines().empty());
}

TEST(ObjectModel, ComponentsCanBeAddedByTypeName) {
    SteppedPlayer player;
    auto go = GameObject::Create("x");
    const TypeInfo* type = TypeInfo::Find("TestReceiver");
    ASSERT_NE(type, nullptr);
    auto c = go->AddComponent(*type);
    EXPECT_NE(std::dynamic_pointer_cast<Receiver>(c), nullptr);
    // A component answers with the name of its game object.
    EXPECT_EQ(c->name(), "x");
    // GameObject is a known type but not a component, so it is refused.
    EXPECT_THROW(go->AddComponent(GameObject::StaticType()), ArgumentException);
}

TEST(ObjectModel, KeptObjectsSurviveASingleSceneLoad) {
    SteppedPlayer player;
    player->scenes().RegisterBuiltinScene("Next", nullptr);
    auto kept = GameObject::Create("kept");
    auto keptChild = Child(kept, "keptChild");
    auto lost = GameObject::Create("lost");
    // Asking for the child keeps its whole tree, so the parent survives as well.
    Object::DontDestroyOnLoad(keptChild->transform()->SelfRef<Object>());  // the root moves
    // The checks follow without a frame in between, so the load has to take effect within this
    // call.
    player->scenes().LoadScene("Next");
    EXPECT_FALSE(IsNull(kept));
    EXPECT_FALSE(IsNull(keptChild));
    EXPECT_TRUE(IsNull(lost));
    EXPECT_EQ(kept->scene(), &player->scenes().dontDestroyOnLoadScene());
    EXPECT_EQ(GameObject::Find("kept/keptChild"), keptChild);
}

namespace {
// Holds strong references to other objects, so two of these can keep each other alive.
class Linked : public Behaviour {
    CORVANE_OBJECT(Linked, Behaviour)
public:
    Ref<Linked> other;
    std::vector<Ref<Object>> more;
    template <class R>
    static void Describe(R& r) {
        r.field("other", &Linked::other);
        r.field("more", &Linked::more);
    }
};
} // namespace
CORVANE_DEFINE_TYPE(Linked, "TestLinked")

TEST(ObjectModel, ObjectsThatReferToEachOtherAreFreedOnceDestroyed) {
    SteppedPlayer player;
    WeakRef<Linked> wa, wb;
    {
        auto a = GameObject::Create("a")->AddComponent<Linked>();
        auto b = GameObject::Create("b")->AddComponent<Linked>();
        a->other = b;
        b->other = a;
        // Adds a reference to the other game object and one from a to itself, on top of the pair
        // of links between a and b.
        a->more = {b->gameObject()->SelfRef<Object>(), a};
        wa = a;
        wb = b;
        // Destroyed inside the block, whose end drops the local references. What remains are the
        // links among the objects; reference counting alone would never free them, so destruction
        // has to cut them.
        Object::Destroy(a->gameObject()->SelfRef<Object>());
        Object::Destroy(b->gameObject()->SelfRef<Object>());
    }
    player.Frame();
    EXPECT_TRUE(wa.expired());
    EXPECT_TRUE(wb.expired());
}
