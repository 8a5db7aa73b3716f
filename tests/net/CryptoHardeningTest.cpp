#include <gtest/gtest.h>

#include <string>

#include "engine/base/Exceptions.h"
#include "net/Crypto.h"
#include "net/FileUtils.h"
#include "support/LogCapture.h"

using Corvane::Crypto;

namespace {

std::string Bytes(std::size_t n) {
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i * 7 + i / 251);
    return out;
}

} // namespace

// Long texts are decoded in 64 KiB pieces. Texts whose padding ends the first piece exactly,
// followed by blanks, are still Base64 with blanks skipped.
TEST(CryptoHardening, BlanksAfterPaddingThatEndsA64KiBPieceAreSkipped) {
    for (std::size_t n : {49150u, 49151u, 49152u}) {  // 65536 Base64 characters: "==", "=", none
        for (const char* tail : {"\n", " \r\n\t"}) {
            SCOPED_TRACE(std::to_string(n) + " bytes");
            const std::string bytes = Bytes(n);
            const std::string text = Crypto::Base64Encode(bytes);
            ASSERT_EQ(text.size(), 65536u);
            EXPECT_EQ(Crypto::Base64Decode(text + tail), bytes);
        }
    }
    // Data after that padding is still refused.
    EXPECT_THROW(Crypto::Base64Decode(Crypto::Base64Encode(Bytes(49151)) + "\nQUJD"), Engine::FormatException);
}

// The same for a data-file record: leading blanks put its padding at the piece's end.
TEST(CryptoHardening, ARecordWhosePaddingEndsA64KiBPieceDecrypts) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    const std::string plain = Bytes(49119);  // 49120 cipher bytes: 65496 characters ending in "=="
    const std::string stored = Corvane::FileUtils::Encrypt(plain, key);
    ASSERT_EQ(stored.size(), 65496u);
    CorvaneTest::LogCapture log;
    EXPECT_EQ(Corvane::FileUtils::Decrypt(std::string(40, ' ') + stored + "\n", key), plain);
    EXPECT_EQ(log.Count(Engine::LogType::Error), 0u);
}
