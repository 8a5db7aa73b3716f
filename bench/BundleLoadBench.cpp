// Opening bundles and loading every asset in them, against `cat` reading the same files to
// /dev/null in the same run: 200 bundles of 2.56 MiB (512 MiB), in the page cache for both.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/BundleFormat.h"
#include "engine/resources/TextAsset.h"
#include "engine/runtime/Runtime.h"

extern char** environ;

namespace {

// Four assets of 640 KiB give 2,560 KiB of payload per bundle, and 200 bundles give 500 MiB.
constexpr int kBundles = 200;
constexpr int kAssetsPerBundle = 4;
constexpr std::size_t kAssetBytes = 640 * 1024;

// Writes the bundles to a folder named after the process id, so two runs at once do not share
// files. The destructor removes the folder and ignores a failed removal instead of throwing.
struct Fixture {
    std::filesystem::path dir;
    std::vector<std::string> files;
    std::uint64_t totalBytes = 0;

    Fixture() {
        dir = std::filesystem::temp_directory_path() / ("corvane-bench-bundles-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::string payload(kAssetBytes, '\0');
        for (int b = 0; b < kBundles; ++b) {
            Engine::BundleWriter writer;
            for (int a = 0; a < kAssetsPerBundle; ++a) {
                // Stamps one byte in every 4096. Since i is a multiple of 4096 its low byte is
                // zero, so the stamp depends on b + a alone: bundle 3, asset 2 gets the value 5.
                for (std::size_t i = 0; i < payload.size(); i += 4096) payload[i] = static_cast<char>(b + a + i);
                writer.Add("asset" + std::to_string(a), "TextAsset", payload);
            }
            std::string bytes = writer.Finish();
            std::string path = (dir / ("b" + std::to_string(b))).string();
            std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            files.push_back(path);
            // Counts the finished bundle, not just its payload, because cat reads the whole file.
            totalBytes += bytes.size();
        }
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Built on the first call, which comes before the timed loop, and destroyed at program exit.
Fixture& Files() {
    static Fixture f;
    return f;
}

// Times one cat process over all the files, its start and exit included. Returns -1 when it cannot
// be spawned.
double CatSeconds(const std::vector<std::string>& files) {
    std::vector<char*> argv;
    std::string cat = "cat";
    argv.push_back(cat.data());
    for (const auto& f : files) argv.push_back(const_cast<char*>(f.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The redirection is applied in the child only, so the benchmark's own output is untouched.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Starts all the loads together, runs frames until they finish, then reads and unloads the bundles
// one by one. touched returns the number of text bytes seen.
double LoadAllSeconds(Engine::Runtime& runtime, const std::vector<std::string>& files, std::uint64_t& touched) {
    auto start = std::chrono::steady_clock::now();
    std::vector<Engine::Ref<Engine::AssetBundleCreateRequest>> requests;
    for (const auto& f : files) requests.push_back(Engine::AssetBundle::LoadFromFileAsync(f));
    for (;;) {
        bool all = true;
        // Once one request is unfinished, the short circuit skips asking the rest in this pass.
        for (auto& r : requests) all = all && r->isDone();
        if (all) break;
        runtime.RunFrames(1, 1.0 / 60.0);
    }
    touched = 0;
    for (auto& r : requests) {
        auto bundle = r->assetBundle();
        // A bundle that did not load adds nothing to touched, so the asset_MiB counter comes out
        // lower.
        if (!bundle) continue;
        for (auto& asset : bundle->LoadAllAssets())
            if (auto text = std::dynamic_pointer_cast<Engine::TextAsset>(asset)) {
                // Read every byte, as cat does.
                std::string_view b = text->bytes();
                std::uint64_t sum = 0, word = 0;
                // Reads whole 8-byte words; an asset of 655,360 bytes is exactly 81,920 of them,
                // so no tail is left over. memcpy puts no alignment demand on the data.
                for (std::size_t i = 0; i + 8 <= b.size(); i += 8) {
                    std::memcpy(&word, b.data() + i, 8);
                    sum ^= word;
                }
                // Without a use of sum the compiler could drop the whole read loop.
                benchmark::DoNotOptimize(sum);
                touched += text->size();
            }
        // Unloading happens before the clock is read, so its cost counts as ours.
        bundle->Unload(true);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_LoadEveryAssetOf200Bundles(benchmark::State& state) {
    Fixture& f = Files();
    Engine::Runtime runtime({.clock = std::make_shared<Engine::SteppedClock>()});
    std::uint64_t touched = 0;
    LoadAllSeconds(runtime, f.files, touched);  // warm the page cache for both sides
    CatSeconds(f.files);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        ours += LoadAllSeconds(runtime, f.files, touched);
        peer += CatSeconds(f.files);
    }
    const double n = static_cast<double>(state.iterations());
    const double mib = static_cast<double>(f.totalBytes) / (1024.0 * 1024.0);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ours / n is the mean time of one pass: 1.5 s over 3 iterations is 0.5 s, which for 500 MiB
    // gives 1000 MiB/s. A ratio above 1 means the bundles loaded faster than cat read them.
    state.counters["ours_MiB_per_s"] = mib / (ours / n);
    state.counters["cat_MiB_per_s"] = mib / (peer / n);
    state.counters["ratio"] = (mib / (ours / n)) / (mib / (peer / n));
    state.counters["asset_MiB"] = static_cast<double>(touched) / (1024.0 * 1024.0);
    // Linux reports ru_maxrss in KiB. It is the peak of this process and leaves out the cat child.
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
// Real time is needed because cat's work is done in another process and would not show in this
// one's CPU time.
BENCHMARK(BM_LoadEveryAssetOf200Bundles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
