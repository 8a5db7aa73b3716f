// Documents that fail part-way: nothing built before the failure may stay behind.
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/ObjectDocument.h"
#include "engine/base/Exceptions.h"
#include "engine/object/Behaviour.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/runtime/Runtime.h"
#include "engine/scenes/Scene.h"
#include "engine/scenes/SceneManager.h"
#include "support/SteppedPlayer.h"

using namespace Engine;

namespace {

// Counts its live instances; its field can point back at its own object.
class DocumentLeakProbe : public Behaviour {
    CORVANE_OBJECT(DocumentLeakProbe, Behaviour)
public:
    // The constructor and the destructor keep the balance, so zero after a failed build means that
    // no probe survived it.
    static int live;
    DocumentLeakProbe() { ++live; }
    ~DocumentLeakProbe() override { --live; }
    // Ref is a shared, owning pointer. When it names the probe's own object, letting go of the
    // outside references is not enough to free the pair, which is the leak these documents
    // provoke.
    Ref<Object> target;
    int count = 0;
    template <class R>
    static void Describe(R& r) {
        r.field("target", &DocumentLeakProbe::target);
        r.field("count", &DocumentLeakProbe::count);
    }
};
int DocumentLeakProbe::live = 0;
CORVANE_DEFINE_TYPE(DocumentLeakProbe, "DocumentLeakProbe")

// The first object refers to itself; a later node then fails.
constexpr const char* kLaterFailures[] = {
    R"("components": [{"type": "DocumentLeakProbe", "fields": {"target": {"ref": "nope"}}}])",
    R"("components": [{"type": "DocumentLeakProbe", "fields": {"count": "many"}}])",
    R"("components": [{"type": "NoSuchComponent"}])",
};

// The probe's "ref" names the "id" of the node that carries it, so this one node closes a cycle by
// itself.
std::string SelfReferring() {
    return R"({"name": "A", "id": "a", "components": [{"type": "DocumentLeakProbe", "fields": {"target": {"ref": "a"}}}]})";
}

}  // namespace

TEST(ObjectDocumentHardening, FailedTemplateFreesWhatItBuilt) {
    CorvaneTest::SteppedPlayer player;
    for (const char* failure : kLaterFailures) {
        // The self-referring child A comes before B, so it is read before the failure. The last
        // "}]}" closes B, the children array and Root.
        std::string text = R"({"name": "Root", "children": [)" + SelfReferring() + R"(, {"name": "B", )" + failure + "}]}";
        EXPECT_THROW(BuildTemplateDocument(text, "t", nullptr), FormatException) << failure;
        // Live probes are counted only after a frame, which leaves room for destruction that is
        // put off until the frame runs.
        player.Frame();
        EXPECT_EQ(DocumentLeakProbe::live, 0) << failure;
    }
}

TEST(ObjectDocumentHardening, FailedSceneFreesWhatItBuiltAndAddsNoRoot) {
    CorvaneTest::SteppedPlayer player;
    Scene* scene = Runtime::Current().scenes().GetActiveScene();
    for (const char* failure : kLaterFailures) {
        std::string text = R"({"objects": [)" + SelfReferring() + R"(, {"name": "B", )" + failure + "}]}";
        EXPECT_THROW(BuildSceneDocument(text, *scene, nullptr), FormatException) << failure;
        // Checked before the frame is stepped: the scene must be without the roots as soon as the
        // exception arrives, not just after a later cleanup.
        EXPECT_EQ(scene->rootCount(), 0u) << failure;
        player.Frame();
        EXPECT_EQ(DocumentLeakProbe::live, 0) << failure;
    }
}

TEST(ObjectDocumentHardening, NodesOfTheWrongKindFailAsFormatErrors) {
    CorvaneTest::SteppedPlayer player;
    Scene* scene = Runtime::Current().scenes().GetActiveScene();
    // Object nodes whose keys hold the wrong JSON kind, and a "component" that is no component.
    const char* nodes[] = {
        R"({"name": 5})",
        R"({"name": "A", "active": "yes"})",
        R"({"name": "A", "components": [{"type": 7}]})",
        R"({"name": "A", "components": [{"type": "DocumentLeakProbe", "enabled": "no"}]})",
        R"({"name": "A", "components": [{"type": "GameObject"}]})",
    };
    for (const char* node : nodes) {
        // Each node is a whole object with its own braces, so only the array and the outer object
        // remain to be closed here, unlike the fragments in kLaterFailures.
        std::string child = std::string(R"({"name": "Root", "children": [)") + SelfReferring() + ", " + node + "]}";
        EXPECT_THROW(BuildTemplateDocument(child, "t", nullptr), FormatException) << node;
        std::string objects = std::string(R"({"objects": [)") + SelfReferring() + ", " + node + "]}";
        EXPECT_THROW(BuildSceneDocument(objects, *scene, nullptr), FormatException) << node;
        player.Frame();
        EXPECT_EQ(DocumentLeakProbe::live, 0) << node;
    }
    // All five nodes were built into this same scene, so one check at the end covers them
    // together.
    EXPECT_EQ(scene->rootCount(), 0u);
}
