/*
 * Drives HttpService against a local test server inside a player whose frames the tests advance by
 * hand. Transfers go on without frames, but callbacks run only while frames do, and the ordering
 * tests rely on that split. Operations move from an active list to an idle queue and are reused
 * from there. Those lists and the time-out are static and outlive a single test, so the fixture
 * lets all requests finish before its player goes away.
 */
#include "net/HttpService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Exceptions.h"
#include "engine/net/NetTestSupport.h"
#include "engine/net/WebRequest.h"
#include "engine/object/GameObject.h"
#include "support/LogCapture.h"
#include "support/SteppedPlayer.h"
#include "support/TestHttpServer.h"

using namespace Corvane::Service;
using Corvane::Service::Net::HttpRequestOperation;
using namespace CorvaneTest;

namespace {

// TearDown runs while player and server still exist, so requests left over from a test body can
// finish there. A test that passes Into has to reach idle itself, because its answer vectors are
// gone by then.
class HttpServiceTest : public ::testing::Test {
protected:
    void SetUp() override { HttpService::Init(); }
    void TearDown() override {
        // Nothing may stay in flight into the next test's runtime.
        EXPECT_TRUE(RunFramesUntil(player, [] { return HttpService::actives().empty(); }));
        // One test lowers the time-out to 1 second. The setting is static, so it is put back for
        // the tests that expect 5.
        HttpService::set_timeout(5);
    }

    // Collects every answer a callback receives.
    HttpService::Callback Into(std::vector<std::string>& answers) {
        // The vector is captured by reference and must outlive the request. Comparing it with a
        // one-element list also proves that the callback ran exactly once.
        return [&answers](std::string answer) { answers.push_back(std::move(answer)); };
    }
    bool RunUntilIdle() {
        return RunFramesUntil(player, [] { return HttpService::actives().empty(); });
    }

    SteppedPlayer player;
    TestHttpServer server;
};

} // namespace

TEST(HttpRequestOperation, EnvelopesNameTheCommandAsAJsonString) {
    struct Case {
        const char* command;
        const char* body;
        const char* expected;
    };
    // The command goes in right after the body's first character, followed by a comma only if more
    // than white space comes before the closing bracket. So {"a":1} gains a comma, while "{ \n}"
    // gets none and keeps its white space. An empty body becomes a complete object, and quotes and
    // backslashes in the command are escaped.
    const Case cases[] = {
        {"login", R"({"a":1})", R"({"cmd": "login", "a":1})"},
        {"login", "{}", R"({"cmd": "login"})"},
        {"login", "{ \n}", "{\"cmd\": \"login\" \n}"},
        {"login", "", R"({"cmd": "login"})"},
        {"login", "[1]", R"(["cmd": "login", 1])"},
        {"", R"({"a":1})", R"({"cmd": "", "a":1})"},
        {R"(a"b\c)", R"({"a":1})", R"({"cmd": "a\"b\\c", "a":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " | " + c.body);
        EXPECT_EQ(HttpRequestOperation::SuccessEnvelope(c.command, c.body), c.expected);
    }
    EXPECT_EQ(HttpRequestOperation::FailureEnvelope("login", 404), R"({"cmd": "login", "error": 404})");
    EXPECT_EQ(HttpRequestOperation::FailureEnvelope("x\"y", 0), R"({"cmd": "x\"y", "error": 0})");
}

TEST(HttpRequestOperation, LengthReadsOnlyA32BitInteger) {
    // Surrounding spaces, a plus sign and leading zeros are accepted but not passed on: the result
    // is the number printed afresh, so "007" gives "7". Anything else gives an empty string,
    // including 2147483648, one above the 32-bit maximum, and "12, 12", the form a repeated header
    // takes when joined.
    const std::pair<const char*, const char*> cases[] = {
        {"1048576", "1048576"}, {" 42 ", "42"},      {"+7", "7"},     {"007", "7"},
        {"-3", "-3"},           {"2147483647", "2147483647"},         {"2147483648", ""},
        {"", ""},               {"12, 12", ""},      {"1e3", ""},     {"+-1", ""}, {"abc", ""},
    };
    for (const auto& [header, expected] : cases)
        EXPECT_EQ(HttpRequestOperation::ParseLength(header), expected) << header;
}

TEST(HttpService, ParseCommandCutsBetweenTheLastSlashAndTheFirstQuery) {
    // Without a slash the command starts at the beginning, and without a query it runs to the end.
    // A URL that ends in a slash, or has the query right after it, gives an empty command, which
    // is not an error.
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1/api/login?uid=7", "login"},
        {"http://127.0.0.1/api/login", "login"},
        {"login?uid=7&x=1", "login"},
        {"login", "login"},
        {"http://127.0.0.1/api/", ""},
        {"http://127.0.0.1/api/?a=1", ""},
        {"", ""},
    };
    for (const auto& [url, command] : cases) EXPECT_EQ(HttpService::ParseCommand(url), command) << url;
    // The last slash is searched for in the whole URL, query included. In "login?next=/home" it
    // lies behind the question mark, so the cut would end before it starts, and the call throws.
    for (const char* url : {"http://127.0.0.1/api/login?next=/home", "?/"})
        EXPECT_THROW(HttpService::ParseCommand(url), Engine::ArgumentException) << url;
}

TEST_F(HttpServiceTest, AnswersReachTheCallbackAsEnvelopes) {
    server.Serve("/api/login", R"({"a":1})");
    server.Route("/api/missing", HttpRoute{.body = "not here", .status = 404});
    server.Serve("/api/empty", "");
    std::vector<std::string> ok, missing, refused, empty;
    HttpService::Get(server.Url("/api/login?uid=7"), Into(ok));
    HttpService::Get(server.Url("/api/missing?uid=7"), Into(missing));
    HttpService::Get(server.Url("/api/empty"), Into(empty));
    // Nothing listens on this port, so the connection is refused. With no HTTP status to report,
    // the envelope carries error 0.
    HttpService::Get("http://127.0.0.1:" + std::to_string(TestHttpServer::UnusedPort()) + "/api/login", Into(refused));
    ASSERT_TRUE(RunUntilIdle());

    EXPECT_EQ(ok, std::vector<std::string>{R"({"cmd": "login", "a":1})"});
    EXPECT_EQ(missing, std::vector<std::string>{R"({"cmd": "missing", "error": 404})"});
    EXPECT_EQ(empty, std::vector<std::string>{R"({"cmd": "empty"})"});
    EXPECT_EQ(refused, std::vector<std::string>{R"({"cmd": "login", "error": 0})"});
    ASSERT_EQ(server.Requests("/api/login").size(), 1u);
    // The query is cut from the command only; the server still receives it in full.
    EXPECT_EQ(server.Requests("/api/login")[0].query, "uid=7");
}

TEST_F(HttpServiceTest, ServerThatDoesNotAnswerTimesOutWithTheNoAnswerCode) {
    EXPECT_EQ(HttpService::timeout(), 5);
    HttpService::set_timeout(1);
    // The server holds the answer back, so only the 1-second time-out can end this request.
    server.Route("/api/login", HttpRoute{.body = R"({"a":1})", .hold = true});
    std::vector<std::string> answers;
    HttpService::Get(server.Url("/api/login?uid=7"), Into(answers));
    ASSERT_EQ(HttpService::actives().size(), 1u);
    // The time-out is handed to the request when it starts, and this checks the value it was sent
    // with.
    EXPECT_EQ(HttpService::actives()[0]->request()->timeout(), 1);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(answers, std::vector<std::string>{R"({"cmd": "login", "error": 0})"});
    server.Release("/api/login");
}

TEST_F(HttpServiceTest, RequestsAreSentWithTheFiveSecondTimeOut) {
    server.Serve("/api/a", "{}");
    // A null callback is allowed. The request still has to finish and leave the active list, or
    // the wait in TearDown would fail.
    HttpService::Get(server.Url("/api/a"), nullptr);
    ASSERT_EQ(HttpService::actives().size(), 1u);
    EXPECT_EQ(HttpService::actives()[0]->request()->timeout(), 5);
}

TEST_F(HttpServiceTest, FormsKeepTheirFieldsInQueryOrder) {
    struct Case {
        bool exactPairs;  // Post, else newPost
        const char* query;
        const char* body;
    };
    // Post keeps only the pieces with exactly one "=", so "b=2=3", "c" and empty pieces drop out
    // and the rest goes out unencoded. newPost splits at the first "=" and form-encodes: "b=2=3"
    // becomes b=2%3D3 and a space becomes "+". It throws on a piece without "=". Neither sorts the
    // fields, as "z" before "a" shows.
    const Case cases[] = {
        {true, "a=1&b=2=3&c", "a=1"},
        {true, "z=9&a=1&&x=&=v", "z=9&a=1&x=&=v"},
        {true, "c", ""},
        {true, "", ""},
        {false, "a=1&b=2=3", "a=1&b=2%3D3"},
        {false, "z=a b&a=&=&k=x&y", nullptr},  // the last piece has no "="
        {false, "z=a b&a=&=", "z=a+b&a=&="},
    };
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.exactPairs ? "Post " : "newPost ") + c.query);
        // The number goes up only after a request was sent, so the case that throws leaves its
        // path to the next one. The check for exactly one request on that path then also shows
        // that the rejected call sent nothing.
        const std::string path = "/api/form" + std::to_string(sent);
        server.Serve(path, "{}");
        std::vector<std::string> answers;
        const std::string url = server.Url(path + "?uid=7");
        if (!c.body) {
            EXPECT_THROW(HttpService::newPost(url, c.query, Into(answers)), Engine::ArgumentException);
            continue;
        }
        if (c.exactPairs)
            HttpService::Post(url, c.query, Into(answers));
        else
            HttpService::newPost(url, c.query, Into(answers));
        ++sent;
        ASSERT_TRUE(RunUntilIdle());
        const auto requests = server.Requests(path);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].body, c.body);
        // sent has already been raised for this case, hence the minus one.
        EXPECT_EQ(answers, std::vector<std::string>{R"({"cmd": "form)" + std::to_string(sent - 1) + "\"}"});
    }
}

TEST_F(HttpServiceTest, RejectedCallsSendNothing) {
    server.Serve("/api/login", "{}");
    std::vector<std::string> answers;
    const std::string url = server.Url("/api/login");
    // Each query has a piece without "=": the empty one after a trailing "&", the empty query
    // itself, a bare name, and the gap between two "&".
    for (const char* query : {"a=1&", "", "a", "a=1&&b=2"})
        EXPECT_THROW(HttpService::newPost(url, query, Into(answers)), Engine::ArgumentException) << query;
    const std::string noCommand = server.Url("/api/login?next=/home");
    // All three entry points must work out the command before they start anything, so a bad URL
    // leaves neither an active operation nor a request on the wire.
    EXPECT_THROW(HttpService::Get(noCommand, Into(answers)), Engine::ArgumentException);
    EXPECT_THROW(HttpService::Post(noCommand, "a=1", Into(answers)), Engine::ArgumentException);
    EXPECT_THROW(HttpService::newPost(noCommand, "a=1", Into(answers)), Engine::ArgumentException);
    EXPECT_TRUE(HttpService::actives().empty());
    // A request sent afterwards is the first the server sees.
    HttpService::Get(url, Into(answers));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(answers, std::vector<std::string>{R"({"cmd": "login"})"});
}

TEST_F(HttpServiceTest, LengthQueryCallsBackWithContentLengthOrNothing) {
    server.Serve("/files/big.zip", std::string(1048576, 'z'));
    server.Route("/files/streamed.zip", HttpRoute{.body = "abc", .chunked = true});
    server.Route("/files/missing.zip", HttpRoute{.body = "no", .status = 404});
    std::vector<std::string> big, streamed, missing;
    HttpService::GetByZipLength(server.Url("/files/big.zip"), Into(big));
    // A chunked answer has no Content-Length header, so the callback gets an empty string: the
    // length is unknown, but the file is there.
    HttpService::GetByZipLength(server.Url("/files/streamed.zip"), Into(streamed));
    HttpService::GetByZipLength(server.Url("/files/missing.zip"), Into(missing));
    // Length queries carry no command, because their answer is the bare number and not an
    // envelope.
    EXPECT_EQ(HttpService::actives()[0]->command(), "");
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(big, std::vector<std::string>{"1048576"});
    EXPECT_EQ(streamed, std::vector<std::string>{""});
    // On a 404 the callback is not called at all, unlike Get, which reports an error envelope. A
    // caller cannot count on an answer here.
    EXPECT_TRUE(missing.empty());
    ASSERT_EQ(server.Requests("/files/big.zip").size(), 1u);
    EXPECT_EQ(server.Requests("/files/big.zip")[0].method, "HEAD");
}

// The second request is answered first, yet both finish in one frame and call back in the
// order they were started.
TEST_F(HttpServiceTest, RequestsFinishingInOneFrameCallBackInStartOrder) {
    server.Route("/api/first", HttpRoute{.body = R"({"n":1})", .hold = true});
    server.Serve("/api/second", R"({"n":2})");
    std::vector<std::string> order;
    HttpService::Get(server.Url("/api/first"), Into(order));
    HttpService::Get(server.Url("/api/second"), Into(order));
    ASSERT_EQ(HttpService::actives().size(), 2u);
    // The requests are held in local variables because an operation lets go of its request once it
    // has finished.
    auto first = HttpService::actives()[0]->request();
    auto second = HttpService::actives()[1]->request();
    // No frame runs during these waits, so both transfers end without a callback. The first is
    // released only after the second has ended, which fixes the order of arrival; the callbacks
    // must still follow the order of starting.
    ASSERT_TRUE(WaitWithoutFrames([&] { return second->transferEnded(); }));
    server.Release("/api/first");
    ASSERT_TRUE(WaitWithoutFrames([&] { return first->transferEnded(); }));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(order, (std::vector<std::string>{R"({"cmd": "first", "n":1})", R"({"cmd": "second", "n":2})"}));
}

TEST_F(HttpServiceTest, FinishedOperationsAreReusedOldestFirst) {
    server.Serve("/api/a", "{}");
    std::vector<std::string> answers;
    HttpService::Get(server.Url("/api/a"), Into(answers));
    HttpService::Get(server.Url("/api/a"), Into(answers));
    const auto firstOp = HttpService::actives()[0];
    const auto secondOp = HttpService::actives()[1];
    // Both answers are in before any frame, so both finish in one frame, in start order.
    auto firstRequest = firstOp->request();
    auto secondRequest = secondOp->request();
    ASSERT_TRUE(WaitWithoutFrames([&] { return firstRequest->transferEnded() && secondRequest->transferEnded(); }));
    ASSERT_TRUE(RunUntilIdle());
    // The idle queue is static and may already hold operations from earlier tests. So the test
    // looks at its last two entries and at relative sizes, not at absolute counts.
    const std::size_t idle = HttpService::inactives().size();
    ASSERT_GE(idle, 2u);
    EXPECT_EQ(HttpService::inactives()[idle - 2], firstOp);
    EXPECT_EQ(HttpService::inactives()[idle - 1], secondOp);
    // An idle operation must not hold on to its request, callback or command, or the objects
    // captured by a callback would stay alive until the operation is reused.
    for (const auto& op : HttpService::inactives()) {
        EXPECT_TRUE(op->isdone());
        EXPECT_EQ(op->request(), nullptr);
        EXPECT_FALSE(op->callback());
        EXPECT_EQ(op->command(), "");
    }

    // Reuse takes from the front of the idle queue and makes nothing new.
    const auto front = HttpService::inactives().front();
    // The operation taken here last served another kind of request, so reuse has to reset its
    // state, including the done flag.
    HttpService::newPost(server.Url("/api/a"), "k=v", Into(answers));
    ASSERT_EQ(HttpService::actives().size(), 1u);
    EXPECT_EQ(HttpService::actives()[0], front);
    EXPECT_FALSE(front->isdone());
    EXPECT_EQ(HttpService::inactives().size(), idle - 1);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(HttpService::inactives().size(), idle);
    EXPECT_EQ(answers.size(), 3u);
}

// A callback may start the next request; one that throws is still called only once.
TEST_F(HttpServiceTest, CallbacksMayChainRequestsAndThrowingOnesCallBackOnce) {
    server.Serve("/api/a", "{}");
    server.Serve("/api/b", "{}");
    std::vector<std::string> answers;
    int throwing = 0;
    HttpService::Get(server.Url("/api/a"), [&](std::string answer) {
        answers.push_back(answer);
        // This starts a new request while the service is still finishing the current one, so the
        // active list changes during the callback.
        HttpService::Get(server.Url("/api/b"), Into(answers));
    });
    HttpService::Get(server.Url("/api/a"), [&](std::string) {
        ++throwing;
        throw Engine::InvalidOperationException("callback failed");
    });
    // The host logs the failure and ends that poll; the rest goes on in the next frame.
    LogCapture log;
    ASSERT_TRUE(RunUntilIdle());
    // The operation has to leave the active list even though its callback throws. If it stayed
    // there, the next frame would call it again and the service would not become idle.
    EXPECT_EQ(throwing, 1);
    EXPECT_EQ(log.Count(Engine::LogType::Exception), 1u);
    EXPECT_EQ(answers, (std::vector<std::string>{R"({"cmd": "a"})", R"({"cmd": "b"})"}));
}

TEST(HttpService, RequestsBeforeInitAreSentAndCallBackOnceTheServiceExists) {
    // A plain TEST without the fixture, because the fixture's SetUp would already call Init.
    SteppedPlayer player;
    TestHttpServer server;
    server.Serve("/api/early", R"({"a":1})");
    std::vector<std::string> answers;
    HttpService::Get(server.Url("/api/early"), [&](std::string a) { answers.push_back(std::move(a)); });
    ASSERT_TRUE(server.WaitForRequests(1));
    auto request = HttpService::actives()[0]->request();
    ASSERT_TRUE(RunFramesUntil(player, [&] { return request->isDone(); }));
    // The request itself is done by now, but nothing picks up finished operations until the
    // service exists. The extra frames show that the answer waits instead of being delivered or
    // dropped.
    player.RunFrames(3);
    EXPECT_TRUE(answers.empty());

    HttpService::Init();
    auto host = Engine::GameObject::Find("HttpService");
    ASSERT_NE(host, nullptr);
    EXPECT_NE(host->GetComponent<HttpService>(), nullptr);
    EXPECT_EQ(host->GetComponent<HttpService>()->servicename(), "HttpService");
    // After Init, the operation that was waiting in the static list is picked up, and its callback
    // gets the answer that arrived earlier.
    ASSERT_TRUE(RunFramesUntil(player, [] { return HttpService::actives().empty(); }));
    EXPECT_EQ(answers, std::vector<std::string>{R"({"cmd": "early", "a":1})"});
}
