// Resumed downloads continue only the version of a file their kept bytes came from, against the
// development content server (`corvane serve`): it names each version with a strong ETag and
// sends the whole file when If-Range names another one.
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "content/DevContentServer.h"
#include "net/download/DownloadService.h"
#include "support/LogCapture.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Corvane::Content::DevContentServer;
using Corvane::Content::ServeOptions;
using Corvane::Service::DownloadService;

std::string Body(std::size_t n, char salt) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(salt + (i * 13) % 61);
    return s;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::int64_t SizeOf(const fs::path& p) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? -1 : static_cast<std::int64_t>(n);
}

// Replaces a served file the way a deployment does: a new file renamed over the old one.
void Replace(const fs::path& path, const std::string& bytes) {
    const fs::path next = path.string() + ".next";
    std::ofstream(next, std::ios::binary) << bytes;
    fs::rename(next, path);
}

TEST(ValidatedResume, TheContentServerNamesVersionsAndHonoursIfRange) {
    CorvaneTest::TempDir dir;
    dir.Write("www/f.bin", Body(1000, 'a'));
    ServeOptions options;
    options.root = dir / "www";
    DevContentServer server(options);
    server.Start();
    httplib::Client client("127.0.0.1", server.port());

    auto head = client.Head("/f.bin");
    ASSERT_TRUE(head);
    const std::string etag = head->get_header_value("ETag");
    const std::string date = head->get_header_value("Last-Modified");
    ASSERT_GE(etag.size(), 3u);
    EXPECT_EQ(etag.front(), '"');  // strong
    EXPECT_EQ(etag.back(), '"');
    EXPECT_TRUE(date.ends_with(" GMT")) << date;
    EXPECT_EQ(client.Get("/f.bin")->get_header_value("ETag"), etag);

    const struct {
        const char* name;
        std::string ifRange;
        int status;
    } cases[] = {
        {"no If-Range", "", 206},
        {"this version's tag", etag, 206},
        {"this version's date", date, 206},
        {"another tag", "\"other\"", 200},
        {"a weak tag", "W/" + etag, 200},
        {"another date", "Thu, 01 Jan 1970 00:00:00 GMT", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        httplib::Headers headers = {{"Range", "bytes=400-"}};
        if (!c.ifRange.empty()) headers.emplace("If-Range", c.ifRange);
        auto answer = client.Get("/f.bin", headers);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->body.size(), c.status == 206 ? 600u : 1000u);
        EXPECT_EQ(answer->get_header_value("ETag"), etag);
    }

    Replace(dir / "www/f.bin", Body(1200, 'b'));
    EXPECT_NE(client.Head("/f.bin")->get_header_value("ETag"), etag);
    auto changed = client.Get("/f.bin", {{"Range", "bytes=400-"}, {"If-Range", etag}});
    EXPECT_EQ(changed->status, 200);
    EXPECT_EQ(changed->body, Body(1200, 'b'));
}

// Every answer is cut after 400 bytes, so the file arrives over several resumes; between two
// of them the file on the server is replaced by another version.
TEST(ValidatedResume, AFileChangedBetweenTwoResumesIsFetchedWholeNotSpliced) {
    CorvaneTest::TempDir dir;
    const std::string v1 = Body(1500, 'a');
    const std::string v2 = Body(2000, 'b');
    dir.Write("www/f.bin", v1);
    ServeOptions options;
    options.root = dir / "www";
    options.faults.cutAfterBytes = 400;
    CorvaneTest::LogCapture log;
    DevContentServer server(options);
    server.Start();

    CorvaneTest::SteppedPlayer player;
    DownloadService::set_breakPointResume(true);
    DownloadService::set_netcheckInterval(0.05f);
    DownloadService::Init();
    const fs::path save = dir / "dest/f.bin";
    const fs::path temp = save.string() + ".temp";
    DownloadService::Start(server.baseUrl() + "f.bin", save.string());
    // Two cut answers of the first version: the first from byte 0, the second a resume.
    ASSERT_TRUE(player.RunUntil([&] { return SizeOf(temp) == 800 && DownloadService::instance()->netchecking(); },
                                20000));
    EXPECT_EQ(ReadAll(temp), v1.substr(0, 800));
    Replace(dir / "www/f.bin", v2);

    ASSERT_TRUE(player.RunUntil([] { return DownloadService::instance()->downloadingRequests().empty(); }, 20000));
    DownloadService::set_breakPointResume(false);
    DownloadService::set_netcheckInterval(3);
    EXPECT_EQ(ReadAll(save), v2);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(temp.string() + ".validator"));
    EXPECT_TRUE(log.Has("serve: GET /f.bin bytes=400- -> 206 (1100 bytes)"));
    // The resume after the change asked for the rest of the first version and got the second whole.
    EXPECT_TRUE(log.Contains("serve: GET /f.bin bytes=800- -> 200 (2000 bytes) [changed since \""));
    EXPECT_TRUE(log.Has("serve: GET /f.bin bytes=1200- -> 206 (800 bytes)"));
}

} // namespace
