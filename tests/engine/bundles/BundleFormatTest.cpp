/*
 * Builds small bundles in memory with BundleWriter and checks what comes back from them.
 * ReadBundleIndex parses the bytes into a table of assets, while AssetBundle loads payloads from a
 * copy written to a temporary directory. Damaged cases start from valid bytes and patch fields at
 * fixed offsets, so those offsets must follow the layout the writer produces. A damaged header or
 * index gives no index at all, whereas a damaged compressed payload shows up only when its asset
 * is loaded.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/base/Exceptions.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/BundleFormat.h"
#include "engine/resources/TextAsset.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace Engine;
using namespace CorvaneTest;

namespace {

// The explicit length keeps all six bytes. Without it the string would end at the first zero byte
// and be empty.
const std::string kBinary("\x00\x01\xff\x00zz", 6);

// The order matters because tests address these assets by position. Entry 0 is stored as is, entry
// 1 compresses well, and the other two cover embedded zero bytes and a zlib payload of length
// zero.
std::string SampleBundle() {
    BundleWriter w;
    w.Add("Readme", "TextAsset", "hello bundle");
    w.Add("big", "TextAsset", std::string(5000, 'x') + "tail", BundleWriter::Compression::Zlib);
    w.Add("bin", "TextAsset", kBinary);
    w.Add("empty", "TextAsset", "", BundleWriter::Compression::Zlib);
    return w.Finish();
}

// Overwrites eight bytes in place, lowest byte first, so 0x0102 becomes 02 01 followed by six
// zeros. The string must already reach at + 8.
void PutU64(std::string& s, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
void PutU32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

}  // namespace

TEST(BundleFormat, RoundTripsNamesTypesAndPayloadsStoredAndZlib) {
    const std::string bytes = SampleBundle();
    auto index = ReadBundleIndex(bytes);
    // Stops the test here when parsing failed, since the lines below dereference the index.
    ASSERT_TRUE(index);
    ASSERT_EQ(index->assets.size(), 4u);
    EXPECT_EQ(index->assets[0].name, "Readme");
    EXPECT_EQ(index->assets[0].type, "TextAsset");
    EXPECT_EQ(index->assets[0].compression, 0);
    EXPECT_EQ(index->assets[1].compression, 1);
    EXPECT_EQ(index->assets[1].size, 5004u);
    // 5000 repeated characters plus "tail" make 5004 bytes, which zlib must shrink for this to
    // hold.
    EXPECT_LT(index->assets[1].storedSize, index->assets[1].size);
    for (const auto& a : index->assets) {
        EXPECT_EQ(a.offset % 16, 0u) << a.name;
        EXPECT_LE(a.offset + a.storedSize, bytes.size());
    }
    // Lookup ignores case and returns a pointer to the entry inside the index itself, hence the
    // comparison of addresses.
    EXPECT_EQ(index->Find("README"), &index->assets[0]);
    EXPECT_EQ(index->Find("missing"), nullptr);

    TempDir dir;
    auto bundle = AssetBundle::LoadFromFile(dir.Write("b", bytes).string());
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("readme")->text(), "hello bundle");
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("big")->text(), std::string(5000, 'x') + "tail");
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("bin")->bytes(), kBinary);
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("empty")->size(), 0u);
}

TEST(BundleFormat, OutputIsDeterministicAndZeroFilled) {
    const std::string a = SampleBundle();
    EXPECT_EQ(a, SampleBundle());
    EXPECT_EQ(a.substr(0, 8), "CVBUNDLE");
    // The gap between the index and the first payload holds only zeros.
    auto index = ReadBundleIndex(a);
    ASSERT_TRUE(index);
    // The header takes 24 bytes. An entry has two length-prefixed strings, a compression byte and
    // three 8-byte numbers, so "Readme" needs 2+6+2+9+1+24 = 44. The four entries add 169 and end
    // the index at 193, and 16-byte alignment then puts the first payload at 208 or later.
    std::uint64_t indexEnd = 24;
    for (const auto& e : index->assets) indexEnd += 2 + e.name.size() + 2 + e.type.size() + 1 + 24;
    for (std::uint64_t i = indexEnd; i < index->assets[0].offset; ++i) EXPECT_EQ(a[i], '\0') << i;
    // Different content, different bytes.
    BundleWriter w;
    w.Add("Readme", "TextAsset", "hello bundlE");
    EXPECT_NE(w.Finish(), a);
}

TEST(BundleFormat, WriterRejectsDuplicateAndEmptyNames) {
    BundleWriter w;
    w.Add("Icons/Main", "TextAsset", "a");
    EXPECT_THROW(w.Add("icons/MAIN", "TextAsset", "b"), ArgumentException);
    EXPECT_THROW(w.Add("", "TextAsset", "b"), ArgumentException);
    EXPECT_THROW(w.Add("x", "", "b"), ArgumentException);
    // The three rejected calls leave the writer usable and add nothing to it.
    EXPECT_EQ(ReadBundleIndex(w.Finish())->assets.size(), 1u);
}

TEST(BundleFormat, EmptyBundleIsValid) {
    auto index = ReadBundleIndex(BundleWriter().Finish());
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->assets.empty());
}

TEST(BundleFormat, DamagedInputsGiveNoIndex) {
    // One asset "ab" of type "T": the entry starts at 24, its offset field at 24+2+2+2+1+1 = 32.
    BundleWriter w;
    w.Add("ab", "T", "payload-bytes");
    w.Add("cd", "T", "zz", BundleWriter::Compression::Zlib);
    const std::string good = w.Finish();
    ASSERT_TRUE(ReadBundleIndex(good));
    // Positions inside the first entry: the compression byte sits just before the offset, stored
    // size and size, 8 bytes each. The second entry therefore starts at 48 + 8 = 56, and its size
    // field lies at 80. Changing the names or types above moves all of these.
    constexpr std::size_t kOffset = 32, kStored = 40, kSize = 48, kCompression = 31;
    constexpr std::size_t kSecond = 56, kSecondName = kSecond + 2, kSecondSize = kSecond + 2 + 2 + 2 + 1 + 1 + 16;

    // Each damage function edits a fresh copy of the good bundle. In the wrap-around case the
    // offset is 2^64 - 5, and adding the 13 stored bytes overflows to 8, which a plain end-of-file
    // comparison would accept.
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"empty input", [](std::string& s) { s.clear(); }},
        {"bad magic", [](std::string& s) { s[0] = 'X'; }},
        {"unknown version", [](std::string& s) { PutU32(s, 8, 2); }},
        {"only the header", [](std::string& s) { s.resize(24); }},
        {"index cut short", [](std::string& s) { s.resize(40); }},
        {"huge asset count", [](std::string& s) { PutU32(s, 12, 0xffffffffu); }},
        {"count below the index", [](std::string& s) { PutU32(s, 12, 1); }},
        {"index size past the end", [](std::string& s) { PutU64(s, 16, 1ull << 40); }},
        {"index size of all ones", [](std::string& s) { PutU64(s, 16, ~0ull); }},
        {"offset past the end", [](std::string& s) { PutU64(s, kOffset, s.size() + 16); }},
        {"offset wraps around", [](std::string& s) { PutU64(s, kOffset, ~0ull - 4); }},
        {"offset inside the index", [](std::string& s) { PutU64(s, kOffset, 0); }},
        {"stored size past the end", [](std::string& s) {
             // Both sizes change together, so the entry stays consistent for a stored asset and
             // only the range is wrong.
             PutU64(s, kStored, s.size());
             PutU64(s, kSize, s.size());
         }},
        {"stored size differs from size", [](std::string& s) { PutU64(s, kSize, 3); }},
        {"unknown compression", [](std::string& s) { s[kCompression] = 7; }},
        {"impossible inflate ratio", [](std::string& s) { PutU64(s, kSecondSize, 1ull << 50); }},
        {"names equal ignoring case", [](std::string& s) {
             s[kSecondName] = 'A';
             s[kSecondName + 1] = 'B';
         }},
        {"payload cut off", [](std::string& s) { s.resize(s.size() - 1); }},
    };
    for (const auto& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        EXPECT_FALSE(ReadBundleIndex(bytes)) << c.what;
    }
    // Every prefix of a valid bundle is damaged too.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(ReadBundleIndex(std::string_view(good).substr(0, n))) << "prefix " << n;
}

TEST(BundleFormat, DamagedPayloadLoadsAsNullWithAnError) {
    BundleWriter w;
    w.Add("z", "TextAsset", std::string(1000, 'q'), BundleWriter::Compression::Zlib);
    std::string bytes = w.Finish();
    auto index = ReadBundleIndex(bytes);
    ASSERT_TRUE(index);
    // The index was read before this change and serves only to locate the payload. Header and
    // entries stay intact, which is why the bundle still opens below and the failure waits for
    // LoadAsset.
    bytes[index->assets[0].offset + 5] ^= 0x5a;  // breaks the deflate stream or its checksum
    TempDir dir;
    auto bundle = AssetBundle::LoadFromFile(dir.Write("z", bytes).string());
    ASSERT_NE(bundle, nullptr);
    LogCapture log;
    EXPECT_EQ(bundle->LoadAsset("z"), nullptr);
    EXPECT_TRUE(log.Has(LogType::Error, "asset 'z' of bundle '" + bundle->source() + "' is damaged"));
}
