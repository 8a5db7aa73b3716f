/*
 * Signs script text and builds packages for tests with a single key pair, generated on first use
 * and shared for the rest of the process. The private key is held both as text, for the signer,
 * and as a file, because the packer is given a path. `Keys()` hands out the public half that
 * belongs to these signatures.
 */
#include "support/ScriptFixture.h"

#include <memory>

#include "lua/LuaAsset.h"
#include "lua/ScriptSigner.h"
#include "support/TempDir.h"

namespace CorvaneTest {

namespace {

struct KeyStore {
    KeyStore() {
        auto pair = LuaFramework::ScriptSigner::GenerateKeyPair();
        keys.privatePem = pair.privatePem;
        keys.publicKeyText = pair.publicKeyText;
        keys.privatePemFile = dir.Write("script_sign.pem", pair.privatePem);
        signer = std::make_unique<LuaFramework::ScriptSigner>(pair.privatePem);
    }
    // A member rather than a local of the constructor, so the folder object lives as long as
    // `keys` names a file in it.
    TempDir dir;
    ScriptKeys keys;
    std::unique_ptr<LuaFramework::ScriptSigner> signer;
};

KeyStore& Store() {
    // A local static is built once, on the first call, even when several threads arrive together;
    // tests that sign nothing generate no keys.
    static KeyStore store;
    return store;
}

} // namespace

const ScriptKeys& ScriptFixture::Keys() { return Store().keys; }

// Uses the decode key that `LuaAsset` currently reports; the other overload takes a key of the
// test's choice.
std::string ScriptFixture::Sign(std::string_view source) {
    return Sign(source, LuaFramework::LuaAsset::ScriptDecodeKey());
}

std::string ScriptFixture::Sign(std::string_view source, std::string_view decodeKey) {
    return Store().signer->SignSource(source, decodeKey);
}

std::string ScriptFixture::SignBody(std::string_view body) { return Store().signer->SignBody(body); }

Corvane::Content::PackResult ScriptFixture::PackPackage(const std::filesystem::path& packageDir,
                                                        const std::map<std::string, std::string>& scripts,
                                                        const std::map<std::string, std::string>& texts,
                                                        const std::string& version) {
    // A staging folder for this call alone. A script "a/b.lua" lands in "LuaScripts/a/b.lua",
    // while texts keep their path as given and, written second, come after a script of the same
    // path.
    TempDir content;
    for (const auto& [path, source] : scripts) content.Write("LuaScripts/" + path, source);
    for (const auto& [path, text] : texts) content.Write(path, text);
    return Corvane::Content::ContentPacker::Pack({.content = content.path(),
                                                  .packageDir = packageDir,
                                                  .version = version,
                                                  .signingKey = Keys().privatePemFile});
}

// Whole lines are added until the size is reached and the return line follows, so the result is
// somewhat longer than `bytes`. For 13 or less the table stays empty. The index inside each string
// keeps the strings distinct.
std::string ScriptFixture::LargeModule(std::size_t bytes) {
    std::string out = "local M = {}\n";
    for (std::size_t i = 0; out.size() < bytes; ++i)
        out += "M[" + std::to_string(i) + "] = \"the quick brown fox jumps over the lazy dog " + std::to_string(i) +
               "\"\n";
    out += "return M\n";
    return out;
}

} // namespace CorvaneTest
