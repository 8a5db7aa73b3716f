// A batch downloaded from a real nginx on loopback, with the server stopped in the middle of the
// first file and started again: the download must resume with a Range request and every file
// must end up byte for byte equal to the served one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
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

} // namespace
