#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lua/Xxtea.h"

using LuaFramework::Xxtea;

namespace {

// The published algorithm, written out from the paper, on words and a four-word key.
void ReferenceBtea(std::vector<std::uint32_t>& v, const std::uint32_t k[4], bool encrypt) {
    const std::uint32_t delta = 0x9e3779b9;
    const std::size_t n = v.size();
    if (n < 2) return;
    std::uint32_t rounds = 6 + 52 / static_cast<std::uint32_t>(n), y, z, sum, e;
    std::size_t p;
    auto mx = [&] { return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z)); };
    if (encrypt) {
        sum = 0;
        z = v[n - 1];
        do {
            sum += delta;
            e = (sum >> 2) & 3;
            for (p = 0; p < n - 1; p++) y = v[p + 1], z = v[p] += mx();
            y = v[0];
            z = v[n - 1] += mx();
        } while (--rounds);
    } else {
        sum = rounds * delta;
        y = v[0];
        do {
            e = (sum >> 2) & 3;
            for (p = n - 1; p > 0; p--) z = v[p - 1], y = v[p] -= mx();
            z = v[n - 1];
            y = v[0] -= mx();
            sum -= delta;
        } while (--rounds);
    }
}

std::vector<std::uint32_t> Words(const std::string& bytes) {
    std::vector<std::uint32_t> w((bytes.size() + 3) / 4, 0);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        w[i / 4] |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * (i % 4));
    return w;
}

std::string Bytes(const std::vector<std::uint32_t>& w) {
    std::string out;
    for (std::uint32_t x : w)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((x >> (8 * i)) & 0xFF));
    return out;
}

// The reference's encryption with the pipeline's conventions, the key given as 16 bytes.
std::string ReferenceEncrypt(const std::string& plain, const std::string& key16) {
    std::vector<std::uint32_t> k = Words(key16);
    std::vector<std::uint32_t> v = Words(plain);
    v.push_back(static_cast<std::uint32_t>(plain.size()));
    ReferenceBtea(v, k.data(), true);
    return Bytes(v);
}

// Enciphers words whose last word is `lengthWord`, as a pipeline with a bad length would.
std::string EncipherWithLength(std::size_t words, std::uint32_t lengthWord, const std::string& key16) {
    std::vector<std::uint32_t> v(words, 0x61626364);
    v.back() = lengthWord;
    std::vector<std::uint32_t> k = Words(key16);
    ReferenceBtea(v, k.data(), true);
    return Bytes(v);
}

const std::string kKey = "HtqWmbZorvNe";
const std::string kKey16 = kKey + std::string(4, '\0');

} // namespace

TEST(XxteaTest, MatchesTheReferenceWithTheTwelveCharacterKeyPaddedByFourZeroBytes) {
    for (std::string plain : {std::string(), std::string("a"), std::string("return 1"), std::string(1000, 'x'),
                              std::string("\0\xff\x80 binary", 10)}) {
        SCOPED_TRACE(plain.size());
        std::string cipher = Xxtea::Encrypt(plain, kKey);
        EXPECT_EQ(cipher, ReferenceEncrypt(plain, kKey16));
        EXPECT_EQ(cipher, Xxtea::Encrypt(plain, kKey16));
        EXPECT_EQ(cipher.size(), 4 * ((plain.size() + 3) / 4 + 1));
        EXPECT_EQ(Xxtea::Decrypt(cipher, kKey), plain);
    }
}

TEST(XxteaTest, KeysAreMadeSixteenBytesLongByPaddingOrCutting) {
    const std::string plain = "local t = {}\nreturn t\n";
    struct Case {
        std::string key, key16;
    } cases[] = {
        {"", std::string(16, '\0')},
        {"1234567890", "1234567890" + std::string(6, '\0')},
        {"0123456789abcdef", "0123456789abcdef"},
        {"0123456789abcdefEXTRA", "0123456789abcdef"},
        {"ключ", std::string("ключ") + std::string(8, '\0')},  // UTF-8 bytes, 8 of them
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Xxtea::Encrypt(plain, c.key), ReferenceEncrypt(plain, c.key16));
    }
}

TEST(XxteaTest, TheStoredLengthMustLieInTheLastWordsRange) {
    const std::size_t n = 5;  // N = 20 bytes
    struct Case {
        const char* what;
        std::int64_t length;
        bool accepted;
    } cases[] = {
        {"N-8", 12, false}, {"N-7", 13, true}, {"N-5", 15, true}, {"N-4", 16, true},
        {"N-3", 17, false}, {"negative", -1, false}, {"zero", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string cipher = EncipherWithLength(n, static_cast<std::uint32_t>(c.length), kKey16);
        auto plain = Xxtea::Decrypt(cipher, kKey);
        ASSERT_EQ(plain.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(*plain, std::string("dcbadcbadcbadcbadcba").substr(0, static_cast<std::size_t>(c.length)));
        }
    }
}

TEST(XxteaTest, ShortInputs) {
    EXPECT_EQ(Xxtea::Decrypt("", kKey), std::string());
    // One word is not deciphered: it is read as the length at once.
    EXPECT_EQ(Xxtea::Decrypt(std::string(4, '\0'), kKey), std::string());
    EXPECT_EQ(Xxtea::Decrypt(std::string("\x01\0\0\0", 4), kKey), std::nullopt);
    // A cut last word is zero-padded before deciphering.
    std::string cipher = Xxtea::Encrypt("abcdefgh", kKey);
    std::string padded = cipher.substr(0, 11) + std::string(1, '\0');
    EXPECT_EQ(Xxtea::Decrypt(cipher.substr(0, 11), kKey), Xxtea::Decrypt(padded, kKey));
}

TEST(XxteaTest, DecryptingInPlaceDropsWhatLiesBeforeTheBody) {
    // The verifying loader deciphers a module's body behind its 128-byte signature.
    const std::string prefix(128, 'S');
    for (std::size_t size : {0u, 1u, 3u, 4u, 5u, 1000u}) {
        SCOPED_TRACE(size);
        std::string plain(size, '\0');
        for (std::size_t i = 0; i < size; ++i) plain[i] = static_cast<char>('a' + i % 26);
        std::string data = prefix + Xxtea::Encrypt(plain, kKey);
        ASSERT_TRUE(Xxtea::DecryptInPlace(data, prefix.size(), kKey));
        EXPECT_EQ(data, plain);
    }
    std::string nothing = prefix;
    EXPECT_TRUE(Xxtea::DecryptInPlace(nothing, prefix.size(), kKey));
    EXPECT_EQ(nothing, std::string()) << "an empty body decrypts to nothing at all";
    std::string wrongKey = prefix + Xxtea::Encrypt("return 1", kKey);
    EXPECT_FALSE(Xxtea::DecryptInPlace(wrongKey, prefix.size(), "another key"));
}
