#pragma once
// Finds the bytes of the Lua module that `require` asks for: in the open script bundle
// "luascripts" first, then among the package's embedded resources under "Lua/".
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/ContentContract.h"
#include "engine/base/Delegate.h"
#include "engine/base/Ref.h"

namespace Engine {
class AssetBundle;
}

namespace LuaFramework {

class LuaFileLoader {
public:
    // The bundle that ReadFile reads from, whatever other names are added.
    static constexpr const char* kScriptBundleName = Corvane::Service::ContentContract::kScriptBundleName;

    // The one loader, made on first use (again after Dispose).
    static std::shared_ptr<LuaFileLoader> Instance();
    // Outside the development mode, adds luaDir to the search paths.
    static void Init();

    // Development mode: no script bundle is opened and scripts are run unverified.
    static bool beZip();
    static void set_beZip(bool value);

    // The host's application data directory + "/Script/Lua".
    static std::string luaDir();
    // Where downloaded bundles go (Platform::runtimeAssetBundlePath).
    static std::string luaResDir();

    // A module's asset name in the script bundle: lower case, "/" -> "_", ".lua" unless it ends
    // so, then ".bytes" ("Basic/UpdateFlow" -> "basic_updateflow.lua.bytes").
    static std::string BundleAssetName(std::string_view fileName);
    // A module's embedded resource name: "Lua/" + the name with ".lua" unless it ends so.
    static std::string ResourceName(std::string_view fileName);

    LuaFileLoader(const LuaFileLoader&) = delete;
    LuaFileLoader& operator=(const LuaFileLoader&) = delete;
    ~LuaFileLoader();

    // Patterns in which every "?" stands for the module name.
    const std::vector<std::string>& searchPaths() const { return m_searchPaths; }
    // The open script bundles by name; a file that gave no bundle is held as null.
    const std::map<std::string, Engine::Ref<Engine::AssetBundle>>& zipMap() const { return m_zipMap; }

    // False when the pattern is already listed; otherwise inserted first or appended.
    bool AddSearchPath(const std::string& path, bool front = false);
    bool RemoveSearchPath(const std::string& path);

    // Opens the bundle of that name through the asset service; callBack runs once it is open
    // (at once in the development mode, never when the bundle has no file).
    void AddSearchBundle(const std::string& name, Engine::Action callBack = nullptr);
    // Closes the bundle and destroys what was loaded from it.
    void RemoveSearchBundle(const std::string& name);

    std::optional<std::string> ReadFile(const std::string& fileName);
    // The first search-path candidate that is a file; "" for an empty name.
    std::optional<std::string> FindFile(const std::string& fileName) const;
    // The places searched for a module, one "\n\tno file '...'" each, for error reports.
    std::string FindFileError(const std::string& fileName) const;

    // Closes every bundle, empties the lists and lets go of the instance.
    void Dispose();

private:
    LuaFileLoader() = default;

    std::vector<std::string> m_searchPaths;
    std::map<std::string, Engine::Ref<Engine::AssetBundle>> m_zipMap;
};

} // namespace LuaFramework
