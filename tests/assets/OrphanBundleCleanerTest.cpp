// Once new content has passed its trial, bundle files that neither it nor the version kept
// beside it uses leave the user directory; nothing else does.
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "assets/AssetService.h"
#include "assets/AssetTestContent.h"
#include "assets/ContentTrial.h"
#include "assets/OrphanBundleCleaner.h"
#include "schedule/ThreadPool.h"
#include "support/LogCapture.h"

using namespace Corvane::Service;
using CorvaneTest::AssetTestContent;
using CorvaneTest::LogCapture;
using CorvaneTest::TestBundle;

namespace {

// Looks at one level only and lists directories along with files, so a directory that disappeared
// would be noticed too.
std::set<std::string> FilesIn(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The name is also used as the entry's value, so two bundles differ in more than their name.
TestBundle Bundle(const std::string& name) { return AssetTestContent::Bundle(name, {{"a", name}}); }

} // namespace

TEST(OrphanBundleCleaner, NamesItMayRemove) {
    // A bundle file name is exactly 32 lower-case hex digits: upper case, 31 digits or a suffix
    // rule it out. A manifest name is the prefix and two whole numbers, which may be negative;
    // both have to be there. Anything else, such as a ".temp" file, is neither, and no name is
    // both.
    struct Case {
        const char* name;
        bool bundle, manifest;
    } cases[] = {
        {"0123456789abcdef0123456789abcdef", true, false},
        {"0123456789ABCDEF0123456789ABCDEF", false, false},
        {"0123456789abcdef0123456789abcde", false, false},
        {"0123456789abcdef0123456789abcdef.temp", false, false},
        {"Bundles_J_5_3", false, true},
        {"Bundles_J_-1_0", false, true},
        {"Bundles_J_5_3.temp", false, false},
        {"Bundles_J_5", false, false},
        {"Bundles_J__3", false, false},
        {"Bundles_J_5_x", false, false},
        {"Version.txt", false, false},
        {ContentTrial::kRecordFile, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OrphanBundleCleaner::IsBundleFileName(c.name), c.bundle) << c.name;
        EXPECT_EQ(OrphanBundleCleaner::IsManifestFileName(c.name), c.manifest) << c.name;
    }
}

TEST(OrphanBundleCleaner, AfterTheTrialOnlyTheFilesOfTheKeptVersionsStay) {
    // Each bundle has a role: a is used by the new version only, b by both versions, c by the one
    // before only, d only by the older Bundles_J_5_1, and e by no manifest. The last one belongs
    // to the package, and its copy in the user directory stays in every case.
    const TestBundle a = Bundle("a"), b = Bundle("b"), c = Bundle("c"), d = Bundle("d"), e = Bundle("e"),
                     packaged = Bundle("packaged");
    const std::string current = AssetTestContent::ManifestBytes({a, b});
    const std::string previous = AssetTestContent::ManifestBytes({b, c});
    // Files no version's manifest names, but that are not the cleaner's to remove.
    const std::set<std::string> others = {
        "Version.txt", ContentTrial::kRecordFile, d.hash + ".temp", "Bundles_J_5_9.temp", "notes.txt",
        "0123456789ABCDEF0123456789ABCDEF", "filelist.json"};

    struct Case {
        const char* what;
        const char* record;             // the trial record before the boot
        std::string previousManifest;   // Bundles_J_5_2's bytes; empty: none
        std::string currentManifest;    // Bundles_J_5_3's bytes
        std::set<std::string> removed;  // files gone once the main script has started
        const char* line;
    } cases[] = {
        {"the version before is kept", R"({"version":"1.2.5.2","previous":"","boots":0,"passed":true})", previous,
         current, {d.hash, e.hash, "Bundles_J_5_1"},
         "Removed 3 bundle files that neither content 1.2.5.3 nor content 1.2.5.2 uses"},
        {"the version before was the package's", nullptr, previous, current,
         {c.hash, d.hash, e.hash, "Bundles_J_5_1", "Bundles_J_5_2"},
         "Removed 5 bundle files that neither content 1.2.5.3 nor content 1.2.5.0 uses"},
        {"the manifest of the version before cannot be read",
         R"({"version":"1.2.5.2","previous":"","boots":0,"passed":true})", "not a bundle", current, {},
         nullptr},
        {"the new version's own manifest cannot be read", nullptr, previous, "not a bundle", {}, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        AssetTestContent content;
        content.SetResource("Version", "1.2.5.0");
        content.SetInAppBundles({packaged});
        for (const auto* bundle : {&a, &b, &c, &d, &e, &packaged}) content.WriteUser(*bundle);
        // This manifest belongs to neither kept version, so being listed in it does not protect d.
        content.WriteUser("Bundles_J_5_1", AssetTestContent::ManifestBytes({d}));
        if (!k.previousManifest.empty()) content.WriteUser("Bundles_J_5_2", k.previousManifest);
        content.WriteUser("Bundles_J_5_3", k.currentManifest);
        // The two names left out here need real content, which is written below.
        for (const auto& name : others)
            if (name != "Version.txt" && name != ContentTrial::kRecordFile) content.WriteUser(name, "kept");
        // A directory is never a bundle file, whatever its name.
        std::filesystem::create_directories(content.userDir() / "ffffffffffffffffffffffffffffffff");
        content.WriteUser("Version.txt", "1.2.5.3");
        if (k.record) content.WriteUser(ContentTrial::kRecordFile, k.record);
        content.Start();
        AssetService::Init(nullptr);
        ASSERT_TRUE(AssetService::instance()->contentTrial().onTrial());
        // Taken after Init, which has already written the trial record, so that file is part of
        // the comparison even in the cases that start without one.
        const std::set<std::string> before = FilesIn(content.userDir());
        // Nothing goes while the new version is on trial.
        ASSERT_TRUE(Corvane::Pools::ThreadPool::WaitForIdle(std::chrono::seconds(30)));
        EXPECT_EQ(FilesIn(content.userDir()), before);

        LogCapture log;
        AssetService::NoteMainStarted();
        // The cleaning runs on the thread pool; listing the directory before the pool is idle
        // could show a half-finished state.
        ASSERT_TRUE(Corvane::Pools::ThreadPool::WaitForIdle(std::chrono::seconds(30)));
        // Derived from the listing taken before, so files lost without being named in the case, or
        // left although named, both fail the comparison.
        std::set<std::string> expected;
        for (const auto& name : before)
            if (!k.removed.contains(name)) expected.insert(name);
        EXPECT_EQ(FilesIn(content.userDir()), expected);
        // Checks the test's own setup: a name missing here was not in the directory beforehand,
        // and its survival would prove nothing.
        for (const auto& name : others) EXPECT_TRUE(expected.contains(name)) << name;
        if (k.line) {
            EXPECT_TRUE(log.Has(k.line)) << k.line;
        } else {
            // Only the start of the message is compared, as the rest depends on which manifest
            // could not be read.
            EXPECT_TRUE(log.Contains("Bundle files are not cleaned up: the manifest bundle "));
        }
    }
}

TEST(OrphanBundleCleaner, ReadsTheHashesAManifestBundleLists) {
    const TestBundle a = Bundle("a"), b = Bundle("b");
    CorvaneTest::TempDir dir;
    // An empty list and no value are different answers. A manifest may list no bundles, but one
    // that cannot be read must not look like that, or files still in use would count as unused.
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::vector<std::string>> hashes;
    } cases[] = {
        {"a manifest", AssetTestContent::ManifestBytes({a, b}), std::vector<std::string>{a.hash, b.hash}},
        {"an empty manifest", AssetTestContent::ManifestBytes({}), std::vector<std::string>{}},
        {"a bundle without a manifest", a.bytes, std::nullopt},
        {"not a bundle", "hello", std::nullopt},
        {"a manifest cut short", AssetTestContent::ManifestBytes({a, b}).substr(0, 60), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto path = dir.Write("m", c.bytes);
        // The vectors are compared in order, so the hashes must come in the order in which the
        // bundles were given to the manifest.
        EXPECT_EQ(OrphanBundleCleaner::ReadManifestHashes(path.string()), c.hashes) << c.what;
    }
    // A missing file gives the same answer as an unreadable one, without an exception.
    EXPECT_EQ(OrphanBundleCleaner::ReadManifestHashes((dir / "missing").string()), std::nullopt);
}
