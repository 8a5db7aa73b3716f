/*
 * Exercises bundle checking and loading in AssetService against real files in temporary
 * directories. A test fills the package and user directories, starts a stepped player, calls Init,
 * and then steps frames until the callbacks have recorded a result. The order matters: package
 * resources have to be on disk before the player starts, and the service exists only after Init.
 * Tests about re-hashing read a running counter before and after a check and compare the
 * difference, which shows whether the stored record spared the work.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "assets/AssetBundleManager.h"
#include "assets/AssetService.h"
#include "assets/AssetTestContent.h"
#include "assets/UserBundleVerifier.h"
#include "engine/resources/TextAsset.h"
#include "schedule/ThreadPool.h"
#include "support/LogCapture.h"

using namespace Corvane::Service;
using AssetBundles::AssetBundleManager;
using CorvaneTest::AssetTestContent;
using CorvaneTest::LogCapture;
using CorvaneTest::TestBundle;
using Names = std::vector<std::string>;

namespace {

// Collects what one run reports. The callbacks hold a reference to it, so it has to outlive the
// run, up to and including the end call.
struct VerifyRecord {
    std::vector<int> progress;
    int endCalls = 0;
    Names missing;
};

// Starts a run and returns without waiting for its end; callers step frames until endCalls rises.
// Names and hashes are paired by index, and the hash list may be the shorter one.
void Verify(Names names, Names hashes, VerifyRecord& r) {
    AssetService::VerifyBundles(
        std::move(names), std::move(hashes), [&r](std::int32_t n) { r.progress.push_back(n); },
        [&r](Names missing) {
            ++r.endCalls;
            r.missing = std::move(missing);
        });
}

} // namespace

// In the editors the worker pool runs the check inline, so the loop has finished before the
// routine first looks: no progress call, and the end call one frame later.
TEST(AssetServiceVerifyBundles, EndCallComesOneFrameAfterTheCheckFinished) {
    AssetTestContent content(Engine::RuntimePlatform::LinuxEditor);
    TestBundle packaged = AssetTestContent::Bundle("ui/packaged", {{"a", "1"}});
    TestBundle downloaded = AssetTestContent::Bundle("ui/downloaded", {{"a", "2"}});
    content.SetResource("Version", "1.2.5.0");
    content.SetInAppBundles({packaged});
    // Written through persistent() because the editor platform uses "bundles/" directly below the
    // persistent directory, while WriteUser writes to "assets/bundles/", the player's place.
    content.persistent().Write("bundles/" + downloaded.hash, downloaded.bytes);
    auto& player = content.Start();
    AssetService::Init(nullptr);
    EXPECT_EQ(AssetService::instance()->userBundlesDir(), content.persistent().path().string() + "/bundles/");

    // The second case has four names but three hashes, so "ui/nohash" at index 3 has none and
    // counts as missing. "ui/gone" carries the hash of "ui/packaged": a hash the package knows
    // does not help under another name. The empty first case still has to produce an end call.
    struct Case {
        Names names, hashes, missing;
    } cases[] = {
        {{}, {}, {}},
        {{"ui/downloaded", "ui/gone", "ui/packaged", "ui/nohash"},
         {downloaded.hash, packaged.hash, packaged.hash},
         {"ui/gone", "ui/nohash"}},
    };
    for (const auto& c : cases) {
        LogCapture log;
        VerifyRecord r;
        Verify(c.names, c.hashes, r);
        EXPECT_TRUE(r.progress.empty());
        EXPECT_EQ(r.endCalls, 0);
        player.Frame();
        EXPECT_EQ(r.endCalls, 1);
        EXPECT_EQ(r.missing, c.missing);
        // Further frames show that the end is reported once and not repeated.
        player.RunFrames(3);
        EXPECT_EQ(r.endCalls, 1);
        for (std::size_t i = 0; i < c.names.size(); ++i)
            EXPECT_TRUE(log.Has("check " + std::to_string(i) + " == >" + c.names[i]));
    }
}

TEST(AssetServiceVerifyBundles, ProgressIsReportedEachFrameUntilTheWorkerHasFinished) {
    AssetTestContent content;
    content.SetResource("Version", "1.2.5.0");
    Names names, hashes;
    // Even indexes get a user file and odd ones do not, which leaves 100 of the 200 missing. The
    // package list is empty, so nothing else can supply them.
    for (int i = 0; i < 200; ++i) {
        TestBundle b = AssetTestContent::Bundle("b" + std::to_string(i), {{"a", std::to_string(i)}});
        if (i % 2 == 0) content.WriteUser(b);
        names.push_back(b.name);
        hashes.push_back(b.hash);
    }
    content.SetInAppBundles({});
    auto& player = content.Start();
    AssetService::Init(nullptr);

    VerifyRecord r;
    Verify(names, hashes, r);
    // Whether the worker is done by the time Verify returns is a race. A progress call already
    // recorded here means that the routine's first look found the check unfinished.
    const bool seenUnfinished = !r.progress.empty();
    // Waiting for the pool without stepping a frame settles the race: from here on the frame count
    // alone decides when the end call comes.
    ASSERT_TRUE(Corvane::Pools::ThreadPool::WaitForIdle(std::chrono::seconds(10)));
    const std::size_t progressCalls = r.progress.size();
    // If the first look saw unfinished work, frame 1 notices the finish and frame 2 makes the end
    // call. If it saw finished work, the end call comes in frame 1.
    const int endFrame = seenUnfinished ? 2 : 1;
    for (int frame = 1; frame <= 3; ++frame) {
        player.Frame();
        EXPECT_EQ(r.endCalls, frame >= endFrame ? 1 : 0) << frame;
    }
    EXPECT_EQ(r.progress.size(), progressCalls);  // none once the end was seen
    EXPECT_TRUE(std::is_sorted(r.progress.begin(), r.progress.end()));
    for (int p : r.progress) EXPECT_LE(p, 200);
    ASSERT_EQ(r.missing.size(), 100u);
    // The missing names keep the order of the request: index 0 is "b1", index 3 is "b7" and index
    // 99 is "b199".
    for (std::size_t i = 0; i < r.missing.size(); ++i) EXPECT_EQ(r.missing[i], "b" + std::to_string(2 * i + 1));
}

namespace {

// A started asset service on a player (the check runs on a worker) over user bundles.
struct VerifiedContent {
    // The user files are written before Init and survive it, because without an installed
    // Version.txt the service does not clear the user directory. The packaged bundles are only
    // entered in the package's list; no files are written for them.
    explicit VerifiedContent(const std::vector<TestBundle>& user, const std::vector<TestBundle>& packaged = {}) {
        content.SetResource("Version", "1.2.5.0");
        content.SetInAppBundles(packaged);
        for (const auto& b : user) content.WriteUser(b);
        content.Start();
        AssetService::Init(nullptr);
    }
    // The missing names of one VerifyBundles run, once its end was reported.
    Names Verify(const std::vector<TestBundle>& bundles) {
        Names names, hashes;
        for (const auto& b : bundles) {
            names.push_back(b.name);
            hashes.push_back(b.hash);
        }
        VerifyRecord r;
        ::Verify(names, hashes, r);
        // The end call has to arrive before r is read, and before r goes out of scope, since the
        // callbacks refer to it.
        EXPECT_TRUE(content.RunUntil([&] { return r.endCalls == 1; }));
        return r.missing;
    }
    std::filesystem::path UserFile(const TestBundle& b) const { return content.userDir() / b.hash; }
    // Overwrites a user file, keeping or moving its modification time.
    void Rewrite(const TestBundle& b, const std::string& bytes, bool keepTime) const {
        const auto path = UserFile(b);
        // Read before the write, which would itself change the modification time.
        const auto time = std::filesystem::last_write_time(path);
        content.WriteUser(b.hash, bytes);
        // The time is set explicitly in both cases. Five seconds is a clear step, so the result
        // does not hang on how fast the test runs or how finely the file system stores times.
        std::filesystem::last_write_time(path, keepTime ? time : time + std::chrono::seconds(5));
    }
    AssetTestContent content;
};

// The bytes with one byte changed: the same size under the same name.
std::string Altered(std::string bytes) {
    // Flipping one bit of the middle byte always changes the content and never the length. The
    // string must not be empty, as there would be no byte to change.
    bytes[bytes.size() / 2] ^= 0x20;
    return bytes;
}

// The count keeps running across tests, so callers compare two readings and do not expect an
// absolute value.
std::uint64_t Hashed() { return UserBundleVerifier::filesHashed(); }

} // namespace

// A user file is only as good as its bytes: one that does not hash to its name is missing and
// removed, unless the package holds that hash too.
TEST(AssetServiceVerifyBundles, AUserFileWhoseBytesDoNotHashToItsNameIsMissingAndRemoved) {
    TestBundle good = AssetTestContent::Bundle("ui/good", {{"a", "good"}});
    TestBundle damaged = AssetTestContent::Bundle("ui/damaged", {{"a", "damaged"}});
    TestBundle shipped = AssetTestContent::Bundle("ui/shipped", {{"a", "shipped"}});
    // "ui/shipped" is both a user file and an entry in the package's list, so it can lose its user
    // file and still not be missing.
    VerifiedContent v({good, damaged, shipped}, {shipped});
    v.content.WriteUser(damaged.hash, Altered(damaged.bytes));
    v.content.WriteUser(shipped.hash, Altered(shipped.bytes));
    // The damaged file has the right name and the right size, so only hashing its bytes can tell
    // it apart.
    ASSERT_EQ(std::filesystem::file_size(v.UserFile(damaged)), damaged.bytes.size());

    LogCapture log;
    EXPECT_EQ(v.Verify({good, damaged, shipped}), Names{"ui/damaged"});
    EXPECT_TRUE(std::filesystem::exists(v.UserFile(good)));
    EXPECT_FALSE(std::filesystem::exists(v.UserFile(damaged)));
    EXPECT_FALSE(std::filesystem::exists(v.UserFile(shipped)));  // the packaged copy serves
    EXPECT_TRUE(log.Has(Engine::LogType::Warning, "The bundle file " + v.UserFile(damaged).string() +
                                                      " does not hold the bytes its name promises (their MD5 is " +
                                                      Corvane::Crypto::Md5Hex(Altered(damaged.bytes)) +
                                                      "); it is removed"));
    // Downloaded again, it counts.
    v.content.WriteUser(damaged);
    // "ui/shipped" still has no user file at this point and counts through the package's list
    // alone.
    EXPECT_EQ(v.Verify({good, damaged, shipped}), Names{});
}

// What was found good is remembered by size and modification time, in the user directory, so
// the next check (and the next start) hashes only what changed.
TEST(AssetServiceVerifyBundles, AFileIsHashedAgainOnlyWhenItsSizeOrTimeChanged) {
    TestBundle b = AssetTestContent::Bundle("ui/b", {{"a", "original"}});
    // hashed tells whether the second check has to read the file again, and present whether it
    // then passes. Touching a file costs a hash but does not lose it. One extra byte with the old
    // time is noticed by size, and one altered byte of the same size by time.
    struct Case {
        const char* what;
        std::string bytes;  // empty: left as it is
        bool keepTime;
        bool hashed, present;
    } cases[] = {
        {"unchanged", "", true, false, true},
        {"touched, same bytes", b.bytes, false, true, true},
        {"other bytes of the same size, new time", Altered(b.bytes), false, true, false},
        {"other bytes of another size, time kept", b.bytes + "x", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh directories for each case, so the first check starts without a record and has to
        // hash the file once.
        VerifiedContent v({b});
        const std::uint64_t first = Hashed();
        EXPECT_EQ(v.Verify({b}), Names{});
        EXPECT_EQ(Hashed(), first + 1);
        EXPECT_TRUE(std::filesystem::exists(v.content.userDir() / UserBundleVerifier::kRecordFileName));

        // The next start reads the record from the directory.
        AssetService::Init(nullptr);
        // The change is made after the new start and before the check, so the record in use
        // describes the file as it was earlier.
        if (!c.bytes.empty()) v.Rewrite(b, c.bytes, c.keepTime);
        const std::uint64_t before = Hashed();
        EXPECT_EQ(v.Verify({b}), c.present ? Names{} : Names{"ui/b"});
        EXPECT_EQ(Hashed(), before + (c.hashed ? 1 : 0));
        EXPECT_EQ(std::filesystem::exists(v.UserFile(b)), c.present);
        // The main thread's check trusts the record as well.
        const std::uint64_t after = Hashed();
        // No hash is needed either way: a file that passed is vouched for by the record, and one
        // that failed has already been removed.
        EXPECT_EQ(AssetService::instance()->CheckUserBundleDirOrAppExistBundle("ui/b", b.hash), c.present);
        EXPECT_EQ(Hashed(), after);
    }
}

TEST(AssetServiceVerifyBundles, ADamagedRecordVouchesForNothing) {
    TestBundle b = AssetTestContent::Bundle("ui/b", {{"a", "original"}});
    // Three kinds of damage: text that is not JSON, an entry that is a number, and a list where an
    // object belongs. Each must lead to a fresh hash, not to a failed check or a lost bundle.
    for (const char* record : {"{not json", R"({"files": {"x": 1}})", R"({"files": []})"}) {
        SCOPED_TRACE(record);
        VerifiedContent v({b});
        v.content.WriteUser(UserBundleVerifier::kRecordFileName, record);
        const std::uint64_t before = Hashed();
        EXPECT_EQ(v.Verify({b}), Names{});
        EXPECT_EQ(Hashed(), before + 1);
        AssetService::Init(nullptr);  // the rewritten record is read again
        EXPECT_EQ(v.Verify({b}), Names{});
        // Still one hash in total: the first check replaced the damaged record, and the new start
        // could use it.
        EXPECT_EQ(Hashed(), before + 1);
    }
}

// The check of one bundle on the main thread: the same rule, and only hash texts name files it
// may judge (and remove).
TEST(AssetService, CheckUserBundleDirOrAppExistBundleAcceptsOnlyFilesThatHashToTheirNames) {
    TestBundle good = AssetTestContent::Bundle("ui/good", {{"a", "good"}});
    TestBundle damaged = AssetTestContent::Bundle("ui/damaged", {{"a", "damaged"}});
    VerifiedContent v({good});
    v.content.WriteUser(damaged.hash, Altered(damaged.bytes));
    std::string upper = good.hash;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // On a case-sensitive file system the upper-case text names a second file, so it gets its own
    // copy of the bytes. Its check shows that the letter case of a hash text does not matter.
    v.content.WriteUser(upper, good.bytes);
    auto* s = AssetService::instance();

    EXPECT_TRUE(s->CheckUserBundleDirOrAppExistBundle("ui/good", good.hash));
    EXPECT_TRUE(s->CheckUserBundleDirOrAppExistBundle("ui/good", upper));
    EXPECT_FALSE(s->CheckUserBundleDirOrAppExistBundle("ui/damaged", damaged.hash));
    EXPECT_FALSE(std::filesystem::exists(v.UserFile(damaged)));
    // Files that are not bundles are not judged.
    EXPECT_FALSE(s->CheckUserBundleDirOrAppExistBundle("ui/x", "Version.txt"));
    EXPECT_FALSE(s->CheckUserBundleDirOrAppExistBundle("ui/x", UserBundleVerifier::kRecordFileName));
    // Both files were refused as bundles above, yet they must remain: Version.txt holds the
    // installed version and the record holds the earlier results.
    EXPECT_TRUE(std::filesystem::exists(v.content.userDir() / "Version.txt"));
    EXPECT_TRUE(std::filesystem::exists(v.content.userDir() / UserBundleVerifier::kRecordFileName));
}

// The worker's check and the main thread's share the record.
TEST(AssetServiceVerifyBundles, TheMainThreadMayCheckWhileTheWorkerDoes) {
    std::vector<TestBundle> bundles;
    for (int i = 0; i < 60; ++i)
        bundles.push_back(AssetTestContent::Bundle("b" + std::to_string(i), {{"a", std::to_string(i)}}));
    VerifiedContent v(bundles);
    // One damaged file among the sixty, so both threads meet a removal as well as plain successes.
    v.content.WriteUser(bundles[7].hash, Altered(bundles[7].bytes));
    const std::uint64_t before = Hashed();
    Names names, hashes;
    for (const auto& b : bundles) {
        names.push_back(b.name);
        hashes.push_back(b.hash);
    }
    VerifyRecord r;
    Verify(names, hashes, r);
    // Counts down from 59 to 0; testing before decrementing keeps the unsigned index from
    // wrapping. The run may still be going on the worker, and the answers must be right however
    // the two interleave.
    for (std::size_t i = bundles.size(); i-- > 0;)
        EXPECT_EQ(AssetService::instance()->CheckUserBundleDirOrAppExistBundle(names[i], hashes[i]), i != 7) << i;
    ASSERT_TRUE(v.content.RunUntil([&] { return r.endCalls == 1; }));
    EXPECT_EQ(r.missing, Names{"b7"});
    const std::uint64_t hashed = Hashed() - before;
    EXPECT_GE(hashed, bundles.size());
    // Both threads may hash the same file before either has recorded it, so 60 files can cost up
    // to 120 hashes. Fewer than 60 would mean that a file was accepted unread.
    EXPECT_LE(hashed, 2 * bundles.size());
    EXPECT_EQ(v.Verify(bundles), Names{"b7"});
    EXPECT_EQ(Hashed() - before, hashed);  // all vouched for; the missing one is not there to hash
}

TEST(AssetService, LoadBundleFromFileAsyncOpensAFileOutsideTheManager) {
    AssetTestContent content;
    content.SetResource("Version", "1.2.5.0");
    TestBundle b = AssetTestContent::Bundle("ui/loose", {{"a", "loose"}});
    content.WriteUser(b);
    content.Start();
    AssetService::Init(nullptr);

    Engine::Ref<Engine::AssetBundle> got;
    int calls = 0;
    AssetService::LoadBundleFromFileAsync((content.userDir() / b.hash).string(), [&](Engine::Ref<Engine::AssetBundle> x) {
        ++calls;
        got = std::move(x);
    });
    ASSERT_TRUE(content.RunUntil([&] { return calls > 0; }));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<Engine::TextAsset>(got->LoadAsset("a"))->text(), "loose");
    // The opened bundle is handed to the caller alone and is not entered among the manager's
    // loaded bundles.
    EXPECT_TRUE(AssetBundleManager::loadedAssetBundles().empty());

    // Reset so that the next wait is for the second callback. got still holds the first bundle, so
    // finding it null proves that the callback ran with null for the missing file.
    calls = 0;
    AssetService::LoadBundleFromFileAsync((content.userDir() / "missing").string(),
                                          [&](Engine::Ref<Engine::AssetBundle> x) {
                                              ++calls;
                                              got = std::move(x);
                                          });
    ASSERT_TRUE(content.RunUntil([&] { return calls > 0; }));
    EXPECT_EQ(got, nullptr);
}

// The boot path: the manifest and a bundle shipped in the package, the user directory empty.
TEST(AssetService, LoadsTheManifestAndBundlesFromThePackage) {
    AssetTestContent content;
    content.SetResource("Version", "1.2.5.0");
    TestBundle ui = AssetTestContent::Bundle("ui/main", {{"hello", "packaged"}});
    content.SetInAppBundles({ui});
    content.WritePackage(ui);
    content.WritePackage("Bundles_J_5_0", AssetTestContent::ManifestBytes({ui}));
    content.Start();
    bool booted = false, registered = false;
    AssetService::Init([&] {
        booted = true;
        AssetService::LoadManifest("Bundles", [&] { registered = true; });
    });
    EXPECT_TRUE(booted);
    // Init calls back before it returns, but the manifest needs frames to load, so it cannot be
    // registered yet.
    EXPECT_FALSE(registered);
    ASSERT_TRUE(content.RunUntil([&] { return registered; }));
    auto op = AssetBundleManager::LoadAsset("ui/main", "hello", nullptr, true);
    ASSERT_TRUE(content.RunUntil([&] { return op->IsDone(); }));
    auto text = op->GetAsset<Engine::TextAsset>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "packaged");
    // The source path proves that the file came from the package directory, under its hash and not
    // its bundle name.
    EXPECT_EQ(AssetBundleManager::loadedAssetBundles().at("ui/main").m_AssetBundle->source(),
              content.packageBundlesDir().string() + "/" + ui.hash);
}
