#pragma once
// The asset service: decides which content version is installed, where each bundle's file is
// (the user directory first, the package while its copy is current), and loads manifests and
// bundles through the bundle manager, on the persistent object "AssetService".
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/ContentTrial.h"
#include "core/IService.h"
#include "engine/base/Delegate.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/object/Behaviour.h"

namespace Engine {
class TypeInfo;
}

namespace Corvane::Service {

class UserBundleVerifier;

class AssetService : public Engine::Behaviour, public IService {
    CORVANE_OBJECT(AssetService, Engine::Behaviour)
public:
    using ProgressCallBack = Engine::Delegate<void(std::int32_t)>;
    using NamesCallBack = Engine::Delegate<void(std::vector<std::string>)>;
    using BundleCallBack = Engine::Delegate<void(Engine::Ref<Engine::AssetBundle>)>;

    AssetService();
    ~AssetService() override;

    std::string servicename() const override { return "AssetService"; }
    // The one asset service; null before Init (and once its object is gone).
    static AssetService* instance();

    // Creates the service's objects ("AssetService", "BundleObjectPool", "AssetBundleManager"),
    // reconciles the installed version with the package's and reads the package's bundle list;
    // calls callBack at the end when that list was read. Calling it again starts afresh.
    static void Init(Engine::Action callBack);

    // The current content version.
    std::int32_t OsEnum() const { return m_OsEnum; }
    void set_OsEnum(std::int32_t v) { m_OsEnum = v; }
    std::int32_t ChanelEnum() const { return m_ChanelEnum; }
    void set_ChanelEnum(std::int32_t v) { m_ChanelEnum = v; }
    std::int32_t MainVersion() const { return m_MainVersion; }
    void set_MainVersion(std::int32_t v) { m_MainVersion = v; }
    std::int32_t SubVersion() const { return m_SubVersion; }
    void set_SubVersion(std::int32_t v) { m_SubVersion = v; }
    // A version text as the package's "Version" resource and the installed Version.txt hold it
    // ("os.channel.main.sub", see LoadVersion): {os, channel, main, sub}, or nothing.
    static std::optional<std::array<std::int32_t, 4>> ParseVersionText(std::string_view text);

    // Whether content of that version text failed its trial here (see ContentTrial): the update
    // flow does not install it again. False for a text that is not a version.
    static bool IsVersionRejected(const std::string& versionText);
    // The main script has started (LuaManager calls this once Main returned without an error):
    // content on trial has passed, and bundle files that neither it nor the version kept beside
    // it uses are removed on a worker thread.
    static void NoteMainStarted();
    const ContentTrial& contentTrial() const { return m_trial; }

    // Reconciles the versions again and forgets the registered manifests, so that the next
    // manifest load uses the version now current. Loaded bundles stay loaded.
    void Restart();
    // Where to load a bundle from; for the manifest the name is the current version's marker
    // whatever is passed. Nothing (with an error logged) when neither place has the bundle.
    std::optional<std::string> GetAssetBundleFullHashPath(const std::string& assetBundleName,
                                                          bool isLoadingAssetBundleManifest);
    // The registered manifest "Bundles"'s hash text of a bundle; "" without that manifest.
    std::string GetHashCode(const std::string& key) const;
    // Whether a bundle with exactly that hash is in the user directory or in the package. A user
    // file counts only when its bytes hash to its name; one that does not is removed and the
    // package decides. This call answers at once on the main thread, so it hashes a file only
    // when the record of verified files does not vouch for it (a file that is new or changed
    // since its last good check): a wrong yes would have a corrupt bundle loaded, and after one
    // check the answer costs a look at the file's size and time. Lists of bundles belong to
    // VerifyBundles, which hashes on a worker.
    bool CheckUserBundleDirOrAppExistBundle(const std::string& bundleName, const std::string& hashCode) const;

    // Loads and registers a manifest, then calls compfunc (at once when it is registered
    // already, and also when it failed).
    static void LoadManifest(const std::string& manifestbundleName, Engine::Action compfunc);
    // Checks bundles against the user directory and the package on a worker thread, reports
    // the count checked so far every frame, and hands the missing names to endCallBack one
    // frame after the check has finished. A name without a hash counts as missing; a user file
    // whose bytes do not hash to its name counts as missing and is removed (see
    // CheckUserBundleDirOrAppExistBundle). The record of verified files is saved before the
    // end is reported.
    static void VerifyBundles(std::vector<std::string> bundleNames, std::vector<std::string> hashCodes,
                              ProgressCallBack progressCallBack, NamesCallBack endCallBack);
    // Opens one bundle file outside the bundle manager's bookkeeping; callBack gets the bundle
    // or null.
    static void LoadBundleFromFileAsync(const std::string& fullBundleName, BundleCallBack callBack);
    // Releases one reference on a bundle (see AssetBundleManager::UnloadAssetBundle).
    static void UnloadAssetBundle(const std::string& assetBundleName, bool isUnLoadedAssetBundles);

    using AssetCallBack = Engine::Delegate<void(Engine::Ref<Engine::Object>)>;
    using AssetsCallBack = Engine::Delegate<void(std::vector<Engine::Ref<Engine::Object>>)>;

    // Loads one asset (names are lower-cased) and keeps it in the keyed object pool; an asset
    // already pooled is handed to compfunc inside this call. Nothing happens for an empty name;
    // a load that finds no asset logs an error and does not call compfunc. The bundle is
    // released with the delay right after the asset was taken out of it.
    static void LoadAsset(const std::string& assetbundlename, const std::string& assetname, AssetCallBack compfunc,
                          bool async = true);
    // The same for an asset of type T only (a pooled entry of another type is loaded again).
    template <class T>
    static void LoadTAsset(const std::string& assetbundlename, const std::string& assetname,
                           Engine::Delegate<void(Engine::Ref<T>)> compfunc, bool async = true) {
        AssetCallBack deliver;
        if (compfunc)
            deliver = AssetCallBack([compfunc](Engine::Ref<Engine::Object> obj) {
                compfunc(std::dynamic_pointer_cast<T>(obj));
            });
        LoadAssetOfType(assetbundlename, assetname, &T::StaticType(), &IsOfType<T>, std::move(deliver), nullptr,
                        async);
    }
    // As LoadAsset, and failed is called instead of compfunc when there is no asset to hand
    // over (also for an empty name, inside this call), so that a caller waiting for either
    // never waits for ever.
    static void LoadAssetReportingFailure(const std::string& assetbundlename, const std::string& assetname,
                                          AssetCallBack compfunc, Engine::Action failed, bool async = true);
    // Every asset of a bundle, from the bundle each time (nothing is pooled).
    static void LoadAllAssets(const std::string& assetbundlename, AssetsCallBack compfunc, bool async = true);
    template <class T>
    static void LoadTAllAssets(const std::string& assetbundlename,
                               Engine::Delegate<void(std::vector<Engine::Ref<T>>)> compfunc, bool async = true) {
        AssetsCallBack deliver;
        if (compfunc)
            deliver = AssetsCallBack([compfunc](std::vector<Engine::Ref<Engine::Object>> all) {
                std::vector<Engine::Ref<T>> typed;
                typed.reserve(all.size());
                for (auto& obj : all)
                    if (auto t = std::dynamic_pointer_cast<T>(obj)) typed.push_back(std::move(t));
                compfunc(std::move(typed));
            });
        LoadAllAssetsOfType(assetbundlename, &T::StaticType(), std::move(deliver), async);
    }

    // Switches to the scene levelName stored in a bundle. Both routes wait for the switch, then
    // call compfunc one frame later and release the scene bundle with the delay; a scene bundle
    // that failed still calls back. Nothing happens for an empty name.
    static void LoadScene(const std::string& sceneAssetBundle, const std::string& levelName, bool isAsync,
                          bool isAddtive, Engine::Action compfunc);
    // Loads a scene that needs no bundle, then calls callback (also when there is no such scene).
    static void LoadSceneInternal(const std::string& sceneName, bool async, bool additive, Engine::Action callback);
    // Unloads a scene by name, then calls callback. op: 0 none, 1 also the objects embedded in
    // the scene (the host always drops them with the scene).
    static void UnloadScene(const std::string& sceneName, std::int32_t op, Engine::Action callback);
    static void UnloadScene(const std::string& sceneName, Engine::Action callback);
    // Empties the keyed object pool, then frees what nothing uses and calls complete 0.1 s later.
    static void ClearAllAssets(Engine::Action complete);
    // Frees what nothing uses, then calls complete 0.1 s later; the pool keeps its entries.
    static void ClearUnusedAssets(Engine::Action complete);

    const std::map<std::string, std::string>& inAppBundle2HashDict() const { return m_inAppBundle2HashDict; }
    const std::string& userBundlesDir() const { return m_userBundlesDir; }

    template <class R>
    static void Describe(R& r);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    static AssetService& Require();
    using TypeCheck = bool (*)(const Engine::Object&);
    template <class T>
    static bool IsOfType(const Engine::Object& obj) {
        return dynamic_cast<const T*>(&obj) != nullptr;
    }
    static void LoadAssetOfType(const std::string& assetbundlename, const std::string& assetname,
                                const Engine::TypeInfo* type, TypeCheck isOfType, AssetCallBack compfunc,
                                Engine::Action failed, bool async);
    static void LoadAllAssetsOfType(const std::string& assetbundlename, const Engine::TypeInfo* type,
                                    AssetsCallBack compfunc, bool async);
    void LoadVersion();
    struct Reconciled {
        bool installed = false;     // the installed version was taken (its manifest bundle is there)
        std::string packageRecord;  // the package's version text
    };
    Reconciled ReconcileVersion();
    void RemoveOrphanBundles(const std::string& previous) const;
    void LoadBundleInformation(const Engine::Action& callBack);
    // Also used by the check loop off the main thread: reads only what it is given (the
    // verifier is safe to share).
    static bool ExistsInUserDirOrPackage(UserBundleVerifier& userBundles,
                                         const std::map<std::string, std::string>& inApp,
                                         const std::string& bundleName, const std::string& hashCode);
    // Verifies the files of m_userBundlesDir; shared with running checks.
    std::shared_ptr<UserBundleVerifier> m_userBundles;

    std::int32_t m_OsEnum = 0;
    std::int32_t m_ChanelEnum = 0;
    std::int32_t m_MainVersion = 0;
    std::int32_t m_SubVersion = 0;
    std::map<std::string, std::string> m_inAppBundle2HashDict;  // bundle name -> packaged hash text
    std::string m_userBundlesDir;
    ContentTrial m_trial;
};

} // namespace Corvane::Service
