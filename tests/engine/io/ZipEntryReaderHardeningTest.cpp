// Damaged archives read one entry at a time (the "jar:" sources of bundles).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/bundles/AssetBundle.h"
#include "engine/io/ZipEntryReader.h"
#include "support/TempDir.h"

using namespace Engine;

namespace {

void Put(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// One stored entry "x" holding "hello" whose central directory claims, through a zip64 extra
// field, an uncompressed size of `claimed` bytes (the true size is 5).
std::string ArchiveClaiming(std::uint64_t claimed) {
    const std::string data = "hello";
    const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), 5));
    std::string local;
    Put(local, 0x04034b50, 4);
    Put(local, 45, 2), Put(local, 0, 2), Put(local, 0, 2), Put(local, 0, 2), Put(local, 0x21, 2);
    Put(local, crc, 4), Put(local, 5, 4), Put(local, 5, 4), Put(local, 1, 2), Put(local, 0, 2);
    local += "x" + data;
    std::string extra;
    Put(extra, 1, 2), Put(extra, 8, 2), Put(extra, claimed, 8);
    std::string central;
    Put(central, 0x02014b50, 4);
    Put(central, 45, 2), Put(central, 45, 2), Put(central, 0, 2), Put(central, 0, 2), Put(central, 0, 2);
    Put(central, 0x21, 2), Put(central, crc, 4), Put(central, 5, 4), Put(central, 0xffffffff, 4);
    Put(central, 1, 2), Put(central, extra.size(), 2), Put(central, 0, 2), Put(central, 0, 2), Put(central, 0, 2);
    Put(central, 0, 4), Put(central, 0, 4);
    central += "x" + extra;
    std::string end;
    Put(end, 0x06054b50, 4), Put(end, 0, 2), Put(end, 0, 2), Put(end, 1, 2), Put(end, 1, 2);
    Put(end, central.size(), 4), Put(end, local.size(), 4), Put(end, 0, 2);
    return local + central + end;
}

}  // namespace

TEST(ZipEntryReaderHardening, DamagedEntryReadsAsNothing) {
    CorvaneTest::TempDir dir;
    // The stored data no longer matches its CRC.
    std::string badCrc = ArchiveClaiming(5);
    badCrc[badCrc.find("hello")] = 'j';
    const std::pair<const char*, std::string> cases[] = {
        {"claims 2^61 bytes", ArchiveClaiming(std::uint64_t{1} << 61)},
        {"claims one byte more", ArchiveClaiming(6)},
        {"claims one byte less", ArchiveClaiming(4)},
        {"bad CRC", badCrc},
    };
    for (const auto& [what, archive] : cases) {
        auto zip = dir.Write("damaged.zip", archive);
        std::optional<std::string> bytes;
        EXPECT_NO_THROW(bytes = ZipEntryReader::Read(zip, "x")) << what;
        EXPECT_FALSE(bytes.has_value()) << what;
        Ref<AssetBundle> bundle;
        EXPECT_NO_THROW(bundle = AssetBundle::LoadFromFile("jar:file://" + zip.string() + "!/x")) << what;
        EXPECT_EQ(bundle, nullptr) << what;
    }
    // The same archive claiming the true size reads.
    auto zip = dir.Write("true.zip", ArchiveClaiming(5));
    EXPECT_EQ(ZipEntryReader::Read(zip, "x"), std::optional<std::string>("hello"));
}
