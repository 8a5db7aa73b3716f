/*
 * Runs the coroutine web waits against a local HTTP server and checks when their callbacks come
 * and what they receive. Each test sets up routes, starts a wait and then steps player frames,
 * because the answer is delivered by a later frame and not by the starting call. Some results are
 * checked inside the callback, while the request still has its download handler, and the rest
 * afterwards through captured references.
 */
#include <string>

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "engine/net/DownloadHandlerBuffer.h"
#include "engine/net/NetTestSupport.h"
#include "engine/net/WebRequest.h"
#include "engine/render/Texture2D.h"
#include "schedule/CoroutineService.h"
#include "support/SteppedPlayer.h"
#include "support/TestHttpServer.h"

using namespace Corvane::Service;
using Engine::WebRequest;

namespace {

// A 2x1 PNG.
std::string TinyPng() {
    // Two RGBA pixels, opaque red and half-transparent blue. The row stride passed to the encoder
    // is 2 pixels * 4 bytes = 8.
    const std::uint8_t pixels[] = {255, 0, 0, 255, 0, 0, 255, 128};
    std::string out;
    // Appends rather than assigns, so the result is complete even if the encoder delivers its
    // output in several chunks.
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
    };
    stbi_write_png_to_func(append, &out, 2, 1, 4, pixels, 8);
    return out;
}

// A request to this port ends in a connection error with response code 0, not in an HTTP status.
std::string ClosedPortUrl() {
    return "http://127.0.0.1:" + std::to_string(CorvaneTest::TestHttpServer::UnusedPort()) + "/file";
}

class CoroutineServiceWebTest : public ::testing::Test {
protected:
    // The fixture's members are built before SetUp runs, so the player already exists when the
    // service is initialised.
    void SetUp() override { CoroutineService::Init(); }

    CorvaneTest::SteppedPlayer player;
    CorvaneTest::TestHttpServer server;
};

TEST_F(CoroutineServiceWebTest, WaitForWWWCallsBackAlsoOnFailureAndThenDisposes) {
    server.Serve("/ok", "hello");
    // The 404 has a body too, so the test can show that a protocol error still delivers its text.
    server.Route("/missing", {.body = "gone", .status = 404});
    struct Case {
        std::string url;
        WebRequest::Result result;
        long code;
        std::string text;
    };
    const Case cases[] = {
        {server.Url("/ok"), WebRequest::Result::Success, 200, "hello"},
        {server.Url("/missing"), WebRequest::Result::ProtocolError, 404, "gone"},
        {ClosedPortUrl(), WebRequest::Result::ConnectionError, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        int calls = 0;
        Engine::Ref<WebRequest> seen;
        // Noted during the callback, because the handler is gone by the time the test looks at the
        // request again.
        bool hadHandler = false;
        CoroutineService::WaitForWWW(c.url, [&](const Engine::Ref<WebRequest>& request) {
            ++calls;
            seen = request;
            hadHandler = request->downloadHandler() != nullptr;
            EXPECT_TRUE(request->isDone());
            EXPECT_EQ(request->result(), c.result);
            EXPECT_EQ(request->responseCode(), c.code);
            EXPECT_EQ(request->error().empty(), c.result == WebRequest::Result::Success) << request->error();
            if (c.result != WebRequest::Result::ConnectionError) {
                // A failing ASSERT in here leaves only the lambda; the test itself goes on.
                auto* buffer = dynamic_cast<Engine::DownloadHandlerBuffer*>(request->downloadHandler().get());
                ASSERT_NE(buffer, nullptr);
                EXPECT_EQ(buffer->text(), c.text);
            }
        });
        EXPECT_EQ(calls, 0) << "never inside the call";
        ASSERT_TRUE(CorvaneTest::RunFramesUntil(player, [&] { return calls > 0; }));
        // Two extra frames would expose a second callback before the count is checked.
        player.RunFrames(2);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(hadHandler);
        EXPECT_EQ(seen->downloadHandler(), nullptr) << "disposed right after the callback";
    }
}

TEST_F(CoroutineServiceWebTest, WaitForWWWImageHandsOverTheDecodedTexture) {
    server.Route("/icon.png", {.body = TinyPng(), .contentType = "image/png"});
    server.Serve("/page.html", "<html></html>");
    struct Case {
        std::string url;
        bool image;
    };
    // The page downloads successfully but is no image, so it ends like the refused connection: the
    // callback comes, with a null texture.
    for (const Case& c : {Case{server.Url("/icon.png"), true}, Case{server.Url("/page.html"), false},
                          Case{ClosedPortUrl(), false}}) {
        SCOPED_TRACE(c.url);
        int calls = 0;
        Engine::Ref<Engine::Texture2D> texture;
        CoroutineService::WaitForWWWImage(
            c.url, [&](const Engine::Ref<WebRequest>& request, const Engine::Ref<Engine::Texture2D>& decoded) {
                ++calls;
                EXPECT_TRUE(request->isDone());
                texture = decoded;
            });
        ASSERT_TRUE(CorvaneTest::RunFramesUntil(player, [&] { return calls > 0; }));
        EXPECT_EQ(calls, 1);
        if (c.image) {
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->width(), 2);
            EXPECT_EQ(texture->height(), 1);
        } else {
            EXPECT_EQ(texture, nullptr);
        }
    }
}

TEST_F(CoroutineServiceWebTest, StoppedWaitNeverCallsBack) {
    server.Route("/held", {.body = "late", .hold = true});
    int calls = 0;
    auto handle = CoroutineService::WaitForWWW(server.Url("/held"), [&](const Engine::Ref<WebRequest>&) { ++calls; });
    // The stop must hit a transfer that is already under way, so wait until the server has the
    // request.
    ASSERT_TRUE(server.WaitForRequests(1));
    CoroutineService::StopCoroutin(handle);
    // Released only after the stop. The response can now complete, and the 20 frames would deliver
    // it if the wait were still alive.
    server.Release("/held");
    player.RunFrames(20);
    EXPECT_EQ(calls, 0);
}

} // namespace
