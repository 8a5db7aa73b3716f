// Documents nested beyond the fixed limits fail with FormatException instead of running the
// stack out: the JSON nesting of any document, the levels of "children" of a scene or template,
// and chains of templates that refer to templates.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "engine/assets/BundleAssets.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/base/Exceptions.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/BundleFormat.h"
#include "engine/object/Behaviour.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/Document.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/runtime/Runtime.h"
#include "engine/scenes/Scene.h"
#include "engine/scenes/SceneDocument.h"
#include "engine/scenes/SceneManager.h"
#include "support/LogCapture.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

using namespace Engine;
using namespace CorvaneTest;

namespace {

// Counts its live instances; `next` holds whatever its document refers to.
class NestingProbe : public Behaviour {
    CORVANE_OBJECT(NestingProbe, Behaviour)
public:
    static int live;
    NestingProbe() { ++live; }
    ~NestingProbe() override { --live; }
    // A probe may refer to its own object: let go when destroyed.
    void OnDestroy() override { next = nullptr; }
    Ref<Object> next;
    template <class R>
    static void Describe(R& r) {
        r.field("next", &NestingProbe::next);
    }
};
int NestingProbe::live = 0;
CORVANE_DEFINE_TYPE(NestingProbe, "NestingProbe")

// An object with `levels` levels of children (1: the object alone), each with a probe.
std::string NestedObject(std::size_t levels) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += R"({"name": "n", "components": [{"type": "NestingProbe"}], "children": [)";
    for (std::size_t i = 0; i < levels; ++i) text += "]}";
    return text;
}

// `levels` arrays, one inside the other.
std::string NestedArrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

std::size_t DepthBelow(const GameObject& go) {
    std::size_t depth = 1;
    for (const GameObject* at = &go; at->transform()->childCount() > 0;
         at = at->transform()->GetChild(0)->gameObject(), ++depth) {
    }
    return depth;
}

constexpr std::size_t kFarTooDeep = 100000;

} // namespace

TEST(DocumentNesting, ParseRefusesJsonDeeperThanTheLimit) {
    EXPECT_NO_THROW(ParseDocument(NestedArrays(kMaxDocumentNesting), "doc"));
    for (std::size_t levels : {kMaxDocumentNesting + 1, kFarTooDeep}) {
        SCOPED_TRACE(levels);
        try {
            ParseDocument(NestedArrays(levels), "'doc'");
            ADD_FAILURE() << "no error";
        } catch (const FormatException& e) {
            EXPECT_STREQ(e.what(), "'doc' nests arrays and objects deeper than 1024 levels");
        }
    }
    // Text that is not JSON is the discarded value, as before; unclosed nesting too.
    EXPECT_TRUE(ParseDocument("{\"a\": ", "doc").is_discarded());
    EXPECT_TRUE(ParseDocument(std::string(kMaxDocumentNesting, '['), "doc").is_discarded());
    EXPECT_EQ(ParseDocument(R"( {"a": [1, {"b": null}]} )", "doc"), nlohmann::json::parse(R"({"a": [1, {"b": null}]})"));
}

TEST(DocumentNesting, ScenesAndTemplatesBuildUpToTheLimitOfChildren) {
    SteppedPlayer player;
    Scene* scene = Runtime::Current().scenes().GetActiveScene();
    Ref<GameObject> root = BuildTemplateDocument(NestedObject(kMaxObjectDepth), "t", nullptr);
    EXPECT_EQ(DepthBelow(*root), kMaxObjectDepth);
    BuildSceneDocument(R"({"objects": [)" + NestedObject(kMaxObjectDepth) + "]}", *scene, nullptr);
    ASSERT_EQ(scene->rootCount(), 1u);
    EXPECT_EQ(NestingProbe::live, static_cast<int>(2 * kMaxObjectDepth));
}

TEST(DocumentNesting, DeeperScenesAndTemplatesFailAndLeaveNothing) {
    SteppedPlayer player;
    Scene* scene = Runtime::Current().scenes().GetActiveScene();
    struct Case {
        std::size_t levels;
        const char* message;
    } cases[] = {
        {kMaxObjectDepth + 1, "objects nest deeper than 256 levels of \"children\""},
        {kFarTooDeep, "nests arrays and objects deeper than 1024 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        const std::string object = NestedObject(c.levels);
        try {
            BuildTemplateDocument(object, "t", nullptr);
            ADD_FAILURE() << "no error";
        } catch (const FormatException& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_THROW(BuildSceneDocument(R"({"objects": [)" + object + "]}", *scene, nullptr), FormatException);
        EXPECT_EQ(scene->rootCount(), 0u);
        player.Frame();
        EXPECT_EQ(NestingProbe::live, 0);
    }
}

TEST(DocumentNesting, DeepValuesAnywhereInADocumentFail) {
    SteppedPlayer player;
    Scene* scene = Runtime::Current().scenes().GetActiveScene();
    const std::string deep = NestedArrays(kFarTooDeep);
    // An id and a reference are printed when they are not text: they must never be this deep.
    EXPECT_THROW(BuildSceneDocument(R"({"objects": [{"name": "A", "id": )" + deep + "}]}", *scene, nullptr),
                 FormatException);
    EXPECT_THROW(BuildTemplateDocument(R"({"components": [{"type": "NestingProbe", "fields": {"next": {"ref": )" +
                                           deep + "}}}]}",
                                       "t", nullptr),
                 FormatException);
    EXPECT_THROW(CreateFromDocument(R"({"type": "NestingProbe", "fields": {"next": )" + deep + "}}", "data"),
                 FormatException);
    EXPECT_EQ(NestingProbe::live, 0);
    // At the limit (the reference's arrays sit five levels down), the id is printed and used.
    const std::string id = NestedArrays(kMaxDocumentNesting - 5);
    Ref<GameObject> root = BuildTemplateDocument(
        R"({"id": )" + id + R"(, "components": [{"type": "NestingProbe", "fields": {"next": {"ref": )" + id + "}}}]}",
        "t", nullptr);
    EXPECT_EQ(root->GetComponent<NestingProbe>()->next, root);
    Object::DestroyImmediate(root);
}

TEST(DocumentNesting, ABuiltInSceneTooDeepLoadsEmptyAndSaysWhy) {
    SteppedPlayer player;
    LogCapture log;
    auto& scenes = player->scenes();
    const std::string text = R"({"objects": [)" + NestedObject(kFarTooDeep) + "]}";
    scenes.RegisterBuiltinScene("Deep", [&text](Scene& scene) { InstantiateSceneDocument(text, scene); });
    Scene* scene = scenes.LoadScene("Deep");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->rootCount(), 0u);
    EXPECT_TRUE(log.Contains("scene 'Deep' nests arrays and objects deeper than 1024 levels"));
}

TEST(DocumentNesting, ChainsOfTemplatesStopAtTheLimit) {
    SteppedPlayer player;
    LogCapture log;
    TempDir dir;
    // t0 refers to t1, t1 to t2, and so on, a few links past the limit.
    const std::size_t length = kMaxTemplateNesting + 4;
    BundleWriter writer;
    for (std::size_t i = 0; i < length; ++i) {
        nlohmann::json component = {{"type", "NestingProbe"}};
        if (i + 1 < length) component["fields"] = {{"next", {{"asset", "t" + std::to_string(i + 1)}}}};
        writer.Add("t" + std::to_string(i), "GameObject",
                   nlohmann::json{{"name", "t" + std::to_string(i)}, {"components", {component}}}.dump());
    }
    const std::string path = dir.Write("chain", writer.Finish()).string();
    Ref<AssetBundle> bundle = AssetBundle::LoadFromFile(path);
    ASSERT_NE(bundle, nullptr);

    // The first kMaxTemplateNesting templates are built one inside the other; the next one is
    // refused, and the last built one's reference is left empty.
    Ref<GameObject> first = bundle->LoadAsset<GameObject>("t0");
    ASSERT_NE(first, nullptr);
    std::size_t built = 0;
    for (Ref<GameObject> at = first; at; at = std::dynamic_pointer_cast<GameObject>(at->GetComponent<NestingProbe>()->next))
        ++built;
    EXPECT_EQ(built, kMaxTemplateNesting);
    EXPECT_TRUE(log.Contains("template 't32' is reached through more than 32 templates that refer to each other"));

    // Loaded on its own, the refused template builds: only the chain that led to it was too long.
    EXPECT_NE(bundle->LoadAsset<GameObject>("t" + std::to_string(kMaxTemplateNesting)), nullptr);
    bundle->Unload(true);
}
