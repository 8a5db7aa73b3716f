#pragma once
// What the content build writes and the player reads, in one place: the version text, the
// package's resource names, the bundle file names and the script bundle's asset names. The
// packer (content/ContentPacker) and the player (the asset service, the Lua host and its file
// loader) both take these from here, so the two cannot drift apart.
//
// These are the framework's conventions, not the host's: the host knows bundles, manifests and
// resources by whatever name it is given.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Corvane::Service {

class ContentContract {
public:
    ContentContract() = delete;

    // The package's text resources (names without extension, as the host's resources go).
    static constexpr const char* kVersionResource = "Version";
    static constexpr const char* kBundleListResource = "InAppBundleInfoSet";
    static constexpr const char* kPublicKeyResource = "key_ras.pub";

    // The installed version record, in the user bundle directory.
    static constexpr const char* kVersionFile = "Version.txt";
    // The folder of the packaged bundles below the package's streaming assets.
    static constexpr const char* kBundlesFolder = "Bundles";
    // The name the boot sequence registers the content's manifest under.
    static constexpr const char* kManifestName = "Bundles";
    // The bundle of the Lua scripts.
    static constexpr const char* kScriptBundleName = "luascripts";

    // The manifest bundle's file name of a content version, kMarkerPrefix + main + "_" + sub
    // ("Bundles_J_3_4"). Its presence in the user directory makes an installed version count.
    static constexpr std::string_view kMarkerPrefix = "Bundles_J_";
    static std::string MarkerName(std::int32_t mainVersion, std::int32_t subVersion);

    // A bundle's manifest name: bundles are named and requested in lower case (ASCII letters).
    static std::string BundleName(std::string_view name);

    // A script module's asset name in the script bundle: lower case, "/" -> "_", ".lua" unless
    // it ends so, then ".bytes" ("Basic/UpdateFlow" -> "basic_updateflow.lua.bytes").
    static std::string ScriptAssetName(std::string_view moduleName);

    // The version text, "os.channel.main.sub": {os, channel, main, sub}.
    using Version = std::array<std::int32_t, 4>;
    enum class VersionSyntax {
        // As read from the package and the installed record: blanks around a number and a sign
        // are allowed, parts beyond the fourth are ignored.
        Tolerant,
        // As the packer takes it: exactly four parts of decimal digits, nothing else.
        Strict,
    };
    // Nothing when there are fewer than four parts or one is not a 32-bit number (or, strictly,
    // not only digits, or the text goes on after the fourth).
    static std::optional<Version> ParseVersion(std::string_view text,
                                               VersionSyntax syntax = VersionSyntax::Tolerant);
    // The text the packer writes and the player writes back ("1.2.3.4").
    static std::string VersionText(const Version& version);
};

} // namespace Corvane::Service
