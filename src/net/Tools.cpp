/*
 * Hashes files and texts with MD5, lists directory trees and resets transforms. Files are hashed
 * in chunks through one reused buffer, so memory use does not grow with file size, and system
 * errors on the way surface as a single exception type from MD5File. The two listings recurse into
 * subdirectories while filling one container owned by the caller, which only the outermost call
 * may clear.
 */
#include "net/Tools.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "engine/base/Exceptions.h"
#include "net/Crypto.h"
#include "net/FileIO.h"

namespace fs = std::filesystem;

namespace Corvane {

namespace {

// Large reads keep the digest, not the system calls, the cost of hashing a file.
constexpr std::size_t kReadChunk = 1 << 20;

std::string Slashed(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// The extension as the last "." of the name starts it (".meta" itself is one).
bool IsMetaFile(const std::string& path) {
    std::string name = fs::path(path).filename().string();
    std::size_t dot = name.rfind('.');
    // The comparison is exact and case-sensitive, so "a.META" and "a.meta.txt" both count as
    // ordinary files.
    return dot != std::string::npos && name.compare(dot, std::string::npos, ".meta") == 0;
}

// Reads errno on entry, so it must directly follow the failed call, before anything else can
// overwrite the value.
[[noreturn]] void ThrowErrno(const std::string& path) {
    FileIO::Throw(std::error_code(errno, std::generic_category()), path);
}

std::string Md5WholeFile(const std::string& file, std::int64_t& size) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowErrno(file);
    // Closes the descriptor on every way out, including the throws below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) ThrowErrno(file);
    // Opening a directory read-only succeeds, so it is turned away here with a clear error rather
    // than at the first read.
    if (S_ISDIR(st.st_mode)) FileIO::Throw(std::make_error_code(std::errc::is_a_directory), file);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);  // a hint only; its failure changes nothing

    Crypto::Md5Hasher hasher;
    std::unique_ptr<char[]> buffer(new char[kReadChunk]);
    std::int64_t total = 0;
    for (;;) {
        ssize_t n = ::read(fd, buffer.get(), kReadChunk);
        if (n < 0) {
            // A signal interrupted the read before any data arrived, so the same read is tried
            // again.
            if (errno == EINTR) continue;
            ThrowErrno(file);
        }
        if (n == 0) break;
        hasher.Update(buffer.get(), static_cast<std::size_t>(n));
        total += n;
    }
    Crypto::Md5Digest digest = hasher.Final();
    // Set only after the whole file was read: it is the count of bytes hashed, and a failure
    // leaves the caller's value untouched.
    size = total;
    return Crypto::Hex(digest.data(), digest.size(), false);
}

// The text as the ASCII encoding sees it: each character outside ASCII (a whole UTF-8
// sequence, or a byte that starts none) becomes one "?".
std::string ToAscii(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        std::size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 1;
        // Bytes above 0xF4 also match the 0xE0 test above and would get length 3, though no UTF-8
        // sequence starts with them.
        if (b > 0xF4) length = 1;
        std::size_t j = 1;
        while (j < length && i + j < utf8.size() && (static_cast<unsigned char>(utf8[i + j]) & 0xC0) == 0x80) ++j;
        out.push_back('?');
        // A full sequence is skipped whole, so C3 A9 gives one "?". A cut-off one advances by a
        // single byte: E2 82 at the end of the text gives two, one for the lead byte and one for
        // the stray continuation byte.
        i += j == length ? length : 1;
    }
    return out;
}

} // namespace

void Tools::RecursiveFilePath(const std::string& path, std::vector<std::string>& allFilePath, bool isFirstRun) {
    if (isFirstRun && !allFilePath.empty()) allFilePath.clear();
    std::vector<std::string> files, subdirs;
    FileIO::ListDirectory(path, &files, &subdirs);
    for (auto& f : files)
        if (!IsMetaFile(f)) allFilePath.push_back(Slashed(std::move(f)));
    // Passing false keeps the files gathered so far; with true each subdirectory would empty the
    // list.
    for (const auto& d : subdirs) RecursiveFilePath(d, allFilePath, false);
}

void Tools::RecursiveDirFilePath(const std::string& path, std::map<std::string, std::vector<std::string>>& allDirPath,
                                 bool isFirstRun) {
    if (isFirstRun && !allDirPath.empty()) allDirPath.clear();
    std::vector<std::string> files, subdirs;
    FileIO::ListDirectory(path, &files, &subdirs);
    if (!files.empty()) {
        std::vector<std::string> kept;
        for (auto& f : files)
            if (!IsMetaFile(f)) kept.push_back(Slashed(std::move(f)));
        // The key is the path exactly as passed in, with backslashes kept, although the files in
        // the list have theirs turned. An entry left from an earlier run under the same key is
        // replaced.
        allDirPath.insert_or_assign(path, std::move(kept));
    }
    for (const auto& d : subdirs) RecursiveDirFilePath(d, allDirPath, false);
}

std::string Tools::MD5File(const std::string& file, std::int64_t& size) {
    try {
        return Md5WholeFile(file, size);
    } catch (const std::exception& e) {
        throw Engine::Exception(std::string("md5file() fail, error:") + e.what());
    }
}

std::string Tools::MD5String(const std::string& str) {
    Crypto::Md5Digest digest = Crypto::Md5(str);
    // These are the ninth to twenty-fourth of the 32 hex digits of the full digest.
    return Crypto::Hex(digest.data() + 4, 8, true);
}

// Unlike MD5String, which hashes the text as given, this makes texts that differ only in their
// non-ASCII characters able to share a digest.
std::string Tools::Md5Sum(const std::string& input) { return Crypto::Md5Hex(ToAscii(input)); }

void Tools::Reset(Engine::Transform* tfm) {
    if (Engine::IsNull(tfm)) return;
    tfm->set_localPosition(Engine::Vector3::zero());
    tfm->set_localScale(Engine::Vector3::one());
    tfm->set_localRotation(Engine::Quaternion::identity());
}

} // namespace Corvane
