#include "engine/io/ZipEntryReader.h"

#include <zip.h>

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
    std::string out;
    out.resize(static_cast<std::size_t>(st.size));
    std::size_t done = 0;
    while (done < out.size()) {
        zip_int64_t n = zip_fread(file.get(), out.data() + done, out.size() - done);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done != out.size()) return std::nullopt;
    return out;
}

} // namespace Engine
