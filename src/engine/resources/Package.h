#pragma once
// The application package: embedded resources by name, the streaming-assets folder and the
// built-in scenes. A package is a directory:
//   package.json        {"name": "...", "scenes": ["Boot", ...]}   (build order)
//   Resources/          embedded resources; a resource's name is its path below this folder
//                       without the file's last extension ("Settings.asset" -> "Settings",
//                       "Lua/Basic/Main.lua.bytes" -> "Lua/Basic/Main.lua", "Version" -> "Version")
//   Scenes/NAME.scene   scene documents
//   StreamingAssets/    read-only content (Bundles/ among it)
// Files ending in ".asset" are data assets (documents of a described type); every other
// resource loads as a TextAsset.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Ref.h"

namespace Engine {

class Object;
class TypeInfo;

class Package {
public:
    // The layout above.
    static constexpr const char* kManifestFile = "package.json";
    static constexpr const char* kResourcesFolder = "Resources";
    static constexpr const char* kScenesFolder = "Scenes";
    static constexpr const char* kSceneExtension = ".scene";
    static constexpr const char* kStreamingAssetsFolder = "StreamingAssets";

    Package();  // an empty package with no files
    ~Package();

    // Reads the package's layout; throws IOException when the directory does not exist.
    static std::unique_ptr<Package> Open(const std::filesystem::path& root);

    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path streamingAssetsPath() const;
    const std::string& name() const { return m_name; }

    // The resource name of a file path below Resources/ (the one rule for names).
    static std::string ResourceNameOf(std::string_view relativePath);

    bool HasResource(std::string_view name) const;
    std::vector<std::string> ResourceNames() const;
    std::optional<std::string> ReadResource(std::string_view name) const;
    // The same object on every load of the same name; null when absent or unreadable.
    Ref<Object> LoadResource(std::string_view name) const;

    // Adds or replaces a resource in memory (tools and tests).
    void AddResource(std::string name, std::string bytes, bool dataAsset = false);

    const std::vector<std::string>& sceneNames() const { return m_scenes; }
    std::optional<std::string> ReadSceneDocument(std::string_view name) const;

private:
    struct Entry {
        std::filesystem::path file;  // empty for resources added in memory
        std::string bytes;
        bool dataAsset = false;
    };
    std::filesystem::path m_root;
    std::string m_name;
    std::map<std::string, Entry, std::less<>> m_resources;
    std::vector<std::string> m_scenes;
    mutable std::map<std::string, Ref<Object>, std::less<>> m_loaded;
};

// The current runtime's embedded resources.
class AsyncOperation;

class Resources {
public:
    static Ref<Object> Load(std::string_view name);
    // Lets go of every asset of the open bundles that nothing refers to any more (and so of
    // their GPU copies); done at the next frame's completion point.
    static Ref<AsyncOperation> UnloadUnusedAssets();
    template <class T>
    static Ref<T> Load(std::string_view name) {
        return std::dynamic_pointer_cast<T>(Load(name));
    }
};

} // namespace Engine
