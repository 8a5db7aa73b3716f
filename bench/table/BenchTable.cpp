// Reads Google Benchmark JSON reports of corvane_bench and prints one row per comparison with
// its peer: our figure, the peer's figure from the same run, the ratio and whether it meets the
// goal. Exits 1 when a row could not be measured (a benchmark missing or skipped with an error).
//   corvane_bench_table [--tsv] REPORT.json...
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// Where a figure comes from: the median of a benchmark's repetitions when there are any,
// otherwise the mean of its runs. field is a counter, "real_time" (in ms) or "bytes_per_second".
struct Figure {
    // Compared exactly with the name BaseName leaves, so an argument such as "/ticking:0" belongs
    // here, while "/iterations:" and the time suffixes must be left out.
    std::string run;
    std::string field;
    // With kSecondsToNs a stored 2.5e-9 becomes 2.5 ns; with 1e-6 a stored 850,000,000 bytes per
    // second becomes 850 MB/s.
    double scale = 1.0;  // multiplies the stored value into the row's unit
};

// Rows() fills this by position, so reordering the members means reordering every initializer
// there.
struct Row {
    std::string name;   // short, stable: the TSV's first column
    std::string what;   // what is measured
    std::string unit;
    Figure ours;
    Figure peer;
    std::string peerName;
    bool higherIsBetter;  // throughputs; times are lower-is-better
    // A time with goal 1.3 may be up to 30% above the peer's; a throughput with goal 0.9 may be up
    // to 10% below it.
    double goal;          // ratio ours/peer must be >= goal (higher is better) or <= goal
};

constexpr double kSecondsToNs = 1e9;

// Table order is output order. The two figures of a row must reach the same unit through their
// scales, because main divides one by the other without converting.
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"schedule_update_waiting", "ScheduleService.Update, 100,000 waiting schedules", "ns/schedule",
         {"BM_ScheduleServiceUpdate/ticking:0", "ns_per_schedule", kSecondsToNs},
         {"BM_VirtualCallLoop", "ns_per_object", kSecondsToNs},
         "loop of virtual calls over 100,000 heap objects", false, 2.0},
        {"pool_get_release", "Pool<T>.Get + Release, 64-byte object", "ns",
         {"BM_PoolVsNewRatio", "pool_ns", 1}, {"BM_PoolVsNewRatio", "new_ns", 1}, "new + delete", false, 1.0},
        {"md5_file", "Tools.MD5File, 256 MiB file in the page cache", "MiB/s",
         {"BM_FileDigest_MD5File_vs_OpenSsl", "ours_MiB/s", 1},
         {"BM_FileDigest_MD5File_vs_OpenSsl", "openssl_MiB/s", 1}, "openssl dgst -md5", true, 0.95},
        {"bundle_read", "200 bundles (512 MiB) opened asynchronously, every asset read", "MiB/s",
         {"BM_LoadEveryAssetOf200Bundles", "ours_MiB_per_s", 1},
         {"BM_LoadEveryAssetOf200Bundles", "cat_MiB_per_s", 1}, "cat to /dev/null", true, 0.8},
        {"download", "1 GiB from nginx on loopback through DownloadService", "MiB/s",
         {"BM_Download1GiBFromNginx", "ours_MiB_per_s", 1}, {"BM_Download1GiBFromNginx", "curl_MiB_per_s", 1},
         "curl -o", true, 0.9},
        {"unzip_vs_unzip", "ZipService.StartUnZip, 2000 files (163 MiB)", "MiB/s",
         {"BM_Unzip2000Files", "ours_MiB_per_s", 1}, {"BM_Unzip2000Files", "unzip_MiB_per_s", 1},
         "unzip -o -q", true, 3.0},
        {"unzip_vs_bsdtar", "ZipService.StartUnZip, 2000 files (163 MiB)", "MiB/s",
         {"BM_Unzip2000Files", "ours_MiB_per_s", 1}, {"BM_Unzip2000Files", "bsdtar_MiB_per_s", 1},
         "bsdtar -xf", true, 1.5},
        {"lua_static_call", "Lua -> static host method, two numbers", "ns/call",
         {"BM_LuaStaticCall", "ours_ns", 1}, {"BM_LuaStaticCall", "peer_ns", 1},
         "hand-written Lua C function", false, 1.3},
        {"lua_method_call", "Lua -> instance method of a host object", "ns/call",
         {"BM_LuaMethodCall", "ours_ns", 1}, {"BM_LuaMethodCall", "peer_ns", 1},
         "hand-written Lua C function", false, 1.3},
        {"lua_property", "Lua property read and write", "ns/call",
         {"BM_LuaPropertyReadWrite", "ours_ns", 1}, {"BM_LuaPropertyReadWrite", "peer_ns", 1},
         "hand-written __index/__newindex", false, 1.3},
        {"lua_callback", "C++ -> Lua callback, one argument", "ns/call",
         {"BM_LuaCallback", "ours_ns", 1}, {"BM_LuaCallback", "peer_ns", 1},
         "lua_rawgeti + lua_pcall", false, 1.3},
        {"xxtea_decrypt", "XXTEA decryption of a 1 MiB script body", "MB/s",
         {"BM_XxteaDecrypt_Ours", "bytes_per_second", 1e-6},
         {"BM_XxteaDecrypt_ReferenceC", "bytes_per_second", 1e-6}, "plain C XXTEA", true, 0.9},
        {"script_require", "require of a 1 MiB signed module (RSA, XXTEA, compile, run)", "ms",
         {"BM_RequireSignedModule", "ours_ms", 1}, {"BM_RequireSignedModule", "peer_ms", 1},
         "luaL_loadbuffer + call of the plain source", false, 1.3},
        {"draw_moving_sprites", "10,000 sprites moved from Lua every frame, 1280x720", "ms/frame",
         {"BM_Draw10000MovingSprites", "ours_ms", 1}, {"BM_Draw10000MovingSprites", "love_ms", 1},
         "LÖVE 11.4, love.graphics.draw loop", false, 1.0},
        {"draw_still_sprites", "10,000 sprites standing still, 1280x720", "ms/frame",
         {"BM_Draw10000StillSprites", "ours_ms", 1}, {"BM_Draw10000StillSprites", "love_ms", 1},
         "LÖVE 11.4, love.graphics.draw loop", false, 0.5},
        {"draw_clear", "a clear-only frame, 1280x720", "frames/s",
         {"BM_DrawClearOnly", "ours_fps", 1}, {"BM_DrawClearOnly", "love_fps", 1},
         "LÖVE 11.4, love.graphics.clear", true, 0.9},
        {"draw_layers", "ten full-screen alpha-blended layers, 1280x720", "frames/s",
         {"BM_DrawTenFullScreenLayers", "ours_fps", 1}, {"BM_DrawTenFullScreenLayers", "love_fps", 1},
         "LÖVE 11.4, ten scaled draws", true, 0.95},
    };
    return rows;
}

// Run name without the suffixes the library adds for fixed iterations and the time used.
std::string BaseName(std::string name) {
    // The strict size comparison keeps a name that consists of the suffix alone from becoming
    // empty.
    for (const char* suffix : {"/real_time", "/manual_time"})
        if (name.size() > std::string(suffix).size() && name.ends_with(suffix))
            name.resize(name.size() - std::string(suffix).size());
    // Cuts everything from the marker on, so "BM_X/ticking:0/iterations:5/manual_time" ends as
    // "BM_X/ticking:0".
    if (auto at = name.find("/iterations:"); at != std::string::npos) name.resize(at);
    return name;
}

// An entry without a time_unit counts as nanoseconds: 2,500,000 gives 2.5. A unit not tested for
// here, "ms" included, passes through unchanged.
double ToMs(const Json& entry, double value) {
    const std::string unit = entry.value("time_unit", "ns");
    if (unit == "ns") return value / 1e6;
    if (unit == "us") return value / 1e3;
    if (unit == "s") return value * 1e3;
    return value;
}

struct Reports {
    // A multimap because the repetitions and aggregates of one benchmark share a key, and several
    // reports may add to it. The entries are copies, so they outlast the parsed document they came
    // from.
    std::multimap<std::string, Json> byRun;

    // Every path that returns nothing also sets error, and success leaves it untouched; main
    // relies on this to tell a missing figure from an unusable peer value.
    std::optional<double> Value(const Figure& f, std::string& error) const {
        auto [first, last] = byRun.equal_range(f.run);
        if (first == last) {
            error = f.run + " did not run";
            return std::nullopt;
        }
        const Json* median = nullptr;
        std::vector<const Json*> runs;
        for (auto it = first; it != last; ++it) {
            const Json& e = it->second;
            // One failed entry discards the whole figure, even when other repetitions succeeded,
            // so a partial average never reaches the table.
            if (e.value("error_occurred", false)) {
                error = f.run + ": " + e.value("error_message", std::string("skipped"));
                return std::nullopt;
            }
            // Other aggregates, such as a mean or standard deviation, are dropped, since adding
            // them to runs would distort the average. If several reports hold a median for the
            // same run, the last one read wins.
            if (e.value("run_type", "") == "aggregate") {
                if (e.value("aggregate_name", "") == "median") median = &e;
            } else {
                runs.push_back(&e);
            }
        }
        auto read = [&](const Json& e) -> std::optional<double> {
            // The contains test must come first: operator[] on a const Json has no defined result
            // for an absent key.
            if (!e.contains(f.field) || !e[f.field].is_number()) return std::nullopt;
            double v = e[f.field].get<double>();
            if (f.field == "real_time") v = ToMs(e, v);
            return v * f.scale;
        };
        // A median entry that lacks the field is no failure; the figure then comes from the single
        // runs.
        if (median) {
            if (auto v = read(*median)) return v;
        }
        double sum = 0;
        int n = 0;
        // Runs without the field count in neither sum nor n: values 10 and 14 beside a run lacking
        // it average to 12.
        for (const Json* e : runs)
            if (auto v = read(*e)) sum += *v, ++n;
        if (n == 0) {
            error = f.run + " reported no " + f.field;
            return std::nullopt;
        }
        return sum / n;
    }
};

// Keeps about three significant digits: 1234.6 prints as "1235", 56.78 as "56.8" and 3.14159 as
// "3.14".
std::string Number(double v) {
    if (v >= 100) return fmt::format("{:.0f}", v);
    if (v >= 10) return fmt::format("{:.1f}", v);
    return fmt::format("{:.2f}", v);
}

} // namespace

int main(int argc, char** argv) {
    bool tsv = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // The flag may stand anywhere among the arguments; everything else, a misspelt option
        // included, is taken as a report path.
        if (a == "--tsv") tsv = true;
        else files.push_back(a);
    }
    if (files.empty()) {
        std::cerr << "usage: corvane_bench_table [--tsv] REPORT.json...\n";
        return 2;
    }
    Reports reports;
    std::vector<std::string> notes;
    for (const auto& file : files) {
        std::ifstream in(file);
        // With exceptions turned off, bad JSON comes back as a discarded value. A file that cannot
        // be opened reads as empty input and ends the same way.
        Json doc = Json::parse(in, nullptr, false);
        if (doc.is_discarded() || !doc.contains("benchmarks")) {
            std::cerr << "bench table: " << file << " is not a benchmark report\n";
            return 2;
        }
        for (const Json& e : doc["benchmarks"]) {
            // run_name is preferred because an aggregate's name carries an extra ending such as
            // "_median", which would keep it apart from its repetitions.
            const std::string run = BaseName(e.value("run_name", e.value("name", std::string())));
            reports.byRun.emplace(run, e);
            // Skipping aggregates leaves one note per measured repetition and counter.
            if (e.value("run_type", "") != "aggregate" && !e.value("error_occurred", false)) {
                for (const char* counter : {"peak_rss_MiB", "longest_frame_ms"})
                    if (e.contains(counter))
                        notes.push_back(fmt::format("{} {}: {:.1f}", run, counter, e[counter].get<double>()));
                // The drawing rows: draw calls of a frame and the spread (max - min) / median of the runs.
                for (const char* counter : {"ours_drawcalls", "love_drawcalls", "ours_spread_pct", "love_spread_pct"})
                    if (e.contains(counter))
                        notes.push_back(fmt::format("{} {}: {:.1f}", run, counter, e[counter].get<double>()));
            }
        }
    }

    int failed = 0;
    if (!tsv) {
        std::cout << "| benchmark | ours | peer | ratio | goal | met |\n|---|---|---|---|---|---|\n";
    }
    for (const Row& row : Rows()) {
        std::string error;
        auto ours = reports.Value(row.ours, error);
        // The peer is looked up only once our figure exists, so error describes the first failure
        // and is not overwritten by a second.
        auto peer = ours ? reports.Value(row.peer, error) : std::nullopt;
        const std::string goal = fmt::format("{}{:.2f}", row.higherIsBetter ? ">=" : "<=", row.goal);
        // Also guards the division below against a zero or negative peer.
        if (!ours || !peer || *peer <= 0) {
            ++failed;
            if (error.empty()) error = row.peer.run + ": peer figure is zero";
            std::cerr << "bench table: " << row.name << ": " << error << "\n";
            // An unmeasured row still prints with all its columns, so the output has one line for
            // each entry of Rows().
            if (tsv) std::cout << fmt::format("{}\t-\t-\t-\t{}\tno\n", row.name, goal);
            else std::cout << fmt::format("| {} | not measured | {} | - | {} | no |\n", row.what, row.peerName, goal);
            continue;
        }
        // The goal is tested on the unrounded ratio: 1.304 against a goal of 1.3 shows as 1.30 in
        // the Markdown table, yet is not met.
        const double ratio = *ours / *peer;
        const bool met = row.higherIsBetter ? ratio >= row.goal : ratio <= row.goal;
        if (tsv) {
            std::cout << fmt::format("{}\t{:.4g}\t{:.4g}\t{:.3f}\t{}\t{}\n", row.name, *ours, *peer, ratio, goal,
                                     met ? "yes" : "no");
        } else {
            std::cout << fmt::format("| {} (`{}`) | {} {} | {} {} ({}) | {:.2f} | {} | {} |\n", row.what, row.name,
                                     Number(*ours), row.unit, Number(*peer), row.unit, row.peerName, ratio, goal,
                                     met ? "yes" : "no");
        }
    }
    // The first newline leaves a blank line that ends the Markdown table. TSV output omits the
    // notes and stays purely tabular.
    if (!tsv) {
        for (const auto& n : notes) std::cout << "\n" << n;
        if (!notes.empty()) std::cout << "\n";
    }
    // A missed goal only prints "no" and does not change the exit code; 2 is kept for bad usage or
    // an unreadable report.
    return failed ? 1 : 0;
}
