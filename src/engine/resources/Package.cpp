/*
 * Opens a package directory, indexes its resource files by name, and loads resources and scene
 * documents on request. Open reads the manifest but records only the paths of resource files;
 * ReadResource fetches the contents on each call, and LoadResource turns them into an object that
 * it keeps in m_loaded. AddResource puts bytes into the same index with an empty path, which is
 * how ReadResource tells memory entries from files. LoadResource changes m_loaded although it is
 * const, and no lock guards it.
 */
#include "engine/resources/Package.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/assets/BundleAssets.h"
#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"
#include "engine/object/Object.h"
#include "engine/runtime/AsyncOperation.h"
#include "engine/reflect/Document.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/resources/TextAsset.h"
#include "engine/runtime/Runtime.h"

namespace Engine {

CORVANE_DEFINE_TYPE(TextAsset, "TextAsset")

namespace {

// Binary mode keeps line endings and raw bytes as they are on disk. An empty file gives an empty
// string, while nullopt means the file could not be opened.
std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return std::move(ss).str();
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

} // namespace

Package::Package() = default;
Package::~Package() = default;

std::string Package::ResourceNameOf(std::string_view relativePath) {
    std::string path(relativePath);
    for (char& c : path)
        if (c == '\\') c = '/';
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    // Only a dot inside the last path part counts, and not one that starts it below a folder:
    // "a.b/c" and "x/.hidden" stay whole, while "x/a.txt" becomes "x/a".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) path.erase(dot);
    return path;
}

std::unique_ptr<Package> Package::Open(const std::filesystem::path& root) {
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) throw IOException("package '" + root.string() + "' does not exist");
    auto pkg = std::make_unique<Package>();
    // Made absolute so that later reads do not depend on the working directory at that time.
    pkg->m_root = std::filesystem::absolute(root, ec).lexically_normal();
    // Trailing slashes are dropped so that "pkg/" and "pkg" give the same root; the length test
    // keeps a bare "/".
    std::string rootText = pkg->m_root.string();
    while (rootText.size() > 1 && rootText.back() == '/') rootText.pop_back();
    pkg->m_root = rootText;

    // The manifest is optional: without it the name and the scene list stay empty. The last
    // argument of parse turns its exceptions off, so broken JSON comes back as a discarded value
    // and is reported as a FormatException.
    if (auto manifest = ReadFile(pkg->m_root / kManifestFile)) {
        auto j = nlohmann::json::parse(*manifest, nullptr, false);
        if (j.is_discarded() || !j.is_object()) throw FormatException("package.json is not a JSON object");
        pkg->m_name = j.value("name", std::string());
        if (auto s = j.find("scenes"); s != j.end() && s->is_array())
            for (const auto& n : *s)
                if (n.is_string()) pkg->m_scenes.push_back(n.get<std::string>());
    }

    std::filesystem::path resources = pkg->m_root / kResourcesFolder;
    if (std::filesystem::is_directory(resources, ec)) {
        std::vector<std::filesystem::path> files;
        for (auto it = std::filesystem::recursive_directory_iterator(resources, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            if (it->is_regular_file()) files.push_back(it->path());
        }
        // Directory iteration has no fixed order. Sorting makes the same file win on every run
        // when names collide: "Version.json" comes before "Version.txt", so it becomes "Version"
        // and the other is ignored with a warning.
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            std::string rel = std::filesystem::relative(f, resources).generic_string();
            std::string name = ResourceNameOf(rel);
            if (pkg->m_resources.count(name)) {
                Debug::LogWarning("resource '" + name + "' is given by more than one file; '" + rel + "' is ignored");
                continue;
            }
            // The suffix is tested on rel because name has already lost its extension. The bytes
            // stay empty here; they are read from the file when asked for.
            pkg->m_resources[name] = Entry{f, {}, EndsWith(rel, ".asset")};
        }
    }
    return pkg;
}

std::filesystem::path Package::streamingAssetsPath() const {
    // Without this, a package that has no directory would yield the relative path
    // "StreamingAssets".
    if (m_root.empty()) return {};
    return m_root / kStreamingAssetsFolder;
}

bool Package::HasResource(std::string_view name) const { return m_resources.find(name) != m_resources.end(); }

std::vector<std::string> Package::ResourceNames() const {
    std::vector<std::string> out;
    for (const auto& [name, _] : m_resources) out.push_back(name);
    return out;
}

std::optional<std::string> Package::ReadResource(std::string_view name) const {
    auto it = m_resources.find(name);
    if (it == m_resources.end()) return std::nullopt;
    if (it->second.file.empty()) return it->second.bytes;
    return ReadFile(it->second.file);
}

// A cached object is reused only while IsNull is false for it; otherwise the resource is built
// again and replaces the old entry. Failures are not cached, so a later call tries once more.
Ref<Object> Package::LoadResource(std::string_view name) const {
    if (auto it = m_loaded.find(name); it != m_loaded.end() && !IsNull(it->second)) return it->second;
    auto entry = m_resources.find(name);
    if (entry == m_resources.end()) return nullptr;
    auto bytes = ReadResource(name);
    if (!bytes) return nullptr;
    Ref<Object> obj;
    if (entry->second.dataAsset) {
        try {
            obj = CreateFromDocument(*bytes, ResourceNameOf(std::string(name)));
        } catch (const std::exception& e) {
            Debug::LogError("resource '" + std::string(name) + "' cannot be read: " + e.what());
            return nullptr;
        }
    } else {
        // The asset is named after the last part of the path only: "Lua/Basic/Main.lua" gives
        // "Main.lua".
        std::string n(name);
        std::size_t slash = n.find_last_of('/');
        obj = std::make_shared<TextAsset>(slash == std::string::npos ? n : n.substr(slash + 1), std::move(*bytes));
    }
    m_loaded[std::string(name)] = obj;
    return obj;
}

// The cached object has to go, or LoadResource would keep returning the one built from the old
// bytes. The erase comes first because name is moved from on the next line.
void Package::AddResource(std::string name, std::string bytes, bool dataAsset) {
    m_loaded.erase(name);
    m_resources[std::move(name)] = Entry{{}, std::move(bytes), dataAsset};
}

// Reads "Boot" from Scenes/Boot.scene. The scene list of the manifest is not consulted, so an
// unlisted scene can be read as well.
std::optional<std::string> Package::ReadSceneDocument(std::string_view name) const {
    if (m_root.empty()) return std::nullopt;
    return ReadFile(m_root / kScenesFolder / (std::string(name) + kSceneExtension));
}

Ref<Object> Resources::Load(std::string_view name) { return Runtime::Current().package().LoadResource(name); }

// The Engine:: qualifier is needed: the plain name would find this method itself and recurse
// without end.
Ref<AsyncOperation> Resources::UnloadUnusedAssets() { return Engine::UnloadUnusedAssets(); }

} // namespace Engine
