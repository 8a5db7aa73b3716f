#include "net/ZipUtility.h"

#include <zip.h>

#include <array>
#include <vector>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_set>

#include <fmt/format.h>

#include "engine/base/Exceptions.h"
#include "engine/reflect/TypeBuilder.h"
#include "net/FileUtils.h"
#include "lua/bind/ClassBuilder.h"

namespace Corvane {

namespace {

// Large enough that one read and one write move a typical entry (measured: 2 KiB copies ran
// well behind bsdtar).
constexpr std::size_t kCopyBufferSize = 256 * 1024;

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

Archive OpenArchive(const std::string& zipFile) {
    int code = 0;
    zip_t* archive = zip_open(zipFile.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string message = fmt::format("cannot open zip archive {}: {}", zipFile, zip_error_strerror(&error));
        zip_error_fini(&error);
        throw Engine::IOException(message);
    }
    return Archive(archive);
}

std::int64_t EntryCount(zip_t* archive, const std::string& zipFile) {
    zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) throw Engine::IOException(fmt::format("cannot read zip archive {}", zipFile));
    return count;
}

// Copies one entry's data to path through a buffer kept per thread. The data goes to a file
// beside the target (`part`) that is renamed over it only once complete, so a run killed
// mid-way never leaves a half-written file under the target's name (a bundle, say) - only a
// ".part" file that the next extraction replaces.
void WriteEntry(zip_t* archive, zip_uint64_t index, const std::string& entryName, const std::string& path,
                const std::string& part) {
    Entry entry(zip_fopen_index(archive, index, 0));
    if (!entry)
        throw Engine::IOException(
            fmt::format("cannot read zip entry {}: {}", entryName, zip_strerror(archive)));
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(part.c_str(), "wb"));
    if (out) std::setvbuf(out.get(), nullptr, _IONBF, 0);  // the buffer above is the only one
    if (!out) throw Engine::IOException(fmt::format("cannot write {}: {}", path, std::strerror(errno)));
    struct RemovePart {
        const std::string& part;
        bool keep = false;
        ~RemovePart() {
            if (!keep) std::remove(part.c_str());
        }
    } cleanup{part};

    thread_local std::vector<char> buffer(kCopyBufferSize);
    for (;;) {
        zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (n < 0)
            throw Engine::IOException(
                fmt::format("cannot read zip entry {}: {}", entryName, zip_file_strerror(entry.get())));
        if (n == 0) break;
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), out.get()) != static_cast<std::size_t>(n))
            throw Engine::IOException(fmt::format("cannot write {}: {}", path, std::strerror(errno)));
    }
    // A full disk often shows only when the buffered data is flushed.
    std::FILE* file = out.release();
    if (std::fclose(file) != 0)
        throw Engine::IOException(fmt::format("cannot write {}: {}", path, std::strerror(errno)));
    if (std::rename(part.c_str(), path.c_str()) != 0)
        throw Engine::IOException(fmt::format("cannot write {}: {}", path, std::strerror(errno)));
    cleanup.keep = true;
}

} // namespace

std::int32_t ZipUtility::GetZipFileCount(const std::string& zipFile) {
    Archive archive = OpenArchive(zipFile);
    return static_cast<std::int32_t>(EntryCount(archive.get(), zipFile));
}

std::string ZipUtility::OutputName(const std::string& entryName) {
    std::size_t slash = entryName.find_last_of('/');
    std::string name = slash == std::string::npos ? entryName : entryName.substr(slash + 1);
    // "." and ".." name the target directory or its parent, not a file in it.
    if (name == "." || name == "..") return {};
    return name;
}

void ZipUtility::UnZip(const std::string& zipFile, const std::string& targetDir, Engine::Action callBack) {
    Archive archive = OpenArchive(zipFile);
    std::int64_t count = EntryCount(archive.get(), zipFile);
    FileUtils::MakeSureDirExist(targetDir);
    // File names written so far: an entry's ".part" file must not be one of them (an archive
    // holding "x.part" and then "x" would otherwise lose the first).
    std::unordered_set<std::string> written;
    for (std::int64_t i = 0; i < count; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        const char* rawName = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
        if (rawName == nullptr)
            throw Engine::IOException(
                fmt::format("cannot read zip archive {}: {}", zipFile, zip_strerror(archive.get())));
        std::string entryName = rawName;
        std::string name = OutputName(entryName);
        if (!name.empty()) {
            std::string part = name + ".part";
            while (written.contains(part)) part += ".part";
            WriteEntry(archive.get(), index, entryName, targetDir + "/" + name, targetDir + "/" + part);
            written.insert(name);
        }
        if (callBack) callBack();
    }
}

template <class R>
void ZipUtility::Describe(R& r) {
    r.method("GetZipFileCount", &ZipUtility::GetZipFileCount);
    r.method("UnZip", &ZipUtility::UnZip);
    r.method("UnZip", +[](const std::string& zipFile, const std::string& targetDir) { UnZip(zipFile, targetDir); });
}
CORVANE_DEFINE_TYPE(ZipUtility, "ZipUtility")
CORVANE_LUA_EXPORT(ZipUtility)

} // namespace Corvane
