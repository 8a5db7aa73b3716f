/*
 * Finds open bundles by name, resolves textual asset references through them, and turns payload
 * bytes into engine objects. ReadPayloadAsset may come back into itself: building a template
 * resolves its references through ResolveAssetReference, which loads from a bundle and may start
 * another template on the same thread. t_building records that chain per thread, while the
 * installed lookup is shared by all threads under g_lookupLock.
 */
#include "engine/assets/BundleAssets.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

#include "engine/assets/AudioClip.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/assets/SceneAsset.h"
#include "engine/runtime/Runtime.h"
#include "engine/assets/Sprite.h"
#include "engine/render/PackedSpriteAtlas.h"
#include "engine/base/Ascii.h"
#include "engine/base/Exceptions.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/AssetBundleManifest.h"
#include "engine/object/GameObject.h"
#include "engine/render/Texture2D.h"

namespace Engine {

namespace {

constexpr std::string_view kReferencePrefix = "bundle:";

std::mutex g_lookupLock;
BundleLookup g_lookup;

// Tries each open manifest first, then plain bundle names. If the manifest gives a hash whose text
// is "ab12", an open bundle named "ab12" or "ab12.bundle" matches; requiring the dot keeps "ab123"
// from matching.
Ref<AssetBundle> DefaultLookup(std::string_view name) {
    auto open = GetAllLoadedAssetBundles();
    const std::string lower = Ascii::ToLower(name);
    for (const auto& b : open) {
        if (!b->Contains(AssetBundleManifest::kAssetName)) continue;
        auto manifest = b->LoadAsset<AssetBundleManifest>(AssetBundleManifest::kAssetName);
        if (IsNull(manifest)) continue;
        Hash128 hash = manifest->GetAssetBundleHash(lower);
        // A name without a valid hash here, or whose hashed file is not open, moves on to the next
        // manifest.
        if (!hash.isValid()) continue;
        const std::string file = hash.ToString();
        for (const auto& candidate : open)
            if (candidate->name() == file || candidate->name().starts_with(file + ".")) return candidate;
    }
    for (const auto& b : open)
        if (Ascii::ToLower(b->name()) == lower) return b;
    return nullptr;
}

// Templates being built, so a template that (through others) refers to itself fails instead
// of recursing without end.
thread_local std::set<std::pair<const AssetBundle*, std::string>> t_building;

} // namespace

void SetBundleLookup(BundleLookup lookup) {
    std::lock_guard lock(g_lookupLock);
    g_lookup = std::move(lookup);
}

Ref<AssetBundle> FindLoadedAssetBundle(std::string_view name) {
    BundleLookup lookup;
    {
        // Copied under the lock but called outside it, because the mutex is not recursive and a
        // lookup that called back into these functions would deadlock.
        std::lock_guard lock(g_lookupLock);
        lookup = g_lookup;
    }
    // A null or already unloaded answer from the installed lookup is not final; the default lookup
    // still gets its turn.
    if (lookup)
        if (auto b = lookup(name); !IsNull(b) && !b->isUnloaded()) return b;
    return DefaultLookup(name);
}

Ref<Object> ResolveAssetReference(const std::string& reference, AssetBundle* self) {
    std::string_view text = reference;
    if (!text.starts_with(kReferencePrefix)) return self ? self->LoadAsset(text) : nullptr;
    text.remove_prefix(kReferencePrefix.size());
    // Splitting at the last slash lets bundle names contain slashes: "bundle:ui/icons/star" means
    // asset "star" in bundle "ui/icons". An empty bundle or asset name resolves to null.
    std::size_t slash = text.rfind('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == text.size()) return nullptr;
    auto bundle = FindLoadedAssetBundle(text.substr(0, slash));
    return bundle ? bundle->LoadAsset(text.substr(slash + 1)) : nullptr;
}

// Keep this list in step with the branches of ReadPayloadAsset, which throws for a type it has no
// branch for.
bool IsPayloadAssetType(std::string_view type) {
    return type == "Texture2D" || type == "Sprite" || type == "AudioClip" || type == "GameObject" || type == "Scene" ||
           type == "PackedSpriteAtlas";
}

Ref<Object> ReadPayloadAsset(AssetBundle& bundle, std::string_view type, const std::string& name, std::string bytes) {
    if (type == "Texture2D") {
        auto texture = New<Texture2D>();
        texture->set_name(name);
        if (!texture->LoadImage(bytes)) throw FormatException("'" + name + "' is not a PNG or JPEG image");
        return texture;
    }
    if (type == "PackedSpriteAtlas") return PackedSpriteAtlas::FromPayload(name, bytes);
    if (type == "Sprite") {
        // A sprite of the bundle's atlas, or an image of its own.
        std::string atlasName, spriteName;
        if (PackedSpriteAtlas::ReadSpritePayload(bytes, atlasName, spriteName)) {
            auto atlas = bundle.LoadAsset<PackedSpriteAtlas>(atlasName);
            Ref<Sprite> sprite = IsNull(atlas) ? nullptr : atlas->GetSprite(spriteName);
            if (!sprite) throw FormatException("sprite '" + name + "' names the atlas '" + atlasName + "', which has no '" +
                                               spriteName + "'");
            return sprite;
        }
        return New<Sprite>(name, std::move(bytes));
    }
    if (type == "AudioClip") return New<AudioClip>(name, std::move(bytes));
    if (type == "Scene") return New<SceneAsset>(name, std::move(bytes));
    if (type == "GameObject") {
        // The lower-cased name makes "Enemy" and "enemy" one template, and the bundle pointer
        // keeps equal names in different bundles apart.
        auto key = std::make_pair(static_cast<const AssetBundle*>(&bundle), Ascii::ToLower(name));
        // With 32 templates already in the making, the 33rd fails here, before it is inserted, so
        // there is nothing to undo.
        if (t_building.size() >= kMaxTemplateNesting)
            throw FormatException("template '" + name + "' is reached through more than " +
                                  std::to_string(kMaxTemplateNesting) + " templates that refer to each other");
        // This throw stays outside the try block: the entry belongs to the outer build of the same
        // template, which erases it itself.
        if (!t_building.insert(key).second) throw FormatException("template '" + name + "' refers to itself");
        try {
            AssetBundle* self = &bundle;
            auto root = BuildTemplateDocument(
                bytes, name, [self](const std::string& reference) { return ResolveAssetReference(reference, self); });
            t_building.erase(key);
            return root;
        } catch (...) {
            // The set outlives this call, so an entry left behind would make the next load of this
            // template on the thread fail as a self-reference.
            t_building.erase(key);
            throw;
        }
    }
    throw FormatException("'" + std::string(type) + "' is not read from a payload");
}

std::optional<std::string> GetSceneDocument(AssetBundle& bundle, std::string_view name) {
    // The text is copied out, so the result does not depend on the scene asset staying loaded.
    auto scene = bundle.LoadAsset<SceneAsset>(name);
    if (IsNull(scene)) return std::nullopt;
    return scene->text();
}

namespace {
class UnloadUnusedOperation final : public AsyncOperation {
public:
    std::size_t released = 0;
    bool Poll() override {
        // Repeated until nothing more goes: an asset let go may have held the last reference
        // to another.
        for (std::size_t n = 1; n > 0;) {
            // If dropping A frees the last reference to B, one pass may count A, the next B, and a
            // final pass counting 0 ends the loop. All passes run within one Poll call.
            n = 0;
            for (const auto& bundle : GetAllLoadedAssetBundles()) n += bundle->ReleaseUnusedAssets();
            released += n;
        }
        return true;
    }
};
} // namespace

Ref<AsyncOperation> UnloadUnusedAssets() {
    // Nothing is released yet; the work waits until the tracked operation is polled.
    auto op = std::make_shared<UnloadUnusedOperation>();
    Runtime::Current().Track(op);
    return op;
}

} // namespace Engine
