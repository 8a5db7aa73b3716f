/*
 * Packs a small content tree into bundles on disk, opens them again and checks that assets, object
 * templates and scenes come back as they were written. The PNG and WAV inputs are generated in
 * memory, so their sizes and lengths are known exactly. AssetProbe carries the values through the
 * round trip: a JSON document fills its described fields, and the tests compare them after
 * instantiating a template or loading a scene. References are the central concern, since those
 * inside a template must follow the copy while those to assets must stay shared. The fixture opens
 * all the packed bundles before a test, because assets in one bundle refer to assets in others.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>

#include "content/ContentPacker.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/BundleAssets.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/assets/Sprite.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/math/Vector3.h"
#include "engine/object/Behaviour.h"
#include "engine/object/GameObject.h"
#include "engine/object/Instantiate.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/render/Texture2D.h"
#include "engine/resources/TextAsset.h"
#include "engine/runtime/Runtime.h"
#include "engine/scenes/Scene.h"
#include "engine/scenes/SceneManager.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

// The values skip 1, so the document's "mode": 2 is Chase by value and not by position in the
// list.
enum class ProbeMode { Idle = 0, Chase = 2 };

// A plain struct that sits inside a component's fields; Describe gives it named fields, so a
// document can write it as a nested object or as a list of them.
struct ProbeEntry {
    using IsDescribedStruct = void;
    std::string key;
    int weight = 0;
    template <class R>
    static void Describe(R& r) {
        r.field("key", &ProbeEntry::key);
        r.field("weight", &ProbeEntry::weight);
    }
};

// A component with one field of every kind a document can hold.
class AssetProbe : public Behaviour {
    CORVANE_OBJECT(AssetProbe, Behaviour)
public:
    int count = 0;
    float speed = 0;
    bool armed = false;
    std::string label;
    ProbeMode mode = ProbeMode::Idle;
    Vector3 offset;
    std::optional<int> limit;
    Variant extra;
    std::vector<std::string> tags;
    ProbeEntry entry;
    std::vector<ProbeEntry> entries;
    Ref<GameObject> target;   // an object of the same template
    Ref<AssetProbe> partner;  // a component of the same template
    Ref<Transform> anchor;
    Ref<Sprite> icon;         // an asset of a dependency
    Ref<TextAsset> note;      // an asset of the template's own bundle
    Ref<AudioClip> sound;
    std::vector<Ref<Object>> squad;  // a list of references: objects of the template and an asset
    // Left out of Describe, so a document cannot set it. It records whether count already held its
    // document value when Awake ran, which is why the documents use a count other than zero.
    bool awakeSawCount = false;

    void Awake() override { awakeSawCount = count != 0; }
    // Components pointing at each other hold each other: let go when destroyed.
    void OnDestroy() override { target = nullptr, partner = nullptr, anchor = nullptr, squad.clear(); }

    template <class R>
    static void Describe(R& r) {
        // These names are the keys used under "fields" in the documents below; renaming one means
        // changing the documents too.
        r.field("count", &AssetProbe::count);
        r.field("speed", &AssetProbe::speed);
        r.field("armed", &AssetProbe::armed);
        r.field("label", &AssetProbe::label);
        r.field("mode", &AssetProbe::mode);
        r.field("offset", &AssetProbe::offset);
        r.field("limit", &AssetProbe::limit);
        r.field("extra", &AssetProbe::extra);
        r.field("tags", &AssetProbe::tags);
        r.field("entry", &AssetProbe::entry);
        r.field("entries", &AssetProbe::entries);
        r.field("target", &AssetProbe::target);
        r.field("partner", &AssetProbe::partner);
        r.field("anchor", &AssetProbe::anchor);
        r.field("icon", &AssetProbe::icon);
        r.field("note", &AssetProbe::note);
        r.field("sound", &AssetProbe::sound);
        r.field("squad", &AssetProbe::squad);
    }
};

CORVANE_DEFINE_TYPE(AssetProbe, "AssetProbe")

void PutU32(std::string& s, std::uint32_t v, bool big) {
    // The value 16 becomes 00 00 00 10 in big-endian order, which PNG uses, and 10 00 00 00 in
    // little-endian order, which WAV uses.
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(big ? v >> (24 - 8 * i) : v >> (8 * i)));
}

// A valid RGBA PNG of the given size.
std::string Png(int w, int h) {
    // The length field counts the data alone, but the checksum covers the type and the data, so
    // the two are joined before crc32 runs.
    auto chunk = [](std::string& out, const char* type, const std::string& data) {
        PutU32(out, static_cast<std::uint32_t>(data.size()), true);
        std::string body = std::string(type) + data;
        out += body;
        PutU32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                     static_cast<uInt>(body.size()))), true);
    };
    std::string ihdr;
    PutU32(ihdr, static_cast<std::uint32_t>(w), true);
    PutU32(ihdr, static_cast<std::uint32_t>(h), true);
    // The explicit length is needed because the literal holds zero bytes; without it the string
    // would end at the first one.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    std::string raw;
    // Each row starts with one filter byte, 0 for none, followed by four bytes per pixel. A 3 by 2
    // image has 2 * (1 + 12) = 26 raw bytes.
    for (int y = 0; y < h; ++y) raw += std::string(1, '\0') + std::string(static_cast<std::size_t>(w) * 4, '\x7f');
    // compressBound gives the worst case for the buffer; compress then overwrites size with the
    // length really used, and the resize below cuts off the rest.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string z(size, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    z.resize(size);
    std::string out("\x89PNG\r\n\x1a\n", 8);
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", "");
    return out;
}

// 16-bit mono PCM at 8000 Hz: `samples` samples.
std::string Wav(std::uint32_t samples) {
    std::string s = "RIFF";
    // The RIFF size leaves out the first eight bytes of the file: 4 for "WAVE", 24 for the format
    // chunk and 8 for the data header make 36, plus two bytes per sample. 4000 samples give 8036.
    PutU32(s, 36 + samples * 2, false);
    s += "WAVEfmt ";
    PutU32(s, 16, false);
    s += std::string("\x01\x00\x01\x00", 4);
    PutU32(s, 8000, false);
    // Bytes per second: 8000 samples of two bytes each.
    PutU32(s, 16000, false);
    s += std::string("\x02\x00\x10\x00", 4);
    s += "data";
    PutU32(s, samples * 2, false);
    s += std::string(samples * 2, '\0');
    return s;
}

// The root's probe refers to "gun" and "gunBrain", which appear only later in the text, and the
// gun's probe refers back to "brain", so references need the ids of the whole tree. An asset
// written "bundle:art/icon" lives in the bundle art, while a bare "note" is looked up in the
// template's own bundle.
constexpr const char* kEnemy = R"({
  "name": "Enemy", "id": "root",
  "components": [
    {"type": "Transform", "id": "rootTransform", "fields": {"localPosition": {"x": 1, "y": 2, "z": 3}}},
    {"type": "AssetProbe", "id": "brain", "enabled": false, "fields": {
      "count": 7, "speed": 2.5, "armed": true, "label": "grunt", "mode": 2,
      "offset": {"x": 4, "y": 5, "z": 6}, "limit": 9, "extra": "free", "tags": ["a", "b"],
      "entry": {"key": "k", "weight": 3}, "entries": [{"key": "x", "weight": 1}, {"key": "y", "weight": 2}],
      "target": {"ref": "gun"}, "partner": {"ref": "gunBrain"}, "anchor": {"ref": "rootTransform"},
      "icon": {"asset": "bundle:art/icon"}, "note": {"asset": "note"}, "sound": {"asset": "bundle:sfx/beep"},
      "squad": [{"ref": "gunBrain"}, {"ref": "gun"}, {"asset": "note"}]}}
  ],
  "children": [
    {"name": "Gun", "id": "gun", "active": false,
     "components": [{"type": "AssetProbe", "id": "gunBrain", "fields": {"count": 1, "partner": {"ref": "brain"}}}]}
  ]
})";

// Packs art (sprites), sfx, prefabs and scenes into a package and opens every bundle.
class BundleContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        content.Write("art/icon.png", Png(3, 2));
        // The bundle.json next to this image turns it into a Sprite; plain.png has no such setting
        // and loads as a Texture2D.
        content.Write("art/bundle.json", R"({"sprites": true})");
        content.Write("textures/plain.png", Png(5, 4));
        content.Write("sfx/beep.wav", Wav(4000));
        content.Write("prefabs/enemy.prefab", kEnemy);
        content.Write("prefabs/note.txt", "a note");
        // The Hud's probe names itself as partner, which checks that a reference to the component
        // being filled resolves too.
        content.Write("scenes/level.scene", R"({"objects": [
            {"name": "Hud", "components": [{"type": "AssetProbe", "id": "hud",
               "fields": {"count": 5, "icon": {"asset": "bundle:art/icon"}, "partner": {"ref": "hud"}}}]}]})");
        result = Corvane::Content::ContentPacker::Pack({.content = content.path(), .packageDir = package.path(),
                                                        .version = "1.2.3.4"});
        fs::path dir = package.path() / "StreamingAssets" / "Bundles";
        manifest = AssetBundle::LoadFromFile((dir / result.manifestBundleName).string());
        ASSERT_NE(manifest, nullptr);
        // Bundle files are named by their hash, so the pack result is needed to get from a
        // bundle's name to its file.
        for (const auto& b : result.bundles) {
            bundles[b.name] = AssetBundle::LoadFromFile((dir / b.hash).string());
            ASSERT_NE(bundles[b.name], nullptr) << b.name;
        }
    }
    void TearDown() override {
        for (auto& [_, b] : bundles) b->Unload(true);
        manifest->Unload(true);
    }

    CorvaneTest::SteppedPlayer player;
    // Declared before the bundles, so the folders are destroyed after the references to bundles
    // opened from them.
    CorvaneTest::TempDir content, package;
    Corvane::Content::PackResult result;
    Ref<AssetBundle> manifest;
    std::map<std::string, Ref<AssetBundle>> bundles;
};

TEST_F(BundleContentTest, PackerTypesAssetsByExtensionAndBundleSettings) {
    // Nobody lists dependencies by hand: they follow from the "bundle:" references in
    // enemy.prefab. The note is in the same bundle and adds none.
    EXPECT_EQ(result.Find("prefabs")->dependencies, (std::vector<std::string>{"art", "sfx"}));
    auto sprite = bundles["art"]->LoadAsset<Sprite>("icon");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->width(), 3);
    EXPECT_EQ(sprite->height(), 2);
    // The size is known without decoding the image. This check has to stay ahead of the texture()
    // call, which needs the pixels.
    EXPECT_FALSE(sprite->decoded());
    auto texture = sprite->texture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->pixels().size(), 3u * 2u * 4u);

    auto plain = bundles["textures"]->LoadAsset<Texture2D>("plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->width(), 5);
    EXPECT_EQ(plain->height(), 4);

    auto clip = bundles["sfx"]->LoadAsset<AudioClip>("beep");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->bytes(), Wav(4000));
    // 4000 samples at 8000 per second last half a second.
    EXPECT_FLOAT_EQ(clip->length(), 0.5f);
    EXPECT_EQ(clip->frequency(), 8000);
}

TEST_F(BundleContentTest, TemplateSurvivesPackAndInstantiateWithEveryField) {
    auto tpl = bundles["prefabs"]->LoadAsset<GameObject>("enemy");
    ASSERT_NE(tpl, nullptr);
    // A template belongs to no scene and is not active, so it stays out of play until it is
    // instantiated.
    EXPECT_EQ(tpl->scene(), nullptr);
    EXPECT_FALSE(tpl->activeInHierarchy());
    EXPECT_EQ(bundles["prefabs"]->LoadAsset("enemy"), tpl);  // one template object per bundle

    auto copy = Instantiate(tpl);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "Enemy(Clone)");
    EXPECT_EQ(copy->scene(), Runtime::Current().scenes().GetActiveScene());
    EXPECT_TRUE(copy->activeInHierarchy());
    EXPECT_EQ(copy->transform()->localPosition(), Vector3(1, 2, 3));

    auto brain = copy->GetComponent<AssetProbe>();
    ASSERT_NE(brain, nullptr);
    // The document's "enabled": false has to survive the copy, separately from the object's own
    // active flag.
    EXPECT_FALSE(brain->enabled());
    EXPECT_EQ(brain->count, 7);
    EXPECT_FLOAT_EQ(brain->speed, 2.5f);
    EXPECT_TRUE(brain->armed);
    EXPECT_EQ(brain->label, "grunt");
    EXPECT_EQ(brain->mode, ProbeMode::Chase);
    EXPECT_EQ(brain->offset, Vector3(4, 5, 6));
    // An optional without a value would fail this comparison as well, so it also proves that the
    // limit was set.
    EXPECT_EQ(brain->limit, 9);
    EXPECT_EQ(brain->extra, Variant(std::string("free")));
    EXPECT_EQ(brain->tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(brain->entry.key, "k");
    EXPECT_EQ(brain->entry.weight, 3);
    ASSERT_EQ(brain->entries.size(), 2u);
    EXPECT_EQ(brain->entries[1].key, "y");

    // References inside the template point at the copies; assets are the bundles' own objects.
    ASSERT_EQ(copy->transform()->childCount(), 1u);
    GameObject* gun = copy->transform()->GetChild(0)->gameObject();
    EXPECT_EQ(gun->name(), "Gun");
    EXPECT_FALSE(gun->activeSelf());
    auto gunBrain = gun->GetComponent<AssetProbe>();
    ASSERT_NE(gunBrain, nullptr);
    // Copying keeps the shape of the links: the brain points at the new gun, and the two probes
    // point at each other in both directions.
    EXPECT_EQ(brain->target.get(), gun);
    EXPECT_EQ(brain->partner, gunBrain);
    EXPECT_EQ(gunBrain->partner, brain);
    EXPECT_EQ(brain->anchor.get(), copy->transform());
    // Loading the asset again returns the very object the copy holds, so instantiating shares
    // assets and does not duplicate them.
    EXPECT_EQ(brain->icon, bundles["art"]->LoadAsset("icon"));
    EXPECT_EQ(brain->note, bundles["prefabs"]->LoadAsset("note"));
    ASSERT_NE(brain->note, nullptr);
    EXPECT_EQ(brain->note->text(), "a note");
    EXPECT_EQ(brain->sound, bundles["sfx"]->LoadAsset("beep"));
    ASSERT_EQ(brain->squad.size(), 3u);  // lists of references are remapped too
    EXPECT_EQ(brain->squad[0], gunBrain);
    EXPECT_EQ(brain->squad[1].get(), gun);
    EXPECT_EQ(brain->squad[2], brain->note);

    // The template itself is untouched and keeps pointing at its own objects.
    auto original = tpl->GetComponent<AssetProbe>();
    // Would fail if instantiating had redirected the template's own fields to the copies.
    EXPECT_EQ(original->partner, tpl->transform()->GetChild(0)->gameObject()->GetComponent<AssetProbe>());

    // A second copy under a parent.
    auto holder = GameObject::Create("Holder");
    auto child = Instantiate(tpl, holder->transform());
    EXPECT_EQ(child->transform()->parent(), holder->transform());
    EXPECT_EQ(child->name(), "Enemy(Clone)");
    // Each copy gets its own gun; the second must not be linked to the first one's probe.
    EXPECT_NE(child->GetComponent<AssetProbe>()->partner, gunBrain);

    // A template is never awoken, so it gets no OnDestroy: break its cycle here.
    for (auto& p : tpl->GetComponentsInChildren<AssetProbe>(true)) p->OnDestroy();
}

TEST_F(BundleContentTest, BundleSceneLoadsThroughTheSceneManager) {
    auto scenes = bundles["scenes"];
    ASSERT_TRUE(GetSceneDocument(*scenes, "level").has_value());
    EXPECT_FALSE(GetSceneDocument(*scenes, "missing").has_value());
    // The lambda below keeps only this plain pointer; the local `scenes` reference holds the
    // bundle for as long as the test runs.
    AssetBundle* self = scenes.get();
    // The document is looked up by the scene's name, so the name given to LoadSceneFrom has to
    // match the scene asset's name in the bundle. The resolver gets the same bundle as the
    // starting point for asset references.
    auto populate = [self](Scene& scene) {
        BuildSceneDocument(*GetSceneDocument(*self, scene.name()), scene,
                           [self](const std::string& r) { return ResolveAssetReference(r, self); });
    };
    Scene* scene = Runtime::Current().scenes().LoadSceneFrom("level", scenes->source(), -1, populate,
                                                             LoadSceneMode::Single);
    ASSERT_NE(scene, nullptr);
    // The object is found right after the load with no frame in between, so the scene is filled
    // during the call.
    auto hud = GameObject::Find("Hud");
    ASSERT_NE(hud, nullptr);
    auto probe = hud->GetComponent<AssetProbe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(probe->awakeSawCount);  // fields are in place before Awake
    EXPECT_EQ(probe->partner, probe);
    EXPECT_EQ(probe->icon, bundles["art"]->LoadAsset("icon"));
}

TEST(ObjectDocumentTest, RejectsBrokenReferences) {
    CorvaneTest::SteppedPlayer player;
    // The first document refers to an id that nothing declares, the second gives a parent and its
    // child the same id. Both must throw instead of leaving a reference empty or picking one of
    // the two.
    const char* cases[] = {
        R"({"name": "A", "components": [{"type": "AssetProbe", "fields": {"target": {"ref": "nope"}}}]})",
        R"({"name": "A", "id": "x", "children": [{"name": "B", "id": "x"}]})",
    };
    for (const char* text : cases) EXPECT_THROW(BuildTemplateDocument(text, "t", nullptr), FormatException) << text;
}

} // namespace
