/*
 * Deletes leftover bundle files in two phases: Run first gathers every name to keep, then goes
 * through the directory. The keep set is filled from the job's own names and from the hashes that
 * ReadManifestHashes takes out of each manifest bundle. A failed manifest read or directory
 * listing ends the run before the first deletion. Queue does the same work on a pool thread.
 */
#include "assets/OrphanBundleCleaner.h"

#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "assets/ContentContract.h"
#include "engine/bundles/AssetBundleManifest.h"
#include "engine/bundles/BundleFormat.h"
#include "engine/log/Debug.h"
#include "net/FileIO.h"
#include "schedule/ThreadPool.h"

namespace Corvane::Service {

namespace {

constexpr const char* kManifestAsset = Engine::AssetBundleManifest::kAssetName;
constexpr std::string_view kManifestPrefix = ContentContract::kMarkerPrefix;

// An empty text passes, so both users of this helper test the length themselves.
bool AllOf(std::string_view s, bool (*pred)(char)) {
    for (char c : s)
        if (!pred(c)) return false;
    return true;
}

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

bool OrphanBundleCleaner::IsBundleFileName(std::string_view name) { return name.size() == 32 && AllOf(name, IsLowerHex); }

// The first underscore after the prefix splits the numbers: "-3_12" gives "-3" and "12" and is
// accepted, while "3_1_2" leaves "1_2" as the second part and is refused.
bool OrphanBundleCleaner::IsManifestFileName(std::string_view name) {
    if (!name.starts_with(kManifestPrefix)) return false;
    name.remove_prefix(kManifestPrefix.size());
    const auto underscore = name.find('_');
    if (underscore == std::string_view::npos) return false;
    const std::string_view main = name.substr(0, underscore), sub = name.substr(underscore + 1);
    // The version numbers may be negative: they are the version text's 32-bit numbers.
    auto number = [](std::string_view n) {
        // Only one minus is taken off, so "-" alone ends up empty and "--5" still holds a sign;
        // both are refused.
        if (!n.empty() && n.front() == '-') n.remove_prefix(1);
        return !n.empty() && AllOf(n, IsDigit);
    };
    return number(main) && number(sub);
}

std::optional<std::vector<std::string>> OrphanBundleCleaner::ReadManifestHashes(const std::string& path) {
    std::string bytes;
    try {
        bytes = FileIO::ReadAll(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    auto index = Engine::ReadBundleIndex(bytes);
    if (!index) return std::nullopt;
    // The size test subtracts the offset from the file size instead of adding two values read from
    // the file, so it cannot wrap. In a file of 100 bytes, offset 90 with stored size 20 fails
    // because only 10 bytes remain.
    const Engine::BundleAssetEntry* entry = index->Find(kManifestAsset);
    // The packer stores the manifest as it is; a compressed one is not read here.
    if (!entry || entry->compression != 0 || entry->offset > bytes.size() ||
        entry->storedSize > bytes.size() - entry->offset)
        return std::nullopt;
    // With exceptions turned off, malformed JSON yields a discarded value, which the object test
    // below turns into an empty result.
    const auto doc = nlohmann::json::parse(
        std::string_view(bytes).substr(static_cast<std::size_t>(entry->offset), static_cast<std::size_t>(entry->storedSize)),
        nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    auto fields = doc.find("fields");
    if (fields == doc.end() || !fields->is_object()) return std::nullopt;
    auto list = fields->find("bundles");
    if (list == fields->end() || !list->is_array()) return std::nullopt;
    std::vector<std::string> hashes;
    for (const auto& b : *list) {
        // One bad entry voids the whole list: a shortened list would let Run delete a bundle that
        // is still in use.
        if (!b.is_object()) return std::nullopt;
        auto hash = b.find("hash");
        if (hash == b.end() || !hash->is_string()) return std::nullopt;
        hashes.push_back(hash->get<std::string>());
    }
    return hashes;
}

std::optional<std::size_t> OrphanBundleCleaner::Run(const Job& job) {
    std::set<std::string> keep = job.alsoKept;
    for (std::size_t i = 0; i < job.manifests.size(); ++i) {
        const std::string& name = job.manifests[i];
        keep.insert(name);
        const std::string path = job.dir + name;
        // A later version without its manifest bundle is passed over, and bundles that only it
        // lists are not kept. The first name goes straight to the read, whose failure ends the
        // job.
        if (i > 0 && !FileIO::IsFile(path)) continue;
        auto hashes = ReadManifestHashes(path);
        if (!hashes) {
            Engine::Debug::LogWarning("Bundle files are not cleaned up: the manifest bundle " + path +
                                      " cannot be read");
            return std::nullopt;
        }
        keep.insert(hashes->begin(), hashes->end());
    }
    std::vector<std::string> files;
    try {
        FileIO::ListDirectory(job.dir, &files, nullptr);
    } catch (const std::exception& e) {
        Engine::Debug::LogWarning(std::string("Bundle files are not cleaned up: ") + e.what());
        return std::nullopt;
    }
    std::size_t removed = 0;
    for (const std::string& file : files) {
        const std::string name = std::filesystem::path(file).filename().string();
        // The keep set is compared with the exact file name, without folding case.
        if (keep.contains(name) || !(IsBundleFileName(name) || IsManifestFileName(name))) continue;
        // A file that cannot be removed is logged and left out of the count, and the loop goes on
        // with the others.
        try {
            FileIO::Remove(file);
            ++removed;
        } catch (const std::exception& e) {
            Engine::Debug::LogWarning(std::string("An unused bundle file stays: ") + e.what());
        }
    }
    Engine::Debug::Log(fmt::format("Removed {0} bundle {1} that {2}", removed,
                                   removed == 1 ? "file" : "files", job.what));
    return removed;
}

bool OrphanBundleCleaner::Queue(Job job) {
    // The closure owns the job, so the caller's data need not outlive this call. Run's result is
    // dropped here; the log tells the outcome.
    return Pools::ThreadPool::QueueUserWorkItem(Engine::Action([job = std::move(job)] { Run(job); }));
}

} // namespace Corvane::Service
