/*
 * Covers the way of Lua sources from a folder into signed assets, both through ContentPacker and
 * through the corvane command. The library tests pack into temporary folders and read the bundles
 * back, or compare the text of the exception; the command tests look at exit status, error output
 * and the files written. Expected signed bytes come from ScriptFixture::Sign, which works with the
 * fixture's key pair, while the last test generates keys of its own and lets SignatureLoader
 * decide.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "content/ContentPacker.h"
#include "engine/base/Exceptions.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/resources/TextAsset.h"
#include "lua/SignatureLoader.h"
#include "support/CliRun.h"
#include "support/ScriptFixture.h"
#include "support/TempDir.h"

extern char** environ;

using Corvane::Content::ContentPacker;
using Corvane::Content::PackOptions;
using CorvaneTest::ScriptFixture;
using CorvaneTest::TempDir;
namespace fs = std::filesystem;

namespace {

// Reads in binary, since signed scripts are not text. A file that cannot be opened gives an empty
// string and no error.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return std::move(ss).str();
}

// The asset name -> bytes of a packed bundle.
std::map<std::string, std::string> BundleTexts(const fs::path& packageDir, const std::string& hash) {
    // Bundle files are named by their hash, so the caller needs the hash from a pack result.
    auto bundle = Engine::AssetBundle::LoadFromFile((packageDir / "StreamingAssets/Bundles" / hash).string());
    std::map<std::string, std::string> out;
    // An empty map makes the caller's comparison fail with a readable difference.
    if (!bundle) return out;
    for (const auto& name : bundle->GetAllAssetNames())
        out[name] = std::string(bundle->LoadAsset<Engine::TextAsset>(name)->bytes());
    // The map holds copies of the bytes, so it does not depend on the bundle once that is
    // unloaded.
    bundle->Unload(true);
    return out;
}

// Packs for real on each call. The text for success cannot be confused with an expected message,
// so a missing error shows up plainly in a failed comparison.
std::string ErrorOf(const PackOptions& o) {
    try {
        ContentPacker::Pack(o);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// Runs the corvane command; returns its exit status, its stderr in `err`.
int RunCli(const std::vector<std::string>& args, const TempDir& scratch, std::string* err = nullptr) {
    // The file is reused by later calls with the same scratch folder, so `err` has to be read
    // before the next run, as done here.
    const fs::path errFile = scratch / "stderr.txt";
    int rc = CorvaneTest::RunCorvane(args, errFile);
    if (err) *err = ReadAll(errFile);
    return rc;
}

} // namespace

TEST(PackScripts, ScriptsBecomeSignedAssetsNamedAsTheLoaderLooksThemUp) {
    TempDir package;
    auto result = ScriptFixture::PackPackage(package.path(),
                                             {{"Basic/UpdateFlow.lua", "print('u')"},
                                              {"x.lua", "return 'x'"},
                                              {"README.txt", "not a script"},
                                              {".hidden/y.lua", "skipped"}},
                                             {{"UI/Main/title.txt", "Title"}});
    const auto* scripts = result.Find("luascripts");
    ASSERT_NE(scripts, nullptr);
    // The path below the scripts folder becomes a flat lower-case name with '_' for '/' and
    // ".bytes" added: "Basic/UpdateFlow.lua" gives "basic_updateflow.lua.bytes". Files without the
    // .lua ending and hidden folders are left out.
    EXPECT_EQ(scripts->assets, (std::vector<std::string>{"basic_updateflow.lua.bytes", "x.lua.bytes"}));
    EXPECT_NE(result.Find("ui/main"), nullptr);
    EXPECT_EQ(result.bundles.size(), 2u);  // the scripts folder is no ordinary bundle

    auto texts = BundleTexts(package.path(), scripts->hash);
    // This byte comparison works only because signing the same source with the same key gives the
    // same bytes.
    EXPECT_EQ(texts["basic_updateflow.lua.bytes"], ScriptFixture::Sign("print('u')"));
    EXPECT_EQ(texts["x.lua.bytes"], ScriptFixture::Sign("return 'x'"));
    // The package gets the public half of the signing key.
    EXPECT_EQ(ReadAll(package / "Resources/key_ras.pub.txt"), ScriptFixture::Keys().publicKeyText);

    // Deterministic: the same scripts give the same bundle file.
    TempDir again;
    // The skipped files are not given this time, so equal hashes also show that they leave no
    // trace in the bundle.
    auto second = ScriptFixture::PackPackage(again.path(),
                                             {{"Basic/UpdateFlow.lua", "print('u')"}, {"x.lua", "return 'x'"}},
                                             {{"UI/Main/title.txt", "Title"}});
    EXPECT_EQ(second.Find("luascripts")->hash, scripts->hash);
}

// The same options and content folder are changed step by step, so each check depends on the state
// the earlier ones left behind.
TEST(PackScripts, FolderRulesAndErrors) {
    TempDir content, elsewhere, out;
    content.Write("UI/Main/title.txt", "Title");
    content.Write("LuaScripts/README.txt", "the scripts go here");
    PackOptions o{.content = content.path(), .version = "1.0.1.0"};
    // No scripts: no bundle, and no key needed.
    auto r = ContentPacker::Pack(o);
    EXPECT_EQ(r.Find("luascripts"), nullptr);
    EXPECT_EQ(r.bundles.size(), 1u);

    content.Write("LuaScripts/Main.lua", "return 1");
    EXPECT_NE(ErrorOf(o).find("no signing key is given (PackOptions::signingKey, corvane pack --sign-key PEM)"),
              std::string::npos)
        << ErrorOf(o);

    // The key has to be set now, or the missing key would go on being reported in place of the
    // name clash.
    o.signingKey = ScriptFixture::Keys().privatePemFile;
    // Both paths flatten to one name: "A/b.lua" becomes "a_b.lua.bytes", and so does "a_b.lua".
    content.Write("LuaScripts/A/b.lua", "return 2");
    content.Write("LuaScripts/a_b.lua", "return 3");
    EXPECT_EQ(ErrorOf(o), "bundle 'luascripts': 'A/b.lua' and 'a_b.lua' both give the asset 'a_b.lua.bytes'");

    // An explicit scripts folder: the content's LuaScripts folder may then hold no scripts,
    // and a content folder named like the scripts bundle collides with it.
    elsewhere.Write("Tools/Debug.lua", "return 4");
    o.scriptsDir = elsewhere.path();
    // Scripts left in the default folder are an error and are not silently ignored.
    EXPECT_NE(ErrorOf(o).find("holds Lua scripts, and the scripts folder is"), std::string::npos) << ErrorOf(o);
    fs::remove_all(content / "LuaScripts");
    content.Write("LuaScripts/README.txt", "the scripts go here");
    r = ContentPacker::Pack(o);
    ASSERT_NE(r.Find("luascripts"), nullptr);
    EXPECT_EQ(r.Find("luascripts")->assets, std::vector<std::string>{"tools_debug.lua.bytes"});
    // The title's bundle and the scripts bundle; the README in LuaScripts adds none.
    EXPECT_EQ(r.bundles.size(), 2u);
    // Differs from "LuaScripts" in case alone, so it is an ordinary content folder on a
    // case-sensitive file system, yet its bundle name is that of the scripts.
    content.Write("luascripts/extra.txt", "x");
    EXPECT_NE(ErrorOf(o).find("bundle 'luascripts' is given by two folders"), std::string::npos) << ErrorOf(o);

    // The clashing folder from the step above is still there, so this also shows that the missing
    // scripts folder is reported first.
    o.scriptsDir = elsewhere / "missing";
    EXPECT_EQ(ErrorOf(o), "scripts folder '" + (elsewhere / "missing").string() + "' does not exist");
}

TEST(PackScripts, PackCommandSignsWithTheGivenKey) {
    TempDir content, package, scratch;
    content.Write("UI/Main/title.txt", "Title");
    // The scripts lie inside the content folder but under another name than the default, so the
    // command has to be told where they are.
    content.Write("Scripts/Basic/Main.lua", "print('main')");
    std::string err;
    ASSERT_EQ(RunCli({"pack", content.path().string(), "--package", package.path().string(), "--version", "1.0.1.0",
                      "--scripts", (content / "Scripts").string(), "--sign-key",
                      ScriptFixture::Keys().privatePemFile.string()},
                     scratch, &err),
              0)
        << err;
    // A second pack with the same inputs, made to learn the hash the command does not return. It
    // finds the command's bundle only if both give the same hash.
    auto r = ContentPacker::Pack({.content = content.path(), .version = "1.0.1.0",
                                  .scriptsDir = content / "Scripts", .signingKey = ScriptFixture::Keys().privatePemFile});
    ASSERT_NE(r.Find("luascripts"), nullptr);
    EXPECT_EQ(BundleTexts(package.path(), r.Find("luascripts")->hash)["basic_main.lua.bytes"],
              ScriptFixture::Sign("print('main')"));
    EXPECT_EQ(r.Find("scripts"), nullptr);
}

TEST(ScriptSignerCli, KeygenThenSignThenTheLoaderVerifiesAndDecrypts) {
    TempDir keys, scripts, out, scratch;
    ASSERT_EQ(RunCli({"keygen", "--out", keys.path().string()}, scratch), 0);
    struct stat st {};
    ASSERT_EQ(::stat((keys / "script_sign.pem").c_str(), &st), 0);
    // The mask removes the file type bits. What remains must be 0600: the private key can be read
    // and written by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string publicKey = ReadAll(keys / "key_ras.pub");

    std::string err;
    // The refusal must also leave the existing key file untouched, which the comparison with the
    // saved text checks.
    EXPECT_EQ(RunCli({"keygen", "--out", keys.path().string()}, scratch, &err), 1);
    EXPECT_NE(err.find("exists; give --force to replace it"), std::string::npos) << err;
    EXPECT_EQ(ReadAll(keys / "key_ras.pub"), publicKey);
    ASSERT_EQ(RunCli({"keygen", "--out", keys.path().string(), "--force"}, scratch), 0);
    const std::string newKey = ReadAll(keys / "key_ras.pub");
    EXPECT_NE(newKey, publicKey);

    scripts.Write("Basic/Main.lua", "print('main')");
    scripts.Write("Basic/Deep/Util.lua", "return {}");
    scripts.Write("notes.txt", "not signed");
    const std::string pem = (keys / "script_sign.pem").string();
    ASSERT_EQ(RunCli({"sign", "--key", pem, (scripts / "Basic/Main.lua").string(), (out / "one.lua").string()}, scratch,
                     &err),
              0)
        << err;
    // Given a folder, the command signs the scripts below it and keeps their relative paths under
    // the output folder. The other decode key is there for the failing load further down.
    ASSERT_EQ(RunCli({"sign", "--key", pem, "--decode-key", "other key", scripts.path().string(),
                      (out / "all").string()},
                     scratch, &err),
              0)
        << err;
    EXPECT_FALSE(fs::exists(out / "all/notes.txt"));

    std::map<std::string, std::string> files{{"one", ReadAll(out / "one.lua")},
                                             {"util", ReadAll(out / "all/Basic/Deep/Util.lua")}};
    // The loader gets the key written by --force, because the scripts were signed after the
    // replacement. The callback serves the two files from memory; at() throws for a name the test
    // did not prepare.
    LuaFramework::SignatureLoader loader(newKey, [&](const std::string& name) {
        return std::make_pair(false, std::optional<std::string>(files.at(name)));
    });
    EXPECT_EQ(loader.Load("one"), "print('main')");
    // Encrypted with another decode key: verifies, but decrypts to nothing.
    EXPECT_EQ(loader.Load("util"), std::nullopt);
    // "print('main')" has 13 characters and "x" has 1, so the signed files must differ by 12: the
    // size grows with the source byte for byte, without padding.
    EXPECT_EQ(ScriptFixture::Sign("x").size(), files["one"].size() - 12);  // same layout
}
