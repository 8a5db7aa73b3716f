#pragma once
// A package directory and a persistent-data directory filled with bundles built by the bundle
// writer, named by the MD5 of their bytes as the content packer names them, and a stepped
// player over them.
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/bundles/BundleFormat.h"
#include "engine/resources/Package.h"
#include "net/Crypto.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

namespace CorvaneTest {

struct TestBundle {
    std::string name;
    std::string bytes;
    std::string hash;  // MD5 of bytes
    std::vector<std::string> dependencies;
};

class AssetTestContent {
public:
    explicit AssetTestContent(Engine::RuntimePlatform platform = Engine::RuntimePlatform::LinuxPlayer)
        : m_platform(platform) {}

    // A bundle holding one text asset per entry (asset name -> text).
    static TestBundle Bundle(std::string name, const std::map<std::string, std::string>& texts,
                             std::vector<std::string> dependencies = {}) {
        Engine::BundleWriter writer;
        for (const auto& [asset, text] : texts) writer.Add(asset, "TextAsset", text);
        TestBundle b{std::move(name), writer.Finish(), "", std::move(dependencies)};
        b.hash = Corvane::Crypto::Md5Hex(b.bytes);
        return b;
    }

    // The manifest bundle of a set of bundles.
    static std::string ManifestBytes(const std::vector<TestBundle>& bundles) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& b : bundles) list.push_back({{"name", b.name}, {"hash", b.hash}, {"dependencies", b.dependencies}});
        nlohmann::json doc = {{"type", "AssetBundleManifest"}, {"fields", {{"bundles", list}}}};
        Engine::BundleWriter writer;
        writer.Add("AssetBundleManifest", "AssetBundleManifest", doc.dump());
        return writer.Finish();
    }

    std::filesystem::path userDir() const { return m_persistent.path() / "assets/bundles"; }
    std::filesystem::path packageBundlesDir() const { return m_package.path() / "StreamingAssets/Bundles"; }

    void WriteUser(const std::string& fileName, const std::string& bytes) const {
        m_persistent.Write("assets/bundles/" + fileName, bytes);
    }
    void WritePackage(const std::string& fileName, const std::string& bytes) const {
        m_package.Write("StreamingAssets/Bundles/" + fileName, bytes);
    }
    void WriteUser(const TestBundle& b) const { WriteUser(b.hash, b.bytes); }
    void WritePackage(const TestBundle& b) const { WritePackage(b.hash, b.bytes); }

    // Package resources, before the player starts.
    void SetResource(const std::string& name, const std::string& text) const {
        m_package.Write("Resources/" + name, text);
    }
    // The package's bundle list naming these bundles.
    void SetInAppBundles(const std::vector<TestBundle>& bundles) const {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& b : bundles)
            list.push_back({{"BundleName", b.name}, {"HashCode", b.hash}, {"InVersion", "1"}, {"ResType", 0}});
        SetResource("InAppBundleInfoSet", nlohmann::json{{"BundleInfoList", list}}.dump());
    }

    SteppedPlayer& Start() {
        m_player = std::make_unique<SteppedPlayer>(SteppedPlayerOptions{
            .packagePath = m_package.path(), .persistentDataPath = m_persistent.path(), .platform = m_platform});
        return *m_player;
    }
    SteppedPlayer& player() { return *m_player; }

    // Runs frames (game time dt each) until pred holds; the bundle files are read on workers,
    // so real time is given to them between frames.
    template <class Pred>
    bool RunUntil(Pred pred, double dt = 1.0 / 60.0, int maxFrames = 3000) {
        return m_player->RunUntil(pred, maxFrames, dt);
    }

    const TempDir& package() const { return m_package; }
    const TempDir& persistent() const { return m_persistent; }

private:
    Engine::RuntimePlatform m_platform;
    TempDir m_package;
    TempDir m_persistent;
    std::unique_ptr<SteppedPlayer> m_player;
};

} // namespace CorvaneTest
