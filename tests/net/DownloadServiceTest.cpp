/*
 * Drives DownloadService frame by frame against a local HTTP server and checks queue order, batch
 * reports, pauses and retries, digests and the free-space check. Start only queues work; stepped
 * frames move requests from the waiting queue to the downloading list, and events report what
 * became of them. Most tests share a fixture that records the batch events and restores the
 * service's static settings, since those outlive a test. Held routes keep a transfer open until
 * the test releases it, which makes the states in between observable. The open-file test runs in a
 * child process, because its limit applies to the whole process.
 */
#include "net/download/DownloadService.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"
#include "engine/net/Reachability.h"
#include "engine/runtime/Time.h"
#include "net/Crypto.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace {

namespace fs = std::filesystem;
using Corvane::Service::DownloadService;
using Corvane::Service::Download::State;
using BatchEvent = std::tuple<std::string, std::int64_t, std::int64_t>;
using Engine::LogType;

// Binary mode keeps the bytes as they were written. A file that cannot be opened yields an empty
// string.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Init runs in SetUp, after the player member has been built, so the service has a runtime to live
// in. The two batch handlers append to m_counts and m_bytes, which tests read once the frames have
// run.
class DownloadServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        DownloadService::set_breakPointResume(false);
        DownloadService::set_maxDownloading(1);
        DownloadService::set_netcheckInterval(3);
        DownloadService::Init();
        DownloadService::add_onBatchCount(m_countHandler);
        DownloadService::add_onBatchBytes(m_bytesHandler);
    }
    void TearDown() override {
        // The handlers capture this, so they must be unsubscribed before the fixture is destroyed.
        DownloadService::remove_onBatchCount(m_countHandler);
        DownloadService::remove_onBatchBytes(m_bytesHandler);
        DownloadService::set_maxDownloading(1);
        DownloadService::set_netcheckInterval(3);
        DownloadService::set_breakPointResume(false);
        DownloadService::set_freeSpaceQuery({});
        // Reachability is global state too, and one test changes it to unreachable and then to
        // carrier data.
        Engine::Reachability::set_internetReachability(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    }

    static DownloadService& Service() { return *DownloadService::instance(); }
    std::string Save(const std::string& name) const { return (m_dir / name).string(); }
    // Nothing listens on this port. It suits tests that expect Start to refuse or throw, or that
    // never step a frame after queueing.
    static std::string Offline(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(CorvaneTest::TestHttpServer::UnusedPort()) + path;
    }

    // Steps frames (waiting a little on the network between them) until `done` holds.
    bool RunUntil(const std::function<bool()>& done, double dt = 1.0 / 60.0) {
        // Bounded so that a condition that never holds fails the test instead of hanging it. The
        // sleeps alone make that at least 10 seconds of real time, while game time advances by
        // 10000 * dt, about 167 seconds at the default step.
        for (int i = 0; i < 10000; ++i) {
            // Checked before stepping, so the loop stops on the very frame that met the condition.
            // Tests that look at a state lasting a single frame depend on this.
            if (done()) return true;
            m_player.Frame(dt);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The last frame of the loop has not been checked yet.
        return done();
    }

    // Members are destroyed in reverse order: the server goes first, then the directory, and the
    // player last.
    CorvaneTest::SteppedPlayer m_player;
    CorvaneTest::TempDir m_dir;
    // Made on first use: tests that never reach the network go without a server.
    CorvaneTest::TestHttpServer& Server() {
        if (!m_server) m_server = std::make_unique<CorvaneTest::TestHttpServer>();
        return *m_server;
    }
    std::unique_ptr<CorvaneTest::TestHttpServer> m_server;
    std::vector<BatchEvent> m_counts;
    std::vector<BatchEvent> m_bytes;
    // Kept as a member because removal goes by identity: TearDown has to pass the same handler
    // that SetUp added, and an equal-looking lambda would not match.
    DownloadService::BatchHandler m_countHandler = [this](const std::string& n, std::int64_t t, std::int64_t d) {
        m_counts.emplace_back(n, t, d);
    };
    DownloadService::BatchHandler m_bytesHandler = [this](const std::string& n, std::int64_t t, std::int64_t d) {
        m_bytes.emplace_back(n, t, d);
    };
};

TEST_F(DownloadServiceTest, StartWithoutAnInstanceThrows) {
    // TearDown still runs after this, so the static remove and set calls there also have to work
    // with no instance.
    m_player.Shutdown();  // the service object ends with its runtime
    EXPECT_EQ(DownloadService::instance(), nullptr);
    EXPECT_THROW(DownloadService::Start(Offline("/a"), Save("a")), Engine::InvalidOperationException);
}

TEST_F(DownloadServiceTest, WithTheDefaultsDownloadsRunOneAfterAnotherInCallOrder) {
    // With hold set, a response stays open until Release, so each download remains under way for
    // as long as the test wants.
    for (const char* p : {"/a", "/b", "/c"}) Server().Route(p, {.body = p, .hold = true});
    for (const char* p : {"a", "b", "c"}) DownloadService::Start(Server().Url(std::string("/") + p), Save(p));

    for (std::size_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(RunUntil([&] { return Server().Requests().size() == n; }));
        // Twenty further frames give a second download every chance to start wrongly before the
        // count is checked again.
        m_player.RunFrames(20);
        ASSERT_EQ(Server().Requests().size(), n) << "a second download started while one was running";
        const std::string path = Server().Requests().back().path;
        // The n-th request must be the n-th one queued: n = 2 gives 'a' + 1, so the path is "/b".
        EXPECT_EQ(path, std::string(1, '/') + static_cast<char>('a' + n - 1));
        Server().Release(path);
    }
    ASSERT_TRUE(RunUntil([] { return Service().downloadingRequests().empty(); }));
    EXPECT_TRUE(fs::exists(Save("c")));
}

TEST_F(DownloadServiceTest, AFreedSlotIsFilledOnlyByTheNextStep) {
    // Five held downloads against three slots: one frame starts three and leaves two waiting.
    DownloadService::set_maxDownloading(3);
    for (int i = 1; i <= 5; ++i) {
        const std::string path = "/" + std::to_string(i);
        Server().Route(path, {.body = path, .hold = true});
        DownloadService::Start(Server().Url(path), Save(std::to_string(i)));
    }
    m_player.Frame();
    // Holding these handles lets the test read the state of the first request after it has left
    // the service's list.
    auto active = Service().downloadingRequests();
    ASSERT_EQ(active.size(), 3u);
    EXPECT_EQ(Service().waitingCount(), 2u);
    for (const auto& r : active) EXPECT_EQ(r->state(), State::Downloading);

    Server().Release("/1");
    // Stops on the frame where the finished request leaves the list. The waiting count is still 2
    // there, which shows the slot is not refilled in that same frame.
    ASSERT_TRUE(RunUntil([&] { return Service().downloadingRequests().size() == 2; }));
    EXPECT_EQ(active[0]->state(), State::Success);
    EXPECT_EQ(Service().waitingCount(), 2u);

    m_player.Frame();
    ASSERT_EQ(Service().downloadingRequests().size(), 3u);
    EXPECT_EQ(Service().waitingCount(), 1u);
    EXPECT_EQ(Service().downloadingRequests().back()->state(), State::Downloading);
    // Requests 1 to 3 took the first slots, so the next in call order is 4.
    EXPECT_EQ(Service().downloadingRequests().back()->downloadUrl(), Server().Url("/4"));
}

TEST_F(DownloadServiceTest, BatchReportsCountAndBytesUntilItsLastPair) {
    Server().Serve("/x", std::string(100, 'x'));
    Server().Serve("/y", std::string(200, 'y'));
    DownloadService::Start({Server().Url("/x"), Server().Url("/y")}, {Save("x"), Save("y")},
                           std::vector<std::int64_t>{100, 200}, "pack");
    // The batch is listed as soon as Start returns, before any frame has run.
    ASSERT_EQ(Service().batches().size(), 1u);
    ASSERT_TRUE(RunUntil([] { return Service().batches().empty(); }));

    ASSERT_FALSE(m_counts.empty());
    // Counts and bytes are reported in pairs, so index i refers to the same moment in both lists.
    ASSERT_EQ(m_counts.size(), m_bytes.size());
    std::int64_t last = 0;
    for (std::size_t i = 0; i < m_counts.size(); ++i) {
        const auto& [name, total, done] = m_counts[i];
        EXPECT_EQ(name, "pack");
        EXPECT_EQ(total, 2);
        // Progress may repeat a value but must not go backwards.
        EXPECT_GE(done, last);
        last = done;
        EXPECT_EQ(std::get<0>(m_bytes[i]), "pack");
        // The total is the sum of the declared sizes, 100 + 200, and is right from the first
        // report on.
        EXPECT_EQ(std::get<1>(m_bytes[i]), 300);
        // Only the last pair reports both requests done.
        EXPECT_EQ(done == 2, i + 1 == m_counts.size());
    }
    EXPECT_EQ(m_counts.back(), BatchEvent("pack", 2, 2));
    EXPECT_EQ(m_bytes.back(), BatchEvent("pack", 300, 300));
}

TEST_F(DownloadServiceTest, EmptyBatchStaysWaitingSilently) {
    // With no requests there is no completion to finish the batch, so it stays listed in the Wait
    // state and reports nothing.
    DownloadService::Start({}, {}, std::nullopt, "none");
    m_player.RunFrames(30);
    ASSERT_EQ(Service().batches().size(), 1u);
    EXPECT_EQ(Service().batches()[0]->state(), State::Wait);
    EXPECT_TRUE(m_counts.empty());
    EXPECT_TRUE(m_bytes.empty());
}

TEST_F(DownloadServiceTest, MismatchedBatchListsQueueNothing) {
    // Two addresses but one path. The lists are checked before anything is queued, so the first
    // pair must not slip in either.
    EXPECT_THROW(DownloadService::Start({Offline("/x"), Offline("/y")}, {Save("x")}),
                 Engine::ArgumentException);
    EXPECT_EQ(Service().waitingCount(), 0u);
    EXPECT_TRUE(Service().batches().empty());
}

TEST_F(DownloadServiceTest, FailedRequestIsRetriedNoSoonerThanTheInterval) {
    Server().Route("/f", {.body = "busy", .status = 503});
    DownloadService::Start(Server().Url("/f"), Save("f"));
    // Long steps let the 3 second interval pass in about 30 frames.
    const double dt = 0.1;
    ASSERT_TRUE(RunUntil([] { return Service().netchecking(); }, dt));
    const float pausedAt = Engine::Time::time();
    // A failed request keeps its place in the downloading list and goes back to Wait; it does not
    // return to the waiting queue.
    EXPECT_EQ(Service().downloadingRequests().front()->state(), State::Wait);

    // The route changes during the pause, so the retry meets a working server.
    Server().Serve("/f", "fine");
    // The first request was the failure, so the second one marks the moment of the retry.
    ASSERT_TRUE(RunUntil([&] { return Server().Requests("/f").size() == 2; }, dt));
    EXPECT_GE(Engine::Time::time() - pausedAt, DownloadService::netcheckInterval());
    ASSERT_TRUE(RunUntil([] { return Service().downloadingRequests().empty(); }, dt));
    EXPECT_TRUE(fs::exists(Save("f")));
}

TEST_F(DownloadServiceTest, NoRetryWhileTimeStands) {
    Server().Route("/f", {.body = "busy", .status = 503});
    DownloadService::Start(Server().Url("/f"), Save("f"));
    ASSERT_TRUE(RunUntil([] { return Service().netchecking(); }));
    // The interval is measured in scaled game time. The 300 frames of 0.1 would make 30 seconds,
    // ten intervals, but at scale 0 none of it counts.
    Engine::Time::set_timeScale(0);
    m_player.RunFrames(300, 0.1);
    EXPECT_EQ(Server().Requests("/f").size(), 1u);
    EXPECT_TRUE(Service().netchecking());
}

TEST_F(DownloadServiceTest, NothingStartsWhileTheNetworkIsUnreachable) {
    Server().Serve("/f", "content");
    Engine::Reachability::set_internetReachability(Engine::NetworkReachability::NotReachable);
    DownloadService::Start(Server().Url("/f"), Save("f"));
    // Ten seconds of game time, more than three intervals, so the check has had several chances to
    // let the request through.
    m_player.RunFrames(100, 0.1);
    EXPECT_TRUE(Service().netchecking());
    // Unlike a request that failed, this one was never started, so it is still in the waiting
    // queue.
    EXPECT_EQ(Service().waitingCount(), 1u);
    EXPECT_TRUE(Server().Requests().empty());

    Engine::Reachability::set_internetReachability(Engine::NetworkReachability::ReachableViaCarrierDataNetwork);
    // Both conditions are needed: the downloading list is already empty while the request still
    // waits.
    ASSERT_TRUE(RunUntil([] { return Service().downloadingRequests().empty() && Service().waitingCount() == 0; }));
    EXPECT_EQ(Server().Requests("/f").size(), 1u);
}

TEST_F(DownloadServiceTest, DeleteEventRemovesByIdentityOnly) {
    Server().Serve("/f", "content");
    std::vector<bool> removed;
    std::vector<bool> kept;
    // Being called at all is the failure, so this handler needs no record.
    DownloadService::ProgressHandler action = [](std::int64_t, std::int64_t) { ADD_FAILURE() << "removed progress"; };
    DownloadService::CompleteHandler complete = [&](bool ok) { removed.push_back(ok); };
    DownloadService::CompleteHandler keep = [&](bool ok) { kept.push_back(ok); };
    // Subscribed on its own, to show that deleting one handler leaves the others in place.
    DownloadService::add_onComplete(keep);

    DownloadService::Start(Server().Url("/f"), Save("f"), action, complete);
    // These lambdas have the same signatures as real subscribers but a different identity, so the
    // call must remove nothing.
    DownloadService::DeleteEvent([](std::int64_t, std::int64_t) {}, [](bool) {});  // never subscribed
    DownloadService::DeleteEvent(action, complete);
    ASSERT_TRUE(RunUntil([] { return Service().downloadingRequests().empty() && Service().waitingCount() == 0; }));
    // The handler refers to a local vector, so it must leave the static event before the test
    // returns.
    DownloadService::remove_onComplete(keep);

    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(kept, std::vector<bool>{true});
}

TEST_F(DownloadServiceTest, SubscriptionsOfStartLastUntilDeleted) {
    Server().Serve("/a", "aaa");
    Server().Serve("/b", "bbbb");
    std::vector<bool> completes;
    DownloadService::ProgressHandler action = [](std::int64_t, std::int64_t) {};
    DownloadService::CompleteHandler complete = [&](bool ok) { completes.push_back(ok); };
    DownloadService::Start(Server().Url("/a"), Save("a"), action, complete);
    // This call passes no handlers, yet complete must still hear about it, because the
    // subscription from the first call remains.
    DownloadService::Start(Server().Url("/b"), Save("b"));
    ASSERT_TRUE(RunUntil([] { return Service().downloadingRequests().empty() && Service().waitingCount() == 0; }));
    DownloadService::DeleteEvent(action, complete);
    // Every download reports into the same event.
    EXPECT_EQ(completes, (std::vector<bool>{true, true}));
}

TEST_F(DownloadServiceTest, AFileWithTheWrongMd5IsNotCountedAndIsFetchedAgain) {
    const std::string good(400, 'g');
    // Same length as the good copy, so a size check could not tell them apart; only the digest
    // can.
    const std::string damaged(400, 'b');
    Server().Serve("/x", damaged);
    Server().Serve("/y", "yy");
    // Shortens the pause before the retry, which RunUntil has to step through.
    DownloadService::set_netcheckInterval(0.5f);
    std::vector<bool> completes;
    DownloadService::CompleteHandler onComplete = [&](bool ok) { completes.push_back(ok); };
    DownloadService::add_onComplete(onComplete);
    CorvaneTest::LogCapture log;
    // One md5 for two files: the second is not checked.
    ASSERT_TRUE(DownloadService::Start({Server().Url("/x"), Server().Url("/y")}, {Save("x"), Save("y")},
                                       std::vector<std::int64_t>{400, 2}, "pack",
                                       std::vector<std::string>{Corvane::Crypto::Md5Hex(good)}));

    // The pause begins once the damaged copy is rejected. With one download at a time, /y has not
    // completed yet, so there is a single false result.
    ASSERT_TRUE(RunUntil([] { return Service().netchecking(); }));
    EXPECT_EQ(completes, std::vector<bool>{false});
    EXPECT_TRUE(log.Has(LogType::Error, "download error! md5 mismatch - " + Server().Url("/x") + " expected " +
                                            Corvane::Crypto::Md5Hex(good) + ", got " +
                                            Corvane::Crypto::Md5Hex(damaged)));
    // Neither the target nor the temp file may survive, or damaged bytes could be taken for a
    // finished file or a partial one.
    EXPECT_FALSE(fs::exists(Save("x")));
    EXPECT_FALSE(fs::exists(Save("x") + ".temp"));
    ASSERT_FALSE(m_counts.empty());
    for (const auto& [name, total, done] : m_counts) EXPECT_EQ(done, 0) << "the damaged copy was counted";

    // From here on the server sends the right content, so the retry can pass the check.
    Server().Serve("/x", good);
    ASSERT_TRUE(RunUntil([] { return Service().batches().empty(); }));
    DownloadService::remove_onComplete(onComplete);
    // False for the damaged /x, true for its second fetch, then true for /y, which has no digest
    // to check.
    EXPECT_EQ(completes, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(Server().Requests("/x").size(), 2u);
    EXPECT_EQ(ReadAll(Save("x")), good);
    EXPECT_EQ(m_counts.back(), BatchEvent("pack", 2, 2));
}

TEST_F(DownloadServiceTest, AnMd5ThatIsNotOneIsRefusedBeforeAnythingIsQueued) {
    // Three ways to be malformed: too short, the right length but not hex digits, and 32
    // characters of which the last is a space.
    for (const std::string& bad : {std::string("xyz"), std::string(32, 'g'), std::string(31, 'a') + " "}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(DownloadService::Start(Offline("/a"), Save("a"), 0, bad), Engine::ArgumentException);
        // The bad digest belongs to the second file, so the whole list must be checked before the
        // first file is queued.
        EXPECT_THROW(DownloadService::Start({Offline("/a"), Offline("/b")}, {Save("a"), Save("b")}, std::nullopt, "p",
                                            std::vector<std::string>{"", bad}),
                     Engine::ArgumentException);
    }
    EXPECT_EQ(Service().waitingCount(), 0u);
    EXPECT_TRUE(Service().batches().empty());
}

TEST_F(DownloadServiceTest, ATempFileThatCannotBeOpenedIsLoggedAndRetriedAfterThePause) {
    Server().Serve("/f", "content");
    const std::string temp = Save("f") + ".temp";
    fs::create_directories(temp);  // not a file: no one, root included, can open it for writing
    DownloadService::set_netcheckInterval(0.5f);
    CorvaneTest::LogCapture log;
    DownloadService::Start(Server().Url("/f"), Save("f"));
    // The failure to open must be handled inside the frame and not escape as an exception.
    EXPECT_NO_THROW(m_player.RunFrames(2));
    EXPECT_TRUE(log.Has(LogType::Error, "download error! cannot open temp file. - " + temp + " (Is a directory)"));
    EXPECT_TRUE(Service().netchecking());
    // The temp file is opened before the request is sent, so the server has seen nothing.
    EXPECT_TRUE(Server().Requests().empty());

    // Removing the empty directory clears the obstacle, and the retry after the pause can create
    // the file.
    fs::remove(temp);
    ASSERT_TRUE(RunUntil([] { return Service().downloadingRequests().empty(); }));
    EXPECT_EQ(ReadAll(Save("f")), "content");
}

// The check of a batch's declared sizes against the free space of their file system.
TEST_F(DownloadServiceTest, ABatchThatDoesNotFitTheDiskIsRefusedWhole) {
    constexpr std::int64_t MiB = 1024 * 1024;
    const std::int64_t available = 84096000;  // 80.2 MB
    std::vector<std::string> asked;
    // Records each directory it is asked about, so the test can check both which one was used and
    // how often.
    DownloadService::set_freeSpaceQuery([&](const std::string& dir) {
        asked.push_back(dir);
        return available;
    });
    const std::vector<std::string> urls = {Offline("/a"), Offline("/b")};
    // Neither new nor new/dir exists at first, so the service has to look for a parent that does.
    const std::vector<std::string> saves = {Save("new/dir/a"), Save("new/dir/b")};
    const std::vector<std::int64_t> sizes = {100 * MiB, 41 * MiB / 2};  // 120.5 MB in all
    // Kept bytes count only when resuming: 120.5 - 50 leaves 70.5 MB, which fits into 80.2.
    // Without resuming the full 120.5 MB is needed, whatever the temp file holds.
    const struct {
        const char* name;
        bool resume;
        std::int64_t kept;  // bytes already in a.temp
        bool fits;
    } cases[] = {
        {"nothing kept", false, 0, false},
        {"kept but not resuming", false, 50 * MiB, false},
        {"kept and resuming", true, 50 * MiB, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        // Removes the temp file and directories of the previous case, so each case starts from its
        // own kept bytes.
        fs::remove_all(m_dir / "new");
        if (c.kept > 0) {
            fs::create_directories(m_dir / "new/dir");
            std::ofstream(saves[0] + ".temp").close();
            fs::resize_file(saves[0] + ".temp", static_cast<std::uintmax_t>(c.kept));  // sparse: costs no space
        }
        DownloadService::set_breakPointResume(c.resume);
        // A fresh capture for each case, so a refusal logged by an earlier one cannot satisfy this
        // check.
        CorvaneTest::LogCapture log;
        const std::size_t queued = Service().waitingCount();
        EXPECT_EQ(DownloadService::Start(urls, saves, sizes, "pack"), c.fits);
        // A refusal adds neither file, even though the second, at 20.5 MB, would fit alone.
        EXPECT_EQ(Service().waitingCount(), queued + (c.fits ? 2u : 0u));
        // The directory that exists, once for the one file system.
        EXPECT_EQ(asked, std::vector<std::string>{(c.kept > 0 ? m_dir / "new/dir" : m_dir.path()).string()});
        EXPECT_EQ(log.Has(LogType::Error, "not enough free space for batch \"pack\": needs 120.5 MB, 80.2 MB available"),
                  !c.fits);
    }
    // Only the last case was accepted, so a refused batch leaves no entry behind.
    EXPECT_EQ(Service().batches().size(), 1u);
    DownloadService::set_freeSpaceQuery({});
    // With the query cleared, the answer comes from the real file system.
    EXPECT_GT(DownloadService::FreeSpace(m_dir.path().string()), 0);
    // A negative result marks a directory that cannot be queried, which keeps it distinct from a
    // full disk reporting 0.
    EXPECT_LT(DownloadService::FreeSpace((m_dir / "missing").string()), 0);
}

// Raises the soft limit on open files of this process to `n` for as long as it lives.
class OpenFileLimit {
public:
    explicit OpenFileLimit(rlim_t n) {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit limit = m_saved;
        // The soft limit may not exceed the hard one, so a larger n is cut to it. Asking for 256
        // under a hard limit of 4096 gives 256.
        limit.rlim_cur = std::min(n, m_saved.rlim_max);
        m_ok = ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    // Puts back both values as they were read in the constructor.
    ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    bool m_ok = false;
};

// A queue holds no files: only the transfers under way do. Run in a child process of its own,
// so the lowered limit cannot touch any other test.
TEST(DownloadServiceFiles, ABatchOf3000FilesCompletesUnder256OpenFiles) {
    constexpr const char* kChild = "CORVANE_TEST_OPEN_FILE_LIMIT";
    // The variable tells the two runs apart. Without it this is the parent, which starts the same
    // test again with the variable set and judges the result; with it, the body below runs.
    if (!std::getenv(kChild)) {
        // The name must match this test's suite and name exactly, so renaming the test means
        // changing the string too.
        const CorvaneTest::ChildRun child = CorvaneTest::RunThisTest(
            "DownloadServiceFiles.ABatchOf3000FilesCompletesUnder256OpenFiles", {std::string(kChild) + "=256"});
        EXPECT_EQ(child.status, 0) << child.out;
        // An exit status of 0 is not enough, since a filter that matches no test also succeeds.
        // The summary proves that one test really ran.
        EXPECT_THAT(child.out, testing::HasSubstr("[  PASSED  ] 1 test"));
        return;
    }
    // Set before the server, player and service exist, so everything they open counts against the
    // limit.
    OpenFileLimit limit(256);
    ASSERT_TRUE(limit.ok());
    constexpr int kFiles = 3000;
    CorvaneTest::TempDir dir;
    CorvaneTest::TestHttpServer server;
    CorvaneTest::SteppedPlayer player;
    // Sixteen transfers at once stay well below 256, though the server's ends of the connections
    // are in this process too. Holding a file for each of the 3000 queued requests would not fit.
    DownloadService::set_maxDownloading(16);
    DownloadService::Init();
    std::vector<std::string> urls, saves, md5s;
    std::vector<std::int64_t> sizes;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = std::to_string(i);
        const std::string body = "file " + name;
        server.Serve("/f/" + name, body);
        urls.push_back(server.Url("/f/" + name));
        // Spreads the files over ten subdirectories that do not exist yet: file 1234 goes to
        // pack/4/1234.
        saves.push_back((dir / "pack" / std::to_string(i % 10) / name).string());
        // The declared size is the exact body length, from 6 bytes for "file 0" to 9 for "file
        // 2999".
        sizes.push_back(static_cast<std::int64_t>(body.size()));
        md5s.push_back(Corvane::Crypto::Md5Hex(body));
    }
    std::vector<bool> completes;
    DownloadService::CompleteHandler onComplete = [&](bool ok) { completes.push_back(ok); };
    DownloadService::add_onComplete(onComplete);
    ASSERT_TRUE(DownloadService::Start(urls, saves, sizes, "many", md5s));
    EXPECT_TRUE(player.RunUntil([] { return DownloadService::instance()->batches().empty(); }, 200000));
    DownloadService::remove_onComplete(onComplete);

    // Comparing the whole vector checks two things: exactly 3000 completions, and no failure that
    // a later retry could have hidden.
    EXPECT_EQ(completes, std::vector<bool>(kFiles, true));
    for (int i = 0; i < kFiles; ++i) ASSERT_EQ(ReadAll(saves[i]), "file " + std::to_string(i)) << saves[i];
    // A temp file left anywhere in the tree would mean a transfer was not finished properly.
    for (const auto& entry : fs::recursive_directory_iterator(dir / "pack"))
        EXPECT_NE(entry.path().extension(), ".temp") << entry.path();
    DownloadService::set_maxDownloading(1);
}

} // namespace
