// Zip extraction of damaged archives: the zip service (its utility underneath) and the reader
// of single entries.
//
// Each input is an archive, extracted by ZipService::StartUnZip into a fresh folder. The thread
// pool is disposed, so the service runs the extraction in the call (its fallback when no worker
// can start) and its progress routine is stepped by frames of a stepped host. Properties,
// beyond the sanitizers:
// - nothing is written outside the target folder, whatever the entry names ("../x", "/abs",
//   "a/../../x", symlink entries); the target holds only regular files named by entries;
// - no ".part" file stays behind (except one an entry itself is named);
// - the calls end with exactly one of (n, n) or (kFailed, total) / (kFailed, 0), the failure
//   logged, and nothing after it; a success wrote every file-named entry's bytes (the later of
//   two entries with one name wins);
// - an entry read on its own has the bytes the archive gives.
#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/bundles/AssetBundle.h"
#include "engine/io/ZipEntryReader.h"
#include "engine/log/Debug.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Runtime.h"
#include "net/ZipService.h"
#include "schedule/ThreadPool.h"
#include "FuzzSupport.h"

namespace fs = std::filesystem;
using Corvane::Service::ZipService;

namespace {

// Bounds the checks per input.
constexpr std::size_t kMaxEntriesChecked = 64;
constexpr std::size_t kMaxEntriesReadAlone = 4;

fs::path g_dir;
std::unique_ptr<Engine::Runtime> g_runtime;
std::atomic<int> g_errors{0}, g_exceptions{0};

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file name an entry is extracted under: the text after its last "/", unless that names
// nothing or a directory ("", ".", "..").
std::string FileNameOf(const std::string& entry) {
    std::size_t slash = entry.rfind('/');
    std::string name = slash == std::string::npos ? entry : entry.substr(slash + 1);
    return name == "." || name == ".." ? std::string() : name;
}

struct ArchiveView {
    bool opened = false;
    std::vector<std::string> names;                          // raw entry names, in order
    std::map<std::string, std::optional<std::string>> files;  // file name -> last entry's bytes
};

std::optional<std::string> ReadEntry(zip_t* z, zip_uint64_t i) {
    zip_file_t* f = zip_fopen_index(z, i, 0);
    if (!f) return std::nullopt;
    std::string out;
    char buffer[4096];
    zip_int64_t n;
    while ((n = zip_fread(f, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    zip_fclose(f);
    if (n < 0) return std::nullopt;
    return out;
}

ArchiveView View(const fs::path& archive, bool readData) {
    ArchiveView v;
    int code = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &code);
    if (!z) return v;
    v.opened = true;
    zip_int64_t count = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!raw) break;
        v.names.emplace_back(raw);
        std::string name = FileNameOf(raw);
        if (name.empty()) continue;
        v.files[name] = readData ? ReadEntry(z, static_cast<zip_uint64_t>(i)) : std::nullopt;
    }
    zip_discard(z);
    return v;
}

bool Inside(const fs::path& p, const fs::path& dir) {
    auto rel = p.lexically_normal().lexically_relative(dir);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Engine::Debug::Subscribe([](Engine::LogType type, std::string_view, std::string_view) {
        if (type == Engine::LogType::Error) ++g_errors;
        if (type == Engine::LogType::Exception) ++g_exceptions;
    });
    g_dir = CorvaneFuzz::QuietScratchDir("zip");
    fs::create_directories(g_dir / "persistent");
    Engine::RuntimeOptions options;
    options.clock = std::make_shared<Engine::SteppedClock>();
    options.persistentDataPath = g_dir / "persistent";
    g_runtime = std::make_unique<Engine::Runtime>(options);
    Corvane::Pools::ThreadPool::Dispose();
    ZipService::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path work = g_dir / "work";
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path archive = work / "in.zip";
    {
        std::ofstream out(archive, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const fs::path outer = work / "out";
    const fs::path target = outer / "dest";

    ArchiveView view = View(archive, true);
    // Paths an entry name could reach if joined carelessly; none may appear.
    std::vector<fs::path> strays;
    for (std::size_t i = 0; i < view.names.size() && i < kMaxEntriesChecked; ++i) {
        const std::string& n = view.names[i];
        if (n.empty()) continue;
        for (fs::path p : {fs::path(n), target / n}) {
            if (p.is_relative() || Inside(p, target)) continue;
            // The target's own parents are made by the extraction.
            if (p.lexically_normal() == target || Inside(target, p.lexically_normal())) continue;
            std::error_code ec;
            if (!fs::exists(fs::symlink_status(p, ec))) strays.push_back(p.lexically_normal());
        }
    }

    std::vector<std::pair<std::int32_t, std::int32_t>> calls;
    const int errorsBefore = g_errors, exceptionsBefore = g_exceptions;
    ZipService::Instance()->StartUnZip(archive.string(), target.string(),
                                       [&calls](std::int32_t current, std::int32_t total) {
                                           calls.emplace_back(current, total);
                                       });
    auto ended = [&] {
        return !calls.empty() && (calls.back().first == ZipService::kFailed || calls.back().first == calls.back().second);
    };
    for (int i = 0; i < 4 && !ended(); ++i) g_runtime->RunFrames(1);
    Check(ended());
    const std::size_t seen = calls.size();
    g_runtime->RunFrames(2);
    Check(calls.size() == seen);
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) Check(calls[i].first != ZipService::kFailed);

    const auto [current, total] = calls.back();
    if (!view.opened) Check(current == ZipService::kFailed);
    if (current == ZipService::kFailed) {
        if (total == 0 && !view.opened)
            Check(g_exceptions > exceptionsBefore);
        else
            Check(g_errors > errorsBefore || g_exceptions > exceptionsBefore);
    } else {
        Check(view.opened && static_cast<std::size_t>(total) == view.names.size());
    }

    // Nothing but the archive, the target and files directly in it named by entries.
    for (auto it = fs::recursive_directory_iterator(work); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        if (p == archive || p == outer || p == target) {
            Check(it->symlink_status().type() == (p == archive ? fs::file_type::regular : fs::file_type::directory));
            continue;
        }
        Check(p.parent_path() == target);
        Check(it->symlink_status().type() == fs::file_type::regular);
        const std::string name = p.filename().string();
        Check(view.files.contains(name));
    }
    for (const auto& p : strays) {
        std::error_code ec;
        Check(!fs::exists(fs::symlink_status(p, ec)));
    }

    if (current != ZipService::kFailed) {
        for (const auto& [name, bytes] : view.files) {
            Check(bytes.has_value());
            Check(fs::is_regular_file(target / name));
            Check(ReadFile(target / name) == *bytes);
        }
    }

    // Entries read on their own (as a "jar:" bundle source reads them).
    for (std::size_t i = 0; i < view.names.size() && i < kMaxEntriesReadAlone; ++i) {
        const std::string& n = view.names[i];
        auto alone = Engine::ZipEntryReader::Read(archive, n);
        auto name = FileNameOf(n);
        if (alone && !name.empty() && current != ZipService::kFailed) {
            // The extraction wrote the last entry of that file name; compare when this is it and
            // the name finds this entry alone (ASCII, not repeated).
            bool comparable = true;
            for (std::size_t k = 0; k < view.names.size(); ++k)
                if ((k > i && FileNameOf(view.names[k]) == name) || (k != i && view.names[k] == n)) comparable = false;
            for (char c : n)
                if (static_cast<unsigned char>(c) >= 0x80) comparable = false;
            if (comparable) Check(*alone == *view.files[name]);
        }
        if (auto bundle = Engine::AssetBundle::LoadFromFile("jar:file://" + archive.string() + "!/" + n)) {
            bundle->LoadAllAssets();
            bundle->Unload(true);
        }
    }
    g_runtime->RunFrames(1);
    return 0;
}
