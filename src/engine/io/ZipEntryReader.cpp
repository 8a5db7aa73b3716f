#include "engine/io/ZipEntryReader.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Engine {

namespace {

struct ArchiveCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Opening an archive and reading an entry's attributes converts DOS times through the C
// library's time-zone state, which is not safe to initialise from two threads at once.
std::mutex g_openMutex;

// The first read buffer of an entry; it doubles as the data keeps coming.
constexpr std::size_t kInitialBuffer = 1u << 20;

} // namespace

std::optional<std::string> ZipEntryReader::Read(const std::filesystem::path& archive, std::string_view entry,
                                                std::uint64_t maxSize) {
    const std::string name(entry);
    std::unique_ptr<zip_t, ArchiveCloser> zip;
    std::unique_ptr<zip_file_t, FileCloser> file;
    zip_stat_t st;
    {
        std::lock_guard lock(g_openMutex);
        int error = 0;
        zip.reset(zip_open(archive.c_str(), ZIP_RDONLY, &error));
        if (!zip) return std::nullopt;
        zip_stat_init(&st);
        if (zip_stat(zip.get(), name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return std::nullopt;
        if (st.size > maxSize || st.size > SIZE_MAX) return std::nullopt;
        file.reset(zip_fopen(zip.get(), name.c_str(), 0));
        if (!file) return std::nullopt;
    }
    // The entry's bytes are read outside the lock: each call has its own archive handle.
    // The size is what the directory claims; a damaged archive may claim far more than it
    // holds, so the buffer grows with the data actually read rather than to the claim.
    // The data is read to its end: only there does libzip check the CRC, and an entry whose
    // data runs past its claimed size is as damaged as one that stops short.
    const auto claimed = static_cast<std::size_t>(st.size);
    std::string out;
    out.resize(std::min(claimed, kInitialBuffer));
    std::size_t done = 0;
    for (;;) {
        if (done == out.size()) {
            if (done == claimed) {
                char probe;
                zip_int64_t n = zip_fread(file.get(), &probe, 1);
                if (n != 0) return std::nullopt;
                break;
            }
            out.resize(std::min(claimed, out.size() * 2));
        }
        zip_int64_t n = zip_fread(file.get(), out.data() + done, out.size() - done);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done != claimed) return std::nullopt;
    return out;
}

} // namespace Engine
