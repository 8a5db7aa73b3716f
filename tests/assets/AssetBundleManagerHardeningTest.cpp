// Manifests whose dependencies form cycles.
#include <gtest/gtest.h>

#include <string>

#include "assets/AssetBundleManager.h"
#include "assets/AssetService.h"
#include "assets/AssetTestContent.h"

using namespace Corvane::Service;
using namespace AssetBundles;
using CorvaneTest::AssetTestContent;
using CorvaneTest::TestBundle;

namespace {

// The references held on a loaded bundle. Zero also stands for a name missing from the loaded
// list, so a bundle waiting to be closed counts as 0.
int Count(const std::string& name) {
    auto& loaded = AssetBundleManager::loadedAssetBundles();
    auto it = loaded.find(name);
    return it == loaded.end() ? 0 : it->second.m_ReferencedCount;
}

}  // namespace

// Loads one bundle from each kind of cycle and gives it back once. A cycle that counted its root
// again would leave a reference that no caller can release.
TEST(AssetBundleManagerHardening, BundleInADependencyCycleIsHeldOnceAndReleasedByOneUnload) {
    // ui/a -> ui/b -> ui/a, and ui/self -> ui/self.
    TestBundle a = AssetTestContent::Bundle("ui/a", {{"x", "a"}}, {"ui/b"});
    TestBundle b = AssetTestContent::Bundle("ui/b", {{"y", "b"}}, {"ui/a"});
    TestBundle self = AssetTestContent::Bundle("ui/self", {{"z", "self"}}, {"ui/self"});
    AssetTestContent content;
    content.SetResource("Version", "1.2.5.0");
    content.SetInAppBundles({});
    for (const auto* t : {&a, &b, &self}) content.WriteUser(*t);
    content.WriteUser("Bundles_J_5_0", AssetTestContent::ManifestBytes({a, b, self}));
    content.Start();
    AssetService::Init(nullptr);
    bool registered = false;
    AssetService::LoadManifest("Bundles", [&] { registered = true; });
    ASSERT_TRUE(content.RunUntil([&] { return registered; }));

    for (const std::string root : {"ui/a", "ui/self"}) {
        AssetBundleManager::LoadAssetBundle(root);
        // Looks at the counts while the files are still loading: following the dependencies back
        // to the root must not add a second reference.
        for (const auto& [name, www] : AssetBundleManager::downloadingWWWs())
            EXPECT_EQ(www.m_ReferencedCount, 1) << root << ": " << name;
        ASSERT_TRUE(content.RunUntil([] { return AssetBundleManager::downloadingWWWs().empty(); })) << root;
        EXPECT_EQ(Count(root), 1) << root;
        AssetBundleManager::UnloadAssetBundle(root, false);
        EXPECT_EQ(Count(root), 0) << root;
        // The one release of ui/a must reach ui/b as well. In the ui/self round this shows that
        // ui/b was left alone.
        EXPECT_EQ(Count("ui/b"), 0) << root;
    }
}
