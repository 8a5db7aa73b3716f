// The packer and the player read the content's names and version text from one place: what
// one writes, the other finds.
#include "assets/ContentContract.h"

#include <gtest/gtest.h>

#include <optional>

#include "assets/BundleInfoSet.h"
#include "content/ContentPacker.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/AssetBundleManifest.h"
#include "engine/resources/Package.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Corvane::Service::BundleInfoSet;
using Corvane::Service::ContentContract;
using Version = ContentContract::Version;
using Syntax = ContentContract::VersionSyntax;

} // namespace

TEST(ContentContract, VersionTextReadTolerantlyAndStrictly) {
    const std::optional<Version> none;
    // Each text is read in both modes. Strict takes a subset of what tolerant takes, with the same
    // numbers. Tolerant alone accepts blanks, signs and anything after the fourth number:
    // "1.2.3.4.5" gives 1, 2, 3, 4. Both accept leading zeros, and both refuse fewer than four
    // parts, an empty part, a sign without digits and 2147483648, one more than a 32-bit int
    // holds.
    struct Case {
        const char* text;
        std::optional<Version> tolerant;
        std::optional<Version> strict;
    } cases[] = {
        {"1.2.3.4", Version{1, 2, 3, 4}, Version{1, 2, 3, 4}},
        {"01.2.30.4", Version{1, 2, 30, 4}, Version{1, 2, 30, 4}},
        {"1.2.3.2147483647", Version{1, 2, 3, 2147483647}, Version{1, 2, 3, 2147483647}},
        {"1.2.3.4\n", Version{1, 2, 3, 4}, none},
        {" 1 . 2.3.+4", Version{1, 2, 3, 4}, none},
        {"-1.2.3.4", Version{-1, 2, 3, 4}, none},
        {"1.2.3.4.5", Version{1, 2, 3, 4}, none},
        {"1.2.3.4.", Version{1, 2, 3, 4}, none},
        {"1.2.3", none, none},
        {"", none, none},
        {"1..3.4", none, none},
        {"1.2.x.4", none, none},
        {"1.2.3.2147483648", none, none},
        {"1.2.3.+", none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ContentContract::ParseVersion(c.text), c.tolerant);
        EXPECT_EQ(ContentContract::ParseVersion(c.text, Syntax::Strict), c.strict);
    }
    // Writing does not check the range: a negative part is put out with its sign.
    EXPECT_EQ(ContentContract::VersionText({1, -2, 3, 2147483647}), "1.-2.3.2147483647");
}

TEST(ContentContract, BundleAndScriptNames) {
    EXPECT_EQ(ContentContract::MarkerName(3, 4), "Bundles_J_3_4");
    EXPECT_TRUE(ContentContract::MarkerName(12, 0).starts_with(ContentContract::kMarkerPrefix));
    // Only ASCII letters are lowered; the bytes of "Ä" stay as they are, so the name does not
    // depend on a locale.
    EXPECT_EQ(ContentContract::BundleName("UI/Main-Ä"), "ui/main-Ä");
    // The path is flattened: the slash becomes an underscore, the letters are lowered and the
    // suffix is added.
    EXPECT_EQ(ContentContract::ScriptAssetName("Basic/UpdateFlow"), "basic_updateflow.lua.bytes");
    // An extension already there, in whatever case, is not doubled: the result is not
    // "up.lua.lua.bytes".
    EXPECT_EQ(ContentContract::ScriptAssetName("Up.LUA"), "up.lua.bytes");
}

TEST(ContentContract, BundleListWritesWhatItReads) {
    BundleInfoSet set;
    set.BundleInfoList.push_back({"ui/main", "00112233445566778899aabbccddeeff", "1.2.3.4",
                                  Corvane::Service::ResType::DownLoadBackGround});
    const std::string text = set.ToJson();
    // The whole text is compared, so field order, indentation, the final line break and the
    // resource type written as a number are all part of the format.
    EXPECT_EQ(text, R"({
  "BundleInfoList": [
    {
      "BundleName": "ui/main",
      "HashCode": "00112233445566778899aabbccddeeff",
      "InVersion": "1.2.3.4",
      "ResType": 2
    }
  ]
}
)");
    // Reading the same text back must restore each field, including the enum value from its number
    // 2.
    BundleInfoSet back = BundleInfoSet::FromJson(text);
    ASSERT_EQ(back.BundleInfoList.size(), 1u);
    EXPECT_EQ(back.BundleInfoList[0].BundleName, "ui/main");
    EXPECT_EQ(back.BundleInfoList[0].HashCode, "00112233445566778899aabbccddeeff");
    EXPECT_EQ(back.BundleInfoList[0].InVersion, "1.2.3.4");
    EXPECT_EQ(back.BundleInfoList[0].ResType, Corvane::Service::ResType::DownLoadBackGround);
}

// A package the packer made, read the way the player reads it.
TEST(ContentContract, PlayerFindsWhatThePackerWrote) {
    // No frame is stepped in this test: the package and the manifest bundle are read by direct
    // calls.
    CorvaneTest::SteppedPlayer player;
    CorvaneTest::TempDir content, out;
    content.Write("UI/Main/Title.txt", "title");
    const auto result = Corvane::Content::ContentPacker::Pack(
        {.content = content.path(), .packageDir = out.path(), .version = "1.2.3.4"});

    auto package = Engine::Package::Open(out.path());
    const std::optional<std::string> version = package->ReadResource(ContentContract::kVersionResource);
    ASSERT_TRUE(version);
    // The parentheses around the braced version are needed: the macro would otherwise split its
    // argument at the commas.
    EXPECT_EQ(ContentContract::ParseVersion(*version), (Version{1, 2, 3, 4}));

    const std::optional<std::string> list = package->ReadResource(ContentContract::kBundleListResource);
    ASSERT_TRUE(list);
    const BundleInfoSet set = BundleInfoSet::FromJson(*list);
    // One folder with one file makes exactly one bundle entry. The check is fatal because the
    // entry is indexed below.
    ASSERT_EQ(set.BundleInfoList.size(), 1u);
    EXPECT_EQ(set.BundleInfoList[0].BundleName, ContentContract::BundleName("UI/Main"));

    const fs::path bundles = package->streamingAssetsPath() / ContentContract::kBundlesFolder;
    // On disk a bundle is named by its hash code, not by its bundle name; the list is what
    // connects the two.
    EXPECT_TRUE(fs::is_regular_file(bundles / set.BundleInfoList[0].HashCode));
    // The manifest is itself an asset inside a bundle, whose file name comes from the 3 and 4 of
    // version 1.2.3.4.
    auto manifest = Engine::AssetBundle::LoadFromFile((bundles / ContentContract::MarkerName(3, 4)).string());
    ASSERT_NE(manifest, nullptr);
    auto loaded = manifest->LoadAsset<Engine::AssetBundleManifest>(Engine::AssetBundleManifest::kAssetName);
    ASSERT_NE(loaded, nullptr);
    // The hash is recorded twice, in the manifest and in the bundle list. Both have to agree, or a
    // file found through one would not match the other.
    EXPECT_EQ(loaded->GetAssetBundleHash("ui/main").ToString(), set.BundleInfoList[0].HashCode);
    EXPECT_EQ(result.manifestBundleName, ContentContract::MarkerName(3, 4));
    manifest->Unload(true);
}
