/*
 * Runs download schedules against a local HTTP server and checks the order and frame of their
 * callbacks. StartRecorded turns each callback into a Report, the tests step the player until the
 * newest report is the completion, and then they compare the recorded sequence. Looking up the id
 * in the service shows whether the schedule is still live.
 */
#include "schedule/DownloadSchedule.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/App.h"
#include "engine/net/NetTestSupport.h"
#include "engine/net/WebRequest.h"
#include "engine/runtime/Time.h"
#include "schedule/ScheduleService.h"
#include "support/SteppedPlayer.h"
#include "support/TestHttpServer.h"

using namespace Corvane::Service;
using namespace Corvane::Service::Schedules;

namespace {

// One callback call, with the frame it came in.
struct Report {
    // Bytes and Progress each fill their own value field; the other one stays zero, and Done
    // leaves both at zero.
    enum Kind { Bytes, Progress, Done } kind;
    std::int64_t frame;
    std::int64_t bytes = 0;
    float progress = 0;
};

class DownloadScheduleTest : public ::testing::Test {
protected:
    void SetUp() override {
        Corvane::App::Startup([] {});
        // A frame of zero length gets the start-up work done before a test begins, without
        // advancing the time.
        player.Frame(0);
    }

    // Starts a download that records every callback; the completion copies what it needs.
    std::int32_t StartRecorded(const std::string& url) {
        // The callbacks capture the fixture and append to its one list, so a test that starts a
        // second download has to clear the reports first.
        return DownloadSchedule::Start(
            url,
            [this](std::int64_t bytes) { reports.push_back({Report::Bytes, Frame(), bytes}); },
            [this](float progress) { reports.push_back({Report::Progress, Frame(), 0, progress}); },
            [this](const Engine::Ref<Engine::WWW>& www) {
                reports.push_back({Report::Done, Frame()});
                completed = www;
                // Text and error have to be copied here, since the web request behind them is
                // released once this callback returns.
                text = www->text();
                error = www->error();
            });
    }

    // True only while the completion is the newest report: an empty list gives false, and so would
    // any report arriving after the completion.
    bool Done() const { return !reports.empty() && reports.back().kind == Report::Done; }
    static std::int64_t Frame() { return Engine::Time::frameCount(); }

    CorvaneTest::SteppedPlayer player;
    CorvaneTest::TestHttpServer server;
    std::vector<Report> reports;
    Engine::Ref<Engine::WWW> completed;
    std::string text;
    std::string error;
};

TEST_F(DownloadScheduleTest, ReportsEveryPassThenHandsOverTheDownloadAndLeaves) {
    const std::string body = CorvaneTest::PatternBody(50000);
    server.Route("/file", {.body = body, .hold = true});
    std::int32_t sid = StartRecorded(server.Url("/file"));
    ASSERT_GT(sid, 0);
    ASSERT_NE(ScheduleService::Find(sid), nullptr);

    player.RunFrames(3);
    // Three passes with two reports each make 6.
    ASSERT_EQ(reports.size(), 6u) << "bytes and progress once per pass while held";
    server.Release("/file");
    ASSERT_TRUE(CorvaneTest::RunFramesUntil(player, [&] { return Done(); }));

    // Every pass reports bytes, then progress; the last pass adds the completion after them.
    ASSERT_EQ(reports.size() % 2, 1u);
    // Steps through the pairs and leaves out the completion at the end. With 9 reports, i takes 0,
    // 2, 4 and 6, and the last pair is 6 and 7.
    for (std::size_t i = 0; i + 1 < reports.size(); i += 2) {
        EXPECT_EQ(reports[i].kind, Report::Bytes);
        EXPECT_EQ(reports[i + 1].kind, Report::Progress);
        EXPECT_EQ(reports[i].frame, reports[i + 1].frame);
        // The first pair has no predecessor, and i - 2 would wrap around because the index is
        // unsigned.
        if (i >= 2) {
            EXPECT_EQ(reports[i].frame, reports[i - 2].frame + 1) << "one report per frame";
        }
    }
    // Counted from the end: the completion is last, progress comes before it and bytes before
    // that.
    const Report& lastBytes = reports[reports.size() - 3];
    const Report& lastProgress = reports[reports.size() - 2];
    EXPECT_EQ(lastBytes.frame, reports.back().frame);
    EXPECT_EQ(lastBytes.bytes, static_cast<std::int64_t>(body.size()));
    EXPECT_FLOAT_EQ(lastProgress.progress, 1.0f);

    EXPECT_EQ(text, body);
    EXPECT_EQ(error, "");
    // The reference held by the fixture keeps the download object alive, so its released request
    // can still be checked.
    EXPECT_EQ(completed->webRequest(), nullptr) << "released right after the callback";
    EXPECT_EQ(ScheduleService::Find(sid), nullptr) << "gone in the same pass";

    std::size_t seen = reports.size();
    player.RunFrames(2);
    EXPECT_EQ(reports.size(), seen);
}

TEST_F(DownloadScheduleTest, FailedDownloadsAlsoComplete) {
    server.Route("/missing", {.body = "no such file", .status = 404});
    const std::string urls[] = {
        server.Url("/missing"),
        "http://127.0.0.1:" + std::to_string(CorvaneTest::TestHttpServer::UnusedPort()) + "/file",
    };
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        // Without this, the completion of the previous URL would make Done() true at once and the
        // wait would end before the new download ran.
        reports.clear();
        std::int32_t sid = StartRecorded(url);
        ASSERT_TRUE(CorvaneTest::RunFramesUntil(player, [&] { return Done(); }));
        EXPECT_NE(error, "");
        EXPECT_EQ(ScheduleService::Find(sid), nullptr);
    }
}

TEST_F(DownloadScheduleTest, StoppedFromOutsideCancelsWithoutCallbacks) {
    server.Route("/file", {.body = "held", .hold = true});
    // The server's request count runs on across both rounds, so the first round waits for 1
    // request and the second for 2.
    std::size_t requests = 0;
    for (bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "Abort" : "Complete");
        reports.clear();
        std::int32_t sid = StartRecorded(server.Url("/file"));
        ASSERT_TRUE(server.WaitForRequests(++requests)) << "the transfer is under way";
        player.RunFrames(2);
        // The cast is valid because this id came from DownloadSchedule::Start.
        auto* schedule = static_cast<DownloadSchedule*>(ScheduleService::Find(sid));
        ASSERT_NE(schedule, nullptr);
        // Takes a reference of its own before the stop, so the download can still be inspected
        // when the schedule is gone.
        Engine::Ref<Engine::WWW> www = schedule->www();
        ASSERT_NE(www, nullptr);
        std::size_t seen = reports.size();

        if (abort)
            ScheduleService::Abort(sid);
        else
            ScheduleService::Complete(sid);
        player.Frame();
        EXPECT_EQ(reports.size(), seen);
        EXPECT_EQ(ScheduleService::Find(sid), nullptr);
        EXPECT_EQ(www->webRequest(), nullptr) << "the transfer is cancelled";
    }
}

TEST_F(DownloadScheduleTest, PooledScheduleStartsAFreshDownload) {
    server.Serve("/a", "first");
    server.Serve("/b", "second");
    StartRecorded(server.Url("/a"));
    ASSERT_TRUE(CorvaneTest::RunFramesUntil(player, [&] { return Done(); }));
    std::size_t pooled = ScheduleService::pooledCount();
    ASSERT_GT(pooled, 0u);

    reports.clear();
    std::int32_t sid = StartRecorded(server.Url("/b"));
    // One pooled object fewer shows that this start reused a finished schedule instead of creating
    // one.
    EXPECT_EQ(ScheduleService::pooledCount(), pooled - 1);
    ASSERT_TRUE(CorvaneTest::RunFramesUntil(player, [&] { return Done(); }));
    // The new text shows that nothing of the first download stayed behind in the reused object.
    EXPECT_EQ(text, "second");
    EXPECT_EQ(ScheduleService::Find(sid), nullptr);
}

} // namespace
