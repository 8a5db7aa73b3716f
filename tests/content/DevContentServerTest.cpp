/*
 * Starts the development content server on a loopback port and talks to it over real HTTP,
 * comparing answers, log lines and counters with the files in a temporary folder. Faults are tried
 * in three ways: set by fixed options, drawn directly from the function that picks them, and mixed
 * at random into a real download. The picking function depends only on its arguments, which makes
 * the statistical checks repeatable. The download test joins the server to the game's download
 * service and expects the right bytes in spite of damaged and broken answers.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <array>
#include <map>

#include "content/DevContentServer.h"
#include "engine/base/Exceptions.h"
#include "net/Tools.h"
#include "net/download/DownloadService.h"
#include "support/LogCapture.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

using Corvane::Content::DevContentServer;
using Corvane::Content::FaultKind;
using Corvane::Content::ServeOptions;

namespace {

// The alphabet repeats every 26 bytes, so a slice that starts at the wrong offset shows up unless
// it is off by a multiple of 26. Byte 400 is 'k', since 400 % 26 is 10.
std::string Body(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

struct Served {
    // The server is started as part of construction, so the port is known by the time a client is
    // made.
    explicit Served(ServeOptions o) : server(std::move(o)) { server.Start(); }
    httplib::Client Client() const { return httplib::Client("127.0.0.1", server.port()); }
    DevContentServer server;
};

ServeOptions Options(const CorvaneTest::TempDir& dir) {
    ServeOptions o;
    // The root is a subfolder, which leaves room in the same temporary folder for files the server
    // must not hand out. The folder itself is not created here.
    o.root = dir.path() / "www";
    return o;
}

} // namespace

TEST(DevContentServer, ServesFilesWithLengthsAndRanges) {
    CorvaneTest::TempDir dir;
    const std::string body = Body(1000);
    dir.Write("www/Bundles/abc", body);
    dir.Write("outside.txt", "secret");
    CorvaneTest::LogCapture log;
    Served s(Options(dir));
    auto client = s.Client();

    auto full = client.Get("/Bundles/abc");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->status, 200);
    EXPECT_EQ(full->body, body);

    // The last byte of the file has index 999, so a range from 1000 starts just past the end and
    // cannot be satisfied.
    auto part = client.Get("/Bundles/abc", {{"Range", "bytes=1000-"}});
    EXPECT_EQ(part->status, 416);
    // Bytes 400 to 999 are 600 bytes, the number the log line below reports.
    part = client.Get("/Bundles/abc", {{"Range", "bytes=400-"}});
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 400-999/1000");
    EXPECT_EQ(part->body, body.substr(400));

    auto head = client.Head("/Bundles/abc");
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), "1000");

    // The two paths that climb out of www lead to a file that exists, yet they must be answered
    // just like the missing one.
    for (const char* path : {"/missing", "/../outside.txt", "/Bundles/../../outside.txt"})
        EXPECT_EQ(client.Get(path)->status, 404) << path;
    EXPECT_TRUE(log.Has("serve: GET /Bundles/abc bytes=400- -> 206 (600 bytes)"));
    // One full GET, two ranges, one HEAD and three paths in the loop: refused requests count as
    // well.
    EXPECT_EQ(s.server.requestCount(), 7);
}

TEST(DevContentServer, InjectsFaults) {
    CorvaneTest::TempDir dir;
    const std::string body = Body(5000);
    dir.Write("www/a.bin", body);
    dir.Write("www/b.txt", "b");
    {
        ServeOptions o = Options(dir);
        o.faults.ignoreRanges = true;
        // A rule is a file pattern and the status to answer with. It touches only b.txt, so a.bin
        // is still served.
        o.faults.statusRules.push_back(DevContentServer::ParseStatusRule("*.txt=503"));
        Served s(o);
        auto client = s.Client();
        auto r = client.Get("/a.bin", {{"Range", "bytes=100-"}});
        // With ranges ignored the answer is a plain 200 with all 5000 bytes, a case a resuming
        // client has to recognise.
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body.size(), 5000u);
        EXPECT_EQ(client.Get("/b.txt")->status, 503);
    }
    {
        ServeOptions o = Options(dir);
        o.faults.cutAfterBytes = 1200;
        Served s(o);
        auto client = s.Client();
        std::string received;
        // The bytes are collected as they arrive, so what came before the cut can be examined even
        // if the request ends in an error.
        auto r = client.Get("/a.bin", [&](const char* data, std::size_t n) {
            received.append(data, n);
            return true;
        });
        // The client must not be able to take the cut answer for a complete one. Fewer than 1200
        // bytes may arrive, but those that do have to be the start of the file.
        EXPECT_FALSE(r && r->status == 200 && received.size() == body.size());
        EXPECT_LE(received.size(), 1200u);
        EXPECT_EQ(received, body.substr(0, received.size()));
    }
}

TEST(DevContentServer, ListensOnlyOnLoopbackAndChecksItsArguments) {
    CorvaneTest::TempDir dir;
    // The root exists, so the host is the only thing the constructor can object to in the loop
    // below.
    std::filesystem::create_directories(dir.path() / "www");
    for (const char* host : {"0.0.0.0", "192.168.1.4", "example.com"}) {
        ServeOptions o = Options(dir);
        o.host = host;
        EXPECT_THROW(DevContentServer{o}, Engine::ArgumentException) << host;
    }
    ServeOptions missing;
    missing.root = dir.path() / "nope";
    EXPECT_THROW(DevContentServer{missing}, Engine::IOException);
    // In turn: no status, no pattern, a status that is not a number, and one below the three-digit
    // range.
    for (const char* bad : {"*.txt", "=500", "*.txt=abc", "*.txt=99"})
        EXPECT_THROW(DevContentServer::ParseStatusRule(bad), Engine::ArgumentException) << bad;
}

TEST(DevContentServer, ChoosesRandomFaultsFromTheSeedAtTheGivenRate) {
    constexpr int kRequests = 20000;
    for (double rate : {0.0, 0.1, 0.5, 1.0}) {
        std::map<FaultKind, int> kinds;
        for (int i = 0; i < kRequests; ++i) {
            // The arguments are the rate, the seed, the request number and the body size. Calling
            // twice with the same ones must give the same fault, cut position and damaged
            // positions.
            auto c = DevContentServer::ChooseFault(rate, 7, i, 1000);
            auto again = DevContentServer::ChooseFault(rate, 7, i, 1000);
            ASSERT_EQ(c.kind, again.kind);
            ASSERT_EQ(c.cutAt, again.cutAt);
            ASSERT_EQ(c.flips, again.flips);
            ++kinds[c.kind];
            if (c.kind == FaultKind::Cut) {
                // Positions are indexes into the body, so for 1000 bytes the highest is 999.
                ASSERT_LT(c.cutAt, 1000u);
            }
            if (c.kind == FaultKind::Corrupt) {
                ASSERT_FALSE(c.flips.empty());
                for (auto at : c.flips) ASSERT_LT(at, 1000u);
            }
        }
        // Looking up a kind that never occurred adds it with a count of zero, so this also works
        // at rate 1.0, where no request is left alone.
        const int faulty = kRequests - kinds[FaultKind::None];
        // The tolerance is 400 requests at each rate, so 0.1 must give 2000 faults, give or take
        // 400.
        EXPECT_NEAR(faulty, rate * kRequests, 0.02 * kRequests) << rate;
        // Every kind is reached, about equally often.
        if (rate < 0.5) continue;
        // At rate 0.5 about 10000 requests are faulty, which makes 2000 for each of the five
        // kinds, with 500 allowed either way. Lower rates are skipped above because their counts
        // are small.
        for (FaultKind k : {FaultKind::Status500, FaultKind::Status503, FaultKind::Cut, FaultKind::Corrupt,
                            FaultKind::Delay}) {
            EXPECT_NEAR(kinds[k], faulty / 5, faulty / 20) << DevContentServer::FaultName(k) << " at " << rate;
        }
    }
    // Another seed, other faults.
    int differ = 0;
    for (int i = 0; i < 1000; ++i)
        differ += DevContentServer::ChooseFault(0.5, 7, i, 1000).kind !=
                  DevContentServer::ChooseFault(0.5, 8, i, 1000).kind;
    EXPECT_GT(differ, 300);
    // An empty body cannot be cut or damaged.
    for (int i = 0; i < 200; ++i) {
        auto k = DevContentServer::ChooseFault(1.0, 3, i, 0).kind;
        EXPECT_TRUE(k != FaultKind::Cut && k != FaultKind::Corrupt);
    }
}

// A file fetched through a server that spoils half its answers still arrives whole: the download
// service retries and resumes, and a copy with the wrong MD5 is fetched again.
TEST(DevContentServer, ADownloadThroughRandomFaultsEndsWithTheRightBytes) {
    using Corvane::Service::DownloadService;
    CorvaneTest::TempDir dir;
    std::string body(300 * 1024, '\0');
    // Only the low byte of the shifted product is kept, which gives a pattern that repeats after
    // 8192 bytes, so a piece joined at the wrong offset almost surely changes the MD5.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 7919) >> 5);
    dir.Write("www/big.bin", body);
    std::int64_t size = 0;
    const std::string want = Corvane::Tools::MD5File((dir.path() / "www/big.bin").string(), size);

    ServeOptions o = Options(dir);
    o.faults.faultRate = 0.5;
    o.faults.faultSeed = 11;
    o.faults.faultDelayMs = 10;
    CorvaneTest::LogCapture log;
    Served s(o);
    CorvaneTest::SteppedPlayer player;
    DownloadService::set_breakPointResume(true);
    // Faults are picked by request number, so running one download at a time keeps the sequence
    // repeatable for the seed.
    DownloadService::set_maxDownloading(1);
    DownloadService::set_netcheckInterval(0.01f);
    DownloadService::Init();
    const std::string save = (dir.path() / "big.bin").string();
    std::string got;
    int rounds = 0;
    // A download can end with a full but damaged file, which only the MD5 reveals. Ten rounds are
    // the limit, so a fault that never clears fails the test instead of looping on.
    for (; rounds < 10 && got != want; ++rounds) {
        // The old copy must go first, or resuming could build on its damaged bytes.
        std::filesystem::remove(save);
        DownloadService::Start(s.server.baseUrl() + "big.bin", save);
        // Finished means that nothing is waiting and nothing is running; checking one alone could
        // stop between the two states.
        ASSERT_TRUE(player.RunUntil([&] {
            auto* service = DownloadService::instance();
            return service->waitingCount() == 0 && service->downloadingRequests().empty();
        }, 20000));
        got = Corvane::Tools::MD5File(save, size);
    }
    // These settings are static and outlast the test, so resuming is turned off and the interval
    // set back to 3 for whatever runs next.
    DownloadService::set_breakPointResume(false);
    DownloadService::set_netcheckInterval(3);
    EXPECT_EQ(got, want) << "after " << rounds << " rounds";
    EXPECT_GT(s.server.faultCount(), 0);
    // This seed spoils both ways back: a damaged copy (fetched again) and a cut (resumed).
    EXPECT_TRUE(log.Contains("[fault: corrupt]"));
    // A request from byte 3730 shows that the client kept what arrived before a cut and asked for
    // the rest. The number depends on the seed, the body and the order of requests, so changing
    // any of them means finding it again.
    EXPECT_TRUE(log.Contains("bytes=3730- -> "));
}
