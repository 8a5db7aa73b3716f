// Files, HTTP requests and downloads driven from scripts.
#include <gtest/gtest.h>

#include <string>

#include "engine/net/NetTestSupport.h"
#include "net/HttpService.h"
#include "net/download/DownloadService.h"
#include "support/LuaFixture.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace {

using namespace Corvane::Service;

class LuaExportsNet : public CorvaneTest::LuaFixture {
protected:
    // The directory is published as the global dir after the base SetUp, so scripts can build
    // paths under it.
    void SetUp() override {
        LuaFixture::SetUp();
        env->SetGlobal("dir", Engine::Variant(dir.path().string()));
    }
    // Frames keep running until no HTTP request is active, and only then does the base TearDown
    // run. A request that outlived its test could otherwise still call back while the fixture is
    // being taken down.
    void TearDown() override {
        EXPECT_TRUE(CorvaneTest::RunFramesUntil(player, [] { return HttpService::actives().empty(); }));
        LuaFixture::TearDown();
    }

    CorvaneTest::SteppedPlayer player;
    CorvaneTest::TempDir dir;
};

TEST_F(LuaExportsNet, FilesWrittenFromScriptsReadBack) {
    // The folders deep and er do not exist yet, so WriteText has to create them. Note that it
    // takes the text first and the path second.
    Run(R"(
        path = dir .. '/deep/er/note.txt'
        FileUtils.WriteText('hello', path)
        FileUtils.SetData('save.dat', 'secret')
    )");
    EXPECT_TRUE(Eval("FileUtils.ExistsFile(path)").AsBool());
    EXPECT_EQ(Eval("FileUtils.ReadBytesFromFile(path)").AsString(), "hello");
    EXPECT_EQ(Eval("FileUtils.GetFileSize(path)").AsInteger(), 5);
    // A missing file reads as nil, which a script can tell apart from an empty file.
    EXPECT_EQ(Eval("FileUtils.ReadBytesFromFile(dir .. '/missing')"), Engine::Variant());
    EXPECT_EQ(Eval("FileUtils.GetData('save.dat')").AsString(), "secret");
    // UnGetData returns the stored form, which must differ from the plain text. Passing it through
    // Decrypt has to give the text back, so GetData and this pair must agree.
    EXPECT_NE(Eval("FileUtils.UnGetData('save.dat')").AsString(), "secret");
    EXPECT_EQ(Eval("FileUtils.Decrypt(FileUtils.UnGetData('save.dat'))").AsString(), "secret");
    // An MD5 digest has 128 bits, which makes 32 hexadecimal digits.
    EXPECT_EQ(Eval("#FileUtils.GetMD5HashFromFile(path)").AsInteger(), 32);
    // The forms without the trailing defaults.
    EXPECT_TRUE(Eval("FileUtils.RenameFile(path, dir .. '/moved.txt')").AsBool());
    EXPECT_FALSE(Eval("FileUtils.ExistsFile(path)").AsBool());
    Run("FileUtils.SafelyDeleteDir(dir .. '/deep')");
    // The folder deep still contains er at this point, so the deletion has to be recursive.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "deep"));
    EXPECT_EQ(Eval("SearchOption.TopDirectoryOnly").AsInteger(), 0);
}

TEST_F(LuaExportsNet, HttpAnswersReachTheScriptCallback) {
    CorvaneTest::TestHttpServer server;
    server.Serve("/api/login", R"({"ok":1})");
    // The query string is there to show that it plays no part in the cmd value checked below.
    env->SetGlobal("url", Engine::Variant(server.Url("/api/login?uid=7")));
    Run("HttpService.Init(); answers = {}; HttpService.Get(url, function(a) answers[#answers + 1] = a end)");
    ASSERT_TRUE(CorvaneTest::RunFramesUntil(player, [&] { return Eval("#answers").AsInteger() > 0; }));
    // The script does not get the raw body: a cmd field is put in front, whose value matches the
    // last path segment, login, without ?uid=7.
    EXPECT_EQ(Eval("answers[1]").AsString(), R"({"cmd": "login", "ok":1})");
    EXPECT_EQ(Eval("#answers").AsInteger(), 1);
}

// Handlers are matched by function identity, so a script has to keep the function it added if it
// wants to remove it later.
TEST_F(LuaExportsNet, DownloadEventsReachScriptsUntilTheSameFunctionIsRemoved) {
    CorvaneTest::TestHttpServer server;
    server.Serve("/files/a.bin", "0123456789");
    server.Serve("/files/b.bin", "abc");
    env->SetGlobal("base", Engine::Variant(server.Url("/files/")));
    // The handler is added before the download starts, so the completion cannot be missed.
    Run(R"(
        DownloadService.maxDownloading = 2
        DownloadService.Init()
        done = {}
        onDone = function(ok) done[#done + 1] = ok end
        DownloadService.onComplete:Add(onDone)
        DownloadService.Start(base .. 'a.bin', dir .. '/a.bin')
    )");
    // The limit set by the script is read back through C++, which shows that both sides use the
    // same setting.
    EXPECT_EQ(DownloadService::maxDownloading(), 2);
    ASSERT_TRUE(CorvaneTest::RunFramesUntil(player, [&] { return Eval("#done").AsInteger() == 1; }));
    EXPECT_TRUE(Eval("done[1]").AsBool());
    EXPECT_EQ(Eval("FileUtils.ReadBytesFromFile(dir .. '/a.bin')").AsString(), "0123456789");

    // A new function with an empty body was never added, so Remove finds nothing and answers
    // false. The original onDone answers true.
    EXPECT_FALSE(Eval("DownloadService.onComplete:Remove(function() end)").AsBool());
    EXPECT_TRUE(Eval("DownloadService.onComplete:Remove(onDone)").AsBool());
    Run("DownloadService.Start(base .. 'b.bin', dir .. '/b.bin')");
    // With the handler gone, done no longer signals the end, so the wait watches for the file
    // itself.
    ASSERT_TRUE(CorvaneTest::RunFramesUntil(player, [&] { return std::filesystem::exists(dir.path() / "b.bin"); }));
    EXPECT_EQ(Eval("#done").AsInteger(), 1);
    // The limit belongs to the service, not to this fixture, so it is set to 1 here to keep the 2
    // from carrying over.
    DownloadService::set_maxDownloading(1);
    Run("onDone = nil; done = nil");
}

} // namespace
