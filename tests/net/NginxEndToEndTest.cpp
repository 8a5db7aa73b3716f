// A batch downloaded from a real nginx on loopback, with the server stopped in the middle of the
// first file and started again: the download must resume with a Range request and every file
// must end up byte for byte equal to the served one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "net/Tools.h"
#include "net/download/DownloadService.h"
#include "support/NginxServer.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Corvane::Service::DownloadService;

using CorvaneTest::NginxServer;

class NginxEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!NginxServer::Installed())
            GTEST_SKIP() << NginxServer::kBinary << " is not installed (scripts/setup.sh installs nginx-light)";
        DownloadService::set_breakPointResume(true);
        DownloadService::set_maxDownloading(1);
        DownloadService::set_netcheckInterval(0.5f);
        DownloadService::Init();
    }
    void TearDown() override {
        DownloadService::set_breakPointResume(false);
        DownloadService::set_maxDownloading(1);
        DownloadService::set_netcheckInterval(3);
    }

    static DownloadService& Service() { return *DownloadService::instance(); }

    // Steps frames, sleeping a little between them for the network, until `done` holds. The
    // bound is in frames, generous enough for a slow (sanitized) build.
    bool RunUntil(const std::function<bool()>& done, int maxFrames = 200000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            m_player.Frame(1.0 / 60.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    static std::string RandomBytes(std::size_t size, std::uint32_t seed) {
        std::mt19937 gen(seed);
        std::string s(size, '\0');
        for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
        return s;
    }

    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static std::int64_t SizeOf(const std::string& path) {
        std::error_code ec;
        const auto n = fs::file_size(path, ec);
        return ec ? -1 : static_cast<std::int64_t>(n);
    }

    CorvaneTest::SteppedPlayer m_player;
    CorvaneTest::TempDir m_serverDir;
    CorvaneTest::TempDir m_destDir;
};

TEST_F(NginxEndToEndTest, BatchSurvivesAServerStopMidFileAndResumesWithARange) {
    struct Served {
        std::string name;
        std::size_t size;
    };
    const std::vector<Served> files = {{"big.bin", 3u << 20}, {"mid.bin", 1u << 20}, {"small.bin", 5u << 10}};
    std::vector<std::string> urls;
    std::vector<std::string> saves;
    std::vector<std::int64_t> sizes;

    // Slow enough that the server can be stopped while the big file is under way.
    NginxServer nginx(m_serverDir.path(), {.logRanges = true, .limitRate = "512k"});
    for (std::size_t i = 0; i < files.size(); ++i) {
        m_serverDir.Write("www/" + files[i].name, RandomBytes(files[i].size, static_cast<std::uint32_t>(i + 1)));
        urls.push_back(nginx.Url(files[i].name));
        saves.push_back((m_destDir.path() / "pack" / files[i].name).string());
        sizes.push_back(static_cast<std::int64_t>(files[i].size));
    }
    std::string error;
    ASSERT_TRUE(nginx.Start(error)) << error;

    DownloadService::Start(urls, saves, sizes, "e2e");
    const std::string bigTemp = saves[0] + ".temp";
    const auto bigSize = sizes[0];

    // Cut the server off once a good part, but not all, of the first file is on disk.
    ASSERT_TRUE(RunUntil([&] { return SizeOf(bigTemp) >= (256 << 10) || fs::exists(saves[0]); }));
    ASSERT_LT(SizeOf(bigTemp), bigSize) << "the first file finished before the server could be stopped";
    nginx.Stop();

    // The broken transfer pauses the queue; after the pause the request is retried, fails
    // against the closed port and pauses the queue again.
    ASSERT_TRUE(RunUntil([] { return Service().netchecking(); }));
    ASSERT_TRUE(RunUntil([] { return !Service().netchecking(); }));
    ASSERT_TRUE(RunUntil([] { return Service().netchecking(); }));
    EXPECT_FALSE(fs::exists(saves[0]));
    const std::int64_t kept = SizeOf(bigTemp);
    EXPECT_GT(kept, 0) << "the bytes received before the cut were not kept";
    EXPECT_LT(kept, bigSize);

    ASSERT_TRUE(nginx.Start(error)) << error;
    ASSERT_TRUE(RunUntil([] {
        return Service().batches().empty() && Service().downloadingRequests().empty() &&
               Service().waitingCount() == 0;
    }));

    for (std::size_t i = 0; i < files.size(); ++i) {
        std::int64_t servedSize = 0;
        std::int64_t savedSize = 0;
        const std::string served = (m_serverDir.path() / "www" / files[i].name).string();
        ASSERT_TRUE(fs::exists(saves[i])) << files[i].name;
        EXPECT_EQ(Corvane::Tools::MD5File(saves[i], savedSize), Corvane::Tools::MD5File(served, servedSize))
            << files[i].name;
        EXPECT_EQ(savedSize, servedSize) << files[i].name;
    }

    // The resume: a partial answer for the first file from where the kept bytes end, carrying
    // exactly the rest of it.
    const std::string log = nginx.accessLog();
    const std::regex line(R"(/big\.bin "bytes=(\d+)-" (\d+) (\d+))");
    bool resumed = false;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        const std::int64_t start = std::stoll((*it)[1]);
        if (start == 0) continue;
        resumed = true;
        EXPECT_EQ(start, kept);
        EXPECT_EQ((*it)[2], "206");
        EXPECT_EQ(std::stoll((*it)[3]), bigSize - start);
    }
    EXPECT_TRUE(resumed) << "no Range request with a non-zero start for big.bin:\n" << log;

    for (const auto& entry : fs::recursive_directory_iterator(m_destDir.path()))
        EXPECT_NE(entry.path().extension(), ".temp") << entry.path();
}

// Two resumes of one file: the first continues the version its bytes came from; before the
// second the file on the server is replaced, and nginx, seeing If-Range name the old version,
// sends the new one whole instead of the rest of it.
TEST_F(NginxEndToEndTest, AFileChangedBetweenTwoResumesStartsOverInsteadOfBeingSpliced) {
    const std::string v1 = RandomBytes(1u << 20, 21);
    const std::string v2 = RandomBytes((1u << 20) + 4096, 22);  // another size: another ETag
    NginxServer nginx(m_serverDir.path(), {.logRanges = true, .limitRate = "256k"});
    m_serverDir.Write("www/f.bin", v1);
    std::string error;
    ASSERT_TRUE(nginx.Start(error)) << error;
    const std::string save = (m_destDir.path() / "f.bin").string();
    const std::string temp = save + ".temp";
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    DownloadService::ProgressHandler onProgress = [&](std::int64_t total, std::int64_t done) {
        progress.emplace_back(total, done);
    };
    DownloadService::add_onProgress(onProgress);
    DownloadService::Start(nginx.Url("f.bin"), save, static_cast<std::int64_t>(v2.size()));

    // Cuts the server off once `bytes` are kept, and waits until the queue has seen it.
    auto cutAt = [&](std::int64_t bytes) {
        EXPECT_TRUE(RunUntil([&] { return SizeOf(temp) >= bytes || fs::exists(save); }));
        nginx.Stop();
        EXPECT_TRUE(RunUntil([] { return Service().netchecking(); }));
        EXPECT_FALSE(fs::exists(save)) << "the file finished before the server could be stopped";
        return SizeOf(temp);
    };
    const std::int64_t first = cutAt(64 << 10);
    progress.clear();
    ASSERT_TRUE(nginx.Start(error)) << error;
    const std::int64_t second = cutAt(first + (64 << 10));
    ASSERT_GT(second, first);
    // The first resume got the rest of the same version: its first report counts the kept bytes.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), std::make_pair(static_cast<std::int64_t>(v1.size()), first));
    EXPECT_EQ(ReadAll(temp), v1.substr(0, static_cast<std::size_t>(second)));
    const std::string v1Tag = ReadAll(temp + ".validator");
    EXPECT_EQ(v1Tag.front(), '"') << v1Tag;

    {
        const fs::path next = m_serverDir.path() / "www/f.bin.next";
        std::ofstream(next, std::ios::binary) << v2;
        fs::rename(next, m_serverDir.path() / "www/f.bin");
    }
    progress.clear();
    ASSERT_TRUE(nginx.Start(error)) << error;
    ASSERT_TRUE(RunUntil([] { return Service().downloadingRequests().empty() && Service().waitingCount() == 0; }));
    DownloadService::remove_onProgress(onProgress);

    EXPECT_TRUE(ReadAll(save) == v2) << "the saved file is not the new version";
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(temp + ".validator"));
    // The second resume started the file over.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), std::make_pair(static_cast<std::int64_t>(v2.size()), std::int64_t{0}));

    // nginx logs the requests it completed: the last one asked for the rest of the first version
    // and got the whole second one. (It writes the quotes of the tag as \x22.)
    const std::string log = nginx.accessLog();
    const std::regex line(R"re(/f\.bin "bytes=(\d+)-" (\d+) (\d+) "(\S+)")re");
    bool seen = false;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        if (std::stoll((*it)[1]) != second) continue;
        seen = true;
        EXPECT_EQ((*it)[2], "200") << log;
        EXPECT_EQ(std::stoll((*it)[3]), static_cast<std::int64_t>(v2.size())) << log;
        EXPECT_EQ(std::regex_replace((*it)[4].str(), std::regex(R"(\\x22)"), "\""), v1Tag) << log;
    }
    EXPECT_TRUE(seen) << log;
}

} // namespace
