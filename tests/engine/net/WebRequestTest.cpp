/*
 * Runs WebRequest against a local test server and checks what the download handler, the result and
 * the response code show for each way a transfer can end. The network thread receives bytes on its
 * own, while hooks and completion wait for a frame on the main thread. Tests therefore either step
 * frames until the request is done, or wait without frames to look at the state in between. A
 * recording handler notes each hook with its frame and thread, and a small receive buffer bound
 * keeps large transfers unfinished for as long as a test needs.
 */
#include "engine/net/WebRequest.h"

#include <gtest/gtest.h>

#include "engine/base/Exceptions.h"
#include "engine/net/DownloadHandlerBuffer.h"
#include "engine/net/WebRequestAsyncOperation.h"
#include "engine/object/Behaviour.h"
#include "engine/object/GameObject.h"
#include "engine/net/NetTestSupport.h"
#include "support/TestHttpServer.h"

using namespace Engine;
using namespace CorvaneTest;

namespace {

// The handler is set before the request is sent, so it sees the first hook. The caller keeps its
// own reference to read the record afterwards.
Ref<WebRequest> GetWith(const std::string& url, const Ref<RecordingHandler>& handler) {
    auto request = WebRequest::Get(url);
    request->set_downloadHandler(handler);
    return request;
}

// Counts Data calls alone, because a Length call carries a value too: a length of 500000 followed
// by 500000 bytes of data would otherwise add up to 1000000.
std::uint64_t SumOfData(const std::vector<HookCall>& calls) {
    std::uint64_t sum = 0;
    for (const auto& c : calls)
        if (c.kind == HookCall::Data) sum += c.value;
    return sum;
}

// Each test gets a fresh player and server, so the list of recorded requests starts empty. The
// server is declared last and is therefore destroyed first, while the player still exists.
class WebRequestTest : public ::testing::Test {
protected:
    SteppedPlayer player;
    TestHttpServer server;
};

} // namespace

// The hooks run in order: the length once, the data in chunks no larger than the receive
// buffer, the end of the content once; all on the main thread.
TEST_F(WebRequestTest, GetDeliversTheBodyThroughTheHooksInOrder) {
    struct Case {
        const char* name;
        bool chunked;
        // A chunked answer carries no length in advance, so the length hook is still called, with
        // 0.
        std::uint64_t announced;
    };
    const std::string body = PatternBody(500000);
    for (const Case& c : {Case{"with length", false, 500000}, Case{"without length", true, 0}}) {
        SCOPED_TRACE(c.name);
        HttpRoute route;
        route.body = body;
        route.chunked = c.chunked;
        server.Route("/file", route);
        auto handler = New<RecordingHandler>();
        auto request = GetWith(server.Url("/file"), handler);
        request->SendWebRequest();
        ASSERT_TRUE(RunUntilDone(player, request));

        EXPECT_EQ(request->result(), WebRequest::Result::Success);
        EXPECT_EQ(request->responseCode(), 200);
        EXPECT_EQ(request->error(), "");
        // Length, at least one chunk and the end of the content. Stopping here on fewer calls also
        // keeps front() and back() below from reading an empty vector.
        ASSERT_GE(handler->calls.size(), 3u);
        EXPECT_EQ(handler->calls.front().kind, HookCall::Length);
        EXPECT_EQ(handler->calls.front().value, c.announced);
        EXPECT_EQ(handler->calls.back().kind, HookCall::Complete);
        // Walks the calls between the first and the last, so a second length or an early end of
        // content fails here. With three calls only index 1 is looked at.
        for (std::size_t i = 1; i + 1 < handler->calls.size(); ++i) {
            EXPECT_EQ(handler->calls[i].kind, HookCall::Data);
            EXPECT_GT(handler->calls[i].value, 0u);
            EXPECT_LE(handler->calls[i].value, static_cast<std::uint64_t>(DownloadHandler::receiveBufferSize));
        }
        for (const auto& call : handler->calls) EXPECT_TRUE(call.onMainThread);
        EXPECT_EQ(SumOfData(handler->calls), body.size());
        // Comparing inside EXPECT_TRUE keeps a failure from printing two bodies of 500000 bytes.
        EXPECT_TRUE(handler->bytes == body);
        EXPECT_EQ(request->downloadedBytes(), body.size());
        EXPECT_FLOAT_EQ(request->downloadProgress(), 1.0f);
        EXPECT_EQ(handler->responseCode(), 200);
    }
}

TEST_F(WebRequestTest, ResponseHeadersAreReadCaseInsensitively) {
    HttpRoute route;
    route.body = "{}";
    route.contentType = "application/json";
    // A header sent twice is read back as one value, joined with a comma and a space in the order
    // sent: "a, b".
    route.headers = {{"X-Token", "a"}, {"X-Token", "b"}};
    server.Route("/api", route);
    auto request = WebRequest::Get(server.Url("/api"));
    request->SendWebRequest();
    ASSERT_TRUE(RunUntilDone(player, request));
    EXPECT_EQ(request->GetResponseHeader("content-type"), "application/json");
    EXPECT_EQ(request->GetResponseHeader("CONTENT-LENGTH"), "2");
    EXPECT_EQ(request->GetResponseHeader("x-token"), "a, b");
    EXPECT_EQ(request->GetResponseHeader("X-Missing"), "");
    EXPECT_FALSE(request->responseHeaders().empty());
    // No handler was set, so the cast relies on Get supplying a DownloadHandlerBuffer by itself.
    EXPECT_EQ(std::static_pointer_cast<DownloadHandlerBuffer>(request->downloadHandler())->text(), "{}");
}

// The length comes from the header alone: Content-Length says 1048576 while downloadedBytes stays
// 0.
TEST_F(WebRequestTest, HeadAsksForTheLengthOnly) {
    server.Serve("/big.zip", std::string(1048576, 'z'));
    auto request = WebRequest::Head(server.Url("/big.zip"));
    request->SendWebRequest();
    ASSERT_TRUE(RunUntilDone(player, request));
    EXPECT_EQ(request->result(), WebRequest::Result::Success);
    EXPECT_EQ(request->responseCode(), 200);
    EXPECT_EQ(request->GetResponseHeader("Content-Length"), "1048576");
    EXPECT_EQ(request->downloadedBytes(), 0u);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].method, "HEAD");
}

// The expected body follows form encoding byte by byte. The space in "b c" becomes +, so a real +
// must become %2B; & and = inside a value become %26 and %3D, or the server would split the field
// there. The two UTF-8 bytes of the non-ASCII letter become %C3%BC, ~ becomes %7E and * stays. A
// field with an empty value keeps its equals sign, as in "a=".
TEST_F(WebRequestTest, PostSendsTheFormFieldsInOrderUrlEncoded) {
    server.Serve("/api/login", R"({"ok":1})");
    auto request = WebRequest::Post(server.Url("/api/login"),
                                    {{"uid", "7"}, {"b c", "x&y=z"}, {"a", ""}, {"n\xC3\xBC", "~+*"}});
    request->SendWebRequest();
    ASSERT_TRUE(RunUntilDone(player, request));
    ASSERT_EQ(server.Requests().size(), 1u);
    const RecordedRequest got = server.Requests()[0];
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.body, "uid=7&b+c=x%26y%3Dz&a=&n%C3%BC=%7E%2B*");
    EXPECT_EQ(got.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(std::static_pointer_cast<DownloadHandlerBuffer>(request->downloadHandler())->text(), R"({"ok":1})");
}

// The handler gets what the server answers to a range: the part with 206, or the whole body
// with 200 from a server that ignores ranges; it can tell them apart by the response code.
TEST_F(WebRequestTest, RangeHeaderReachesTheServerAndTheAnswerIsDeliveredAsItIs) {
    struct Case {
        const char* name;
        bool serverHonoursRanges;
        long code;
        // Offset in the body at which the delivered bytes start. With 206 it is 1000, so the
        // length hook gets 1500 - 1000 = 500; with 200 it is 0 and the handler gets all 1500
        // bytes.
        std::size_t from;
    };
    const std::string body = PatternBody(1500);
    for (const Case& c : {Case{"partial", true, 206, 1000}, Case{"ignored", false, 200, 0}}) {
        SCOPED_TRACE(c.name);
        HttpRoute route;
        route.body = body;
        route.ranges = c.serverHonoursRanges;
        server.Route(std::string("/") + c.name, route);
        auto handler = New<RecordingHandler>();
        auto request = GetWith(server.Url(std::string("/") + c.name), handler);
        request->SetRequestHeader("Range", "bytes=1000-");
        request->SendWebRequest();
        ASSERT_TRUE(RunUntilDone(player, request));
        // Both cases share one server, so the requests are picked by path; the whole list would
        // hold two by the second case.
        auto received = server.Requests(std::string("/") + c.name);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].Header("Range"), "bytes=1000-");
        EXPECT_EQ(request->result(), WebRequest::Result::Success);
        EXPECT_EQ(request->responseCode(), c.code);
        EXPECT_EQ(handler->responseCode(), c.code);
        EXPECT_EQ(handler->calls.front().value, body.size() - c.from);
        EXPECT_TRUE(handler->bytes == body.substr(c.from));
    }
}

// A handler that writes a file can rely on this: the error page arrives as data, but
// CompleteContent is not called, so that hook marks a good body only. The error text is the status
// line.
TEST_F(WebRequestTest, ErrorStatusIsAProtocolErrorWithTheBodyButNoEndOfContent) {
    HttpRoute route;
    route.status = 404;
    route.body = "missing";
    route.contentType = "text/plain";
    server.Route("/nothing", route);
    auto handler = New<RecordingHandler>();
    auto request = GetWith(server.Url("/nothing"), handler);
    request->SendWebRequest();
    ASSERT_TRUE(RunUntilDone(player, request));
    EXPECT_EQ(request->result(), WebRequest::Result::ProtocolError);
    EXPECT_EQ(request->responseCode(), 404);
    EXPECT_EQ(request->error(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(handler->bytes, "missing");
    EXPECT_EQ(handler->responseCode(), 404);
    // Needed before front() and back(), which are undefined on an empty vector.
    ASSERT_FALSE(handler->calls.empty());
    EXPECT_EQ(handler->calls.front().kind, HookCall::Length);
    EXPECT_NE(handler->calls.back().kind, HookCall::Complete);
}

// No answer (refused, timed out, cut off) is a connection error with the no-answer code 0;
// the end of the content is never reported.
TEST_F(WebRequestTest, TransportFailuresAreConnectionErrorsWithCodeZero) {
    HttpRoute slow;
    slow.body = "late";
    slow.hold = true;  // released only when the server stops
    server.Route("/slow", slow);
    HttpRoute cut;
    cut.body = PatternBody(300000);
    // The connection breaks after 100000 of the 300000 bytes, so the server has already begun a
    // normal answer. The request must still end with code 0 and not keep the status it was sent.
    cut.cutAfter = 100000;
    server.Route("/cut", cut);

    struct Case {
        const char* name;
        std::string url;
        int timeout;
        const char* error;  // nullptr: any text
    };
    const Case cases[] = {
        {"refused", "http://127.0.0.1:" + std::to_string(TestHttpServer::UnusedPort()) + "/x", 0,
         "Cannot connect to destination host"},
        {"timed out", server.Url("/slow"), 1, "Request timeout"},
        {"cut off", server.Url("/cut"), 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto handler = New<RecordingHandler>();
        auto request = GetWith(c.url, handler);
        // Only the held route relies on the timeout; the other two cases pass 0 and have to fail
        // for their own reason.
        request->set_timeout(c.timeout);
        request->SendWebRequest();
        ASSERT_TRUE(RunUntilDone(player, request));
        EXPECT_EQ(request->result(), WebRequest::Result::ConnectionError);
        EXPECT_EQ(request->responseCode(), 0);
        EXPECT_FALSE(request->error().empty());
        // The cut-off case does not fix the wording; the check above still asks for some text.
        if (c.error) {
            EXPECT_EQ(request->error(), c.error);
        }
        // The cut-off case may have delivered a length and data by now, so the calls need not be
        // empty; only the end of the content is ruled out.
        for (const auto& call : handler->calls) EXPECT_NE(call.kind, HookCall::Complete);
    }
}

TEST_F(WebRequestTest, HandlerRefusingDataStopsTheTransfer) {
    server.Serve("/file", PatternBody(2000000));
    auto handler = New<RecordingHandler>();
    // The handler stores and records a chunk before it judges the total. The first chunk makes the
    // total greater than 0, so ReceiveData returns false, yet the chunk is still counted among the
    // calls.
    handler->refuseAfter = 0;  // the first chunk is refused
    auto request = GetWith(server.Url("/file"), handler);
    request->SendWebRequest();
    ASSERT_TRUE(RunUntilDone(player, request));
    EXPECT_EQ(request->result(), WebRequest::Result::DataProcessingError);
    // The server did answer, so the code stays 200, unlike a connection error, which reports 0.
    EXPECT_EQ(request->responseCode(), 200);
    const auto callsAtEnd = handler->calls.size();
    ASSERT_EQ(callsAtEnd, 2u);  // the length and the refused chunk
    // More frames give a chunk still on its way, or an end of content, the chance to show up
    // wrongly.
    player.RunFrames(5);
    EXPECT_EQ(handler->calls.size(), callsAtEnd);
}

namespace {

// One list shared by the recorder's Update and the completion callback, so that their order within
// a frame can be compared.
struct Trace {
    std::vector<std::string> events;
};

class UpdateRecorder : public Behaviour {
public:
    // Not owned. It is null until the test sets it, and Update writes nothing while it is.
    Trace* trace = nullptr;
    void Update() override {
        if (trace) trace->events.push_back("update " + std::to_string(Runtime::Current().time().frameCount));
    }
};

} // namespace

// Nothing is delivered while no frame runs, not even once the transfer has ended; the hooks
// and the completion run at the completion point of the next frame, before Update.
TEST_F(WebRequestTest, HooksAndCompletionRunAtTheFramesCompletionPoint) {
    server.Serve("/file", "hello");
    Trace trace;
    auto recorder = GameObject::Create("recorder")->AddComponent<UpdateRecorder>();
    recorder->trace = &trace;
    // Lets the recorder go through a frame before the request exists, so the frame under test is
    // an ordinary one for it.
    player.Frame();

    auto handler = New<RecordingHandler>();
    auto request = GetWith(server.Url("/file"), handler);
    auto operation = request->SendWebRequest();
    operation->OnCompleted(Delegate<void(AsyncOperation&)>([&](AsyncOperation&) {
        trace.events.push_back("completed " + std::to_string(Runtime::Current().time().frameCount));
    }));
    EXPECT_TRUE(handler->calls.empty());
    // transferEnded() tells that the network side has finished; isDone() turns true only once a
    // frame has delivered the result. The checks below hold the two apart.
    ASSERT_TRUE(WaitWithoutFrames([&] { return request->transferEnded(); }));
    EXPECT_TRUE(handler->calls.empty());
    EXPECT_FALSE(request->isDone());
    EXPECT_FALSE(operation->isDone());

    // Drops the update noted by the earlier frame, leaving only the events of the next one.
    trace.events.clear();
    player.Frame();
    // Read after the frame has run, so it must equal the number the hooks saw during it; the count
    // may not move again at the frame's end.
    const std::int64_t frame = Runtime::Current().time().frameCount;
    EXPECT_TRUE(request->isDone());
    EXPECT_TRUE(operation->isDone());
    // The length, "hello" in a single chunk, and the end of the content, all in one frame.
    ASSERT_EQ(handler->calls.size(), 3u);
    for (const auto& call : handler->calls) {
        EXPECT_EQ(call.frame, frame);
        EXPECT_TRUE(call.onMainThread);
    }
    const std::vector<std::string> expected = {"completed " + std::to_string(frame), "update " + std::to_string(frame)};
    EXPECT_EQ(trace.events, expected);
}

// The bytes waiting for the main thread never exceed the bound: the transfer pauses when it
// is reached and goes on once the frames have drained it.
TEST_F(WebRequestTest, ReceivedBytesWaitingForTheMainThreadStayWithinTheBound) {
    constexpr std::size_t kLimit = 64 * 1024;
    BufferLimitScope limit(kLimit);
    // 3145728 + 123 = 3145851 bytes, about 48 times the bound and not a multiple of it, so the
    // transfer has to pause and resume many times and end on an uneven remainder.
    const std::string body = PatternBody(3 * 1024 * 1024 + 123);
    server.Serve("/big", body);
    auto handler = New<RecordingHandler>();
    auto request = GetWith(server.Url("/big"), handler);
    request->SendWebRequest();
    // Without frames the buffer fills up to the bound and the transfer waits there.
    ASSERT_TRUE(WaitWithoutFrames([&] { return request->peakBufferedBytes() > kLimit / 2; }));
    // The peak has passed 32768 bytes, which shows that data is arriving. With no frame to drain
    // the buffer, a body this large cannot have ended.
    EXPECT_FALSE(request->transferEnded());
    EXPECT_LE(request->peakBufferedBytes(), kLimit);

    ASSERT_TRUE(RunUntilDone(player, request));
    EXPECT_EQ(request->result(), WebRequest::Result::Success);
    EXPECT_TRUE(handler->bytes == body);
    // Checked again because the first check covers only the filling; a resumed transfer could
    // overrun the bound while frames drain it.
    EXPECT_LE(request->peakBufferedBytes(), kLimit);
    for (const auto& call : handler->calls)
        if (call.kind == HookCall::Data) {
            EXPECT_LE(call.value, kLimit);
        }
}

// Dispose ends the request at once, without waiting for a frame, and nothing more is delivered
// afterwards.
TEST_F(WebRequestTest, DisposeCancelsARunningTransfer) {
    BufferLimitScope limit(64 * 1024);
    server.Serve("/big", PatternBody(4 * 1024 * 1024));
    // The test keeps its own reference, since the request lets go of its handler on Dispose and
    // the handler still has to be looked at.
    auto handler = New<DownloadHandlerBuffer>();
    auto request = WebRequest::Get(server.Url("/big"));
    request->set_downloadHandler(handler);
    auto operation = request->SendWebRequest();
    ASSERT_TRUE(RunFramesUntil(player, [&] { return request->downloadedBytes() > 0; }));
    request->Dispose();
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->result(), WebRequest::Result::ConnectionError);
    EXPECT_EQ(request->error(), "Request aborted");
    // Bytes had already arrived, but an aborted request reports the no-answer code.
    EXPECT_EQ(request->responseCode(), 0);
    EXPECT_EQ(request->downloadHandler(), nullptr);
    EXPECT_TRUE(handler->data().empty());  // the handler was disposed
    // Taken after the first Dispose; neither the second one nor ten more frames may change it.
    const auto delivered = request->downloadedBytes();
    request->Dispose();
    player.RunFrames(10);
    EXPECT_TRUE(operation->isDone());
    EXPECT_EQ(request->downloadedBytes(), delivered);
    EXPECT_TRUE(handler->data().empty());
    // A disposed request cannot be started again.
    EXPECT_THROW(request->SendWebRequest(), InvalidOperationException);
}

TEST_F(WebRequestTest, RequestsReadyInTheSameFrameCompleteInStartOrder) {
    HttpRoute held;
    held.body = "x";
    // Both answers are held back, so the test decides which arrives first.
    held.hold = true;
    server.Route("/a", held);
    server.Route("/b", held);
    std::vector<std::string> order;
    auto start = [&](const std::string& path) {
        auto request = WebRequest::Get(server.Url(path));
        // The path is captured by value: the callback runs in a later frame, long after the
        // argument of this call is gone. The order list outlives both requests and is captured by
        // reference.
        request->SendWebRequest()->OnCompleted(
            Delegate<void(AsyncOperation&)>([&order, path](AsyncOperation&) { order.push_back(path); }));
        return request;
    };
    auto a = start("/a");
    auto b = start("/b");
    // b's answer arrives first; both are there before the next frame.
    server.Release("/b");
    ASSERT_TRUE(WaitWithoutFrames([&] { return b->transferEnded(); }));
    server.Release("/a");
    ASSERT_TRUE(WaitWithoutFrames([&] { return a->transferEnded(); }));
    // One frame completes both. The result is /a before /b although /b ended first, so completion
    // follows the order of sending and not of arrival.
    player.Frame();
    EXPECT_EQ(order, (std::vector<std::string>{"/a", "/b"}));
}

TEST_F(WebRequestTest, MisuseIsRefused) {
    auto request = WebRequest::Get(server.Url("/x"));
    EXPECT_THROW(request->SetRequestHeader("", "v"), ArgumentException);
    // A line break in a value would end the header early and send "X-B: w" as a header of its own.
    EXPECT_THROW(request->SetRequestHeader("X-A", "v\r\nX-B: w"), ArgumentException);
    request->SendWebRequest();
    // From the first send on, the request can be neither sent again nor changed.
    EXPECT_THROW(request->SendWebRequest(), InvalidOperationException);
    EXPECT_THROW(request->SetRequestHeader("X-A", "v"), InvalidOperationException);
    // The refused calls must not disturb the running request. No route is set for /x, so it ends
    // with an ordinary 404.
    ASSERT_TRUE(RunUntilDone(player, request));
    EXPECT_EQ(request->responseCode(), 404);
}
