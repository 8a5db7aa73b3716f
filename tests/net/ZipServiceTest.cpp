/*
 * Builds zip archives with libzip, extracts them and checks the files written and the progress
 * reported. Some tests call the synchronous helpers directly; the rest start the service, whose
 * reports the fixture collects as (current, total) pairs. The fixture then alternates between
 * waiting for the thread pool and stepping player frames until a closing pair arrives: equal
 * counts for success, kFailed for failure. The list of pairs has no lock, so it relies on reports
 * coming on the test's own thread, inside the start call or during a frame.
 */
#include "net/ZipService.h"

#include <zip.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/Exceptions.h"
#include "net/ZipUtility.h"
#include "schedule/ThreadPool.h"
#include "support/LogCapture.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Corvane::ZipUtility;
using Corvane::Service::ZipService;

namespace {

// name → content; no content makes a directory entry. Entries are stored uncompressed, so a
// test can find and damage an entry's data in the file.
using ZipEntries = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The ASSERT macros need a function returning void, and a failed one leaves this helper but not
// the test that called it.
void MakeZip(const fs::path& path, const ZipEntries& entries) {
    int code = 0;
    // ZIP_TRUNCATE drops whatever an existing file at this path held, so the archive contains just
    // the given entries.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, content] : entries) {
        if (!content) {
            ASSERT_GE(zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8), 0);
            continue;
        }
        // The last argument 0 tells libzip not to free the buffer. It does not copy it either and
        // reads it in zip_close, so `entries` must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, content->data(), content->size(), 0);
        ASSERT_NE(source, nullptr);
        // On success the archive takes over the source, which is why it is not freed here.
        zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << zip_strerror(archive);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // The file is written at this point, so an unreadable source or unwritable path shows up here
    // rather than when the entry is added.
    ASSERT_EQ(zip_close(archive), 0);
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Looks at one level and includes subdirectories, so a directory created by mistake also shows up
// in the comparison.
std::set<std::string> FileNames(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

class ZipServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ZipService::Init(); }

    void Start(const fs::path& zip, const fs::path& target) {
        // The callback keeps a pointer to the fixture, so an extraction has to be over before its
        // test returns.
        ZipService::Instance()->StartUnZip(zip.string(), target.string(),
                                           [this](std::int32_t current, std::int32_t total) {
                                               calls.emplace_back(current, total);
                                           });
    }

    // An empty archive ends with (0, 0), which counts as equal; a failure ends with kFailed
    // whatever the total is.
    bool Ended() const {
        return !calls.empty() &&
               (calls.back().first == calls.back().second || calls.back().first == ZipService::kFailed);
    }

    // Frames until the extraction has made its last call, then a few more to see it stays quiet.
    void RunToEnd() {
        // The workers get time to finish first, then a frame lets their results be reported. The
        // limit of 200 rounds turns an extraction that never ends into a failed check instead of a
        // hang.
        for (int i = 0; i < 200 && !Ended(); ++i) {
            Corvane::Pools::ThreadPool::WaitForIdle(std::chrono::milliseconds(100));
            player.Frame();
        }
        std::size_t seen = calls.size();
        player.RunFrames(3);
        EXPECT_EQ(calls.size(), seen) << "calls after the end";
    }

    CorvaneTest::SteppedPlayer player;
    CorvaneTest::TempDir dir;
    std::vector<std::pair<std::int32_t, std::int32_t>> calls;
};

// The name is what follows the last slash. If that is empty, "." or "..", the result is empty,
// meaning there is no file to write; "/etc/x" loses its leading directories and becomes "x".
TEST(ZipUtilityTest, OutputNameIsTheLastNamePartAndNeverLeavesTheTarget) {
    const std::pair<const char*, const char*> cases[] = {
        {"x.txt", "x.txt"}, {"a/b/x.txt", "x.txt"}, {"a/", ""},    {"a/..", ""},
        {"..", ""},         {"a/.", ""},           {"../x.txt", "x.txt"}, {"/etc/x", "x"},
    };
    for (const auto& [entry, expected] : cases) EXPECT_EQ(ZipUtility::OutputName(entry), expected) << entry;
}

TEST(ZipUtilityTest, MissingOrUnreadableArchiveRaises) {
    CorvaneTest::TempDir dir;
    fs::path garbage = dir.Write("garbage.zip", "this is not a zip archive at all");
    // One archive does not exist and the other exists but has no zip structure; both must raise
    // the same exception type.
    for (const fs::path& zip : {dir / "missing.zip", garbage}) {
        EXPECT_THROW(ZipUtility::GetZipFileCount(zip.string()), Engine::IOException) << zip;
        EXPECT_THROW(ZipUtility::UnZip(zip.string(), (dir / "out").string()), Engine::IOException) << zip;
    }
}

TEST_F(ZipServiceTest, FlattensIntoAMissingTargetAndEndsWithEqualCounts) {
    fs::path zip = dir / "content.zip";
    MakeZip(zip, {{"a", std::nullopt},
                  {"a/x.txt", "first"},
                  {"b", std::nullopt},
                  {"b/x.txt", "second"},
                  {"c.txt", "third"}});
    fs::path target = dir / "deep" / "er" / "out";

    Start(zip, target);
    // This has to stop the test, since front() on an empty vector is undefined.
    ASSERT_FALSE(calls.empty()) << "the first report comes inside the call";
    // Directory entries count too: two directories and three files make 5.
    EXPECT_EQ(calls.front().second, 5);
    RunToEnd();

    ASSERT_TRUE(Ended());
    EXPECT_EQ(calls.back(), std::make_pair(5, 5));
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) EXPECT_EQ(calls[i].second, 5);
    // "a/x.txt" and "b/x.txt" both flatten to "x.txt", and the entry later in the archive wins,
    // hence "second" below. No directory "a" or "b" appears.
    EXPECT_EQ(FileNames(target), (std::set<std::string>{"x.txt", "c.txt"}));
    EXPECT_EQ(ReadAll(target / "x.txt"), "second");
    EXPECT_EQ(ReadAll(target / "c.txt"), "third");
}

TEST_F(ZipServiceTest, ExistingFilesAreOverwritten) {
    fs::path zip = dir / "content.zip";
    MakeZip(zip, {{"x.txt", "new"}});
    fs::path target = dir / "out";
    // The old text is longer on purpose: written over without truncation, it would read "new and
    // longer".
    dir.Write("out/x.txt", "old and longer");
    Start(zip, target);
    RunToEnd();
    EXPECT_EQ(calls.back(), std::make_pair(1, 1));
    EXPECT_EQ(ReadAll(target / "x.txt"), "new");
}

TEST_F(ZipServiceTest, EmptyArchiveReportsZeroOfZeroOnceInsideTheCall) {
    // libzip writes no file for an archive without entries: this is the bare end record.
    fs::path zip = dir / "empty.zip";
    // Four signature bytes and 18 zero bytes make 22, the length of an end record without a
    // comment; the zeros give an entry count of 0.
    WriteAll(zip, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    Start(zip, dir / "out");
    // No frame has run yet, so the report must have come from inside Start.
    EXPECT_EQ(calls, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 0}}));
    // The pair (0, 0) already counts as the end, so this goes straight to checking that no further
    // call follows.
    RunToEnd();
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(ZipServiceTest, ArchiveThatCannotBeOpenedIsLoggedAndEndsWithOneFailedCall) {
    CorvaneTest::LogCapture log;
    fs::path garbage = dir.Write("garbage.zip", "this is not a zip archive at all");
    for (const fs::path& zip : {dir / "missing.zip", garbage}) {
        // Start must not throw here: the error reaches the caller as a failed call and the log as
        // an exception.
        Start(zip, dir / "out");
        player.RunFrames(3);
    }
    // The list is not cleared between the two archives, so it holds the calls of both.
    ASSERT_EQ(calls.size(), 2u);  // one (failed, 0) call each, at once
    for (const auto& call : calls) EXPECT_EQ(call, std::make_pair(ZipService::kFailed, 0));
    EXPECT_EQ(log.Count(Engine::LogType::Exception), 2u);
}

TEST_F(ZipServiceTest, FailureOnTheWorkerEndsWithOneFailedCall) {
    fs::path zip = dir / "content.zip";
    // The intact entry comes first, so that there is a finished file to find after the second
    // entry fails.
    MakeZip(zip, {{"good.txt", "kept"}, {"bad.txt", "DAMAGED-ENTRY-DATA"}});
    std::string bytes = ReadAll(zip);
    std::size_t at = bytes.find("DAMAGED-ENTRY-DATA");
    ASSERT_NE(at, std::string::npos);
    // Changing a byte in place keeps the length and all offsets, so the archive still opens and
    // its entries can be counted; the damage is found when the data is read.
    bytes[at] = 'd';  // the stored CRC no longer matches
    fs::path corrupt = dir / "corrupt.zip";
    WriteAll(corrupt, bytes);

    // A directory cannot be created where a regular file already has the name, which makes the
    // target fail without touching the archive.
    fs::path occupied = dir.Write("occupied", "a file where the target directory should be");

    struct Case {
        const char* what;
        fs::path zip;
        fs::path target;
        std::int32_t total;
    };
    const Case cases[] = {
        {"corrupt entry data", corrupt, dir / "out", 2},
        {"target cannot be created", zip, occupied, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CorvaneTest::LogCapture log;
        // The closing pair of the case before would make Ended() true at once, and RunToEnd would
        // not wait for this extraction.
        calls.clear();
        Start(c.zip, c.target);
        RunToEnd();
        ASSERT_TRUE(Ended());
        // The archive did open, so the failed call carries its entry count of 2, unlike the 0
        // given when opening fails.
        EXPECT_EQ(calls.back(), std::make_pair(ZipService::kFailed, c.total));
        EXPECT_TRUE(log.Contains("UnZip failed: " + c.zip.string()));
    }
    EXPECT_EQ(ReadAll(dir / "out" / "good.txt"), "kept") << "files written before the failure stay";
    // The damaged entry never shows under its name, not even half written.
    EXPECT_FALSE(fs::exists(dir / "out" / "bad.txt"));
    EXPECT_FALSE(fs::exists(dir / "out" / "bad.txt.part"));
}

TEST_F(ZipServiceTest, ProgressCountsEachEntryOnceAndEndsAtTheTotal) {
    // Written by several workers: the count still rises one entry at a time to the total.
    ZipEntries entries;
    for (int d = 0; d < 10; ++d) {
        entries.emplace_back("d" + std::to_string(d), std::nullopt);
        // Sizes run from 512 bytes to 16 KiB as f % 6 goes from 0 to 5, so the entries take
        // unequal time. With the directories there are 10 * (1 + 30) = 310 entries.
        for (int f = 0; f < 30; ++f)
            entries.emplace_back("d" + std::to_string(d) + "/f" + std::to_string(f),
                                 std::string(std::size_t(512) << (f % 6), static_cast<char>('a' + d)));
    }
    fs::path zip = dir / "content.zip";
    MakeZip(zip, entries);
    const auto total = static_cast<std::int32_t>(entries.size());
    Start(zip, dir / "out");
    RunToEnd();

    ASSERT_TRUE(Ended());
    EXPECT_EQ(calls.back(), std::make_pair(total, total));
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
        EXPECT_EQ(calls[i].second, total);
        EXPECT_LT(calls[i].first, total) << "only the last call reaches the total";
        // Two neighbouring reports may carry the same count, but a lower one after a higher one is
        // an error.
        EXPECT_LE(calls[i].first, calls[i + 1].first) << "the count never goes back";
    }
    // The 300 files flatten to the names f0 to f29, each shared by ten entries, so several writes
    // aim at the same file.
    EXPECT_EQ(FileNames(dir / "out").size(), 30u);
}

TEST_F(ZipServiceTest, EntryNamesNeverWriteOutsideTheTarget) {
    fs::path zip = dir / "content.zip";
    // The first entry is reduced to "escape.txt" and written. "sub/.." and "sub/." have no usable
    // last part, so they are skipped, yet the count still reaches 4.
    MakeZip(zip, {{"../escape.txt", "flat"}, {"sub/..", "parent"}, {"sub/.", "self"}, {"ok.txt", "ok"}});
    fs::path target = dir / "nest" / "out";
    Start(zip, target);
    RunToEnd();
    EXPECT_EQ(calls.back(), std::make_pair(4, 4)) << "skipped entries still count";
    EXPECT_EQ(FileNames(target), (std::set<std::string>{"escape.txt", "ok.txt"}));
    // Followed literally, "../escape.txt" would land in "nest" beside "out"; the next check looks
    // one level further up.
    EXPECT_EQ(FileNames(dir / "nest"), (std::set<std::string>{"out"}));
    EXPECT_FALSE(fs::exists(dir / "escape.txt"));
}

} // namespace
