#pragma once
// Builds asset bundles, the bundle manifest and the package's version resources from a content
// folder: the library behind `corvane pack`, and the way tests make their content fixtures.
//
// Content layout: every directory below the content root that directly holds files is one
// bundle, named by its path relative to the root, lower-cased, with "/" separators
// ("UI/Main/" -> "ui/main"). Its files are its assets (see ContentPacker.cpp for the rules).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Corvane::Content {

struct PackOptions {
    std::filesystem::path content;      // the content folder (required)
    std::filesystem::path packageDir;   // when set: pack into this package folder
    std::filesystem::path updateDir;    // when set: write an update folder for a content server
    std::string version;                // "os.channel.main.sub", four decimal integers (required)
    std::string platform = "android";   // the update file list's platform
    std::string packageName;            // when set: package.json's "name"
    std::filesystem::path scenesDir;    // when set: its *.scene files go to the package's Scenes/
    // Every *.lua below this folder becomes a signed, encrypted text asset of the bundle
    // "luascripts" (see ContentPacker.cpp). Empty: the content folder's "LuaScripts" folder when
    // it exists; the scripts folder is never packed as an ordinary bundle.
    std::filesystem::path scriptsDir;
    std::filesystem::path signingKey;   // PEM file of the RSA-1024 key that signs the scripts
    std::string scriptDecodeKey;        // the scripts' XXTEA key; empty: LuaAsset::ScriptDecodeKey()
};

// One built bundle.
struct PackedBundle {
    std::string name;                       // lower-case manifest name
    std::string hash;                       // MD5 of the file's bytes, 32 lower-case hex digits
    std::vector<std::string> dependencies;  // direct, sorted
    std::vector<std::string> assets;        // asset names in bundle order
    std::uint64_t size = 0;                 // bytes of the bundle file
};

struct PackResult {
    std::string version;                 // the version text as written to Version.txt
    int osEnum = 0, chanelEnum = 0, mainVersion = 0, subVersion = 0;
    std::string manifestBundleName;      // "Bundles_J_{main}_{sub}"
    std::string manifestHash;            // MD5 of the manifest bundle file
    std::vector<PackedBundle> bundles;   // sorted by name

    // The bundle of that name; null when none.
    const PackedBundle* Find(std::string_view name) const;
};

class ContentPacker {
public:
    ContentPacker() = delete;

    // Builds every bundle of `options.content` and writes the outputs that are asked for (none:
    // build only, the result still tells names, hashes and dependencies). Deterministic: the same
    // content and options give the same bytes. Throws Engine::ArgumentException for bad options,
    // Engine::FormatException for bad content (the message names the bundle) and
    // Engine::IOException when a file cannot be read or written.
    static PackResult Pack(const PackOptions& options);

    // The manifest bundle's file name for a content version.
    static std::string ManifestBundleName(int mainVersion, int subVersion);
    // The file name the update folder's list is written under.
    static constexpr const char* kFileListName = "filelist.json";
    // The name of the optional per-bundle settings file (not an asset).
    static constexpr const char* kBundleSettingsName = "bundle.json";
    // The content folder's default scripts folder (its bundle: ContentContract::kScriptBundleName).
    static constexpr const char* kDefaultScriptsFolder = "LuaScripts";
};

} // namespace Corvane::Content
