#include <gtest/gtest.h>

#include <string>

#include "engine/base/Exceptions.h"
#include "lua/RsaPublicKeyBlob.h"
#include "lua/ScriptSigner.h"
#include "net/Crypto.h"
#include "support/ScriptFixture.h"

using LuaFramework::ScriptSigner;
using CorvaneTest::ScriptFixture;

TEST(ScriptSignerTest, PublicKeyTextIsTheCryptoApiBlobOfAThousandTwentyFourBitKey) {
    const auto& keys = ScriptFixture::Keys();
    EXPECT_EQ(keys.privatePem.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
    std::string blob = Corvane::Crypto::Base64Decode(keys.publicKeyText);
    ASSERT_EQ(blob.size(), 8u + 12u + 128u);
    // BLOBHEADER: PUBLICKEYBLOB, version 2, CALG_RSA_KEYX; RSAPUBKEY: "RSA1", 1024 bits, 65537.
    EXPECT_EQ(blob.substr(0, 20), std::string("\x06\x02\0\0\0\xa4\0\0RSA1\0\x04\0\0\x01\0\x01\0", 20));
    auto parsed = LuaFramework::RsaPublicKeyBlob::Parse(blob);
    EXPECT_EQ(parsed.bits, 1024u);
    EXPECT_EQ(parsed.exponent, 65537u);
    EXPECT_EQ(parsed.Write(), blob);
    EXPECT_EQ(ScriptSigner(keys.privatePem).PublicKeyText(), keys.publicKeyText);
}

TEST(ScriptSignerTest, SigningIsDeterministicAndLaysOutSignatureThenBody) {
    ScriptSigner signer(ScriptFixture::Keys().privatePem);
    const std::string a = signer.SignSource("return 'x'", "HtqWmbZorvNe");
    EXPECT_EQ(a, signer.SignSource("return 'x'", "HtqWmbZorvNe"));
    EXPECT_EQ(a, ScriptSigner::Sign(ScriptFixture::Keys().privatePem, "return 'x'", "HtqWmbZorvNe"));
    EXPECT_EQ(a.size(), 128u + 4u * (3u + 1u));
    EXPECT_EQ(signer.SignBody("body").substr(128), "body");
    EXPECT_NE(signer.SignBody("body").substr(0, 128), signer.SignBody("bodz").substr(0, 128));
}

TEST(ScriptSignerTest, APrivateKeyThatIsNoRsa1024PemIsAFormatError) {
    EXPECT_THROW(ScriptSigner("not a key"), Engine::FormatException);
    EXPECT_THROW(ScriptSigner(ScriptFixture::Keys().publicKeyText), Engine::FormatException);
}
