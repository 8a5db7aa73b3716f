// New content is on trial until its main script has started: boots that never get there are
// counted, the third goes back to the version before it and that version is not installed again.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "assets/AssetService.h"
#include "assets/AssetTestContent.h"
#include "assets/ContentTrial.h"
#include "support/LogCapture.h"

using namespace Corvane::Service;
using CorvaneTest::AssetTestContent;
using CorvaneTest::LogCapture;

namespace {

// Read in binary, so that line breaks reach the comparison unchanged. A file that cannot be opened
// gives an empty string.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string CurrentVersion() {
    auto* s = AssetService::instance();
    return std::to_string(s->OsEnum()) + "." + std::to_string(s->ChanelEnum()) + "." +
           std::to_string(s->MainVersion()) + "." + std::to_string(s->SubVersion());
}

// A package 1.2.5.0 and what an update flow leaves in the user directory; each Boot() is a new
// run of the application (a fresh runtime and asset service).
class Boots {
public:
    // The package has no bundles of its own; what matters to these tests is its version, the last
    // resort when a trial fails.
    Boots() {
        content.SetResource("Version", "1.2.5.0");
        content.SetInAppBundles({});
    }
    // Version.txt and the version's manifest bundle, as the update flow writes them.
    void Install(const std::string& version, const std::string& marker) const {
        content.WriteUser(marker, AssetTestContent::ManifestBytes({}));
        content.WriteUser("Version.txt", version);
    }
    void Boot() {
        // Only the runtime is renewed. The content directories belong to the object and stay,
        // which is how the boot count reaches the next run.
        player.reset();
        player = std::make_unique<CorvaneTest::SteppedPlayer>(CorvaneTest::SteppedPlayerOptions{
            .packagePath = content.package().path(), .persistentDataPath = content.persistent().path()});
        AssetService::Init(nullptr);
    }
    ContentTrial::Record Record() const {
        // Gives a default record when none can be read, so a test that depends on the file being
        // absent has to look for the file itself.
        return ContentTrial::ReadRecord((content.userDir() / ContentTrial::kRecordFile).string()).value_or(
            ContentTrial::Record{});
    }
    std::string VersionTxt() const { return ReadFile(content.userDir() / "Version.txt"); }

    AssetTestContent content;
    std::unique_ptr<CorvaneTest::SteppedPlayer> player;
};

const char* kOnTrial1 = "Content 1.2.5.3 is on trial: boot 1 of 2 before its main script has started "
                        "(content 1.2.5.0 is kept to go back to)";
// The 2 in this text is the limit, not the recorded count: the same line is expected for a record
// that already says 7 boots.
const char* kWentBack = "Content 1.2.5.3 did not start its main script in 2 boots in a row; going back to "
                        "content 1.2.5.0";

} // namespace

TEST(ContentTrial, AVersionWhoseMainNeverStartsIsLeftOnTheThirdBootAndNotTakenAgain) {
    Boots app;
    app.Install("1.2.5.3", "Bundles_J_5_3");
    // The rows are successive boots of one installation, not separate cases, so their order
    // matters. Two boots are spent on trial, the third goes back and sets the count to 0, and the
    // fourth finds nothing left to undo.
    struct Expect {
        const char* current;
        bool onTrial;
        int boots;
        const char* line;  // expected in this boot's log
    } boots[] = {
        {"1.2.5.3", true, 1, kOnTrial1},
        {"1.2.5.3", true, 2,
         "Content 1.2.5.3 is on trial: boot 2 of 2 before its main script has started (content 1.2.5.0 is kept "
         "to go back to)"},
        {"1.2.5.0", false, 0, kWentBack},
        {"1.2.5.0", false, 0, nullptr},
    };
    for (std::size_t i = 0; i < std::size(boots); ++i) {
        SCOPED_TRACE("boot " + std::to_string(i + 1));
        // Created before the boot, because the expected lines are logged while the asset service
        // starts.
        LogCapture log;
        app.Boot();
        EXPECT_EQ(CurrentVersion(), boots[i].current);
        EXPECT_EQ(AssetService::instance()->contentTrial().onTrial(), boots[i].onTrial);
        EXPECT_EQ(app.Record().boots, boots[i].boots);
        if (boots[i].line) {
            EXPECT_TRUE(log.Has(boots[i].line)) << boots[i].line;
        }
        // Index 2 is the third boot, the one that goes back.
        if (i == 2) {
            EXPECT_TRUE(log.Has(Engine::LogType::Warning, kWentBack));
            // The version record names the version gone back to; the rejected version's files stay.
            EXPECT_EQ(app.VersionTxt(), "1.2.5.0");
            EXPECT_TRUE(std::filesystem::exists(app.content.userDir() / "Bundles_J_5_3"));
        }
        if (i == 3) {
            EXPECT_FALSE(log.Contains("going back"));
        }
        // A Restart in the same run counts no further boot.
        AssetService::instance()->Restart();
        EXPECT_EQ(app.Record().boots, boots[i].boots);
        // The version is refused from the third boot on, not while it still has a boot left.
        EXPECT_EQ(AssetService::IsVersionRejected("1.2.5.3"), i >= 2);
    }
    // Whitespace around the text does not hide a rejected version, while a text that is no version
    // counts as not rejected.
    EXPECT_TRUE(AssetService::IsVersionRejected(" 1.2.5.3\n"));
    EXPECT_FALSE(AssetService::IsVersionRejected("1.2.5.4"));
    EXPECT_FALSE(AssetService::IsVersionRejected("not a version"));

    // Another version from the server is installed and tried as usual; the rejection stays.
    app.Install("1.2.5.4", "Bundles_J_5_4");
    LogCapture log;
    AssetService::instance()->Restart();
    // A Restart is enough to pick up the new version, without a new run of the application.
    EXPECT_EQ(CurrentVersion(), "1.2.5.4");
    EXPECT_TRUE(AssetService::instance()->contentTrial().onTrial());
    EXPECT_EQ(app.Record(), (ContentTrial::Record{.version = "1.2.5.4", .previous = "1.2.5.0", .boots = 1,
                                                  .passed = false, .rejected = "1.2.5.3"}));
}

TEST(ContentTrial, AVersionWhoseMainStartedIsNoLongerOnTrial) {
    // The limit is two boots, so the cases cover both chances a version has: its script starts in
    // the first boot or in the second and last.
    struct Case {
        const char* what;
        int failedBoots;  // before the boot whose main script starts
    } cases[] = {{"first boot", 0}, {"after a failed boot", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Boots app;
        app.Install("1.2.5.3", "Bundles_J_5_3");
        // A boot that is not followed by NoteMainStarted is a failed one; no script runs in these
        // tests.
        for (int i = 0; i < c.failedBoots; ++i) app.Boot();
        app.Boot();
        ASSERT_TRUE(AssetService::instance()->contentTrial().onTrial());
        LogCapture log;
        // Reports by hand what otherwise follows once the main script has returned.
        AssetService::NoteMainStarted();
        EXPECT_TRUE(log.Has("Content 1.2.5.3 passed its trial: its main script started"));
        EXPECT_FALSE(AssetService::instance()->contentTrial().onTrial());
        EXPECT_TRUE(app.Record().passed);
        // A second start in the same run changes nothing.
        AssetService::NoteMainStarted();
        EXPECT_TRUE(app.Record().passed);
        // Three boots go past the limit of two, so a version whose boots were still being counted
        // would be given up here.
        for (int boot = 0; boot < 3; ++boot) {
            LogCapture later;
            app.Boot();
            EXPECT_EQ(CurrentVersion(), "1.2.5.3");
            EXPECT_FALSE(AssetService::instance()->contentTrial().onTrial());
            EXPECT_FALSE(later.Contains("on trial"));
        }
        EXPECT_FALSE(AssetService::IsVersionRejected("1.2.5.3"));
    }
}

TEST(ContentTrial, WhereAFailedVersionGoesBackTo) {
    using Record = ContentTrial::Record;
    struct Case {
        const char* what;
        std::optional<std::string> record;  // the record's text before the first boot
        const char* installed;              // Version.txt
        std::vector<const char*> markers;   // manifest bundles in the user directory
        // 3 stands for two boots on trial and a third that goes back. 1 means the record has
        // settled it already, by naming the version as rejected or by a count such as 7, beyond
        // the limit of 2.
        int bootsUntilBack;                 // the boot (from 1) that goes back
        const char* current;                // then
        const char* warning;
    } cases[] = {
        {"to the version that passed before", R"({"version":"1.2.5.2","previous":"1.2.5.0","boots":0,"passed":true})",
         "1.2.5.3", {"Bundles_J_5_2", "Bundles_J_5_3"}, 3, "1.2.5.2",
         "Content 1.2.5.3 did not start its main script in 2 boots in a row; going back to content 1.2.5.2"},
        {"to the package when the version before has lost its manifest",
         R"({"version":"1.2.5.2","previous":"1.2.5.0","boots":0,"passed":true})", "1.2.5.3", {"Bundles_J_5_3"}, 3,
         "1.2.5.0",
         "Content 1.2.5.3 did not start its main script in 2 boots in a row; going back to content 1.2.5.0"},
        {"at once when the installed version was rejected before",
         R"({"version":"1.2.5.2","previous":"","boots":0,"passed":true,"rejected":"1.2.5.3"})", "1.2.5.3",
         {"Bundles_J_5_2", "Bundles_J_5_3"}, 1, "1.2.5.2",
         "Content 1.2.5.3 failed its trial before; going back to content 1.2.5.2"},
        {"a damaged record is started afresh", "{not a record", "1.2.5.3", {"Bundles_J_5_3"}, 3, "1.2.5.0",
         kWentBack},
        {"a record of boots beyond the limit", R"({"version":"1.2.5.3","previous":"1.2.5.0","boots":7,"passed":false})",
         "1.2.5.3", {"Bundles_J_5_3"}, 1, "1.2.5.0", kWentBack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Boots app;
        for (const char* m : c.markers) app.content.WriteUser(m, AssetTestContent::ManifestBytes({}));
        app.content.WriteUser("Version.txt", c.installed);
        // The text goes in unchecked, which lets one case supply a record that cannot be parsed.
        if (c.record) app.content.WriteUser(ContentTrial::kRecordFile, *c.record);
        for (int boot = 1; boot <= c.bootsUntilBack; ++boot) {
            LogCapture log;
            app.Boot();
            // Every boot before the last must stay on the installed version, so going back too
            // early fails as well.
            if (boot < c.bootsUntilBack) {
                EXPECT_EQ(CurrentVersion(), c.installed) << "boot " << boot;
                EXPECT_FALSE(log.Contains("going back")) << "boot " << boot;
                continue;
            }
            EXPECT_EQ(CurrentVersion(), c.current);
            EXPECT_TRUE(log.Has(Engine::LogType::Warning, c.warning)) << c.warning;
            EXPECT_TRUE(AssetService::IsVersionRejected(c.installed));
        }
        const Record r = app.Record();
        EXPECT_EQ(r.rejected, c.installed);
        // The version gone back to is recorded as passed; otherwise it would go on trial itself at
        // the next boot.
        EXPECT_TRUE(r.passed);
        // The next boot stays where it went.
        LogCapture log;
        // One more boot shows that the result was stored and does not just hold for the run that
        // decided it.
        app.Boot();
        EXPECT_EQ(CurrentVersion(), c.current);
        EXPECT_FALSE(log.Contains("going back"));
    }
}

TEST(ContentTrial, ANewerVersionInstalledDuringATrialKeepsTheVersionThatPassed) {
    Boots app;
    app.Install("1.2.5.3", "Bundles_J_5_3");
    app.Boot();  // 1.2.5.3 fails to start its main script
    // Replaces the version in the middle of its trial, with one of its two boots used.
    app.Install("1.2.5.4", "Bundles_J_5_4");
    app.Boot();
    EXPECT_EQ(CurrentVersion(), "1.2.5.4");
    EXPECT_EQ(app.Record(), (ContentTrial::Record{.version = "1.2.5.4", .previous = "1.2.5.0", .boots = 1,
                                                  .passed = false, .rejected = ""}));
}

TEST(ContentTrial, ThePackagesOwnContentIsNeverOnTrial) {
    Boots app;
    // Four boots go one past the third, where content on trial would be given up.
    for (int boot = 0; boot < 4; ++boot) {
        app.Boot();
        EXPECT_EQ(CurrentVersion(), "1.2.5.0");
        EXPECT_FALSE(AssetService::instance()->contentTrial().onTrial());
        AssetService::NoteMainStarted();
    }
    // Reporting a started script without a trial must not create a record either.
    EXPECT_FALSE(std::filesystem::exists(app.content.userDir() / ContentTrial::kRecordFile));
}
