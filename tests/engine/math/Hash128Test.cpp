/*
 * Checks a 16-byte hash as text, as raw bytes and as a key. Parse takes exactly 32 hex digits in
 * either case, and ToString writes them in lower case in byte order. Bad text yields the default
 * hash, which counts as invalid, so callers test isValid rather than catch an exception.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <unordered_set>

#include "engine/math/Hash128.h"

using namespace Engine;

TEST(Hash128Test, ParseAndFormatRoundTrip) {
    const std::string cases[] = {
        "000102030405060708090a0b0c0d0e0f",
        "d41d8cd98f00b204e9800998ecf8427e",
        "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
        "00000000000000000000000000000001",
        "AbCdEf0123456789aBcDeF0123456789",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        const Hash128 h = Hash128::Parse(text);
        EXPECT_TRUE(h.isValid());
        // Output is in lower case, so the input is folded before the comparison.
        std::string lower = text;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_EQ(h.ToString(), lower);
        EXPECT_EQ(Hash128::Parse(h.ToString()), h);
    }
}

TEST(Hash128Test, TextIsBytesInOrder) {
    std::array<std::uint8_t, 16> bytes{};
    // Multiples of 17 repeat one hex digit: 1 gives 11 and 15 gives 255, or ff.
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(i * 17);
    const Hash128 h(bytes);
    EXPECT_EQ(h.ToString(), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(Hash128::Parse("00112233445566778899aabbccddeeff").bytes(), bytes);
}

TEST(Hash128Test, BadInputGivesInvalidHash) {
    // The entries with a space, "0x", dashes or a 'g' are all 32 characters long, so they must
    // fail on their characters and not on length.
    const char* cases[] = {
        "",
        "000102030405060708090a0b0c0d0e0",    // 31 digits
        "000102030405060708090a0b0c0d0e0f0",  // 33 digits
        "000102030405060708090a0b0c0d0e0g",
        " 00102030405060708090a0b0c0d0e0f",
        "0x0102030405060708090a0b0c0d0e0f",
        "00010203-0405-0607-0809-0a0b0c0d",
        "00000000000000000000000000000000",  // well formed, but the zero hash
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const Hash128 h = Hash128::Parse(text);
        EXPECT_FALSE(h.isValid());
        EXPECT_EQ(h, Hash128());
    }
    EXPECT_EQ(Hash128().ToString(), std::string(32, '0'));
}

TEST(Hash128Test, OrderMatchesTextAndWorksAsKey) {
    // The first byte decides, 0x0f before 0x10, just as the text would sort.
    const Hash128 a = Hash128::Parse("0f000000000000000000000000000000");
    const Hash128 b = Hash128::Parse("10000000000000000000000000000000");
    const Hash128 c = Hash128::Parse("100000000000000000000000000000ff");
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_FALSE(c < a);

    // Four values go in, but the last equals a, so three remain.
    std::unordered_set<Hash128> set{a, b, c, Hash128::Parse(a.ToString())};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_EQ(set.count(Hash128::Parse("100000000000000000000000000000FF")), 1u);
}
