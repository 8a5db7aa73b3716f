#pragma once
#include "engine/runtime/AsyncOperation.h"
// Open bundles by name, and the asset kinds a bundle reads from payloads that are not described
// documents: textures, sprites, audio clips, templates ("GameObject") and scenes ("Scene").
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Ref.h"

namespace Engine {

class AssetBundle;
class Object;

// Every bundle that is open now (not unloaded), in the order they were opened.
std::vector<Ref<AssetBundle>> GetAllLoadedAssetBundles();

// Unloads every asset of the open bundles that nothing refers to any more; completes in the
// next frame's completion point, once that is done.
Ref<AsyncOperation> UnloadUnusedAssets();

// Finds an open bundle by its manifest name. The default lookup maps the name to its hash
// through the manifests of the open bundles (a bundle's file is named by its hash) and falls
// back to the bundle's file name; a bundle manager may install its own.
using BundleLookup = std::function<Ref<AssetBundle>(std::string_view name)>;
void SetBundleLookup(BundleLookup lookup);
Ref<AssetBundle> FindLoadedAssetBundle(std::string_view name);

// Resolves "bundle:NAME/ASSET" through the open bundles, and a bare "ASSET" in `self` (when
// given). Null when the bundle is not open or holds no such asset.
Ref<Object> ResolveAssetReference(const std::string& reference, AssetBundle* self);

// How many templates may be in the making at once: a template's reference to another template
// builds that one inside it, and so on down a chain; a longer chain fails with FormatException
// where it passes the limit.
constexpr std::size_t kMaxTemplateNesting = 32;

// True for the types ReadPayloadAsset builds.
bool IsPayloadAssetType(std::string_view type);
// Builds the asset of that type from its payload; throws FormatException when it cannot.
Ref<Object> ReadPayloadAsset(AssetBundle& bundle, std::string_view type, const std::string& name, std::string bytes);

// The text of the scene document `name` stored in the bundle; nothing when there is none.
std::optional<std::string> GetSceneDocument(AssetBundle& bundle, std::string_view name);

} // namespace Engine
