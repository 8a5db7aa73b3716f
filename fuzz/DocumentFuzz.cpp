// Template and scene documents: parsed, built into objects, copied, run and destroyed.
//
// Each input is one document's text, built both as a template (copied into the scene once) and
// as a scene loaded through the scene manager, each in a host of its own; asset references
// resolve in a small bundle "art" (a text, a sound and two templates, one of which refers to
// itself). Properties, beyond the sanitizers:
// - a bad document fails with FormatException, nothing else;
// - a template is built outside every scene and inactive; its copy enters a scene;
// - once the host ends, no object made from the document is left.
// Components are limited to the engine's and the authored-data ones: services that start the
// application's machinery (the launcher, Lua, network, pools) are not built from documents here.
#include <stdlib.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/BundleAssets.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/base/Exceptions.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/BundleFormat.h"
#include "engine/log/Debug.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/object/Instantiate.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Runtime.h"
#include "engine/scenes/Scene.h"
#include "engine/scenes/SceneManager.h"
#include "FuzzSupport.h"

namespace fs = std::filesystem;
using namespace Engine;

namespace {

fs::path g_dir;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

const std::set<std::string> kAllowedComponents = {
    "Transform",          "Animator",           "MonoObjectHolder",  "MonoAudioClipHolder",
    "MonoTextAssetHolder", "MonoTextureHolder", "MonoGameObjectHolder", "MonoSpriteHolder",
    "MonoStringData",     "DontDestroyOnLoad",
};

// False when the document names a component type outside the allowed set.
bool OnlyAllowedComponents(const nlohmann::json& j) {
    if (j.is_object()) {
        if (auto t = j.find("type"); t != j.end() && t->is_string()) {
            const TypeInfo* type = TypeInfo::Find(t->get_ref<const std::string&>());
            if (type && type->IsA(Component::StaticType()) && !kAllowedComponents.contains(type->name())) return false;
        }
    }
    if (j.is_structured())
        for (const auto& v : j)
            if (!OnlyAllowedComponents(v)) return false;
    return true;
}

std::string WavBytes() {
    std::string s = "RIFF";
    auto u32 = [&s](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    };
    u32(36 + 8);
    s += "WAVEfmt ";
    u32(16);
    s += std::string("\x01\x00\x01\x00", 4);
    u32(8000);
    u32(16000);
    s += std::string("\x02\x00\x10\x00", 4);
    s += "data";
    u32(8);
    s += std::string(8, '\0');
    return s;
}

void CollectTree(GameObject* go, std::vector<WeakRef<Object>>& out) {
    if (!go) return;
    out.push_back(go->SelfRef<Object>());
    for (const auto& c : go->components()) out.push_back(c);
    for (std::size_t i = 0; i < go->transform()->childCount(); ++i) CollectTree(go->transform()->GetChild(i)->gameObject(), out);
}

struct Host {
    Host() {
        RuntimeOptions options;
        options.clock = std::make_shared<SteppedClock>();
        options.persistentDataPath = g_dir / "persistent";
        runtime = std::make_unique<Runtime>(options);
        art = AssetBundle::LoadFromFile((g_dir / "art").string());
        Check(art != nullptr);
    }
    ~Host() {
        art->Unload(true);
        art.reset();
        runtime.reset();
    }
    AssetResolver Resolver() {
        AssetBundle* self = art.get();
        return [self](const std::string& reference) { return ResolveAssetReference(reference, self); };
    }
    std::unique_ptr<Runtime> runtime;
    Ref<AssetBundle> art;
};

void AsTemplate(std::string_view text, std::vector<WeakRef<Object>>& made) {
    Host host;
    Ref<GameObject> root;
    try {
        root = BuildTemplateDocument(text, "t", host.Resolver());
    } catch (const FormatException&) {
    }
    if (!root) return;
    CollectTree(root.get(), made);
    Check(root->scene() == nullptr);
    Check(!root->activeInHierarchy());
    auto copy = Instantiate(root);
    Check(copy != nullptr);
    CollectTree(copy.get(), made);
    // In the active scene, or kept across loads when it says so.
    Check(copy->scene() != nullptr);
    host.runtime->RunFrames(2);
    Object::DestroyImmediate(copy);
    Object::DestroyImmediate(root);
    host.runtime->RunFrames(1);
}

void AsScene(std::string_view text, std::vector<WeakRef<Object>>& made) {
    Host host;
    AssetResolver resolver = host.Resolver();
    auto& scenes = host.runtime->scenes();
    Scene* scene = scenes.LoadSceneFrom(
        "doc", "doc.scene", -1,
        [&](Scene& s) {
            try {
                BuildSceneDocument(text, s, resolver);
            } catch (const FormatException&) {
            }
        },
        LoadSceneMode::Single);
    Check(scene != nullptr);
    for (Scene* s : scenes.AllLoadedScenes())
        for (const auto& root : s->GetRootGameObjects()) CollectTree(root.get(), made);
    host.runtime->RunFrames(2);
    // A second single load replaces the document's scene.
    scenes.LoadSceneFrom("empty", "", -1, nullptr, LoadSceneMode::Single);
    host.runtime->RunFrames(1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_dir = CorvaneFuzz::QuietScratchDir("document");
    fs::create_directories(g_dir / "persistent");

    BundleWriter art;
    art.Add("note", "TextAsset", "a note");
    art.Add("beep", "AudioClip", WavBytes());
    art.Add("coin", "GameObject", R"({"type": "GameObject", "name": "Coin", "children": [{"name": "Shine"}]})");
    art.Add("loop", "GameObject",
            R"({"name": "Loop", "components": [{"type": "MonoGameObjectHolder", "fields": {"list": [{"asset": "loop"}]}}]})");
    std::ofstream out(g_dir / "art", std::ios::binary);
    out << art.Finish();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    {
        auto doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
        if (doc.is_discarded() || !OnlyAllowedComponents(doc)) return 0;
    }
    std::vector<WeakRef<Object>> made;
    AsTemplate(text, made);
    AsScene(text, made);
    for (const auto& w : made) Check(w.expired());
    return 0;
}
