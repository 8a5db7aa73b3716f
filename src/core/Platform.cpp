/*
 * Turns the host's current platform and base directories into the platform name, paths and URLs
 * that the other loaders ask for. Most answers go through CurrentRow, which folds the host's
 * platform values into five rows, and a switch then picks the directory for that row. The URL
 * functions build on the path functions, so a changed path changes its URL too. Paths that are not
 * empty end in "/", which lets callers append a relative name directly.
 */
#include "core/Platform.h"

#include "engine/prefs/PlayerPrefs.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/runtime/Application.h"
#include "lua/bind/ClassBuilder.h"

namespace Corvane {

namespace {

// The rows the path rules distinguish.
enum class Row { Editor, Player, IOS, Android, Other };

// Collapses the three desktop hosts into one row each for editor and player. A host value not
// listed here becomes Other, for which the path functions return an empty string.
Row CurrentRow() {
    switch (Engine::Application::platform()) {
        case Engine::RuntimePlatform::OSXEditor:
        case Engine::RuntimePlatform::WindowsEditor:
        case Engine::RuntimePlatform::LinuxEditor: return Row::Editor;
        case Engine::RuntimePlatform::OSXPlayer:
        case Engine::RuntimePlatform::WindowsPlayer:
        case Engine::RuntimePlatform::LinuxPlayer: return Row::Player;
        case Engine::RuntimePlatform::IPhonePlayer: return Row::IOS;
        case Engine::RuntimePlatform::Android: return Row::Android;
        default: return Row::Other;
    }
}

constexpr std::string_view kFileScheme = "file://";
constexpr std::string_view kEditorPlatformKey = "editorsettings.platform.name";

std::string FileUrl(const std::string& path) { return std::string(kFileScheme) + path; }

// Makes a separate parameterless function for each name constant, because the properties in
// Describe are registered by function address. The constants can be template arguments by
// reference since they are static members.
template <std::string_view const& Name>
std::string Constant() {
    return std::string(Name);
}

} // namespace

bool Platform::isMobile() {
    Row row = CurrentRow();
    return row == Row::IOS || row == Row::Android;
}

// Switches on the host value itself, since the Player row would merge three systems that need
// different names here.
std::string Platform::platformName() {
    switch (Engine::Application::platform()) {
        case Engine::RuntimePlatform::OSXEditor:
        case Engine::RuntimePlatform::WindowsEditor:
        case Engine::RuntimePlatform::LinuxEditor:
            // The stored text is returned as it is, without a check against the name constants.
            return Engine::PlayerPrefs::Current().GetString(kEditorPlatformKey, Windows);
        case Engine::RuntimePlatform::OSXPlayer: return std::string(OSX);
        case Engine::RuntimePlatform::WindowsPlayer: return std::string(Windows);
        case Engine::RuntimePlatform::LinuxPlayer: return std::string(Linux);
        case Engine::RuntimePlatform::IPhonePlayer: return std::string(iOS);
        case Engine::RuntimePlatform::Android: return std::string(Android);
        default: return std::string(Unknown);
    }
}

std::string Platform::streamingAssetsPath() {
    switch (CurrentRow()) {
        case Row::Editor:
        case Row::Player: return Engine::Application::streamingAssetsPath() + "/";
        // On iOS the folder is built from dataPath: "/app/Data" gives "/app/Data/Raw/".
        case Row::IOS: return Engine::Application::dataPath() + "/Raw/";
        case Row::Android:
        case Row::Other: return "";
    }
    // Each row has returned by now; this return covers a value outside the enumeration.
    return "";
}

std::string Platform::streamingAssetsUrl() {
    // Only Android gets a scheme: its streaming assets lie inside the package archive.
    if (CurrentRow() == Row::Android) return "jar:file://" + Engine::Application::dataPath() + "!/assets/";
    return streamingAssetsPath();
}

std::string Platform::persistentDataPath() {
    switch (CurrentRow()) {
        case Row::Editor: return Engine::Application::streamingAssetsPath() + "/";
        case Row::Player:
        case Row::IOS:
        case Row::Android: return Engine::Application::persistentDataPath() + "/";
        case Row::Other: return "";
    }
    return "";
}

std::string Platform::persistentDataUrl() { return FileUrl(persistentDataPath()); }

std::string Platform::runtimeAssetsPath() {
    switch (CurrentRow()) {
        // The editors keep downloads under the user's directory even though their
        // persistentDataPath is the streaming-assets folder.
        case Row::Editor: return Engine::Application::persistentDataPath() + "/bundles/";
        // persistentDataPath already ends in "/", so no separator is added: "/home/u/game" becomes
        // "/home/u/game/assets/bundles/".
        case Row::Player:
        case Row::IOS:
        case Row::Android: return persistentDataPath() + "assets/bundles/";
        case Row::Other: return "";
    }
    return "";
}

std::string Platform::runtimeAssetsUrl() { return FileUrl(runtimeAssetsPath()); }
// Bundles share the runtime assets directory, so these two simply forward and stay in step with
// it.
std::string Platform::runtimeAssetBundlePath() { return runtimeAssetsPath(); }
std::string Platform::runtimeAssetBundleUrl() { return runtimeAssetsUrl(); }

// The bundle manager's simulation switch is read here once the bundle manager exists.
bool Platform::SimulateAssetBundleInEditor() { return false; }

template <class R>
void Platform::Describe(R& r) {
    // The quoted names are what the description carries, so renaming a C++ member does not rename
    // its property.
    r.property("Unknown", &Constant<Unknown>);
    r.property("Windows", &Constant<Windows>);
    r.property("OSX", &Constant<OSX>);
    r.property("Android", &Constant<Android>);
    r.property("iOS", &Constant<iOS>);
    r.property("Linux", &Constant<Linux>);
    r.property("isMobile", &Platform::isMobile);
    r.property("platformName", &Platform::platformName);
    r.property("streamingAssetsPath", &Platform::streamingAssetsPath);
    r.property("streamingAssetsUrl", &Platform::streamingAssetsUrl);
    r.property("persistentDataPath", &Platform::persistentDataPath);
    r.property("persistentDataUrl", &Platform::persistentDataUrl);
    r.property("runtimeAssetsPath", &Platform::runtimeAssetsPath);
    r.property("runtimeAssetsUrl", &Platform::runtimeAssetsUrl);
    r.property("runtimeAssetBundlePath", &Platform::runtimeAssetBundlePath);
    r.property("runtimeAssetBundleUrl", &Platform::runtimeAssetBundleUrl);
    r.property("SimulateAssetBundleInEditor", &Platform::SimulateAssetBundleInEditor);
}

CORVANE_DEFINE_TYPE(Platform, "Platform")
CORVANE_LUA_EXPORT(Platform)

} // namespace Corvane
