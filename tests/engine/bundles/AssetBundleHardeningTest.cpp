// Bundles whose assets refer to each other in a cycle.
#include <gtest/gtest.h>

#include <string>

#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/BundleFormat.h"
#include "engine/reflect/TypeBuilder.h"
#include "support/LogCapture.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

using namespace Engine;

namespace {

// A data asset holding one reference to another asset.
class BundleLinkProbe : public Object {
    CORVANE_OBJECT(BundleLinkProbe, Object)
public:
    // An owning reference, so two assets linked both ways would keep each other alive if the
    // loader did not cut one side.
    Ref<Object> link;
    template <class R>
    static void Describe(R& r) {
        r.field("link", &BundleLinkProbe::link);
    }
};
// The string is the type name that the bundle entries and the "type" key of their documents use.
CORVANE_DEFINE_TYPE(BundleLinkProbe, "BundleLinkProbe")

std::string LinkTo(const std::string& asset) {
    // The raw string breaks off inside the quotes of the asset name, so LinkTo("b") gives a link
    // of {"asset": "b"}.
    return R"({"type": "BundleLinkProbe", "fields": {"link": {"asset": ")" + asset + R"("}}})";
}

}  // namespace

TEST(AssetBundleHardening, AssetsReferringToThemselvesLoadWithTheBackReferenceCut) {
    CorvaneTest::TempDir dir;
    CorvaneTest::SteppedPlayer player;
    BundleWriter w;
    w.Add("self", "BundleLinkProbe", LinkTo("self"));
    w.Add("a", "BundleLinkProbe", LinkTo("b"), BundleWriter::Compression::Zlib);
    w.Add("b", "BundleLinkProbe", LinkTo("a"));
    auto path = dir.Write("cycles", w.Finish());
    // The first pass loads by name only; the second loads everything at once beforehand, and the
    // links must come out the same.
    for (bool all : {false, true}) {
        CorvaneTest::LogCapture log;
        // Opened anew in each pass, so that objects cached by the previous pass cannot hide how
        // the links are resolved.
        auto bundle = AssetBundle::LoadFromFile(path.string());
        ASSERT_NE(bundle, nullptr);
        if (all) {
            EXPECT_EQ(bundle->LoadAllAssets().size(), 3u);
        }
        auto self = bundle->LoadAsset<BundleLinkProbe>("self");
        auto a = bundle->LoadAsset<BundleLinkProbe>("a");
        auto b = bundle->LoadAsset<BundleLinkProbe>("b");
        ASSERT_NE(self, nullptr);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(self->link, nullptr);
        // Loading "a" reads "b" for its link, and "b" asks for "a", which is not finished. Only
        // that inner link becomes null.
        EXPECT_EQ(a->link, b);
        EXPECT_EQ(b->link, nullptr);  // loaded while "a" was being read: the reference back is cut
        EXPECT_TRUE(log.Contains("asset 'self' of bundle '" + path.string() + "' refers to itself")) << all;
        EXPECT_TRUE(log.Contains("asset 'a' of bundle '" + path.string() + "' refers to itself")) << all;
        bundle->Unload(true);
    }
}
