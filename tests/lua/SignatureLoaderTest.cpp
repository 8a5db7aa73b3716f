#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/base/Exceptions.h"
#include "lua/LuaAsset.h"
#include "lua/RsaPublicKeyBlob.h"
#include "lua/ScriptLoadError.h"
#include "lua/ScriptSigner.h"
#include "lua/SignatureLoader.h"
#include "lua/Xxtea.h"
#include "net/Crypto.h"
#include "support/ScriptFixture.h"

using LuaFramework::ScriptLoadError;
using LuaFramework::SignatureLoader;
using CorvaneTest::ScriptFixture;

namespace {

// A loader over a map of module files; `skip` is the reader's skip flag.
struct Modules {
    std::map<std::string, std::string> files;
    bool skip = false;
    std::vector<std::string> asked;

    SignatureLoader Loader() {
        return SignatureLoader(ScriptFixture::Keys().publicKeyText, [this](const std::string& name) {
            asked.push_back(name);
            auto it = files.find(name);
            return std::pair<bool, std::optional<std::string>>(
                skip, it == files.end() ? std::nullopt : std::optional<std::string>(it->second));
        });
    }
};

std::string LoadError(SignatureLoader& loader, const std::string& name) {
    try {
        loader.Load(name);
    } catch (const ScriptLoadError& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST(SignatureLoaderTest, VerifiesAndDecryptsASignedModule) {
    Modules m;
    m.files["Basic/Main"] = ScriptFixture::Sign("print('main')");
    SignatureLoader loader = m.Loader();
    EXPECT_EQ(loader.Load("Basic/Main"), "print('main')");
    EXPECT_EQ(m.asked, std::vector<std::string>{"Basic/Main"});
    // Not found here: the VM goes on to its other searchers.
    EXPECT_EQ(loader.Load("missing"), std::nullopt);
}

TEST(SignatureLoaderTest, TheSkipFlagHandsTheBytesOverUnchecked) {
    Modules m;
    m.skip = true;
    m.files["dev"] = "print('plain, unsigned')";
    m.files["short"] = "x";
    SignatureLoader loader = m.Loader();
    EXPECT_EQ(loader.Load("dev"), "print('plain, unsigned')");
    EXPECT_EQ(loader.Load("short"), "x");
}

TEST(SignatureLoaderTest, LengthAndEmptyBodyEdges) {
    Modules m;
    m.files["m127"] = std::string(127, 's');
    m.files["m128"] = ScriptFixture::SignBody("");
    m.files["m128other"] = ScriptFixture::SignBody("x").substr(0, 128);
    SignatureLoader loader = m.Loader();
    EXPECT_EQ(LoadError(loader, "m127"), "m127 length less than 128!");
    ASSERT_EQ(m.files["m128"].size(), 128u);
    EXPECT_EQ(loader.Load("m128"), std::string());
    EXPECT_EQ(LoadError(loader, "m128other"), "m128other has invalid signature!");
}

TEST(SignatureLoaderTest, EveryFlippedByteFailsVerification) {
    const std::string good = ScriptFixture::Sign("return 1");
    Modules m;
    SignatureLoader loader = m.Loader();
    for (std::size_t pos = 0; pos < good.size(); ++pos) {
        SCOPED_TRACE(pos);
        std::string bad = good;
        bad[pos] = static_cast<char>(bad[pos] ^ 0x01);
        m.files["flip"] = bad;
        EXPECT_EQ(LoadError(loader, "flip"), "flip has invalid signature!");
    }
    // A longer or shorter body fails as well.
    m.files["longer"] = good + " ";
    m.files["shorter"] = good.substr(0, good.size() - 1);
    EXPECT_EQ(LoadError(loader, "longer"), "longer has invalid signature!");
    EXPECT_EQ(LoadError(loader, "shorter"), "shorter has invalid signature!");
}

TEST(SignatureLoaderTest, AnotherKeysSignatureIsRefused) {
    auto other = LuaFramework::ScriptSigner::GenerateKeyPair();
    Modules m;
    m.files["foreign"] = LuaFramework::ScriptSigner::Sign(other.privatePem, "return 2", "HtqWmbZorvNe");
    SignatureLoader loader = m.Loader();
    EXPECT_EQ(LoadError(loader, "foreign"), "foreign has invalid signature!");
}

TEST(SignatureLoaderTest, ABodyThatDecryptsToABadLengthGivesNothing) {
    Modules m;
    m.files["wrongkey"] = ScriptFixture::Sign("return 3", "not the decode key");
    m.files["raw"] = ScriptFixture::SignBody("12345678");
    SignatureLoader loader = m.Loader();
    EXPECT_EQ(loader.Load("wrongkey"), std::nullopt);
    EXPECT_EQ(loader.Load("raw"), std::nullopt);
}

TEST(SignatureLoaderTest, DecryptsWithTheCurrentScriptDecodeKey) {
    const std::string saved = LuaFramework::LuaAsset::ScriptDecodeKey();
    LuaFramework::LuaAsset::set_ScriptDecodeKey("another key");
    Modules m;
    m.files["k"] = ScriptFixture::Sign("return 4");
    EXPECT_EQ(m.files["k"], ScriptFixture::Sign("return 4", "another key"));
    SignatureLoader loader = m.Loader();
    EXPECT_EQ(loader.Load("k"), "return 4");
    LuaFramework::LuaAsset::set_ScriptDecodeKey(saved);
    EXPECT_EQ(loader.Load("k"), std::nullopt);
}

TEST(SignatureLoaderTest, LoadAndVerifyReturnsTheBodyStillEncrypted) {
    Modules m;
    SignatureLoader loader = m.Loader();
    const std::string file = ScriptFixture::Sign("return 5");
    EXPECT_EQ(loader.load_and_verify("a.lua", file), file.substr(128));
    EXPECT_EQ(LuaFramework::Xxtea::Decrypt(*loader.load_and_verify("a.lua", file), "HtqWmbZorvNe"), "return 5");
    EXPECT_EQ(loader.load_and_verify("a.lua", std::nullopt), std::nullopt);
    try {
        loader.load_and_verify("b.lua", std::string(10, 'x'));
        FAIL();
    } catch (const ScriptLoadError& e) {
        EXPECT_STREQ(e.what(), "b.lua length less than 128!");
    }
    std::string bad = file;
    bad[3] ^= 0x10;
    EXPECT_THROW(loader.load_and_verify("c.lua", bad), ScriptLoadError);
}

TEST(SignatureLoaderTest, AKeyTextThatIsNoPublicKeyBlobIsAFormatError) {
    LuaFramework::RsaPublicKeyBlob big;
    big.bits = 2048;
    big.exponent = 65537;
    big.modulus = std::string(256, '\xff');
    std::string blob = Corvane::Crypto::Base64Decode(ScriptFixture::Keys().publicKeyText);
    std::string noMagic = blob;
    noMagic[8] = 'X';
    const std::string cases[] = {
        "",                                                         // nothing
        "not base64 !!",                                            // not Base64
        Corvane::Crypto::Base64Encode("short"),                     // too short
        Corvane::Crypto::Base64Encode(noMagic),                     // not RSA1
        Corvane::Crypto::Base64Encode(blob.substr(0, 100)),         // modulus cut short
        Corvane::Crypto::Base64Encode(big.Write()),                 // not 1024 bits
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW({ SignatureLoader loader(text, nullptr); }, Engine::FormatException);
    }
}
