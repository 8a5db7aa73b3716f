// Extracting one archive of 2000 files with the zip service, frames running back to back until
// its last call, against `unzip` and `bsdtar` extracting the same archive in the same run. The
// three take turns going first from one iteration to the next (each one's writes leave dirty
// pages that the next one's may have to wait for), and each one's median is reported: on a
// shared machine a single slow run says little.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BenchTools.h"
#include "engine/runtime/Runtime.h"
#include "net/ZipService.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Corvane::Service::ZipService;

constexpr int kFiles = 2000;
constexpr std::size_t kMinBytes = 1u << 10;
constexpr std::size_t kMaxBytes = 512u << 10;
constexpr double kGoalVsUnzip = 3.0;
constexpr double kGoalVsBsdtar = 1.5;
constexpr double kGiveUpSeconds = 600;

using CorvaneBench::OnPath;
using CorvaneBench::Seconds;

std::string Text(std::size_t size, std::mt19937& gen) {
    static const char* const kWords[] = {"frame ", "bundle ", "asset ", "script ", "player ", "level ",
                                         "texture ", "sound ", "update ", "config\n", "= 42;\n", "local "};
    std::string s;
    s.reserve(size + 16);
    while (s.size() < size) s += kWords[gen() % std::size(kWords)];
    s.resize(size);
    return s;
}

std::string Random(std::size_t size, std::mt19937& gen) {
    std::string s(size, '\0');
    for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

// The archive: sizes spread evenly on a log scale over 1 KiB..512 KiB, every other file text
// (deflated) and the rest random bytes (stored, as zip tools do when deflating does not pay).
// All entries sit at the top with unique names, so every extractor produces the same files.
struct Fixture {
    fs::path dir;
    fs::path archive;
    std::uint64_t totalBytes = 0;
    std::string error;

    Fixture() {
        dir = fs::temp_directory_path() / ("corvane-bench-unzip-" + std::to_string(getpid()));
        fs::create_directories(dir);
        archive = dir / "pack.zip";
        std::mt19937 gen(7);
        std::uniform_real_distribution<double> logSize(std::log(double(kMinBytes)), std::log(double(kMaxBytes)));
        std::vector<std::string> contents;
        contents.reserve(kFiles);
        int code = 0;
        zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (!zip) {
            error = "zip_open failed: " + std::to_string(code);
            return;
        }
        for (int i = 0; i < kFiles; ++i) {
            const auto size = static_cast<std::size_t>(std::exp(logSize(gen)));
            const bool text = i % 2 == 0;
            contents.push_back(text ? Text(size, gen) : Random(size, gen));
            totalBytes += size;
            const std::string name = (text ? "text" : "data") + std::to_string(i) + (text ? ".txt" : ".bin");
            zip_source_t* source = zip_source_buffer(zip, contents.back().data(), contents.back().size(), 0);
            const zip_int64_t index = source ? zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
            if (index < 0) {
                if (source) zip_source_free(source);
                error = std::string("zip_file_add failed: ") + zip_strerror(zip);
                zip_discard(zip);
                return;
            }
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), text ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        }
        if (zip_close(zip) != 0) {
            error = std::string("zip_close failed: ") + zip_strerror(zip);
            zip_discard(zip);
        }
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Fixture& Archive() {
    static Fixture f;
    return f;
}

// Seconds the command took; negative when it could not be run or failed.
double RunSeconds(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = Seconds(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// Seconds from StartUnZip to its final call, frames stepped back to back; negative on failure.
double OursSeconds(Engine::Runtime& runtime, const fs::path& archive, const fs::path& target) {
    bool ended = false, ok = false;
    const auto start = Clock::now();
    ZipService::Instance()->StartUnZip(archive.string(), target.string(),
                                       [&](std::int32_t current, std::int32_t total) {
                                           if (current == ZipService::kFailed) ended = true;
                                           if (current == total) ended = ok = true;
                                       });
    while (!ended && Seconds(start) < kGiveUpSeconds) runtime.RunFrames(1, 1.0 / 60.0);
    const double seconds = Seconds(start);
    return ok ? seconds : -1;
}

// True when dir holds exactly the archive's files and bytes.
bool Complete(const fs::path& dir, std::uint64_t totalBytes) {
    int count = 0;
    std::uint64_t bytes = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (!e.is_regular_file()) return false;
        ++count;
        bytes += e.file_size();
    }
    return count == kFiles && bytes == totalBytes;
}

void BM_Unzip2000Files(benchmark::State& state) {
    for (const char* tool : {"unzip", "bsdtar"})
        if (!OnPath(tool)) {
            const std::string why = std::string(tool) + " is not installed (scripts/setup.sh installs it)";
            state.SkipWithError(why.c_str());
            return;
        }
    Fixture& f = Archive();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    Engine::Runtime runtime({.clock = std::make_shared<Engine::SteppedClock>()});
    ZipService::Init();

    // Seconds per run of each extractor: ours, unzip, bsdtar.
    std::array<std::vector<double>, 3> seconds;
    int run = 0;
    for (auto _ : state) {
        // A fresh, existing folder for each extractor; making and removing it is not timed.
        const fs::path base = f.dir / ("run" + std::to_string(run));
        const std::array<fs::path, 3> dirs = {base / "ours", base / "unzip", base / "bsdtar"};
        for (const auto& d : dirs) fs::create_directories(d);
        std::array<double, 3> took{};
        for (int k = 0; k < 3; ++k) {
            const int which = (run + k) % 3;
            const std::string out = dirs[which].string();
            took[which] = which == 0   ? OursSeconds(runtime, f.archive, dirs[0])
                          : which == 1 ? RunSeconds({"unzip", "-o", "-q", f.archive.string(), "-d", out})
                                       : RunSeconds({"bsdtar", "-xf", f.archive.string(), "-C", out});
        }
        ++run;
        const char* const names[] = {"the zip service failed", "unzip failed", "bsdtar failed"};
        const char* failed = nullptr;
        for (int which = 0; which < 3 && !failed; ++which)
            if (took[which] < 0 || !Complete(dirs[which], f.totalBytes)) failed = names[which];
        std::error_code ec;
        fs::remove_all(base, ec);
        if (failed) {
            state.SkipWithError(failed);
            return;
        }
        for (int which = 0; which < 3; ++which) seconds[which].push_back(took[which]);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    const double ours = median(seconds[0]), unzip = median(seconds[1]), bsdtar = median(seconds[2]);
    // The spread of the side-by-side ratios, iteration by iteration.
    auto spread = [&](int peer, const char* lo, const char* hi) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < seconds[0].size(); ++i) ratios.push_back(seconds[peer][i] / seconds[0][i]);
        state.counters[lo] = *std::min_element(ratios.begin(), ratios.end());
        state.counters[hi] = *std::max_element(ratios.begin(), ratios.end());
    };
    const double mib = static_cast<double>(f.totalBytes) / (1024.0 * 1024.0);
    state.counters["ours_files_per_s"] = kFiles / ours;
    state.counters["unzip_files_per_s"] = kFiles / unzip;
    state.counters["bsdtar_files_per_s"] = kFiles / bsdtar;
    state.counters["ours_MiB_per_s"] = mib / ours;
    state.counters["unzip_MiB_per_s"] = mib / unzip;
    state.counters["bsdtar_MiB_per_s"] = mib / bsdtar;
    state.counters["ratio_vs_unzip"] = unzip / ours;
    state.counters["ratio_vs_bsdtar"] = bsdtar / ours;
    spread(1, "ratio_vs_unzip_min", "ratio_vs_unzip_max");
    spread(2, "ratio_vs_bsdtar_min", "ratio_vs_bsdtar_max");
    state.counters["goal_vs_unzip"] = kGoalVsUnzip;
    state.counters["goal_vs_bsdtar"] = kGoalVsBsdtar;
    state.counters["archive_MiB"] = mib;
}
BENCHMARK(BM_Unzip2000Files)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

} // namespace
