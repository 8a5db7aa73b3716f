/*
 * Downloads files from a local HTTP server and checks the requests sent, the events raised and the
 * files left on disk. Bytes go to a temp file beside the destination, which is replaced only after
 * the transfer is complete and its MD5, if one was given, matches. Tests prepare the route, the
 * leftover files and the resume switch before creating a request, because creation already looks
 * at the temp file. The switch and the events are static, so the fixture restores them. After a
 * failed attempt, Reset makes the same request ready to run again.
 */
#include "net/download/DownloadRequest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"
#include "engine/runtime/AsyncOperation.h"
#include "net/Crypto.h"
#include "net/download/DownloadService.h"
#include "schedule/ThreadPool.h"
#include "support/LogCapture.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace {

namespace fs = std::filesystem;
using Corvane::Service::DownloadService;
using Corvane::Service::Download::DownloadRequest;
using Corvane::Service::Download::State;
using Engine::LogType;

using Progress = std::pair<std::int64_t, std::int64_t>;

// Reads in binary so that line ends stay as they are. A missing file also gives an empty string,
// so tests check existence separately where the difference matters.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The pattern starts a, h, o, v, c and repeats after 26 bytes, as 7 and 26 share no factor. A
// shorter body is a prefix of a longer one, so body.substr(0, 1000) equals Body(1000), and bytes
// joined at a wrong offset show up unless the shift is a multiple of 26.
std::string Body(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7) % 26);
    return s;
}

class DownloadRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        DownloadService::set_breakPointResume(false);
        DownloadService::Init();
        DownloadService::add_onProgress(m_progressHandler);
        DownloadService::add_onComplete(m_completeHandler);
    }
    // The handlers capture this and the events are static, so handlers left subscribed would be
    // called on a destroyed fixture by the next test's download.
    void TearDown() override {
        DownloadService::DeleteEvent(m_progressHandler, m_completeHandler);
        DownloadService::set_breakPointResume(false);
    }

    // Sends the request on the service's object and steps frames until the transfer has ended.
    void Run(const Engine::Ref<DownloadRequest>& request) {
        // The routine runs up to its first wait inside this call, so the state is already
        // Downloading on the next line. A test that expects the start itself to fail cannot use
        // Run.
        DownloadService::instance()->StartCoroutine(request->Download());
        EXPECT_EQ(request->state(), State::Downloading);
        // The loop is bounded, so a transfer that never ends fails the caller's state check
        // instead of hanging. The sleep gives the server and the worker threads time between
        // frames.
        for (int i = 0; i < 10000 && request->state() == State::Downloading; ++i) {
            m_player.Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    CorvaneTest::SteppedPlayer m_player;
    CorvaneTest::TempDir m_dir;
    CorvaneTest::TestHttpServer m_server;
    fs::path m_save = m_dir / "bundles/file.bin";
    // Must match the name the download code forms: the destination path with .temp added.
    fs::path m_temp = m_dir / "bundles/file.bin.temp";
    // Pairs of total and downloaded bytes, in the order they were reported.
    std::vector<Progress> m_progress;
    std::vector<bool> m_completes;
    // Both handlers are kept as members because TearDown has to hand the same ones to DeleteEvent.
    DownloadService::ProgressHandler m_progressHandler = [this](std::int64_t t, std::int64_t d) {
        m_progress.emplace_back(t, d);
    };
    DownloadService::CompleteHandler m_completeHandler = [this](bool ok) { m_completes.push_back(ok); };
};

TEST_F(DownloadRequestTest, ResumeAsksForTheRestAndReplacesTheDestinationAtTheEnd) {
    const std::string body = Body(1500);
    m_server.Serve("/f", body);
    // Has to be set before the request is created; with resume off, the temp file written next
    // would be deleted at creation.
    DownloadService::set_breakPointResume(true);
    m_dir.Write("bundles/file.bin.temp", body.substr(0, 1000));
    m_dir.Write("bundles/file.bin", "old");

    auto request = Engine::New<DownloadRequest>(m_server.Url("/f"), m_save.string(), 0);
    // The kept length is known from creation, before a frame has run.
    EXPECT_EQ(request->downloadHandler()->downloadLength(), 1000);
    EXPECT_EQ(request->downloadHandler()->fileName(), "file.bin");
    Run(request);

    ASSERT_EQ(request->state(), State::Success);
    ASSERT_EQ(m_server.Requests("/f").size(), 1u);
    // Bytes 0 to 999 are on disk and offsets count from zero, so the rest starts at 1000.
    EXPECT_EQ(m_server.Requests("/f")[0].Header("Range"), "bytes=1000-");
    ASSERT_FALSE(m_progress.empty());
    // The total covers the whole file, 1000 kept plus 500 to come, and the first report counts the
    // kept bytes as done.
    EXPECT_EQ(m_progress.front(), Progress(1500, 1000));
    EXPECT_EQ(m_progress.back(), Progress(1500, 1500));
    EXPECT_EQ(ReadAll(m_save), body);
    EXPECT_FALSE(fs::exists(m_temp));
    EXPECT_EQ(m_completes, std::vector<bool>{true});
}

TEST_F(DownloadRequestTest, WithoutResumeAStaleTempIsDeletedAtCreation) {
    const std::string body = Body(600);
    m_server.Serve("/f", body);
    m_dir.Write("bundles/file.bin.temp", "stale bytes");

    auto request = Engine::New<DownloadRequest>(m_server.Url("/f"), m_save.string(), 0);
    // Deleted, and no new one yet: the file is created when the transfer starts.
    EXPECT_FALSE(fs::exists(m_temp));
    EXPECT_EQ(request->downloadHandler()->downloadLength(), 0);
    Run(request);

    ASSERT_EQ(request->state(), State::Success);
    // The Range header is sent even when nothing was kept.
    EXPECT_EQ(m_server.Requests("/f")[0].Header("Range"), "bytes=0-");
    EXPECT_EQ(ReadAll(m_save), body);
}

TEST_F(DownloadRequestTest, EmptyFileCompletesOnce) {
    // A server that ignores ranges announces a length of 0; one that honours them cannot
    // satisfy "bytes=0-" of an empty file (416). Both are an empty, complete file.
    for (bool ranges : {false, true}) {
        SCOPED_TRACE(ranges ? "ranges honoured" : "ranges ignored");
        m_server.Route("/empty", {.body = "", .ranges = ranges});
        // Old content shows that an empty download still replaces the destination.
        m_dir.Write("bundles/file.bin", "old");
        // Both passes share the fixture, so the result of the first must not count in the second.
        m_completes.clear();
        auto request = Engine::New<DownloadRequest>(m_server.Url("/empty"), m_save.string(), 0);
        Run(request);

        EXPECT_EQ(request->state(), State::Success);
        EXPECT_TRUE(fs::exists(m_save));
        EXPECT_EQ(ReadAll(m_save), "");
        EXPECT_FALSE(fs::exists(m_temp));
        EXPECT_EQ(m_completes, std::vector<bool>{true});
    }
}

TEST_F(DownloadRequestTest, AnAnswerWithoutALengthIsDownloadedWhole) {
    const std::string body = Body(3000);
    // A chunked answer has no Content-Length, so the end of the transfer has to tell that the file
    // is complete.
    m_server.Route("/chunked", {.body = body, .ranges = false, .chunked = true});
    m_completes.clear();
    auto request = Engine::New<DownloadRequest>(m_server.Url("/chunked"), m_save.string(), 0);
    Run(request);
    EXPECT_EQ(request->state(), State::Success);
    EXPECT_EQ(ReadAll(m_save), body);
    EXPECT_FALSE(fs::exists(m_temp));
    EXPECT_EQ(m_completes, std::vector<bool>{true});
}

TEST_F(DownloadRequestTest, UnsatisfiableRangeDropsTheKeptBytes) {
    m_server.Serve("/f", Body(500));
    DownloadService::set_breakPointResume(true);
    // The request asks for bytes=800- of a 500-byte file, which the server refuses as
    // unsatisfiable.
    m_dir.Write("bundles/file.bin.temp", Body(800));  // longer than the file on the server

    auto request = Engine::New<DownloadRequest>(m_server.Url("/f"), m_save.string(), 0);
    Run(request);
    EXPECT_EQ(request->state(), State::Error);
    // The temp file stays but is emptied. Kept at 800 bytes, it would make each retry ask for the
    // same impossible range.
    EXPECT_EQ(fs::file_size(m_temp), 0u);
    request->Reset();
    Run(request);
    EXPECT_EQ(request->state(), State::Success);
    EXPECT_EQ(m_server.Requests("/f").back().Header("Range"), "bytes=0-");
    EXPECT_EQ(ReadAll(m_save), Body(500));
}

TEST_F(DownloadRequestTest, FullAnswerToARangeStartsTheFileOver) {
    const std::string body = Body(1500);
    // The server ignores the range and sends all 1500 bytes; appended to the 1000 kept ones, they
    // would make a file of 2500.
    m_server.Route("/f", {.body = body, .ranges = false});
    DownloadService::set_breakPointResume(true);
    m_dir.Write("bundles/file.bin.temp", body.substr(0, 1000));

    auto request = Engine::New<DownloadRequest>(m_server.Url("/f"), m_save.string(), 0);
    Run(request);

    ASSERT_EQ(request->state(), State::Success);
    EXPECT_EQ(ReadAll(m_save), body);
    ASSERT_FALSE(m_progress.empty());
    // The count starts from 0 again, although 1000 bytes were on disk when the request was made.
    EXPECT_EQ(m_progress.front(), Progress(1500, 0));
}

TEST_F(DownloadRequestTest, ErrorStatusNeitherAppendsNorReplaces) {
    m_server.Route("/f", {.body = "<html>not found</html>", .status = 404});
    DownloadService::set_breakPointResume(true);
    m_dir.Write("bundles/file.bin.temp", "partial");
    m_dir.Write("bundles/file.bin", "old");

    auto request = Engine::New<DownloadRequest>(m_server.Url("/f"), m_save.string(), 0);
    Run(request);

    EXPECT_EQ(request->state(), State::Error);
    // The error page is not part of the file, so the kept bytes stay as they were for a later
    // resume.
    EXPECT_EQ(ReadAll(m_temp), "partial");
    EXPECT_EQ(ReadAll(m_save), "old");
    // An attempt refused by its status raises no completion event, not even with false; only the
    // state tells.
    EXPECT_TRUE(m_completes.empty());
    EXPECT_TRUE(m_progress.empty());
}

TEST_F(DownloadRequestTest, CutTransferKeepsItsBytesAndTheRetryAsksForTheRest) {
    const std::string body = Body(1500);
    // The connection ends after 700 of the 1500 bytes.
    m_server.Route("/f", {.body = body, .cutAfter = 700});
    DownloadService::set_breakPointResume(true);

    auto request = Engine::New<DownloadRequest>(m_server.Url("/f"), m_save.string(), 0);
    Run(request);
    ASSERT_EQ(request->state(), State::Error);
    // The temp file is closed on failure too, so its 700 bytes can be read here and counted again
    // by Reset.
    EXPECT_FALSE(request->downloadHandler()->isOpen());
    EXPECT_EQ(ReadAll(m_temp), body.substr(0, 700));
    EXPECT_FALSE(fs::exists(m_save));

    m_server.Serve("/f", body);
    // Reset returns the state to Wait and takes the length of the temp file as the new starting
    // point.
    request->Reset();
    EXPECT_EQ(request->state(), State::Wait);
    EXPECT_EQ(request->downloadHandler()->downloadLength(), 700);
    Run(request);

    ASSERT_EQ(request->state(), State::Success);
    EXPECT_EQ(m_server.Requests("/f").back().Header("Range"), "bytes=700-");
    EXPECT_EQ(ReadAll(m_save), body);
}

TEST_F(DownloadRequestTest, MissingTempAtTheEndReportsFalseAndLogs) {
    // The answer is held back so that the temp file can be removed while the transfer is under
    // way.
    m_server.Route("/f", {.body = Body(100), .hold = true});
    CorvaneTest::LogCapture log;
    auto request = Engine::New<DownloadRequest>(m_server.Url("/f"), m_save.string(), 0);
    DownloadService::instance()->StartCoroutine(request->Download());
    // A request that has arrived proves the transfer has started, so the temp file is removed from
    // under it and not before it.
    ASSERT_TRUE(m_server.WaitForRequests(1));
    fs::remove(m_temp);
    m_server.Release("/f");
    for (int i = 0; i < 10000 && request->state() == State::Downloading; ++i) {
        m_player.Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Here the transfer itself ended and putting the file in place failed, which is reported as a
    // completion with false, unlike an error status.
    EXPECT_EQ(m_completes, std::vector<bool>{false});
    EXPECT_TRUE(log.Has(Engine::LogType::Error, "download error! temp file not found. - " + m_temp.string()));
    EXPECT_FALSE(fs::exists(m_save));
}

TEST_F(DownloadRequestTest, NothingIsCreatedOnDiskUntilTheTransferStarts) {
    m_server.Serve("/f", Body(300));
    auto request = Engine::New<DownloadRequest>(m_server.Url("/f"), m_save.string(), 0);
    // Not even the parent directory exists yet.
    EXPECT_FALSE(fs::exists(m_save.parent_path()));
    EXPECT_FALSE(request->downloadHandler()->isOpen());
    Run(request);
    EXPECT_EQ(request->state(), State::Success);
    EXPECT_EQ(ReadAll(m_save), Body(300));
}

TEST_F(DownloadRequestTest, ATempFileThatCannotBeOpenedFailsTheAttemptWithALog) {
    m_server.Serve("/f", Body(300));
    fs::create_directories(m_temp);  // not a file: no one, root included, can open it for writing
    CorvaneTest::LogCapture log;
    auto request = Engine::New<DownloadRequest>(m_server.Url("/f"), m_save.string(), 0);
    // Started by hand, because opening the temp file fails within this call and Run expects the
    // state to be Downloading after it.
    DownloadService::instance()->StartCoroutine(request->Download());
    EXPECT_EQ(request->state(), State::Error);
    EXPECT_TRUE(request->downloadHandler()->failed());
    EXPECT_TRUE(log.Has(LogType::Error, "download error! cannot open temp file. - " + m_temp.string() + " (Is a directory)"));
    // A few frames give a request that was sent by mistake the chance to show up at the server.
    m_player.RunFrames(3);
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_TRUE(m_completes.empty());

    // The directory is empty, so a plain remove is enough, and the same request can then succeed
    // after Reset.
    fs::remove(m_temp);
    request->Reset();
    Run(request);
    EXPECT_EQ(request->state(), State::Success);
    EXPECT_EQ(ReadAll(m_save), Body(300));
}

// The file is synced and moved off the main thread; its completion reaches the subscribers in
// a later frame, and one that throws is logged without undoing the download.
TEST_F(DownloadRequestTest, ASubscriberThatThrowsLeavesTheFileInPlace) {
    m_server.Serve("/f", Body(300));
    DownloadService::CompleteHandler thrower = [](bool) { throw Engine::InvalidOperationException("subscriber failed"); };
    // Subscribed after the fixture's handler, which still gets its single true.
    DownloadService::add_onComplete(thrower);
    CorvaneTest::LogCapture log;
    auto request = Engine::New<DownloadRequest>(m_server.Url("/f"), m_save.string(), 0);
    Run(request);
    // TearDown removes only the fixture's own handlers, so this one has to go here or it would
    // throw in later tests.
    DownloadService::remove_onComplete(thrower);
    EXPECT_EQ(request->state(), State::Success);
    EXPECT_TRUE(request->downloadHandler()->isComplete());
    EXPECT_EQ(ReadAll(m_save), Body(300));
    EXPECT_FALSE(fs::exists(m_temp));
    EXPECT_TRUE(log.Contains("subscriber failed"));
    EXPECT_EQ(m_completes, std::vector<bool>{true});
}

// The finishing work belongs to no frame: a runtime that ends while it waits neither loses the
// file nor keeps the work alive.
TEST_F(DownloadRequestTest, AFileFinishingWhenTheRuntimeEndsStillTakesItsPlace) {
    m_server.Serve("/f", Body(300));
    auto request = Engine::New<DownloadRequest>(m_server.Url("/f"), m_save.string(), 0);
    // Held, the pool does not run the finishing work, so the runtime can be shut down while that
    // work is still waiting.
    Corvane::Pools::ThreadPool::Hold();
    DownloadService::instance()->StartCoroutine(request->Download());
    for (int i = 0; i < 10000 && !request->downloadHandler()->finishing(); ++i) {
        m_player.Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Remembered now and asserted only after Resume: the request is about to be released, and a
    // fatal assertion at this point would leave the pool held for later tests.
    const bool finishing = request->downloadHandler()->finishing() != nullptr;
    // A weak pointer watches the operation without keeping it alive, so the last check can tell
    // whether something else does.
    std::weak_ptr<Engine::AsyncOperation> operation = request->downloadHandler()->finishing();
    request.reset();
    // With the request released and the runtime gone, no frame is left that could complete the
    // download; the worker has to move the file by itself.
    m_player.Shutdown();
    Corvane::Pools::ThreadPool::Resume();
    ASSERT_TRUE(finishing);
    EXPECT_TRUE(Corvane::Pools::ThreadPool::WaitForIdle(std::chrono::seconds(30)));
    EXPECT_EQ(ReadAll(m_save), Body(300));
    EXPECT_FALSE(fs::exists(m_temp));
    EXPECT_TRUE(operation.expired());
}

TEST_F(DownloadRequestTest, TheBytesMustHaveTheExpectedMd5BeforeTheyTakeTheFilesPlace) {
    const std::string body = Body(5000);
    const std::string md5 = Corvane::Crypto::Md5Hex(body);
    // Hex digits may come in either case, so the upper-case form of the right hash must be
    // accepted as well.
    std::string upper = md5;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string other = Corvane::Crypto::Md5Hex("another file");
    const struct {
        const char* name;
        std::string md5;
        bool resume;
        bool ok;
    } cases[] = {
        {"no md5", "", false, true},
        {"lower case", md5, false, true},
        {"upper case", upper, true, true},
        {"another file's", other, false, false},
        {"another file's, resuming", other, true, false},
    };
    // The ETag makes the download keep a validator file beside the temp file, and the checks below
    // expect that to be gone too.
    m_server.Route("/f", {.body = body, .etag = "\"v1\""});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadService::set_breakPointResume(c.resume);
        m_dir.Write("bundles/file.bin", "old");
        m_completes.clear();
        CorvaneTest::LogCapture log;
        auto request = Engine::New<DownloadRequest>(m_server.Url("/f"), m_save.string(), 0, c.md5);
        Run(request);

        EXPECT_EQ(request->state(), c.ok ? State::Success : State::Error);
        EXPECT_EQ(m_completes, std::vector<bool>{c.ok});
        // On a mismatch the old destination is left untouched.
        EXPECT_EQ(ReadAll(m_save), c.ok ? body : "old");
        // Bytes with the wrong hash are deleted even with resume on, since a later attempt would
        // otherwise build on them.
        EXPECT_FALSE(fs::exists(m_temp));
        EXPECT_FALSE(fs::exists(m_temp.string() + ".validator"));
        const std::string mismatch =
            "download error! md5 mismatch - " + m_server.Url("/f") + " expected " + other + ", got " + md5;
        // The text names the hash of the other file, so it must appear in the two failing cases
        // and be absent in the rest.
        EXPECT_EQ(log.Has(LogType::Error, mismatch), !c.ok);
        EXPECT_EQ(log.Count(LogType::Error), c.ok ? 0u : 1u);
    }
}

TEST_F(DownloadRequestTest, ASplicedResumeIsCaughtByTheMd5AndTheRetryStartsOver) {
    const std::string body = Body(1500);
    m_server.Serve("/f", body);
    DownloadService::set_breakPointResume(true);
    // No validator lies beside these bytes, so the resume asks for bytes=1000- and appends 500
    // good ones. The length comes out right at 1500, and only the MD5 shows that the start is
    // wrong.
    m_dir.Write("bundles/file.bin.temp", std::string(1000, 'x'));  // the start of another version

    auto request = Engine::New<DownloadRequest>(m_server.Url("/f"), m_save.string(), 0, Corvane::Crypto::Md5Hex(body));
    Run(request);
    ASSERT_EQ(request->state(), State::Error);
    EXPECT_TRUE(request->downloadHandler()->md5Mismatch());
    EXPECT_FALSE(fs::exists(m_temp));
    EXPECT_FALSE(fs::exists(m_save));

    request->Reset();
    // The mismatch deleted the temp file, so the retry starts from nothing.
    EXPECT_EQ(request->downloadHandler()->downloadLength(), 0);
    Run(request);
    ASSERT_EQ(request->state(), State::Success);
    EXPECT_EQ(m_server.Requests("/f").back().Header("Range"), "bytes=0-");
    EXPECT_EQ(ReadAll(m_save), body);
}

// The bytes kept from a cut transfer remember the version they came from; the resume asks for
// the rest of that version only, and a server whose file has changed sends the new one whole.
TEST_F(DownloadRequestTest, AResumeContinuesOnlyTheVersionItsBytesCameFrom) {
    const std::string v1 = Body(1500);
    std::string v2 = v1;
    // The change lies within the first 700 bytes, the part that is kept, so joining the old start
    // to the new rest would give a file that is neither version.
    v2[100] = '#';
    v2 += "and a longer tail";
    const fs::path validator = m_temp.string() + ".validator";
    DownloadService::set_breakPointResume(true);
    for (bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed" : "unchanged");
        // Each pass starts without the temp, validator or destination files of the one before.
        fs::remove_all(m_save.parent_path());
        m_server.Route("/f", {.body = v1, .cutAfter = 700, .etag = "\"v1\""});
        auto request = Engine::New<DownloadRequest>(m_server.Url("/f"), m_save.string(), 0);
        Run(request);
        ASSERT_EQ(request->state(), State::Error);
        EXPECT_EQ(ReadAll(m_temp), v1.substr(0, 700));
        // The validator file holds the ETag exactly as sent, quotes included.
        EXPECT_EQ(ReadAll(validator), "\"v1\"");

        if (changed)
            m_server.Route("/f", {.body = v2, .etag = "\"v2\""});
        else
            m_server.Route("/f", {.body = v1, .etag = "\"v1\""});
        // Cleared so that front() below is the first report of the second attempt.
        m_progress.clear();
        request->Reset();
        Run(request);
        ASSERT_EQ(request->state(), State::Success);
        const auto resumed = m_server.Requests("/f").back();
        EXPECT_EQ(resumed.Header("Range"), "bytes=700-");
        // Both passes send the same request and the server decides: a matching ETag gives the
        // bytes from 700 on, a different one gives the whole new file.
        EXPECT_EQ(resumed.Header("If-Range"), "\"v1\"");
        EXPECT_EQ(ReadAll(m_save), changed ? v2 : v1);
        ASSERT_FALSE(m_progress.empty());
        // Shows which answer was used: 700 when the kept bytes were continued, 0 when the file was
        // started over.
        EXPECT_EQ(m_progress.front().second, changed ? 0 : 700);
        EXPECT_FALSE(fs::exists(m_temp));
        EXPECT_FALSE(fs::exists(validator));
    }
}

TEST_F(DownloadRequestTest, APartialAnswerOfAnotherVersionIsNotSpliced) {
    const std::string v1 = Body(1500);
    // Longer than 700 bytes, so the resumed range can be served from the new version too.
    const std::string v2 = std::string(1600, 'n');
    DownloadService::set_breakPointResume(true);
    m_server.Route("/f", {.body = v1, .cutAfter = 700, .etag = "\"v1\""});
    auto request = Engine::New<DownloadRequest>(m_server.Url("/f"), m_save.string(), 0);
    Run(request);
    ASSERT_EQ(request->state(), State::Error);

    // A server that serves the range whatever If-Range says, but names the version it sends.
    m_server.Route("/f", {.body = v2, .etag = "\"v2\"", .ifRange = false});
    request->Reset();
    Run(request);
    // The answer names v2 while the kept bytes came from v1, so the attempt fails and empties the
    // temp file instead of appending.
    EXPECT_EQ(request->state(), State::Error);
    EXPECT_EQ(fs::file_size(m_temp), 0u);
    EXPECT_FALSE(fs::exists(m_save));

    request->Reset();
    Run(request);
    ASSERT_EQ(request->state(), State::Success);
    EXPECT_EQ(m_server.Requests("/f").back().Header("Range"), "bytes=0-");
    // With no bytes kept there is no version to hold on to, so If-Range is left out; Header gives
    // an empty string for it.
    EXPECT_EQ(m_server.Requests("/f").back().Header("If-Range"), "");
    EXPECT_EQ(ReadAll(m_save), v2);
}

} // namespace
