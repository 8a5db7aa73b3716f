#pragma once
// The manifest of a set of bundles: every bundle's hash (the MD5 of its file) and its direct
// dependencies. Stored in the manifest bundle as the asset "AssetBundleManifest":
//   {"type": "AssetBundleManifest", "fields": {"bundles": [
//       {"name": "ui/main", "hash": "<32 hex digits>", "dependencies": ["ui/common"]}, ...]}}
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Hash128.h"
#include "engine/object/Object.h"

namespace Engine {

class AssetBundleManifest final : public Object {
    CORVANE_OBJECT(AssetBundleManifest, Object)
public:
    // The asset of a manifest bundle that holds its manifest.
    static constexpr const char* kAssetName = "AssetBundleManifest";

    struct Entry {
        using IsDescribedStruct = void;
        std::string name;
        std::string hash;  // text form of the Hash128
        std::vector<std::string> dependencies;
        template <class R>
        static void Describe(R& r) {
            r.field("name", &Entry::name);
            r.field("hash", &Entry::hash);
            r.field("dependencies", &Entry::dependencies);
        }
    };

    std::vector<std::string> GetAllAssetBundles() const;
    // Direct dependencies, as stored.
    std::vector<std::string> GetDirectDependencies(std::string_view bundle) const;
    // Every bundle reachable through dependencies, each once, depth first; empty for unknown names.
    std::vector<std::string> GetAllDependencies(std::string_view bundle) const;
    // The zero hash for unknown names.
    Hash128 GetAssetBundleHash(std::string_view bundle) const;

    std::vector<Entry>& bundles() { return m_bundles; }
    const std::vector<Entry>& bundles() const { return m_bundles; }

    template <class R>
    static void Describe(R& r);

private:
    const Entry* Find(std::string_view bundle) const;
    std::vector<Entry> m_bundles;
};

} // namespace Engine
