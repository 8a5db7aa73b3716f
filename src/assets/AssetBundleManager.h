#pragma once
// Keeps track of every open asset bundle: loads bundles and their dependencies from file
// asynchronously, counts references, unloads at once or after a 10-second grace period, holds
// the registered manifests and advances the load operations. Static state driven by one
// persistent component.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "assets/AssetBundleLoadAssetOperation.h"
#include "assets/AssetBundleLoadManifestOperation.h"
#include "assets/AssetBundleLoadOperation.h"
#include "assets/LoadedAssetBundle.h"
#include "assets/LoadedWWW.h"
#include "assets/UnLoadedAssetBundle.h"
#include "engine/object/Behaviour.h"

namespace Engine {
class AssetBundleManifest;
class TypeInfo;
}

namespace AssetBundles {

class AssetBundleManager : public Engine::Behaviour {
    CORVANE_OBJECT(AssetBundleManager, Engine::Behaviour)
public:
    enum class LogMode : std::int32_t { All = 0, JustErrors = 1 };
    enum class LogType : std::int32_t { Info = 0, Warning = 1, Error = 2 };

    // Opens a bundle file; replaceable so that tools and tests can stand in for the host's loader.
    using BundleLoader = std::function<Engine::Ref<Engine::AssetBundleCreateRequest>(const std::string& path)>;

    // Where the bundles' files are, supplied by the owner of the content layout (the asset
    // service sets it in its Init), so that the manager depends on nothing above it. Without
    // one no bundle can be placed.
    struct BundleResolver {
        // The file to load a bundle from; nothing when no place has it.
        std::function<std::optional<std::string>(const std::string& name, bool isManifest)> fullPath;
        // What the current content says a bundle's bytes are: the manifest's hash text of the
        // name, or for the manifest bundle (which is named by its version) its file name; empty
        // when that is not known. A bundle in its grace period whose content has changed since
        // its file was opened is closed rather than revived.
        std::function<std::string(const std::string& name, bool isManifest)> contentHash;
    };

    AssetBundleManager();
    ~AssetBundleManager() override;

    // Creates the persistent object "AssetBundleManager" with the component that drives the
    // manager. Starts from a clean state: every map is emptied, the bundle loader is the host's,
    // and a component made by an earlier call is destroyed, so that one component drives.
    static void Initialize();

    static LogMode logMode();
    // True only when the switch is set to 1; it starts unset (-1).
    static bool SimulateAssetBundleInEditor();
    static void set_SimulateAssetBundleInEditor(bool value);
    static void set_bundleLoader(BundleLoader loader);
    // Kept by Initialize: it is wiring, not state.
    static void set_bundleResolver(BundleResolver resolver);

    static void Log(LogType logType, const std::string& text);

    // Nothing when a manifest is already registered under that name.
    static Engine::Ref<AssetBundleLoadManifestOperation> LoadManifest(const std::string& manifestAssetBundleName);
    // Registering a manifest also closes every bundle in its grace period whose hash it changes,
    // so that an update never hands out the old content from memory.
    static void AddAssetBundleManifestObj(const std::string& manifestname,
                                          const Engine::Ref<Engine::AssetBundleManifest>& manifest);
    static Engine::Ref<Engine::AssetBundleManifest> GetAssetBundleManifest(const std::string& manifestname);
    static void ClearAssetBundleManifests();

    // Takes one reference on the bundle (and, unless it is a manifest bundle, on each of its
    // dependencies), starting the file loads that are needed.
    static void LoadAssetBundle(const std::string& assetBundleName, bool isLoadingAssetBundleManifest = false);
    // Null while the bundle or one of its dependencies is loading, when it is not loaded, and
    // when it failed (then `error` holds the message).
    static LoadedAssetBundle* GetLoadedAssetBundle(const std::string& assetBundleName, std::string& error);
    // Releases one reference on the bundle and on each of its dependencies (these always with
    // the delay). Ignored while the bundle or a dependency is loading, and after it failed.
    static void UnloadAssetBundle(const std::string& assetBundleName, bool isUnLoadedAssetBundles);

    static Engine::Ref<AssetBundleLoadAssetOperation> LoadAsset(const std::string& assetBundleName,
                                                                const std::string& assetName,
                                                                const Engine::TypeInfo* type, bool async);
    static Engine::Ref<AssetBundleLoadAssetOperation> LoadAllAssets(const std::string& assetBundleName,
                                                                    const Engine::TypeInfo* type, bool async);
    static Engine::Ref<AssetBundleLoadOperation> LoadLevelAsync(const std::string& assetBundleName,
                                                                const std::string& levelName, bool isAdditive);
    // Takes the bundle reference and starts its load, but gives no operation.
    static Engine::Ref<AssetBundleLoadOperation> LoadLevelSync(const std::string& assetBundleName,
                                                               const std::string& levelName, bool isAdditive);

    // For the operations: the bundle as GetLoadedAssetBundle gives it, with its error copied to
    // `error`. A bundle that is neither loading nor loaded and has no recorded error can never
    // arrive (no manifest was registered, or its load never started): `error` then gets a
    // message saying so, logged once at error level (`logged` is set).
    static LoadedAssetBundle* GetLoadedAssetBundleFor(const std::string& assetBundleName, std::string& error,
                                                      bool& logged);

    // The manager's state, read-only.
    static const std::map<std::string, Engine::Ref<Engine::AssetBundleManifest>>& assetBundleManifests();
    static const std::map<std::string, LoadedAssetBundle>& loadedAssetBundles();
    static const std::map<std::string, LoadedWWW>& downloadingWWWs();
    static const std::map<std::string, std::string>& downloadingErrors();
    static const std::vector<Engine::Ref<AssetBundleLoadOperation>>& inProgressOperations();
    static const std::map<std::string, std::vector<std::string>>& dependencies();
    static const std::map<std::string, UnLoadedAssetBundle>& unLoadedAssetBundles();

protected:
    void Update() override;
    void OnDestroy() override;

private:
    static bool LoadAssetBundleInternal(const std::string& assetBundleName, bool isLoadingAssetBundleManifest);
    static bool IsAssetBundleAlreadyLoad(const std::string& assetBundleName);
    // Whether the content under a name has changed since its open file was loaded.
    static bool HasContentChanged(const std::string& assetBundleName);
    static void CloseWaitingBundlesWithChangedContent();
    static void LoadDependencies(const std::string& assetBundleName);
    static void GetAllDependencies(const std::string& assetBundleName, std::vector<std::string>& list, bool isLoop);
    static void UnloadAssetBundleInternal(const std::string& assetBundleName, bool isUnLoadedAssetBundles);
};

} // namespace AssetBundles
