// The demo game end to end: the player on the demo package against its served update. A run
// killed anywhere in the update leaves content the next run can finish from, spoilt answers are
// asked for again, content whose main script fails is left after two runs, and stepped runs log
// the same lines every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assets/ContentTrial.h"
#include "assets/UserBundleVerifier.h"
#include "content/ContentPacker.h"
#include "content/DevContentServer.h"
#include "demo/PlayerProcess.h"
#include "net/Tools.h"
#include "net/UpdateFileList.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using CorvaneTest::PlayerProcess;

const fs::path kDemo = CORVANE_DEMO_DIR;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Contains(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

class DemoUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_directory(kDemo / "package")) << "the demo is built by the target corvane_demo";
        Corvane::Content::ServeOptions o;
        o.root = kDemo / "server";
        // A little wait before every answer keeps the download going over many frames.
        o.faults.delayMs = 20;
        server = std::make_unique<Corvane::Content::DevContentServer>(o);
        server->Start();
        auto list = Corvane::Service::Updates::ReadFileList(ReadText(kDemo / "server" / "filelist.json"));
        for (const auto& module : list.modules)
            if (module.name == "Bundles") manifestFile = module.files.at(0);
    }

    // A run against the fixture's server, or the one at `url`.
    std::vector<std::string> RunArgs(const fs::path& data, std::vector<std::string> extra = {},
                                     const std::string& url = {}) {
        std::vector<std::string> args{CORVANE_CLI_PATH, "run", (kDemo / "package").string(), "--data", data.string(),
                                      "--headless", "--set", "UpdateServer=" + (url.empty() ? server->baseUrl() : url)};
        if (std::find(extra.begin(), extra.end(), "--max-seconds") == extra.end())
            extra.insert(extra.begin(), {"--max-seconds", "60"});
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // Every bundle file in the user directory holds the bytes its name promises; temporary
    // files of an interrupted download, and the record of verified bundles (with the temporary
    // of a write cut short), may lie beside them.
    void ExpectBundlesMatchTheirNames(const fs::path& data, const std::string& when) {
        const fs::path dir = data / "assets" / "bundles";
        static const std::regex hash("[0-9a-f]{32}");
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name == "Version.txt" || name == Corvane::Service::ContentTrial::kRecordFile ||
                name.ends_with(".temp") || name.starts_with(Corvane::Service::UserBundleVerifier::kRecordFileName))
                continue;
            std::int64_t size = 0;
            const std::string md5 = Corvane::Tools::MD5File(entry.path().string(), size);
            if (std::regex_match(name, hash))
                EXPECT_EQ(md5, name) << when;
            else if (name == manifestFile.path)
                EXPECT_EQ(md5, manifestFile.md5) << when << ": " << name;
            else
                ADD_FAILURE() << when << ": unexpected file " << name << " in the bundle directory";
        }
    }

    static std::string InstalledVersion(const fs::path& data) {
        return ReadText(data / "assets" / "bundles" / "Version.txt");
    }

    std::unique_ptr<Corvane::Content::DevContentServer> server;
    Corvane::Service::Updates::AssetFile manifestFile;
};

constexpr const char* kMainStarted = "[info] main: content 1.0.2.0, updated from the content server";

// Reads until the main script has started on the new content; false when the output ends first.
bool ReachesMain(PlayerProcess& p) {
    std::string line;
    while (p.ReadLine(line))
        if (Contains(line, kMainStarted)) return true;
    return false;
}

TEST_F(DemoUpdate, ARunKilledAnywhereInTheUpdateIsFinishedByTheNext) {
    // How many lines a whole update takes until the main script starts.
    std::size_t updateLines = 0;
    {
        CorvaneTest::TempDir data;
        PlayerProcess p(RunArgs(data.path()));
        ASSERT_TRUE(ReachesMain(p)) << [&] { std::string all; for (auto& l : p.lines()) all += l + "\n"; return all; }();
        updateLines = p.lines().size();
        p.Kill();
    }
    ASSERT_GT(updateLines, 20u);

    std::set<std::string> interruptedIn;
    for (std::size_t point = 0; point < 20; ++point) {
        const std::size_t killAfter = 1 + point * (updateLines - 2) / 19;
        const std::string when = "killed after line " + std::to_string(killAfter);
        CorvaneTest::TempDir data;
        {
            PlayerProcess p(RunArgs(data.path()));
            std::string line, last;
            while (p.lines().size() < killAfter && p.ReadLine(line))
                if (Contains(line, "] update: ")) last = line.substr(0, 40);
            p.Kill();
            interruptedIn.insert(last);
        }
        // The record is whole: the old version or the new one, never a torn text.
        if (fs::exists(data.path() / "assets" / "bundles" / "Version.txt")) {
            const std::string v = InstalledVersion(data.path());
            EXPECT_TRUE(v == "1.0.1.0" || v == "1.0.2.0") << when << ": Version.txt is '" << v << "'";
        }
        PlayerProcess again(RunArgs(data.path()));
        const bool reached = ReachesMain(again);
        again.Kill();
        std::string log;
        for (const auto& l : again.lines()) {
            log += l + "\n";
            EXPECT_FALSE(Contains(l, "[exception]") || Contains(l, "is not a valid asset bundle")) << when << ": " << l;
        }
        ASSERT_TRUE(reached) << when << "\n" << log;
        EXPECT_EQ(InstalledVersion(data.path()), "1.0.2.0") << when;
        ExpectBundlesMatchTheirNames(data.path(), when);
        for (const char* extracted : {"notes.txt", "level1.json", "level2.json"})
            EXPECT_TRUE(fs::is_regular_file(data.path() / "extras" / extracted)) << when << ": " << extracted;
    }
    // The kills landed in several steps of the update, not all before it.
    EXPECT_GE(interruptedIn.size(), 4u);
}

// The lines of a run with what differs between two runs replaced: times, frame numbers and the
// data directory.
std::vector<std::string> Normalised(const std::vector<std::string>& lines, const fs::path& data) {
    static const std::regex times(R"(\d+(\.\d+)? (s|seconds)\b|frame \d+|\d+ frames)");
    std::vector<std::string> out;
    for (std::string line : lines) {
        for (std::size_t at; (at = line.find(data.string())) != std::string::npos;)
            line.replace(at, data.string().size(), "DATA");
        out.push_back(std::regex_replace(line, times, "T"));
    }
    return out;
}

TEST_F(DemoUpdate, TwoSteppedRunsLogTheSameLines) {
    std::vector<std::string> logs[2];
    for (auto& log : logs) {
        CorvaneTest::TempDir data;
        PlayerProcess p(RunArgs(data.path(), {"--fixed-dt", "0.02"}));
        ASSERT_EQ(p.Wait(), 0);
        log = Normalised(p.lines(), data.path());
    }
    bool summarised = false;
    for (const auto& line : logs[0]) summarised |= Contains(line, "] main: summary: content 1.0.2.0");
    EXPECT_TRUE(summarised);
    std::size_t common = std::min(logs[0].size(), logs[1].size());
    for (std::size_t i = 0; i < common; ++i) {
        if (logs[0][i] == logs[1][i]) continue;
        std::string context;
        for (std::size_t k = i >= 6 ? i - 6 : 0; k < std::min(common, i + 6); ++k)
            context += logs[0][k] + "   |   " + logs[1][k] + "\n";
        FAIL() << "line " << i + 1 << " differs:\n" << context;
    }
    ASSERT_EQ(logs[0].size(), logs[1].size()) << "the longer log goes on with: "
                                              << (logs[0].size() > common ? logs[0] : logs[1])[common];
}

std::string AllLines(const PlayerProcess& p) {
    std::string all;
    for (const auto& l : p.lines()) all += l + "\n";
    return all;
}

std::size_t CountLines(const PlayerProcess& p, const std::string& part) {
    std::size_t n = 0;
    for (const auto& l : p.lines()) n += Contains(l, part);
    return n;
}

using Corvane::Content::DevContentServer;
using Corvane::Content::FaultKind;

// A seed whose random faults at `rate` hit the server's first `count` requests as `wanted`
// says (request number -> whether that fault is the one wanted), so that a run which asks in
// a known order meets known faults.
template <class Wanted>
std::uint64_t SeedFor(double rate, std::uint64_t count, Wanted wanted) {
    for (std::uint64_t seed = 1; seed < 10'000'000; ++seed) {
        bool fits = true;
        for (std::uint64_t i = 0; i < count && fits; ++i)
            fits = wanted(i, DevContentServer::ChooseFault(rate, seed, i, 1000).kind);
        if (fits) return seed;
    }
    ADD_FAILURE() << "no seed gives these faults";
    return 0;
}

bool Spoils(FaultKind k) { return k == FaultKind::Status500 || k == FaultKind::Status503; }

std::unique_ptr<DevContentServer> Serve(const fs::path& root, double rate = 0, std::uint64_t seed = 0) {
    Corvane::Content::ServeOptions o;
    o.root = root;
    o.faults.delayMs = 20;
    o.faults.faultRate = rate;
    o.faults.faultSeed = seed;
    auto s = std::make_unique<DevContentServer>(o);
    s->Start();
    return s;
}

TEST_F(DemoUpdate, SpoiltAnswersToTheVersionAndTheFileListAreAskedForAgain) {
    // Requests 0 and 2 (the first version.json and the first filelist.json) fail; the repeats
    // and everything after them are answered well.
    const double rate = 0.2;
    const std::uint64_t seed =
        SeedFor(rate, 40, [](std::uint64_t i, FaultKind k) { return i == 0 || i == 2 ? Spoils(k) : k == FaultKind::None; });
    auto faulty = Serve(kDemo / "server", rate, seed);
    CorvaneTest::TempDir data;
    PlayerProcess p(RunArgs(data.path(), {"--fixed-dt", "0.02"}, faulty->baseUrl()));
    ASSERT_EQ(p.Wait(), 0) << AllLines(p);
    EXPECT_EQ(faulty->faultCount(), 2);
    EXPECT_EQ(CountLines(p, "(version.json, attempt 1 of 3); asking again in 1 s"), 1u) << AllLines(p);
    EXPECT_EQ(CountLines(p, "(filelist.json, attempt 1 of 3); asking again in 1 s"), 1u) << AllLines(p);
    EXPECT_EQ(CountLines(p, "] main: summary: content 1.0.2.0"), 1u) << AllLines(p);
    EXPECT_EQ(InstalledVersion(data.path()), "1.0.2.0");
}

TEST_F(DemoUpdate, AfterThreeSpoiltAnswersTheInstalledContentStarts) {
    Corvane::Content::ServeOptions o;
    o.root = kDemo / "server";
    o.faults.statusRules = {{"/version.json", 503}};
    DevContentServer refusing(o);
    refusing.Start();
    CorvaneTest::TempDir data;
    PlayerProcess p(RunArgs(data.path(), {"--fixed-dt", "0.02"}, refusing.baseUrl()));
    ASSERT_EQ(p.Wait(), 0) << AllLines(p);
    EXPECT_EQ(refusing.requestCount(), 3);
    EXPECT_EQ(CountLines(p, "asking again in 1 s"), 2u) << AllLines(p);
    EXPECT_EQ(CountLines(p, "] update: no answer from the server (error 503); starting with content 1.0.1.0"), 1u)
        << AllLines(p);
    EXPECT_EQ(CountLines(p, "] main: summary: content 1.0.1.0"), 1u) << AllLines(p);
}

// An update 1.0.2.0 whose main script raises an error: two runs fail to start it, the third
// goes back to 1.0.1.0, says why and does not fetch 1.0.2.0 again.
TEST_F(DemoUpdate, ContentWhoseMainFailsIsLeftAfterTwoRunsAndNotFetchedAgain) {
    CorvaneTest::TempDir broken;
    fs::copy(kDemo / "update-content", broken / "content", fs::copy_options::recursive);
    {
        std::ofstream main(broken / "content/LuaScripts/Basic/Main.lua", std::ios::app);
        main << "\nfunction Main() error('content 1.0.2.0 is broken') end\n";
    }
    Corvane::Content::ContentPacker::Pack({.content = broken / "content",
                                           .updateDir = broken / "server",
                                           .version = "1.0.2.0",
                                           .signingKey = kDemo / "keys" / "script_sign.pem"});
    broken.Write("server/version.json", R"({"version": "1.0.2.0", "filelist": "filelist.json"})");
    auto bad = Serve(broken / "server");

    CorvaneTest::TempDir data;
    auto run = [&](std::int64_t& requests) {
        const std::int64_t before = bad->requestCount();
        auto p = std::make_unique<PlayerProcess>(
            RunArgs(data.path(), {"--fixed-dt", "0.02", "--max-seconds", "20"}, bad->baseUrl()));
        EXPECT_EQ(p->Wait(), 0) << AllLines(*p);
        requests = bad->requestCount() - before;
        return p;
    };
    for (int boot = 1; boot <= 2; ++boot) {
        SCOPED_TRACE("run " + std::to_string(boot));
        std::int64_t requests = 0;
        auto p = run(requests);
        EXPECT_EQ(CountLines(*p, "[info] Content 1.0.2.0 is on trial: boot " + std::to_string(boot) +
                                     " of 2 before its main script has started (content 1.0.1.0 is kept to go "
                                     "back to)"),
                  1u)
            << AllLines(*p);
        EXPECT_GE(CountLines(*p, "content 1.0.2.0 is broken"), 1u) << AllLines(*p);
        EXPECT_EQ(CountLines(*p, "] main: content "), 0u) << AllLines(*p);
        EXPECT_EQ(InstalledVersion(data.path()), "1.0.2.0");
    }
    std::int64_t requests = 0;
    auto third = run(requests);
    EXPECT_EQ(CountLines(*third, "[warning] Content 1.0.2.0 did not start its main script in 2 boots in a row; "
                                 "going back to content 1.0.1.0"),
              1u)
        << AllLines(*third);
    EXPECT_EQ(CountLines(*third, "] update: content 1.0.2.0 did not start here before; it is not installed again "
                                 "until the server offers another version; starting with content 1.0.1.0"),
              1u)
        << AllLines(*third);
    EXPECT_EQ(CountLines(*third, "] update: downloading"), 0u);
    EXPECT_EQ(requests, 1) << "only version.json is asked for";
    EXPECT_EQ(CountLines(*third, "] main: summary: content 1.0.1.0 (the packaged content)"), 1u) << AllLines(*third);
    EXPECT_EQ(InstalledVersion(data.path()), "1.0.1.0");
}

// The server damages the first file of the update; the run is killed once the batch has
// arrived, before the flow checks what arrived. The next run installs correct content.
TEST_F(DemoUpdate, ARunKilledBeforeTheCheckOfADamagedDownloadIsMendedByTheNext) {
    // Request 0 is version.json, 1 filelist.json, 2 the batch's first file.
    const double rate = 0.2;
    const std::uint64_t seed = SeedFor(rate, 40, [](std::uint64_t i, FaultKind k) {
        return i == 2 ? k == FaultKind::Corrupt : k == FaultKind::None;
    });
    auto faulty = Serve(kDemo / "server", rate, seed);
    CorvaneTest::TempDir data;
    {
        PlayerProcess p(RunArgs(data.path(), {"--set", "update.haltBeforeCheck=1"}, faulty->baseUrl()));
        std::string line;
        bool halted = false;
        while (!halted && p.ReadLine(line)) halted = Contains(line, "] update: halting before the MD5 check of ");
        p.Kill();
        ASSERT_TRUE(halted) << AllLines(p);
        ASSERT_EQ(faulty->faultCount(), 1) << "the first file was not damaged:\n" << AllLines(p);
    }
    PlayerProcess again(RunArgs(data.path()));
    const bool reached = ReachesMain(again);
    again.Kill();
    for (const auto& l : again.lines())
        EXPECT_FALSE(Contains(l, "[exception]") || Contains(l, "is not a valid asset bundle")) << l;
    ASSERT_TRUE(reached) << AllLines(again);
    EXPECT_EQ(InstalledVersion(data.path()), "1.0.2.0");
    ExpectBundlesMatchTheirNames(data.path(), "after the kill");
    for (const char* extracted : {"notes.txt", "level1.json", "level2.json"})
        EXPECT_TRUE(fs::is_regular_file(data.path() / "extras" / extracted)) << extracted;
}

} // namespace
