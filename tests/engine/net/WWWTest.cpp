/*
 * Runs WWW against a local test server, stepping frames by hand until a download ends. One test
 * takes it through a good answer, an error status, a local file and a refused connection; the
 * other disposes it halfway. Frames have to run between creation and the checks, because the tests
 * see progress only through them.
 */
#include "engine/net/WWW.h"

#include <gtest/gtest.h>

#include "engine/net/NetTestSupport.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

using namespace Engine;
using namespace CorvaneTest;

TEST(WWW, DownloadsAtOnceAndEndsWithDataOrError) {
    SteppedPlayer player;
    TestHttpServer server;
    server.Serve("/hello.txt", "hello");
    HttpRoute missing;
    missing.status = 404;
    missing.body = "no";
    server.Route("/missing", missing);
    TempDir dir;
    const auto local = dir.Write("Version.txt", "1.2.3");
    struct Case {
        const char* name;
        std::string url;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"found", server.Url("/hello.txt"), "hello", ""},
        {"missing", server.Url("/missing"), "no", "HTTP/1.1 404 Not Found"},
        {"local file", "file://" + local.string(), "1.2.3", ""},
        {"refused", "http://127.0.0.1:" + std::to_string(TestHttpServer::UnusedPort()) + "/", "",
         "Cannot connect to destination host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto www = New<WWW>(c.url);
        EXPECT_FALSE(www->isDone());
        // Creating the object already started the download; there is no send call, only frames to
        // step. The 404 case ends with both a text and an error.
        ASSERT_TRUE(RunFramesUntil(player, [&] { return www->isDone(); }));
        EXPECT_EQ(www->text(), c.text);
        EXPECT_EQ(www->bytesDownloaded(), c.text.size());
        EXPECT_FLOAT_EQ(www->progress(), 1.0f);
        EXPECT_EQ(www->error(), c.error);
        www->Dispose();
        // A second Dispose must do no harm.
        www->Dispose();
        EXPECT_TRUE(www->bytes().empty());
    }
}

TEST(WWW, DisposeCancelsTheDownload) {
    SteppedPlayer player;
    TestHttpServer server;
    // The body is 64 times this bound, so most of it is still to come when the first bytes show.
    BufferLimitScope limit(64 * 1024);
    server.Serve("/big", PatternBody(4 * 1024 * 1024));
    auto www = New<WWW>(server.Url("/big"));
    ASSERT_TRUE(RunFramesUntil(player, [&] { return www->bytesDownloaded() > 0; }));
    // Taken before Dispose, which makes webRequest() return null.
    auto request = www->webRequest();
    www->Dispose();
    EXPECT_EQ(www->webRequest(), nullptr);
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->result(), WebRequest::Result::ConnectionError);
    player.RunFrames(5);
}
