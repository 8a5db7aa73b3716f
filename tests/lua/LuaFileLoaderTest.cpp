/*
 * Tests where Lua scripts are found and read: in an opened bundle first, then in the package's
 * resources, with search paths used for locating files on disk. The fixture packs a small package,
 * starts a player on it and loads the bundle manifest, after which a test can open bundles by
 * stepping frames until a callback arrives. The loader is a shared instance and beZip a static
 * flag, so both are reset around each test. Where signatures matter, a SignatureLoader is placed
 * over ReadFile to show which bytes are accepted as scripts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "assets/AssetService.h"
#include "core/Platform.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/runtime/Application.h"
#include "lua/LuaAsset.h"
#include "lua/LuaFileLoader.h"
#include "lua/ScriptLoadError.h"
#include "lua/SignatureLoader.h"
#include "support/LogCapture.h"
#include "support/ScriptFixture.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

using Corvane::Service::AssetService;
using CorvaneTest::ScriptFixture;
using CorvaneTest::TempDir;
using LuaFramework::LuaFileLoader;

namespace {

// Exists only in the bundle, so reading it shows whether the bundle was consulted.
const std::string kUpdateFlow = "print('update flow')";

// A package whose "luascripts" bundle holds Basic/UpdateFlow.lua and Both.lua, and whose
// resources hold Lua/x.lua and Lua/Both.lua; a started asset service with its manifest.
class LuaFileLoaderTest : public ::testing::Test {
protected:
    // The order matters: the package must be on disk before the player opens it, the asset service
    // starts once the player runs, and the manifest must be registered before a test asks for a
    // bundle.
    void SetUp() override {
        LuaFileLoader::Instance()->Dispose();
        LuaFileLoader::set_beZip(false);
        // Both.lua has different text in the bundle and in the resources, so the bytes read tell
        // which source answered.
        ScriptFixture::PackPackage(package.path(), {{"Basic/UpdateFlow.lua", kUpdateFlow}, {"Both.lua", "bundle"}},
                                   {{"Other/note.txt", "a note"}});
        package.Write("Resources/Lua/x.lua.bytes", "resource x");
        package.Write("Resources/Lua/Both.lua.bytes", "resource both");
        package.Write("Resources/Lua/Basic/Plain.lua.bytes", "print('plain')");
        player = std::make_unique<CorvaneTest::SteppedPlayer>(CorvaneTest::SteppedPlayerOptions{
            .packagePath = package.path(), .persistentDataPath = persistent.path()});
        AssetService::Init(nullptr);
        bool registered = false;
        AssetService::LoadManifest("Bundles", [&] { registered = true; });
        // Loading finishes over several frames, so frames are run until the callback has set the
        // flag. A timeout fails here, and GoogleTest then skips the test body.
        ASSERT_TRUE(RunUntil([&] { return registered; }));
    }
    // Runs while the player still exists, since members are destroyed only afterwards.
    void TearDown() override {
        LuaFileLoader::Instance()->Dispose();
        LuaFileLoader::set_beZip(false);
    }

    template <class Pred>
    bool RunUntil(Pred pred, int maxFrames = 3000) {
        return player->RunUntil(pred, maxFrames);
    }

    // Returns once the bundle is open, because AddSearchBundle only starts the opening and reads
    // do not see the bundle before it completes.
    void OpenScripts() {
        bool open = false;
        LuaFileLoader::Instance()->AddSearchBundle("luascripts", [&] { open = true; });
        ASSERT_TRUE(RunUntil([&] { return open; }));
    }

    // Declared before player, so they are destroyed after it and the directories outlast the
    // player that uses them.
    TempDir package, persistent;
    std::unique_ptr<CorvaneTest::SteppedPlayer> player;
};

} // namespace

// Bundle names turn slashes into underscores, are lowercased, and end in .lua.bytes; resource
// names keep case and slashes under Lua/. A .lua suffix already present is not doubled. For
// resources that check is case-sensitive: Up.LUA becomes Lua/Up.LUA.lua, while its bundle name is
// up.lua.bytes.
TEST(LuaFileLoaderNames, BundleAssetAndResourceNames) {
    struct Case {
        const char* module;
        const char* asset;
        const char* resource;
    } cases[] = {
        {"Basic/UpdateFlow", "basic_updateflow.lua.bytes", "Lua/Basic/UpdateFlow.lua"},
        {"x.lua", "x.lua.bytes", "Lua/x.lua"},
        {"A/B/c", "a_b_c.lua.bytes", "Lua/A/B/c.lua"},
        {"Up.LUA", "up.lua.bytes", "Lua/Up.LUA.lua"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LuaFileLoader::BundleAssetName(c.module), c.asset);
        EXPECT_EQ(LuaFileLoader::ResourceName(c.module), c.resource);
    }
}

TEST_F(LuaFileLoaderTest, ReadsTheBundleFirstThenTheResources) {
    auto loader = LuaFileLoader::Instance();
    // While the bundle is closed, reads fall through to the resources.
    EXPECT_EQ(loader->ReadFile("Both"), "resource both");
    // This script is only in the bundle, so there is nothing to fall back to.
    EXPECT_EQ(loader->ReadFile("Basic/UpdateFlow"), std::nullopt);

    OpenScripts();
    ASSERT_EQ(loader->zipMap().count("luascripts"), 1u);
    // ReadFile returns the stored bytes with the signature still on them; checking and removing it
    // is left to SignatureLoader.
    EXPECT_EQ(loader->ReadFile("Basic/UpdateFlow"), ScriptFixture::Sign(kUpdateFlow));
    // Bundle names are lowercased and the suffix is optional, so this spelling reaches the same
    // asset.
    EXPECT_EQ(loader->ReadFile("basic/updateflow.lua"), ScriptFixture::Sign(kUpdateFlow));
    EXPECT_EQ(loader->ReadFile("Both"), ScriptFixture::Sign("bundle"));
    EXPECT_EQ(loader->ReadFile("x.lua"), "resource x");
    EXPECT_EQ(loader->ReadFile("x"), "resource x");
    EXPECT_EQ(loader->ReadFile("nowhere"), std::nullopt);
    // Reading again gives the same bytes (the asset was let go after the first read).
    EXPECT_EQ(loader->ReadFile("Basic/UpdateFlow"), ScriptFixture::Sign(kUpdateFlow));

    // The verifying loader over the file loader, as the Lua manager makes it.
    LuaFramework::SignatureLoader verifier(ScriptFixture::Keys().publicKeyText, [](const std::string& name) {
        // The pair carries the mode flag along with the bytes, and the verifier depends on both.
        return std::make_pair(LuaFileLoader::beZip(), LuaFileLoader::Instance()->ReadFile(name));
    });
    EXPECT_EQ(verifier.Load("Basic/UpdateFlow"), kUpdateFlow);
    // Resource x is stored unsigned. With beZip false that is refused with an exception, not
    // reported as a missing script.
    EXPECT_THROW(verifier.Load("x"), LuaFramework::ScriptLoadError);

    // Keeps a reference of its own, because removal drops the map entry and the bundle's state is
    // checked afterwards.
    Engine::Ref<Engine::AssetBundle> bundle = loader->zipMap().at("luascripts");
    loader->RemoveSearchBundle("luascripts");
    EXPECT_TRUE(bundle->isUnloaded());
    EXPECT_TRUE(loader->zipMap().empty());
    EXPECT_EQ(loader->ReadFile("Both"), "resource both");
    loader->RemoveSearchBundle("luascripts");  // nothing to do
}

TEST_F(LuaFileLoaderTest, OnlyTheBundleUnderTheScriptNameIsRead) {
    auto loader = LuaFileLoader::Instance();
    bool open = false;
    loader->AddSearchBundle("other", [&] { open = true; });
    ASSERT_TRUE(RunUntil([&] { return open; }));
    ASSERT_TRUE(loader->zipMap().at("other"));
    // A bundle is open, but not the one named luascripts, so script reads do not look into it.
    EXPECT_EQ(loader->ReadFile("Basic/UpdateFlow"), std::nullopt);
    EXPECT_EQ(loader->ReadFile("Both"), "resource both");
}

TEST_F(LuaFileLoaderTest, ABundleWithoutAFileIsNeverOpenedAndNeverCallsBack) {
    // Created before the request so that the error is captured whenever it is logged.
    CorvaneTest::LogCapture log;
    auto loader = LuaFileLoader::Instance();
    bool called = false;
    loader->AddSearchBundle("nosuchbundle", [&] { called = true; });
    // Leaves time for a late callback, which would turn called true.
    player->RunFrames(10);
    EXPECT_FALSE(called);
    EXPECT_TRUE(loader->zipMap().empty());
    EXPECT_TRUE(log.Has(Engine::LogType::Error, "在用户目录以及StreamingAssets中都找不到bundle  名字为nosuchbundle"));
}

TEST_F(LuaFileLoaderTest, DevelopmentModeCallsBackAtOnceAndRunsResourceScriptsAsStored) {
    LuaFileLoader::set_beZip(true);
    auto loader = LuaFileLoader::Instance();
    int calls = 0;
    loader->AddSearchBundle("luascripts", [&] { ++calls; });
    // No frame has run yet, so the callback came from inside AddSearchBundle itself.
    EXPECT_EQ(calls, 1);
    // In this mode no bundle is opened, and a null callback is accepted.
    loader->AddSearchBundle("luascripts", nullptr);
    player->RunFrames(5);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(loader->zipMap().empty());

    LuaFramework::SignatureLoader verifier(ScriptFixture::Keys().publicKeyText, [](const std::string& name) {
        return std::make_pair(LuaFileLoader::beZip(), LuaFileLoader::Instance()->ReadFile(name));
    });
    // With beZip true the stored text is returned without a signature, where the other mode throws
    // for an unsigned resource.
    EXPECT_EQ(verifier.Load("Basic/Plain"), "print('plain')");
    // UpdateFlow is only in the bundle, which this mode does not open. A script that is not found
    // gives nullopt instead of an exception.
    EXPECT_EQ(verifier.Load("Basic/UpdateFlow"), std::nullopt);

    // Init leaves the search paths alone in this mode.
    LuaFileLoader::Init();
    EXPECT_TRUE(loader->searchPaths().empty());
}

TEST_F(LuaFileLoaderTest, InitAppendsTheLuaDirectoryOnce) {
    EXPECT_EQ(LuaFileLoader::luaDir(), Engine::Application::dataPath() + "/Script/Lua");
    EXPECT_EQ(LuaFileLoader::luaResDir(), Corvane::Platform::runtimeAssetBundlePath());
    // Added before Init to show that Init appends after existing paths; the second Init finds its
    // directory present and leaves the list at two entries.
    LuaFileLoader::Instance()->AddSearchPath("first/?.lua");
    LuaFileLoader::Init();
    LuaFileLoader::Init();
    EXPECT_EQ(LuaFileLoader::Instance()->searchPaths(),
              (std::vector<std::string>{"first/?.lua", LuaFileLoader::luaDir()}));
}

TEST_F(LuaFileLoaderTest, DisposeClosesEverythingAndLetsGoOfTheInstance) {
    OpenScripts();
    // Holding the old instance lets the test inspect it after Dispose and compare it with its
    // successor.
    auto loader = LuaFileLoader::Instance();
    loader->AddSearchPath("p/?.lua");
    Engine::Ref<Engine::AssetBundle> bundle = loader->zipMap().at("luascripts");
    loader->Dispose();
    EXPECT_TRUE(bundle->isUnloaded());
    EXPECT_TRUE(loader->searchPaths().empty());
    EXPECT_TRUE(loader->zipMap().empty());
    auto fresh = LuaFileLoader::Instance();
    EXPECT_NE(fresh, loader);
    // Dispose on a loader that has been replaced must not discard the current instance.
    loader->Dispose();  // no longer the instance: nothing happens
    EXPECT_EQ(LuaFileLoader::Instance(), fresh);

    // A bundle that finishes opening after its loader was disposed is closed again.
    bool called = false;
    // Disposed before a frame has run, while the bundle is still opening.
    fresh->AddSearchBundle("luascripts", [&] { called = true; });
    fresh->Dispose();
    // The predicate is never true, so this simply runs 300 frames, giving the opening time to
    // finish. Neither the callback nor either loader's map may show the bundle afterwards.
    RunUntil([] { return false; }, 300);
    EXPECT_FALSE(called);
    EXPECT_TRUE(LuaFileLoader::Instance()->zipMap().empty());
    EXPECT_TRUE(fresh->zipMap().empty());
}

TEST_F(LuaFileLoaderTest, SearchPathsKeepTheirOrderAndRefuseDuplicates) {
    auto loader = LuaFileLoader::Instance();
    // One attempt to add a path: where it should go and whether it should be accepted.
    struct Step {
        const char* path;
        bool front;
        bool added;
    } steps[] = {{"a/?.lua", false, true}, {"b/?.lua", false, true}, {"c/?.lua", true, true},
                 {"a/?.lua", true, false}, {"b/?.lua", false, false}};
    // The first three steps give a, then a b, then c a b. Asking for a at the front again is
    // refused and does not move it.
    for (const auto& s : steps) EXPECT_EQ(loader->AddSearchPath(s.path, s.front), s.added) << s.path;
    EXPECT_EQ(loader->searchPaths(), (std::vector<std::string>{"c/?.lua", "a/?.lua", "b/?.lua"}));
    EXPECT_TRUE(loader->RemoveSearchPath("a/?.lua"));
    EXPECT_FALSE(loader->RemoveSearchPath("a/?.lua"));
    EXPECT_EQ(loader->searchPaths(), (std::vector<std::string>{"c/?.lua", "b/?.lua"}));
}

TEST_F(LuaFileLoaderTest, FindFileAndFindFileError) {
    TempDir dir;
    dir.Write("two/a/b.lua", "--");
    dir.Write("one/other.lua", "--");
    auto loader = LuaFileLoader::Instance();
    loader->AddSearchPath((dir / "one").string() + "/?.lua");
    loader->AddSearchPath((dir / "two").string() + "/?.lua");
    // An empty name gives an empty string, which is distinct from the nullopt for a file that was
    // not found.
    EXPECT_EQ(loader->FindFile(""), std::string());
    // A rooted name skips the search paths and is returned without needing to exist; .lua is
    // appended only if it is missing.
    EXPECT_EQ(loader->FindFile("/abs/mod"), "/abs/mod.lua");
    EXPECT_EQ(loader->FindFile("/abs/mod.lua"), "/abs/mod.lua");
    // The name without its suffix replaces the ? in each path in turn. Directory one has no
    // a/b.lua, so the search goes on to two.
    EXPECT_EQ(loader->FindFile("a/b"), (dir / "two").string() + "/a/b.lua");
    EXPECT_EQ(loader->FindFile("a/b.lua"), (dir / "two").string() + "/a/b.lua");
    EXPECT_EQ(loader->FindFile("other"), (dir / "one").string() + "/other.lua");
    EXPECT_EQ(loader->FindFile("none"), std::nullopt);

    // Drops the two temporary paths, so the message below lists only D from the search paths.
    loader->Dispose();
    loader = LuaFileLoader::Instance();
    loader->AddSearchPath("D/?.lua");
    // One line for each place tried, in order: the search paths, the Resources directory, then the
    // bundle directory. The name has its suffix removed first, so a/b and a/b.lua give the same
    // text.
    const std::string expected = "\n\tno file 'D/a/b.lua'\n\tno file './Resources/a/b.lua'\n\tno file '" +
                                 LuaFileLoader::luaResDir() + "/a/b.lua'";
    EXPECT_EQ(loader->FindFileError("a/b.lua"), expected);
    EXPECT_EQ(loader->FindFileError("a/b"), expected);
    // No search is made for a rooted name, so the message is just the name.
    EXPECT_EQ(loader->FindFileError("/rooted/x.lua"), "/rooted/x.lua");
}
