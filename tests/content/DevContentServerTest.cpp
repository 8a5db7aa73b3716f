#include <gtest/gtest.h>

#include <httplib.h>

#include "content/DevContentServer.h"
#include "engine/base/Exceptions.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using Corvane::Content::DevContentServer;
using Corvane::Content::ServeOptions;

namespace {

std::string Body(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

struct Served {
    explicit Served(ServeOptions o) : server(std::move(o)) { server.Start(); }
    httplib::Client Client() const { return httplib::Client("127.0.0.1", server.port()); }
    DevContentServer server;
};

ServeOptions Options(const CorvaneTest::TempDir& dir) {
    ServeOptions o;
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

    auto part = client.Get("/Bundles/abc", {{"Range", "bytes=1000-"}});
    EXPECT_EQ(part->status, 416);
    part = client.Get("/Bundles/abc", {{"Range", "bytes=400-"}});
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 400-999/1000");
    EXPECT_EQ(part->body, body.substr(400));

    auto head = client.Head("/Bundles/abc");
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), "1000");

    for (const char* path : {"/missing", "/../outside.txt", "/Bundles/../../outside.txt"})
        EXPECT_EQ(client.Get(path)->status, 404) << path;
    EXPECT_TRUE(log.Has("serve: GET /Bundles/abc bytes=400- -> 206 (600 bytes)"));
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
        o.faults.statusRules.push_back(DevContentServer::ParseStatusRule("*.txt=503"));
        Served s(o);
        auto client = s.Client();
        auto r = client.Get("/a.bin", {{"Range", "bytes=100-"}});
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
        auto r = client.Get("/a.bin", [&](const char* data, std::size_t n) {
            received.append(data, n);
            return true;
        });
        EXPECT_FALSE(r && r->status == 200 && received.size() == body.size());
        EXPECT_LE(received.size(), 1200u);
        EXPECT_EQ(received, body.substr(0, received.size()));
    }
}

TEST(DevContentServer, ListensOnlyOnLoopbackAndChecksItsArguments) {
    CorvaneTest::TempDir dir;
    std::filesystem::create_directories(dir.path() / "www");
    for (const char* host : {"0.0.0.0", "192.168.1.4", "example.com"}) {
        ServeOptions o = Options(dir);
        o.host = host;
        EXPECT_THROW(DevContentServer{o}, Engine::ArgumentException) << host;
    }
    ServeOptions missing;
    missing.root = dir.path() / "nope";
    EXPECT_THROW(DevContentServer{missing}, Engine::IOException);
    for (const char* bad : {"*.txt", "=500", "*.txt=abc", "*.txt=99"})
        EXPECT_THROW(DevContentServer::ParseStatusRule(bad), Engine::ArgumentException) << bad;
}
