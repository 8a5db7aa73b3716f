#pragma once
// An open asset bundle: named, typed assets read lazily from a bundle file. Bundles are opened
// asynchronously (the file read and the index parse happen on an I/O worker; completion is seen
// on the main thread at the frame's completion point), or at once for tools and tests.
//
// Sources: a file path, a "file://" URL, or an entry of a zip archive as
// "jar:file://ARCHIVE!/ENTRY" (the Android package's streaming assets).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object/Object.h"
#include "engine/runtime/AsyncOperation.h"

namespace Engine {

class AssetBundleCreateRequest;
class AssetBundleRequest;
class TypeInfo;

class AssetBundle final : public Object {
    CORVANE_OBJECT(AssetBundle, Object)
public:
    AssetBundle();
    ~AssetBundle() override;

    // Starts opening the bundle; the request completes with no bundle for a missing, unreadable
    // or invalid file. Tracked by the current runtime.
    static Ref<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& pathOrUrl);
    // Opens at once; null for a missing, unreadable or invalid file.
    static Ref<AssetBundle> LoadFromFile(const std::string& pathOrUrl);
    // How many times a bundle file has been read (for tests that check a file is read once).
    static std::size_t fileReads();

    const std::string& source() const;
    bool Contains(std::string_view assetName) const;
    std::vector<std::string> GetAllAssetNames() const;

    // The asset of that name (ignoring case), of the given type or one derived from it when a
    // type is given; null when there is none. Loading the same asset again gives the same object.
    Ref<Object> LoadAsset(std::string_view assetName, const TypeInfo* type = nullptr);
    template <class T>
    Ref<T> LoadAsset(std::string_view assetName) {
        return std::dynamic_pointer_cast<T>(LoadAsset(assetName, &T::StaticType()));
    }
    Ref<AssetBundleRequest> LoadAssetAsync(std::string_view assetName, const TypeInfo* type = nullptr);
    // Every asset (of the type, when given), in index order.
    std::vector<Ref<Object>> LoadAllAssets(const TypeInfo* type = nullptr);
    Ref<AssetBundleRequest> LoadAllAssetsAsync(const TypeInfo* type = nullptr);

    // Closes the bundle. With unloadAllLoadedObjects the assets loaded from it are destroyed
    // (every reference reads them as null); without, they stay usable.
    void Unload(bool unloadAllLoadedObjects);
    bool isUnloaded() const;
    // Lets go of loaded assets that nothing but this bundle refers to (they are freed; a later
    // load makes them anew). Returns how many were let go.
    std::size_t ReleaseUnusedAssets();

private:
    friend class AssetBundleCreateRequest;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Completes once the bundle is open, or failed to open (assetBundle() null).
class AssetBundleCreateRequest : public AsyncOperation {
public:
    virtual Ref<AssetBundle> assetBundle() const = 0;
};

// Completes once the asset (or all assets) are loaded.
class AssetBundleRequest : public AsyncOperation {
public:
    virtual Ref<Object> asset() const = 0;
    virtual std::vector<Ref<Object>> allAssets() const = 0;
};

} // namespace Engine
