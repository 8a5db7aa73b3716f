#pragma once
// Which platform the application runs on and where its content lies: the host's base
// directories turned into the paths and URLs the asset, bundle and script loaders use.
#include <string>
#include <string_view>

namespace Engine {
class TypeInfo;
}

namespace Corvane {

// Every property is read anew from the host on each call; nothing is cached, so a platform
// switch at run time is seen at once.
class Platform {
public:
    using BaseType = void;
    // The description the script binding exports (static members only).
    static const Engine::TypeInfo& StaticType();

    static constexpr std::string_view Unknown = "Unknown";
    static constexpr std::string_view Windows = "Windows";
    static constexpr std::string_view OSX = "OSX";
    static constexpr std::string_view Android = "Android";
    static constexpr std::string_view iOS = "iOS";
    static constexpr std::string_view Linux = "Linux";

    Platform() = delete;

    static bool isMobile();
    // In the editors: the editor's stored choice, "Windows" when there is none.
    static std::string platformName();

    static std::string streamingAssetsPath();
    static std::string streamingAssetsUrl();
    // In the editors this is the streaming-assets folder, not the user's directory.
    static std::string persistentDataPath();
    static std::string persistentDataUrl();
    // Where downloaded bundles go; ends in "/" wherever it is not empty.
    static std::string runtimeAssetsPath();
    static std::string runtimeAssetsUrl();
    static std::string runtimeAssetBundlePath();
    static std::string runtimeAssetBundleUrl();

    static bool SimulateAssetBundleInEditor();

    template <class R>
    static void Describe(R& r);
};

} // namespace Corvane
