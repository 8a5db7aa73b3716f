#include "engine/io/ZipEntryReader.h"

#include <zip.h>

#include <cstdint>
#include <memory>

namespace Engine {

namespace {

struct ArchiveCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

} // namespace

std::optional<std::string> ZipEntryReader::Read(const std::filesystem::path& archive, std::string_view entry,
                                                std::uint64_t maxSize) {
    int error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> zip(zip_open(archive.c_str(), ZIP_RDONLY, &error));
    if (!zip) return std::nullopt;
    const std::string name(entry);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip.get(), name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return std::nullopt;
    if (st.size > maxSize || st.size > SIZE_MAX) return std::nullopt;
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen(zip.get(), name.c_str(), 0));
    if (!file) return std::nullopt;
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
