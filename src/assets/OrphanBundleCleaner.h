#pragma once
// Removes bundle files from the user bundle directory that no kept content version uses: once
// a version has passed its trial, only it and the version it could have gone back to keep their
// files. Conservative: it deletes only files named like a bundle (32 lower-case hex digits) or
// like another version's manifest bundle ("Bundles_J_<main>_<sub>"), never temporary files of
// running downloads, records or anything else, and nothing at all when a kept version's
// manifest cannot be read.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Corvane::Service {

class OrphanBundleCleaner {
public:
    OrphanBundleCleaner() = delete;

    struct Job {
        std::string dir;  // the user bundle directory, ending in "/"
        // The kept versions' manifest bundle file names; each that is in `dir` is read, and every
        // bundle its manifest names is kept. The first one must be there.
        std::vector<std::string> manifests;
        std::set<std::string> alsoKept;  // further file names to keep (the package's bundles)
        std::string what;                // for the log line: "neither content A nor content B uses"
    };

    // Runs the job here, on any thread. The number of files removed, or nothing when a kept
    // manifest could not be read (then nothing is removed).
    static std::optional<std::size_t> Run(const Job& job);
    // Runs the job on a worker thread; false when no worker could take it (nothing is removed).
    static bool Queue(Job job);

    // The bundle hashes a manifest bundle file lists; nothing when it is not one.
    static std::optional<std::vector<std::string>> ReadManifestHashes(const std::string& path);
    static bool IsBundleFileName(std::string_view name);
    static bool IsManifestFileName(std::string_view name);
};

} // namespace Corvane::Service
