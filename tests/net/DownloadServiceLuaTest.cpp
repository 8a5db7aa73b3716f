// The download forms scripts call, with and without an expected MD5.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/net/NetTestSupport.h"
#include "net/Crypto.h"
#include "net/download/DownloadService.h"
#include "support/LogCapture.h"
#include "support/LuaFixture.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace {

using Corvane::Crypto;
using Corvane::Service::DownloadService;

// Each test gets a local server with seven small bodies, a temporary directory, and Lua globals
// that point at both. Scripts build their requests from those globals, and the C++ side steps
// frames and checks the results.
class DownloadServiceLua : public CorvaneTest::LuaFixture {
protected:
    void SetUp() override {
        LuaFixture::SetUp();
        DownloadService::set_maxDownloading(4);
        // Every digest is computed from the very body being served, so md5_a matches /a and is
        // well formed but wrong for any other path.
        for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) {
            const std::string body = std::string("body of ") + name;
            server.Serve(std::string("/") + name, body);
            env->SetGlobal(std::string("md5_") + name, Engine::Variant(Crypto::Md5Hex(body)));
        }
        // The trailing slash lets scripts write dir .. 'a' without a separator of their own.
        env->SetGlobal("dir", Engine::Variant(dir.path().string() + "/"));
        env->SetGlobal("base", Engine::Variant(server.Url("/")));
        Run("DownloadService.Init()");
    }
    void TearDown() override {
        DownloadService::set_maxDownloading(1);
        // The second test installs a query that reports only 1 MiB. The setting is static, so it
        // would outlast the test unless cleared.
        DownloadService::set_freeSpaceQuery({});
        LuaFixture::TearDown();
    }
    // All three must be empty: a request may still be queued, under way, or finished while its
    // batch is still listed.
    bool Idle() {
        return CorvaneTest::RunFramesUntil(player, [] {
            auto* s = DownloadService::instance();
            return s->waitingCount() == 0 && s->downloadingRequests().empty() && s->batches().empty();
        });
    }
    // A missing file reads as an empty string, so a failed download shows up as a plain mismatch.
    std::string Saved(const char* name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    CorvaneTest::SteppedPlayer player;
    CorvaneTest::TempDir dir;
    CorvaneTest::TestHttpServer server;
};

TEST_F(DownloadServiceLua, EveryFormQueuesAndTheMd5FormsCheck) {
    // The upper-case digest for b must pass as well, so hex case does not matter. The pair gives
    // one digest for two files, which leaves f unchecked.
    Run(R"(
        done = {}
        onProgress = function(total, downloaded) end
        onDone = function(ok) done[#done + 1] = ok end
        DownloadService.Start(base .. 'a', dir .. 'a', onProgress, onDone, 9, md5_a)
        DownloadService.Start(base .. 'b', dir .. 'b', 9, string.upper(md5_b))
        DownloadService.Start(base .. 'c', dir .. 'c', 9, nil)
        DownloadService.Start(base .. 'd', dir .. 'd')
        queued = DownloadService.Start({base .. 'e', base .. 'f'}, {dir .. 'e', dir .. 'f'}, {9, 9}, 'pair', {md5_e})
        DownloadService.Start({base .. 'g'}, {dir .. 'g'}, {9}, 'one')
    )");
    EXPECT_TRUE(Eval("queued").AsBool());
    ASSERT_TRUE(Idle());
    // Only the first call subscribes onDone, yet it hears all completions: four single files, two
    // from the pair and one from the last batch.
    EXPECT_EQ(Eval("#done").AsInteger(), 7);
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) EXPECT_EQ(Saved(name), std::string("body of ") + name);

    // The older forms without the digest go on working.
    Run(R"(
        DownloadService.Start(base .. 'a', dir .. 'a2', onProgress, onDone)
        DownloadService.Start(base .. 'b', dir .. 'b2', onProgress, onDone, 9)
    )");
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Saved("a2"), "body of a");
    EXPECT_EQ(Saved("b2"), "body of b");
    // Each form with callbacks subscribed them once more.
    Run("for i = 1, 3 do DownloadService.DeleteEvent(onProgress, onDone) end; onProgress = nil; onDone = nil");
}

TEST_F(DownloadServiceLua, TheWrongMd5ReportsFalseAndARefusedBatchReturnsFalse) {
    CorvaneTest::LogCapture log;
    DownloadService::set_netcheckInterval(100);  // the failed copy waits: nothing retries it here
    Run(R"(
        done = {}
        onDone = function(ok) done[#done + 1] = ok end
        DownloadService.onComplete:Add(onDone)
        DownloadService.Start(base .. 'a', dir .. 'a', 9, md5_b)
    )");
    // Idle() would not do here, because the failed request stays listed for a retry.
    ASSERT_TRUE(CorvaneTest::RunFramesUntil(player, [&] { return Eval("#done").AsInteger() == 1; }));
    EXPECT_FALSE(Eval("done[1]").AsBool());
    EXPECT_TRUE(log.Contains("download error! md5 mismatch - " + server.Url("/a")));
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
    // TearDown does not restore the interval, so the test does it.
    DownloadService::set_netcheckInterval(3);

    // 1 << 20 is 1 MiB, against the 5 MiB the batch declares.
    DownloadService::set_freeSpaceQuery([](const std::string&) { return std::int64_t(1) << 20; });
    EXPECT_FALSE(Eval("DownloadService.Start({base .. 'c'}, {dir .. 'c'}, {5 * 1024 * 1024}, 'big', {md5_c})").AsBool());
    EXPECT_TRUE(log.Has(Engine::LogType::Error, "not enough free space for batch \"big\": needs 5.0 MB, 1.0 MB available"));
    // A malformed digest raises a script error, unlike the lack of space, which returns false.
    EXPECT_NE(ErrorOf("DownloadService.Start(base .. 'c', dir .. 'c', 9, 'not an md5')"), "");
    Run("DownloadService.onComplete:Remove(onDone); onDone = nil");
}

} // namespace
