/*
 * Supplies Lua module bytes by name and keeps the open bundles and path patterns. AddSearchBundle
 * opens a bundle asynchronously and puts it in m_zipMap; ReadFile looks in the script bundle held
 * there, then in the package's resources. The pattern list is separate: FindFile and FindFileError
 * consult it, ReadFile does not. The instance and the development flag are state of the whole
 * process, and Dispose lets go of the instance, so a load still pending at that moment discards
 * its bundle.
 */
#include "lua/LuaFileLoader.h"

#include <algorithm>
#include <filesystem>

#include "assets/AssetService.h"
#include "core/Platform.h"
#include "engine/base/Exceptions.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/resources/Package.h"
#include "engine/resources/TextAsset.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Runtime.h"

namespace LuaFramework {

namespace {

std::shared_ptr<LuaFileLoader> s_instance;
// Kept outside the instance, so the mode survives Dispose and can be read without making a loader.
bool s_beZip = false;

constexpr std::string_view kLuaExtension = ".lua";

bool EndsWithLua(std::string_view s) { return s.ends_with(kLuaExtension); }

// Builds a new string instead of editing in place, so a `what` inside the inserted text is not
// replaced again.
void ReplaceAll(std::string& text, char what, std::string_view with) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == what)
            out += with;
        else
            out += c;
    }
    text = std::move(out);
}

bool IsRooted(const std::string& path) { return std::filesystem::path(path).has_root_path(); }

} // namespace

std::shared_ptr<LuaFileLoader> LuaFileLoader::Instance() {
    // The constructor is private, which std::make_shared could not reach, hence the plain new.
    if (!s_instance) s_instance.reset(new LuaFileLoader());
    return s_instance;
}

void LuaFileLoader::Init() {
    if (!s_beZip) Instance()->AddSearchPath(luaDir(), false);
}

bool LuaFileLoader::beZip() { return s_beZip; }
void LuaFileLoader::set_beZip(bool value) { s_beZip = value; }

std::string LuaFileLoader::luaDir() { return Engine::Application::dataPath() + "/Script/Lua"; }
std::string LuaFileLoader::luaResDir() { return Corvane::Platform::runtimeAssetBundlePath(); }

std::string LuaFileLoader::BundleAssetName(std::string_view fileName) {
    return Corvane::Service::ContentContract::ScriptAssetName(fileName);
}

// Case and slashes are kept, unlike in the bundle's asset names: "Basic/Main" becomes
// "Lua/Basic/Main.lua".
std::string LuaFileLoader::ResourceName(std::string_view fileName) {
    std::string name = "Lua/" + std::string(fileName);
    if (!EndsWithLua(fileName)) name += kLuaExtension;
    return name;
}

LuaFileLoader::~LuaFileLoader() = default;

bool LuaFileLoader::AddSearchPath(const std::string& path, bool front) {
    // Patterns are compared as exact text, and one already listed keeps its place even when front
    // is true.
    if (std::find(m_searchPaths.begin(), m_searchPaths.end(), path) != m_searchPaths.end()) return false;
    if (front)
        m_searchPaths.insert(m_searchPaths.begin(), path);
    else
        m_searchPaths.push_back(path);
    return true;
}

bool LuaFileLoader::RemoveSearchPath(const std::string& path) {
    auto it = std::find(m_searchPaths.begin(), m_searchPaths.end(), path);
    if (it == m_searchPaths.end()) return false;
    m_searchPaths.erase(it);
    return true;
}

void LuaFileLoader::AddSearchBundle(const std::string& name, Engine::Action callBack) {
    // No bundle is stored in this mode, so ReadFile finds modules among the embedded resources.
    if (s_beZip) {
        if (callBack) callBack();
        return;
    }
    auto* assets = Corvane::Service::AssetService::instance();
    if (!assets) throw Engine::InvalidOperationException("AssetService.Init has not been called");
    std::optional<std::string> path = assets->GetAssetBundleFullHashPath(name, false);
    if (!path) return;  // the asset service has logged the bundle as not found
    // A loader disposed while the file was opening does not get the bundle.
    std::weak_ptr<LuaFileLoader> self = s_instance.get() == this ? s_instance : std::shared_ptr<LuaFileLoader>();
    Corvane::Service::AssetService::LoadBundleFromFileAsync(
        *path, [self, name, callBack = std::move(callBack)](Engine::Ref<Engine::AssetBundle> bundle) {
            auto loader = self.lock();
            // Being alive is not enough: after Dispose someone may still hold the old loader while
            // Instance has made a new one. The bundle then has no owner and is unloaded at once.
            if (!loader || s_instance != loader) {
                if (bundle) bundle->Unload(true);
                return;
            }
            // Stored before callBack runs, because the callback may already require modules from
            // it. A null bundle is stored too, and callBack still runs; ReadFile skips the null
            // entry.
            loader->m_zipMap[name] = std::move(bundle);
            if (callBack) callBack();
        });
}

void LuaFileLoader::RemoveSearchBundle(const std::string& name) {
    auto it = m_zipMap.find(name);
    // An unknown name is ignored, so StartMain can close the script bundle without knowing whether
    // it was opened.
    if (it == m_zipMap.end()) return;
    Engine::Ref<Engine::AssetBundle> bundle = std::move(it->second);
    m_zipMap.erase(it);
    if (bundle) bundle->Unload(true);
}

std::optional<std::string> LuaFileLoader::ReadFile(const std::string& fileName) {
    // "Basic/Main" is tried as "basic_main.lua.bytes" in the bundle, then as "Lua/Basic/Main.lua"
    // in the package. A module absent from an open bundle therefore still falls back to the
    // embedded copy.
    if (auto it = m_zipMap.find(kScriptBundleName); it != m_zipMap.end() && it->second) {
        Engine::AssetBundle& bundle = *it->second;
        if (auto text = bundle.LoadAsset<Engine::TextAsset>(BundleAssetName(fileName))) {
            std::string bytes(text->bytes());
            // The bundle keeps what it has loaded; the script's bytes are needed only once.
            text.reset();
            bundle.ReleaseUnusedAssets();
            return bytes;
        }
    }
    if (Engine::Runtime* runtime = Engine::Runtime::TryCurrent()) {
        // Read without going through the resource cache, which would keep the bytes for good.
        if (auto bytes = runtime->package().ReadResource(ResourceName(fileName))) return bytes;
    }
    return std::nullopt;
}

std::optional<std::string> LuaFileLoader::FindFile(const std::string& fileName) const {
    if (fileName.empty()) return std::string();
    // A rooted path bypasses the patterns and is returned without checking that the file exists.
    if (IsRooted(fileName)) return EndsWithLua(fileName) ? fileName : fileName + std::string(kLuaExtension);
    // The extension is taken off because the patterns supply their own: "Basic/Main.lua" in
    // "scripts/?.lua" gives "scripts/Basic/Main.lua".
    std::string name = EndsWithLua(fileName) ? fileName.substr(0, fileName.size() - kLuaExtension.size()) : fileName;
    for (const std::string& pattern : m_searchPaths) {
        std::string candidate = pattern;
        ReplaceAll(candidate, '?', name);
        std::error_code ec;
        // With the error_code overload a path that cannot be examined counts as no file and the
        // search goes on, instead of throwing.
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

std::string LuaFileLoader::FindFileError(const std::string& fileName) const {
    if (IsRooted(fileName)) return fileName;
    std::string name = std::filesystem::path(fileName).extension() == kLuaExtension
                           ? fileName.substr(0, fileName.size() - kLuaExtension.size())
                           : fileName;
    std::string text;
    for (const std::string& pattern : m_searchPaths) text += "\n\tno file '" + pattern + "'";
    text += "\n\tno file './Resources/" + name + ".lua'";
    text += "\n\tno file '" + luaResDir() + "/" + name + ".lua'";
    // One pass over the finished text fills in the "?" of every listed pattern.
    ReplaceAll(text, '?', name);
    return text;
}

void LuaFileLoader::Dispose() {
    if (!s_instance || s_instance.get() != this) return;
    // Keeps this object alive until the end of the call.
    std::shared_ptr<LuaFileLoader> keep = std::move(s_instance);
    m_searchPaths.clear();
    auto bundles = std::move(m_zipMap);
    m_zipMap.clear();
    for (auto& [_, bundle] : bundles)
        if (bundle) bundle->Unload(true);
}

} // namespace LuaFramework
