// Extraction writes on several threads at once: what it leaves must still be what a walk of
// the archive in order leaves, its progress must count every entry once, and no entry may show
// under its name before it is complete.
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/Exceptions.h"
#include "net/ZipUtility.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Corvane::ZipUtility;

namespace {

struct Item {
    std::string name;
    std::optional<std::string> content;  // none: a directory entry
    // False stores the bytes as they are, so both of the reader's paths, plain copy and inflate,
    // get exercised.
    bool deflate = true;
};

// As libzip reads the buffers only in zip_close, items must outlive the call. Entries are added in
// vector order, and the tests rely on that order to say which of several same-named entries is the
// last.
void MakeZip(const fs::path& path, const std::vector<Item>& items) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    for (const Item& item : items) {
        if (!item.content) {
            // A directory entry takes up an index in the archive but has no data, so it counts for
            // progress and leaves no content to compare.
            ASSERT_GE(zip_dir_add(archive, item.name.c_str(), ZIP_FL_ENC_UTF_8), 0);
            continue;
        }
        zip_source_t* source = zip_source_buffer(archive, item.content->data(), item.content->size(), 0);
        ASSERT_NE(source, nullptr);
        zip_int64_t index = zip_file_add(archive, item.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << zip_strerror(archive);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 item.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

// Compressible but distinct per seed, so that a mix-up of two entries shows.
std::string Content(std::size_t size, std::uint32_t seed) {
    std::string s(size, '\0');
    // Unsigned arithmetic wraps, so the sequence is the same on every run, and Expected can hold
    // the very strings that were packed.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        // Uses three bits of the state, giving letters from 'a' to 'h'. With eight symbols in a
        // byte each, deflate has something to gain.
        c = static_cast<char>('a' + (x >> 16) % 8);
    }
    // The prefix comes on top of the requested size: Content(4096, 7) is "seed 7:" plus 4096
    // letters, 4103 bytes in all. It also makes a mismatch readable, since the seed names the
    // entry the bytes came from.
    return "seed " + std::to_string(seed) + ":" + s;
}

// Reads the top level of the directory only and in binary, so sizes and bytes compare exactly.
// Leftover staging files are included, which is how a plain map comparison also detects them.
std::map<std::string, std::string> Files(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        out[e.path().filename().string()] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    return out;
}

// What a walk of the archive in order leaves: the last entry of each file name.
std::map<std::string, std::string> Expected(const std::vector<Item>& items) {
    std::map<std::string, std::string> out;
    for (const Item& item : items) {
        std::string name = ZipUtility::OutputName(item.name);
        // Assignment replaces an earlier value, so the later entry wins. Directory entries and
        // names for which OutputName returns an empty string leave no file and are skipped.
        if (item.content && !name.empty()) out[name] = *item.content;
    }
    return out;
}

// Enough other files around the colliding ones that every worker has something to do.
void AddFillers(std::vector<Item>& items, int count, std::uint32_t seed) {
    // The seed goes into the name as well as the content, so fillers from different calls do not
    // collide. Even indexes are deflated and odd ones stored.
    for (int i = 0; i < count; ++i)
        items.push_back({"fill/f" + std::to_string(seed) + "_" + std::to_string(i), Content(8 * 1024, seed * 1000 + i),
                         i % 2 == 0});
}

// Entries from different directories share one output name, and the survivor must be decided by
// archive position, not by which worker finishes last. Sizes are skewed in both directions so that
// neither finishing order gives the right answer by luck.
TEST(ZipUtilityParallel, SameNamedEntriesEndWithTheLastOneInTheArchive) {
    struct Case {
        const char* what;
        std::vector<Item> items;
    };
    std::vector<Case> cases;
    {
        // Written side by side, the tiny one would be done long before the large one.
        Case c{"a large first entry, a tiny last one", {}};
        // Stored and 2 MiB long, so writing it takes far longer than the four-byte entry that has
        // to replace it.
        c.items.push_back({"a/x.bin", Content(2 * 1024 * 1024, 1), false});
        AddFillers(c.items, 4, 1);
        c.items.push_back({"b/x.bin", "tiny", true});
        cases.push_back(std::move(c));
    }
    {
        Case c{"a tiny first entry, a large last one", {}};
        c.items.push_back({"a/x.bin", "tiny", false});
        AddFillers(c.items, 40, 2);
        c.items.push_back({"b/x.bin", Content(512 * 1024, 2), true});
        cases.push_back(std::move(c));
    }
    {
        // Sizes rotate with the round, so no round is uniformly the slowest. For n = 5 they are 32
        // KiB, 1 KiB and 2 KiB in rounds 0, 1 and 2, and the storage method alternates too. The
        // content from round 2, with seed 205, is the one that must remain.
        Case c{"forty names, each three times, interleaved", {}};
        for (int round = 0; round < 3; ++round)
            for (int n = 0; n < 40; ++n)
                c.items.push_back({"r" + std::to_string(round) + "/n" + std::to_string(n),
                                   Content(std::size_t(1024) << ((n + round) % 6), round * 100 + n), (n + round) % 2 == 0});
        cases.push_back(std::move(c));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CorvaneTest::TempDir dir;
        MakeZip(dir / "in.zip", c.items);
        ZipUtility::UnZip((dir / "in.zip").string(), (dir / "out").string());
        EXPECT_EQ(Files(dir / "out"), Expected(c.items));
    }
}

// Builds 12 directories with 10 files each plus one odd entry, 12 * 11 + 1 = 133 in all. File
// names repeat: j % 7 makes j = 7, 8 and 9 reuse f0, f1 and f2, and the directories share names
// among themselves. Only seven files can be left, yet the callback must still run 133 times, so
// superseded entries count as well.
TEST(ZipUtilityParallel, CallbackRunsOnceForEveryEntryOnTheCallingThread) {
    std::vector<Item> items;
    for (int i = 0; i < 12; ++i) {
        items.push_back({"d" + std::to_string(i) + "/", std::nullopt});
        for (int j = 0; j < 10; ++j)
            items.push_back({"d" + std::to_string(i) + "/s" + std::to_string(j) + "/f" + std::to_string(j % 7),
                             Content(4096, i * 10 + j), j % 2 == 0});
    }
    // Its last path component names no file. The comparison at the end holds only if OutputName
    // yields an empty string for it, but it still has to be counted.
    items.push_back({"d0/..", "never written"});
    CorvaneTest::TempDir dir;
    MakeZip(dir / "in.zip", items);
    const std::int32_t total = ZipUtility::GetZipFileCount((dir / "in.zip").string());
    // The count taken before extraction includes directories, duplicates and the entry without a
    // usable name. A caller can use it as the total for a progress display.
    ASSERT_EQ(total, static_cast<std::int32_t>(items.size()));

    const std::thread::id caller = std::this_thread::get_id();
    int calls = 0, elsewhere = 0;
    ZipUtility::UnZip((dir / "in.zip").string(), (dir / "out").string(), [&] {
        ++calls;
        // Work may be spread over threads, but the callback must come back on the thread that
        // called UnZip, so callers need no locking of their own.
        if (std::this_thread::get_id() != caller) ++elsewhere;
    });
    EXPECT_EQ(calls, total);
    EXPECT_EQ(elsewhere, 0);
    EXPECT_EQ(Files(dir / "out"), Expected(items));
}

TEST(ZipUtilityParallel, StagingFilesNeverTakeAnotherEntrysName) {
    // Every file has entries named like its own staging files, in rotating orders, so that
    // workers write "fN", "fN.part" and "fN.part.part" at the same time.
    std::vector<Item> items;
    // Gives 90 entries with 90 different output names, so here nothing may be replaced and each
    // one must survive.
    for (int i = 0; i < 30; ++i) {
        const std::string base = "f" + std::to_string(i);
        std::vector<std::string> names = {base, "s/" + base + ".part", base + ".part.part"};
        for (int k = 0; k < 3; ++k) {
            // Rotates the order with i: for i = 1 it is "s/f1.part", "f1.part.part", "f1". Each of
            // the three names thus comes first, second and last in some groups, and the middle one
            // is stored while the others are deflated.
            const std::string& name = names[(i + k) % 3];
            items.push_back({name, Content(2048 + 512 * k, i * 10 + k), k != 1});
        }
    }
    CorvaneTest::TempDir dir;
    MakeZip(dir / "in.zip", items);
    ZipUtility::UnZip((dir / "in.zip").string(), (dir / "out").string());
    EXPECT_EQ(Files(dir / "out"), Expected(items)) << "no entry lost, no staging file left";
}

// The offset of an entry's data in the archive: after its local header, which is where the
// name first occurs.
std::size_t DataOffset(const std::string& bytes, const std::string& name) {
    // The first occurrence is the local header as long as no earlier data contains the name.
    // Content offers little chance of that, as its letters run from 'a' to 'h' and its prefix has
    // no dot.
    const std::size_t at = bytes.find(name);
    if (at == std::string::npos || at < 30) return std::string::npos;
    // The fixed part of a ZIP local header is 30 bytes, directly followed by the name. A hit
    // closer to the start than that cannot be one and is rejected above.
    const std::size_t header = at - 30;
    // The length of the extra field is a little-endian 16-bit number at offset 28. Going through
    // unsigned char keeps bytes above 0x7F from being sign-extended. With a 7-byte name and an
    // extra length of 28, the data starts 35 bytes after the name's first byte.
    const auto extra = static_cast<std::size_t>(static_cast<unsigned char>(bytes[header + 28]) |
                                                static_cast<unsigned char>(bytes[header + 29]) << 8);
    return at + name.size() + extra;
}

// Changes one byte of entry 20 out of 40, so there is work before and after the failure. Earlier
// entries must all be there, the damaged one must be absent, and later ones may or may not have
// been written, but only whole.
TEST(ZipUtilityParallel, ADamagedEntryKeepsEveryEarlierEntryAndLeavesNoStagingFile) {
    enum class Damage { StoredData, DeflatedData, DeflatedCrc };
    const std::pair<const char*, Damage> cases[] = {
        {"stored data", Damage::StoredData},
        {"deflated data", Damage::DeflatedData},
        {"CRC of a deflated entry", Damage::DeflatedCrc},
    };
    constexpr int kEntries = 40, kDamaged = 20;
    for (const auto& [what, damage] : cases) {
        SCOPED_TRACE(what);
        std::vector<Item> items;
        for (int i = 0; i < kEntries; ++i)
            items.push_back({"e" + std::to_string(i) + ".txt", Content(32 * 1024, i), damage != Damage::StoredData});
        CorvaneTest::TempDir dir;
        MakeZip(dir / "in.zip", items);

        std::string bytes;
        {
            std::ifstream in(dir / "in.zip", std::ios::binary);
            bytes = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        }
        const std::string& name = items[kDamaged].name;
        if (damage == Damage::DeflatedCrc) {
            // The archive's directory is what the reader goes by: its record sits after the data.
            const std::size_t record = bytes.rfind(std::string("PK\x01\x02", 4), bytes.rfind(name));
            ASSERT_NE(record, std::string::npos);
            // The CRC-32 starts at offset 16 of a central directory record. XOR with a nonzero
            // value is certain to change the byte, so data that inflates without trouble must
            // still be rejected at the final check.
            bytes[record + 16] = static_cast<char>(bytes[record + 16] ^ 0x5A);
        } else {
            const std::size_t data = DataOffset(bytes, name);
            ASSERT_NE(data, std::string::npos);
            // 100 bytes in is well inside an entry of 32 KiB. In stored data only the checksum can
            // reveal the change; in deflated data the decoder may stumble first.
            bytes[data + 100] = static_cast<char>(bytes[data + 100] ^ 0x5A);
        }
        {
            // The inner scope closes the stream, so the altered archive is completely on disk
            // before UnZip opens it. Its length is unchanged, which keeps the offsets recorded in
            // it valid.
            std::ofstream out(dir / "in.zip", std::ios::binary | std::ios::trunc);
            out << bytes;
        }

        EXPECT_THROW(ZipUtility::UnZip((dir / "in.zip").string(), (dir / "out").string()), Engine::IOException);
        std::map<std::string, std::string> files = Files(dir / "out");
        // Indexing the map inserts an empty string for a missing file, so a lost entry fails the
        // comparison instead of ending the test. This is why files is not const.
        for (int i = 0; i < kDamaged; ++i)
            EXPECT_EQ(files[items[i].name], *items[i].content) << "entries before the damaged one are written";
        EXPECT_FALSE(files.contains(name));
        for (const auto& [file, content] : files) {
            EXPECT_FALSE(file.ends_with(".part")) << file;
            // The index follows the leading letter and stoi stops at the dot, so "e27.txt" gives
            // 27.
            const int i = std::stoi(file.substr(1));
            EXPECT_EQ(content, *items[static_cast<std::size_t>(i)].content) << "whole or not at all: " << file;
        }
    }
}

// An exception from the callback must reach the caller with its own type, after the workers have
// been stopped and their staging files removed. With 120 entries, plenty of work is still left
// when the third call throws.
TEST(ZipUtilityParallel, AThrowingCallbackStopsTheWorkersAndLeavesNoStagingFile) {
    std::vector<Item> items;
    for (int i = 0; i < 120; ++i) items.push_back({"e" + std::to_string(i), Content(32 * 1024, i), i % 2 == 0});
    CorvaneTest::TempDir dir;
    MakeZip(dir / "in.zip", items);
    int calls = 0;
    EXPECT_THROW(ZipUtility::UnZip((dir / "in.zip").string(), (dir / "out").string(),
                                   [&] {
                                       if (++calls == 3) throw std::runtime_error("the caller gives up");
                                   }),
                 std::runtime_error);
    EXPECT_EQ(calls, 3) << "no call after the one that threw";
    // Every worker has ended when the call returns: what is there now is all there will be.
    for (const auto& [file, content] : Files(dir / "out")) {
        EXPECT_FALSE(file.ends_with(".part")) << file;
        // Which files exist depends on how far the workers got, so only the content of those found
        // is checked, not their number.
        EXPECT_EQ(content, *items[static_cast<std::size_t>(std::stoi(file.substr(1)))].content) << file;
    }
}

} // namespace
