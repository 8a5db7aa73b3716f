/*
 * Packs small content folders written to temporary directories and checks the result both as
 * returned by the packer and as read back from disk through the engine's bundle and package
 * readers. A shared sample of three bundles, chained by one declared and one inferred dependency,
 * feeds many of the tests. They cover what goes into a package folder and an update folder, that
 * output depends only on the content and options, and that bad content or a bad version is
 * refused. The last test runs the same work through the command line and compares its files with
 * those of a direct call.
 */
#include "content/ContentPacker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/base/Exceptions.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/AssetBundleManifest.h"
#include "engine/bundles/BundleFormat.h"
#include "engine/resources/Package.h"
#include "engine/resources/TextAsset.h"
#include "net/Tools.h"
#include "net/UpdateFileList.h"
#include "support/CliRun.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Corvane::Content::ContentPacker;
using Corvane::Content::PackOptions;
using Corvane::Content::PackResult;
using CorvaneTest::TempDir;

// Binary mode keeps the bytes as they are, which the hash and snapshot comparisons rely on. A file
// that cannot be opened gives an empty string rather than an error, so tests check existence
// separately where that matters.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return std::move(ss).str();
}

// Every regular file below `root`, by relative path, with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    // A sorted map makes two snapshots comparable whatever order the directory is walked in. The
    // keys are relative paths with forward slashes, so trees under different temporary roots can
    // be equal.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fs::relative(e.path(), root).generic_string()] = ReadAll(e.path());
    return out;
}

std::string Md5(const fs::path& p) {
    // The call needs a variable for the size; only the digest is used here.
    std::int64_t size = 0;
    return Corvane::Tools::MD5File(p.string(), size);
}

// A small content folder: a common bundle, a main bundle that declares it, and a level bundle
// that only refers to an asset of the main bundle.
void WriteContent(const TempDir& c) {
    c.Write("UI/Common/Common.txt", "common text");
    c.Write("UI/Common/Style.asset", R"({"type": "Settings", "fields": {}})");
    // The dependency is written in the case of the folder, while the packed bundle is called
    // "ui/common". Names are therefore matched without regard to case.
    c.Write("UI/Main/bundle.json", R"({"dependencies": ["UI/Common"]})");
    // Only the last extension is dropped, so this becomes the asset "Main.lua", the name the
    // level's reference uses.
    c.Write("UI/Main/Main.lua.bytes", "return 1");
    // The length is given because the data contains zero bytes: built from the pointer alone, the
    // string would stop at the first of them and hold 8 bytes instead of 10.
    c.Write("UI/Main/Icon.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
    // The reference sits inside the fields of an object, not at the top of the document, and it is
    // the only thing that ties this bundle to ui/main, since the folder has no bundle.json.
    c.Write("Levels/One/Level.scene", R"({"objects": [{"name": "Root", "fields": {"ui": "bundle:ui/main/Main.lua"}}]})");
    c.Write("Levels/One/.DS_Store", "ignored");
}

TEST(ContentPackerTest, BuildsBundlesWithTypesDependenciesAndManifest) {
    TempDir content, out;
    WriteContent(content);
    // Without an updateDir only the package folder is written.
    PackResult r = ContentPacker::Pack({.content = content.path(), .packageDir = out.path(), .version = "1.2.3.4"});

    ASSERT_EQ(r.bundles.size(), 3u);
    // Bundles are returned in name order, and later checks that use an index depend on it.
    EXPECT_EQ(r.bundles[0].name, "levels/one");
    EXPECT_EQ(r.bundles[1].name, "ui/common");
    EXPECT_EQ(r.bundles[2].name, "ui/main");
    // The result lists direct dependencies only: ui/common, which levels/one reaches through
    // ui/main, is absent here and appears only in the manifest's full list below.
    EXPECT_EQ(r.Find("levels/one")->dependencies, std::vector<std::string>{"ui/main"});  // inferred
    EXPECT_EQ(r.Find("ui/main")->dependencies, std::vector<std::string>{"ui/common"});   // declared
    EXPECT_TRUE(r.Find("ui/common")->dependencies.empty());
    EXPECT_EQ(r.Find("ui/main")->assets, (std::vector<std::string>{"Icon", "Main.lua"}));
    EXPECT_EQ(r.manifestBundleName, "Bundles_J_3_4");

    fs::path bundles = out.path() / "StreamingAssets" / "Bundles";
    for (const auto& b : r.bundles) {
        ASSERT_TRUE(fs::exists(bundles / b.hash)) << b.name;
        // A bundle's file name is the MD5 of its own bytes, so any change to the bytes has to
        // change the name as well.
        EXPECT_EQ(Md5(bundles / b.hash), b.hash);
        EXPECT_EQ(fs::file_size(bundles / b.hash), b.size);
    }
    EXPECT_EQ(Md5(bundles / "Bundles_J_3_4"), r.manifestHash);

    // The index is read straight from the bytes, without loading the bundle, so types and
    // compression can be checked for each asset.
    auto index = Engine::ReadBundleIndex(ReadAll(bundles / r.Find("ui/main")->hash));
    ASSERT_TRUE(index);
    ASSERT_TRUE(index->Find("Main.lua") && index->Find("Icon"));
    EXPECT_EQ(index->Find("Main.lua")->type, "TextAsset");
    EXPECT_EQ(index->Find("Icon")->type, "Texture2D");
    // This bundle's settings do not ask for compression, and its assets are stored with code 0.
    // The compressed bundle in a later test shows code 1.
    EXPECT_EQ(index->Find("Icon")->compression, 0);
    index = Engine::ReadBundleIndex(ReadAll(bundles / r.Find("ui/common")->hash));
    ASSERT_TRUE(index && index->Find("Style"));
    // The type of an .asset file comes from the "type" field of its JSON, not from its extension.
    EXPECT_EQ(index->Find("Style")->type, "Settings");
    index = Engine::ReadBundleIndex(ReadAll(bundles / r.Find("levels/one")->hash));
    ASSERT_TRUE(index && index->Find("Level"));
    EXPECT_EQ(index->Find("Level")->type, "Scene");
    EXPECT_EQ(index->assets.size(), 1u);  // the hidden file is not an asset

    auto common = Engine::AssetBundle::LoadFromFile((bundles / r.Find("ui/common")->hash).string());
    ASSERT_TRUE(common);
    auto text = common->LoadAsset<Engine::TextAsset>("Common");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "common text");

    auto manifestBundle = Engine::AssetBundle::LoadFromFile((bundles / "Bundles_J_3_4").string());
    ASSERT_TRUE(manifestBundle);
    // The manifest is an ordinary asset inside a bundle of its own, loaded under a fixed name.
    auto manifest = manifestBundle->LoadAsset<Engine::AssetBundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->GetAllAssetBundles(), (std::vector<std::string>{"levels/one", "ui/common", "ui/main"}));
    // The hash in the manifest is the bundle's file name, which is what lets a reader go from a
    // bundle name to the file on disk.
    EXPECT_EQ(manifest->GetAssetBundleHash("ui/main").ToString(), r.Find("ui/main")->hash);
    // The manifest follows the chain: ui/main is needed directly and ui/common through it, with
    // the direct one listed first.
    EXPECT_EQ(manifest->GetAllDependencies("levels/one"), (std::vector<std::string>{"ui/main", "ui/common"}));
}

TEST(ContentPackerTest, SameContentGivesSameBytes) {
    TempDir content, a, b;
    WriteContent(content);
    // Compression is switched on for one bundle so that compressed output has to be repeatable
    // too.
    content.Write("UI/Common/bundle.json", R"({"compress": true})");
    ContentPacker::Pack({.content = content.path(), .packageDir = a / "pkg", .updateDir = a / "upd", .version = "1.2.3.4"});
    ContentPacker::Pack({.content = content.path(), .packageDir = b / "pkg", .updateDir = b / "upd", .version = "1.2.3.4"});
    auto first = Snapshot(a.path());
    // That makes 11 files. A package.json is not among them, because neither a package name nor a
    // scenes folder was given.
    EXPECT_EQ(first.size(), 2u * 4u + 2u + 1u);  // 4 bundle files twice, two resources, the list
    // The maps hold paths and bytes, so a file that is missing, renamed or different by one byte
    // makes them unequal.
    EXPECT_EQ(first, Snapshot(b.path()));
}

TEST(ContentPackerTest, OnlyAChangedBundleGetsANewHash) {
    TempDir content, v1, v2;
    WriteContent(content);
    PackResult r1 = ContentPacker::Pack({.content = content.path(), .updateDir = v1.path(), .version = "1.2.3.4"});
    content.Write("UI/Common/Common.txt", "common text, edited");
    // The version changes along with the text, so the equal hashes below also show that the
    // version does not enter the bytes of an ordinary bundle.
    PackResult r2 = ContentPacker::Pack({.content = content.path(), .updateDir = v2.path(), .version = "1.2.3.5"});

    EXPECT_NE(r1.Find("ui/common")->hash, r2.Find("ui/common")->hash);
    EXPECT_EQ(r1.Find("ui/main")->hash, r2.Find("ui/main")->hash);  // a dependency's change is not its own
    EXPECT_EQ(r1.Find("levels/one")->hash, r2.Find("levels/one")->hash);
    // The manifest refers to bundles by hash, so a bundle that keeps its bytes keeps its file name
    // in both update folders.
    EXPECT_EQ(ReadAll(v1 / r1.Find("ui/main")->hash), ReadAll(v2 / r2.Find("ui/main")->hash));
    EXPECT_TRUE(fs::exists(v2 / r2.Find("ui/common")->hash));
    EXPECT_FALSE(fs::exists(v2 / r1.Find("ui/common")->hash));
    EXPECT_TRUE(fs::exists(v1 / "Bundles_J_3_4"));
    EXPECT_TRUE(fs::exists(v2 / "Bundles_J_3_5"));
    EXPECT_FALSE(fs::exists(v2 / "Bundles_J_3_4"));
    // The manifest records the hash of each bundle, so one edited bundle is enough to change it.
    EXPECT_NE(r1.manifestHash, r2.manifestHash);
}

TEST(ContentPackerTest, CompressedBundleReadsBack) {
    TempDir content;
    content.Write("data/bundle.json", R"({"compress": true})");
    // One repeated letter compresses well, so the stored size must come out below the 4096 bytes
    // of the text.
    content.Write("data/Big.txt", std::string(4096, 'x'));
    // The output goes into a subfolder of the content folder that does not exist before this call.
    PackResult r = ContentPacker::Pack({.content = content.path(), .updateDir = content / "out", .version = "0.0.1.0"});
    fs::path file = content / "out" / r.Find("data")->hash;
    auto index = Engine::ReadBundleIndex(ReadAll(file));
    ASSERT_TRUE(index && index->Find("Big"));
    EXPECT_EQ(index->Find("Big")->compression, 1);
    EXPECT_LT(index->Find("Big")->storedSize, 4096u);
    auto bundle = Engine::AssetBundle::LoadFromFile(file.string());
    ASSERT_TRUE(bundle);
    // Loading must undo the compression, so callers get the full text without knowing how it was
    // stored.
    EXPECT_EQ(bundle->LoadAsset<Engine::TextAsset>("Big")->text(), std::string(4096, 'x'));
}

TEST(ContentPackerTest, ContentErrorsNameTheBundle) {
    // Each case is a set of files to write and the pieces of text its error must contain. Checking
    // pieces leaves the rest of the wording free to change.
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        std::vector<std::string> fragments;
    };
    // References and declared dependencies form one graph: in the cycle of two, a declares b while
    // b only refers to a, and it is still reported. Names of assets ignore case, which is why
    // x.txt and X.bytes collide. The last case writes both UI and ui, so it needs a file system
    // that tells them apart.
    const std::vector<Case> cases = {
        {"unknown declared dependency",
         {{"a/x.txt", "x"}, {"a/bundle.json", R"({"dependencies": ["nope"]})"}},
         {"bundle 'a'", "'nope' is not a bundle"}},
        {"reference to an unknown bundle",
         {{"a/x.json", R"({"ref": "bundle:nope/Thing"})"}},
         {"bundle 'a'", "x.json", "bundle:nope/Thing", "'nope' is not a bundle"}},
        {"reference to a missing asset",
         {{"a/x.json", R"({"refs": ["bundle:b/Gone"]})"}, {"b/y.txt", "y"}},
         {"bundle 'a'", "bundle 'b' has no asset 'Gone'"}},
        {"malformed reference", {{"a/x.scene", R"({"objects": ["bundle:b"]})"}}, {"bundle 'a'", "bundle:NAME/ASSET"}},
        {"cycle of two",
         {{"a/x.txt", "x"}, {"a/bundle.json", R"({"dependencies": ["b"]})"},
          {"b/y.json", R"({"back": "bundle:a/x"})"}},
         {"cycle: a -> b -> a"}},
        {"cycle of one", {{"a/x.txt", "x"}, {"a/bundle.json", R"({"dependencies": ["a"]})"}}, {"cycle: a -> a"}},
        {"two files give one asset", {{"a/x.txt", "x"}, {"a/X.bytes", "x"}}, {"bundle 'a'", "'X.bytes' and 'x.txt'"}},
        {"data asset without a type", {{"a/x.asset", R"({"fields": {}})"}}, {"bundle 'a'", "without a \"type\""}},
        {"document that is not JSON", {{"a/x.json", "{oops"}}, {"bundle 'a'", "'x.json' is not valid JSON"}},
        {"unknown setting", {{"a/x.txt", "x"}, {"a/bundle.json", R"({"dependency": []})"}},
         {"bundle 'a'", "unknown key \"dependency\""}},
        {"file in the content root", {{"readme.txt", "x"}}, {"readme.txt", "bundle folders"}},
        {"folders that differ only in case", {{"UI/x.txt", "x"}, {"ui/y.txt", "y"}}, {"bundle 'ui'", "two folders"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New folders for each case keep the files of one from affecting the next, and let the
        // check for an empty output folder apply to this case alone.
        TempDir content, out;
        for (const auto& [path, text] : c.files) content.Write(path, text);
        try {
            ContentPacker::Pack({.content = content.path(), .packageDir = out.path(), .version = "1.2.3.4"});
            // Recorded without leaving the function, so the remaining cases still run; FAIL would
            // end the test here.
            ADD_FAILURE() << "no error";
        } catch (const Engine::FormatException& e) {
            // The fragments are looked up one by one, so their order in the message does not
            // matter.
            for (const auto& f : c.fragments) EXPECT_NE(std::string(e.what()).find(f), std::string::npos) << e.what();
        }
        EXPECT_TRUE(fs::is_empty(out.path()));  // nothing is written for bad content
    }
}

// References are found at any depth: the walk over a document does not recurse.
TEST(ContentPackerTest, FindsReferencesInDeeplyNestedDocuments) {
    TempDir content;
    content.Write("a/x.txt", "x");
    // Deep enough that a walk using one stack frame per level would risk exhausting the stack.
    const std::size_t levels = 100000;
    // The two strings are neighbours in the innermost array: 100000 opening brackets, the strings,
    // then as many closing ones.
    content.Write("b/deep.json", std::string(levels, '[') + R"("bundle:A/X", "bundle:a/nope")" + std::string(levels, ']'));
    try {
        // No output folder is given. The content is still read and checked in full, so errors can
        // be found without writing anything.
        ContentPacker::Pack({.content = content.path(), .version = "1.2.3.4"});
        ADD_FAILURE() << "no error";
    } catch (const Engine::FormatException& e) {
        // The first reference resolved (names ignore case); the second, later in the document, did not.
        EXPECT_STREQ(e.what(), "bundle 'b': 'deep.json' refers to 'bundle:a/nope', and bundle 'a' has no asset 'nope'");
    }
    // The same depth with only the good reference, to show that the failure above came from the
    // second string and not from the nesting.
    content.Write("b/deep.json", std::string(levels, '[') + R"("bundle:A/X")" + std::string(levels, ']'));
    const PackResult r = ContentPacker::Pack({.content = content.path(), .version = "1.2.3.4"});
    // Find gives null for an unknown name, so this has to stop the test before the next line
    // follows the pointer.
    ASSERT_NE(r.Find("b"), nullptr);
    EXPECT_EQ(r.Find("b")->dependencies, std::vector<std::string>{"a"});
}

TEST(ContentPackerTest, RejectsBadVersions) {
    TempDir content;
    content.Write("a/x.txt", "x");
    // A version is four unsigned decimal numbers separated by dots. The list breaks that in turn
    // with no text, too few parts, too many, a letter, an empty part, a sign, a trailing space and
    // a number beyond 32 bits.
    for (const char* v : {"", "1.2.3", "1.2.3.4.5", "1.2.x.4", "1..3.4", "-1.2.3.4", "1.2.3.4 ", "1.2.3.99999999999"}) {
        SCOPED_TRACE(v);
        // A bad version is a mistake in the call, not in the content, so it is an
        // ArgumentException where content errors are FormatExceptions.
        EXPECT_THROW(ContentPacker::Pack({.content = content.path(), .version = v}), Engine::ArgumentException);
    }
    // Parts are handled as numbers and written out again, so the leading zero of 01 is lost while
    // 30 keeps its zero.
    EXPECT_EQ(ContentPacker::Pack({.content = content.path(), .version = "01.2.30.4"}).version, "1.2.30.4");
}

TEST(ContentPackerTest, WritesPackageResourcesAndKeepsOtherFiles) {
    TempDir content, out;
    WriteContent(content);
    out.Write("package.json", R"({"name": "demo", "scenes": ["Boot"]})");
    out.Write("Scenes/Boot.scene", R"({"objects": []})");
    out.Write("Resources/Settings.asset", R"({"type": "Settings", "fields": {}})");
    // An earlier pack is recognised by file name. This name has 32 hexadecimal digits, like the
    // MD5 of a bundle, and the next one starts like a manifest, so both must go; notes.txt fits
    // neither form and must stay.
    out.Write("StreamingAssets/Bundles/0123456789abcdef0123456789abcdef", "a bundle of an earlier pack");
    out.Write("StreamingAssets/Bundles/Bundles_J_3_3", "an earlier manifest");
    out.Write("StreamingAssets/Bundles/notes.txt", "kept");

    PackResult r = ContentPacker::Pack({.content = content.path(), .packageDir = out.path(), .version = "1.2.3.4"});

    // The version is written alone, with no line break after it.
    EXPECT_EQ(ReadAll(out / "Resources/Version.txt"), "1.2.3.4");
    // The expected text is built by hand to fix the exact bytes: two-space indentation, key order,
    // bundles in result order and a final line break. The manifest bundle has no entry.
    std::string expected = "{\n  \"BundleInfoList\": [\n";
    for (std::size_t i = 0; i < r.bundles.size(); ++i)
        expected += "    {\n      \"BundleName\": \"" + r.bundles[i].name + "\",\n      \"HashCode\": \"" +
                    r.bundles[i].hash + "\",\n      \"InVersion\": \"1.2.3.4\",\n      \"ResType\": 0\n    }" +
                    (i + 1 < r.bundles.size() ? ",\n" : "\n");
    expected += "  ]\n}\n";
    EXPECT_EQ(ReadAll(out / "Resources/InAppBundleInfoSet.json"), expected);

    // Without a package name or scenes folder the package.json is left as it was, down to its
    // spacing.
    EXPECT_EQ(ReadAll(out / "package.json"), R"({"name": "demo", "scenes": ["Boot"]})");
    EXPECT_TRUE(fs::exists(out / "Scenes/Boot.scene"));
    EXPECT_TRUE(fs::exists(out / "Resources/Settings.asset"));
    EXPECT_TRUE(fs::exists(out / "StreamingAssets/Bundles/notes.txt"));
    EXPECT_FALSE(fs::exists(out / "StreamingAssets/Bundles/0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(fs::exists(out / "StreamingAssets/Bundles/Bundles_J_3_3"));

    // The package reads them back under their resource names.
    auto pkg = Engine::Package::Open(out.path());
    // Resources are asked for without folder or extension: "Version" finds Resources/Version.txt.
    EXPECT_EQ(pkg->ReadResource("Version"), "1.2.3.4");
    auto set = nlohmann::json::parse(*pkg->ReadResource("InAppBundleInfoSet"));
    ASSERT_EQ(set["BundleInfoList"].size(), 3u);
    // Index 2 is the last of the three bundles in name order.
    EXPECT_EQ(set["BundleInfoList"][2]["BundleName"], "ui/main");
    EXPECT_EQ(set["BundleInfoList"][2]["HashCode"], r.Find("ui/main")->hash);
}

TEST(ContentPackerTest, AddsScenesAndNameToPackageJson) {
    TempDir content, scenes, out;
    content.Write("a/x.txt", "x");
    scenes.Write("download.scene", R"({"objects": []})");
    // This scene is already in the package's list, so adding the folder must not list it twice.
    scenes.Write("Boot.scene", R"({"objects": []})");
    scenes.Write("notes.txt", "not a scene");
    // The name is to be replaced, the scene list extended, and the unrelated key "extra" carried
    // over.
    out.Write("package.json", R"({"name": "old", "scenes": ["Boot"], "extra": 1})");
    ContentPacker::Pack({.content = content.path(), .packageDir = out.path(), .version = "1.2.3.4",
                         .packageName = "demo", .scenesDir = scenes.path()});
    auto pkg = nlohmann::json::parse(ReadAll(out / "package.json"));
    EXPECT_EQ(pkg["name"], "demo");
    EXPECT_EQ(pkg["scenes"], nlohmann::json::array({"Boot", "download"}));  // listed order first, then new ones
    EXPECT_EQ(pkg["extra"], 1);
    EXPECT_EQ(ReadAll(out / "Scenes/download.scene"), R"({"objects": []})");
    // Only .scene files are taken from the scenes folder.
    EXPECT_FALSE(fs::exists(out / "Scenes/notes.txt"));
    EXPECT_EQ(Engine::Package::Open(out.path())->sceneNames(), (std::vector<std::string>{"Boot", "download"}));
}

TEST(ContentPackerTest, UpdateFolderListsEveryFileWithItsMd5) {
    TempDir content, upd;
    WriteContent(content);
    // Unlike old bundles in a package, a file already in the update folder stays there, though it
    // does not enter the list.
    upd.Write("old-file", "kept");
    PackResult r = ContentPacker::Pack({.content = content.path(), .updateDir = upd.path(), .version = "1.2.3.4",
                                        .platform = "ios"});
    auto list = Corvane::Service::Updates::ReadFileList(ReadAll(upd / "filelist.json"));
    EXPECT_EQ(list.platform, "ios");
    EXPECT_EQ(list.version, "1.2.3.4");
    // There is one module for each bundle, in the same order, and a last one called "Bundles" for
    // the manifest file.
    ASSERT_EQ(list.modules.size(), r.bundles.size() + 1);
    for (std::size_t i = 0; i < r.bundles.size(); ++i) {
        EXPECT_EQ(list.modules[i].name, r.bundles[i].name);
        EXPECT_EQ(list.modules[i].version, "1.2.3.4");
    }
    EXPECT_EQ(list.modules.back().name, "Bundles");
    ASSERT_EQ(list.modules.back().files.size(), 1u);
    EXPECT_EQ(list.modules.back().files[0].path, "Bundles_J_3_4");
    std::size_t files = 0;
    for (const auto& m : list.modules)
        for (const auto& f : m.files) {
            ++files;
            // Paths in the list are relative to the update folder. The assertion stops the test
            // before a missing file is hashed.
            ASSERT_TRUE(fs::exists(upd / f.path)) << f.path;
            EXPECT_EQ(Md5(upd / f.path), f.md5) << f.path;
        }
    // Three bundles and the manifest. With old-file in the folder as well, this shows that the
    // list is made from the pack and not from the folder's contents.
    EXPECT_EQ(files, 4u);
    EXPECT_TRUE(fs::exists(upd / "old-file"));
}

TEST(ContentPackerTest, FileListReadsWhatItWrites) {
    using namespace Corvane::Service::Updates;
    // The second module has no files, so an empty list must survive writing and reading too.
    FileList list{"android", "1.0.2.3", {{"ui/main", "1.0.2.3", {{"aa", "bb"}, {"cc", "dd"}}}, {"Bundles", "1.0.2.3", {}}}};
    EXPECT_EQ(ReadFileList(WriteFileList(list)), list);
    // Missing keys are allowed and leave the defaults, whereas the inputs below have the wrong
    // type somewhere, from the document itself down to a single md5, and must be refused.
    EXPECT_EQ(ReadFileList("{}"), FileList{});
    for (const char* bad : {"not json", "[]", R"({"version": 3})", R"({"modules": {}})", R"({"modules": [1]})",
                            R"({"modules": [{"files": [{"md5": false}]}]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ReadFileList(bad), Engine::FormatException);
    }
}

// Runs the corvane command with `args`; returns its exit status, its stderr in `errFile`.
int RunCli(const std::vector<std::string>& args, const fs::path& errFile) { return CorvaneTest::RunCorvane(args, errFile); }

TEST(ContentPackerTest, PackCommandEndToEnd) {
    TempDir content, scenes, out, cli;
    WriteContent(content);
    scenes.Write("Boot.scene", R"({"objects": []})");
    // The error output goes to a folder of its own, so it does not turn up in the snapshot of the
    // output folder.
    fs::path err = cli / "stderr.txt";
    ASSERT_EQ(RunCli({"pack", content.path().string(), "--package", (out / "pkg").string(), "--update",
                      (out / "upd").string(), "--version", "1.2.3.4", "--package-name", "demo", "--scenes",
                      scenes.path().string()},
                     err),
              0)
        << ReadAll(err);

    // The command writes what the library writes.
    TempDir expected;
    // The options repeat the command's arguments, and the folder names pkg and upd match, so both
    // trees can be compared whole.
    ContentPacker::Pack({.content = content.path(), .packageDir = expected / "pkg", .updateDir = expected / "upd",
                         .version = "1.2.3.4", .packageName = "demo", .scenesDir = scenes.path()});
    EXPECT_EQ(Snapshot(out.path()), Snapshot(expected.path()));
    EXPECT_TRUE(fs::exists(out / "pkg/StreamingAssets/Bundles/Bundles_J_3_4"));
    EXPECT_EQ(Engine::Package::Open(out / "pkg")->name(), "demo");

    // Replaces the settings of a good bundle with a dependency that does not exist, so the next
    // run fails on its content.
    content.Write("UI/Main/bundle.json", R"({"dependencies": ["ui/missing"]})");
    EXPECT_EQ(RunCli({"pack", content.path().string(), "--package", (out / "bad").string(), "--version", "1.2.3.4"},
                     err),
              1);
    EXPECT_NE(ReadAll(err).find("bundle 'ui/main': the dependency 'ui/missing' is not a bundle"), std::string::npos)
        << ReadAll(err);
    // Exit status 2 stands for a wrong command line and 1 for bad content. The command insists on
    // an output folder, although the library call works without one.
    EXPECT_EQ(RunCli({"pack", content.path().string(), "--version", "1.2.3.4"}, err), 2);  // no output asked for
}

} // namespace
