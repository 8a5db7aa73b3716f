// The trial ends where the Lua manager's Main has returned: signed content whose main script
// raises an error never passes, and after two such boots the packaged content runs again.
#include <gtest/gtest.h>

#include "assets/AssetService.h"
#include "assets/ContentTrial.h"
#include "content/ContentPacker.h"
#include "lua/LuaFileLoader.h"
#include "lua/LuaManager.h"
#include "support/LogCapture.h"
#include "support/ScriptFixture.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

using Corvane::Service::AssetService;
using Corvane::Service::ContentTrial;
using CorvaneTest::LogCapture;
using CorvaneTest::ScriptFixture;
using LuaFramework::LuaFileLoader;
using LuaFramework::LuaManager;

namespace {

const char* kGoodMain = "function Main() Debug.Log('main ran on ' .. AssetService.instance.SubVersion) end\n";
// Boot recognises this script by the words "is broken" in the log; they must not turn up in the
// good script's output.
const char* kBrokenMain = "function Main() error('the new main script is broken') end\n";

// Player and Lua state are rebuilt on each Boot, while the two directories live as long as the
// test. The version file and the trial record therefore carry over from one boot to the next.
class ContentTrialMain : public ::testing::Test {
protected:
    // The package gets the working script, so there is something that runs once an installed
    // version has been given up.
    void SetUp() override { ScriptFixture::PackPackage(package.path(), {{"Basic/Main.lua", kGoodMain}}); }
    void TearDown() override {
        player.reset();
        LuaFileLoader::Instance()->Dispose();
    }

    // Content 1.0.1.1 with this main script, installed as the update flow installs it.
    void Install(const std::string& main) {
        // Needed only while the packer reads it; the packed result goes to the bundles folder in
        // the persistent directory.
        CorvaneTest::TempDir update;
        update.Write("LuaScripts/Basic/Main.lua", main);
        Corvane::Content::ContentPacker::Pack({.content = update.path(),
                                               .updateDir = bundles(),
                                               .version = "1.0.1.1",
                                               .signingKey = ScriptFixture::Keys().privatePemFile});
        // Written last, once the files of the version it names are in place.
        persistent.Write("assets/bundles/Version.txt", "1.0.1.1");
    }

    // One run of the game: the services, the manifest, then the main script. True when its Main
    // returned.
    bool Boot(LogCapture& log) {
        // The old player is dropped before the new one is built; assigning alone would construct
        // the second while the first still exists. The caller passes a fresh log for each boot,
        // because a "main ran" left from an earlier one would end the wait below at once and give
        // the wrong answer.
        player.reset();
        LuaFileLoader::Instance()->Dispose();
        LuaFileLoader::set_beZip(false);
        player = std::make_unique<CorvaneTest::SteppedPlayer>(
            CorvaneTest::SteppedPlayerOptions{.packagePath = package.path(), .persistentDataPath = persistent.path()});
        AssetService::Init(nullptr);
        bool registered = false;
        AssetService::LoadManifest("Bundles", [&] { registered = true; });
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot be
        // used in a function returning bool.
        EXPECT_TRUE(player->RunUntil([&] { return registered; }));
        LuaManager::Init();
        LuaManager::StartMain();
        // Either outcome ends the wait, so a script that raises its error does not use up all the
        // frames.
        EXPECT_TRUE(player->RunUntil([&] { return log.Contains("main ran") || log.Contains("is broken"); }));
        return log.Contains("main ran");
    }

    std::filesystem::path bundles() const { return persistent.path() / "assets" / "bundles"; }
    ContentTrial::Record Record() const {
        // Where no record can be read, a default one is returned, so the checks fail with a plain
        // comparison instead of an exception.
        return ContentTrial::ReadRecord((bundles() / ContentTrial::kRecordFile).string()).value_or(ContentTrial::Record{});
    }

    CorvaneTest::TempDir package, persistent;
    std::unique_ptr<CorvaneTest::SteppedPlayer> player;
};

TEST_F(ContentTrialMain, AMainScriptThatRaisesAnErrorFailsTwoBootsAndThePackageRunsOnTheThird) {
    Install(kBrokenMain);
    for (int boot = 1; boot <= 2; ++boot) {
        LogCapture log;
        EXPECT_FALSE(Boot(log)) << "boot " << boot;
        EXPECT_TRUE(AssetService::instance()->contentTrial().onTrial());
        // The boot is counted even though Main did not return: the record holds 1 after the first
        // boot and 2 after the second.
        EXPECT_EQ(Record().boots, boot);
        EXPECT_FALSE(Record().passed);
    }
    LogCapture log;
    EXPECT_TRUE(Boot(log));
    EXPECT_TRUE(log.Has(Engine::LogType::Warning, "Content 1.0.1.1 did not start its main script in 2 boots in a "
                                                  "row; going back to content 1.0.1.0"));
    // SubVersion 0 proves that the package's own script ran, not just that some script did.
    EXPECT_TRUE(log.Has("main ran on 0"));
    EXPECT_TRUE(AssetService::IsVersionRejected("1.0.1.1"));
    EXPECT_FALSE(AssetService::instance()->contentTrial().onTrial());
}

TEST_F(ContentTrialMain, AMainScriptThatReturnsEndsTheTrial) {
    Install(kGoodMain);
    LogCapture log;
    EXPECT_TRUE(Boot(log));
    EXPECT_TRUE(log.Has("main ran on 1"));
    EXPECT_TRUE(log.Has("Content 1.0.1.1 passed its trial: its main script started"));
    // The version kept to go back to is the package's, as no other content had passed before.
    EXPECT_EQ(Record(), (ContentTrial::Record{.version = "1.0.1.1", .previous = "1.0.1.0", .boots = 1,
                                              .passed = true, .rejected = ""}));
    // Three further boots are one more than the two a trial allows. If a passed version were still
    // counted, the last of them would fall back and log "main ran on 0".
    for (int boot = 0; boot < 3; ++boot) {
        LogCapture later;
        EXPECT_TRUE(Boot(later));
        EXPECT_TRUE(later.Has("main ran on 1"));
        EXPECT_FALSE(AssetService::instance()->contentTrial().onTrial());
    }
}

} // namespace
