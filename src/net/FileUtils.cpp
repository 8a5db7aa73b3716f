/*
 * Stores encrypted records below the persistent data directory and offers file and directory
 * upkeep to C++ callers and scripts. SetData takes content through AES and Base64 into a file, and
 * GetData runs the same steps backwards. Both take the key from one process-wide setting at the
 * moment of the call, so a key changed between writing and reading leaves the record
 * undecipherable. The upkeep functions mostly test the path first, so that a missing file is an
 * ordinary result, and leave the work and the exceptions to FileIO. Describe registers the
 * script-callable functions, with shorter overloads standing in for C++ default arguments.
 */
#include "net/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>

#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/runtime/Application.h"
#include "net/Crypto.h"
#include "net/FileIO.h"
#include "lua/bind/ClassBuilder.h"
#include "util/KeySetting.h"

// The build's data-file key. Changing it makes the data files written before unreadable.
#ifndef CORVANE_DATA_FILE_KEY
#define CORVANE_DATA_FILE_KEY "q7Lm2Rv9Tz4Wk8Np3Yc6Hs1Jd5Gf0Ab"
#endif

namespace fs = std::filesystem;

namespace Corvane {

namespace {

// Made on first use: the build's key, or the environment's when it names one.
KeySetting& TheKey() {
    static KeySetting setting("CORVANE_DATA_FILE_KEY", CORVANE_DATA_FILE_KEY);
    return setting;
}

// The AES-256 key of a key text: its UTF-8 bytes, filled up to 32 with zero bytes (as the
// OpenSSL command line fills a short -K), so the built-in 31-character key works too.
std::string CipherKey(const std::string& key) {
    // The limit counts bytes, not characters, so a key with non-ASCII text reaches it sooner. A
    // longer key is refused rather than cut; a 5-byte key gets 27 zero bytes.
    if (key.empty() || key.size() > 32)
        throw Engine::ArgumentException("the key must be 1 to 32 bytes long, not " + std::to_string(key.size()));
    std::string bytes = key;
    bytes.resize(32, '\0');
    return bytes;
}

std::optional<std::string> EncryptBytes(const std::string& data, const std::string& key) {
    try {
        // CipherKey is called inside the try so that a key of the wrong length ends like a cipher
        // failure, logged and without a result. The output grows: 16 bytes of data become 32 with
        // padding and 44 characters of Base64.
        return Crypto::Base64Encode(Crypto::Aes256EcbEncrypt(data, CipherKey(key)));
    } catch (const std::exception& e) {
        Engine::Debug::LogError(std::string("Encrypt failed: ") + e.what());
        return std::nullopt;
    }
}

// Reads errno, so it must directly follow the failed call.
[[noreturn]] void ThrowErrno(const std::string& path) {
    FileIO::Throw(std::error_code(errno, std::generic_category()), path);
}

// Returns the MD5 of the file's last bytes as hexadecimal text, not the bytes themselves. An empty
// file gives "" instead of the digest of no data.
std::string ReadTail(const std::string& fileName, int lastLen) {
    if (lastLen < 0) throw Engine::ArgumentException("lastLen must not be negative");
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowErrno(fileName);
    // Closes the descriptor on the early return and on every throw below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) ThrowErrno(fileName);
    const std::int64_t length = st.st_size;
    if (length == 0) {
        Engine::Debug::LogError("文空间");
        return "";
    }
    // A 100-byte file with lastLen 64 is read from offset 36; a 10-byte file is read whole from
    // offset 0. The clamp keeps the seek offset from going negative.
    std::int64_t count = std::min<std::int64_t>(lastLen, length);
    if (::lseek(fd, static_cast<off_t>(length - count), SEEK_SET) < 0) ThrowErrno(fileName);
    std::string tail(static_cast<std::size_t>(count), '\0');
    std::size_t got = 0;
    while (got < tail.size()) {
        ssize_t n = ::read(fd, tail.data() + got, tail.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(fileName);
        }
        // The file was cut shorter after its size was taken. Failing here avoids a digest over
        // zero bytes that were never in the file.
        if (n == 0) throw Engine::IOException("Unable to read beyond the end of the stream : '" + fileName + "'");
        got += static_cast<std::size_t>(n);
    }
    return Crypto::Md5Hex(tail);
}

} // namespace

std::string FileUtils::PrivateKey() { return TheKey().Get(); }

void FileUtils::set_PrivateKey(std::string key) { TheKey().Set(std::move(key)); }

std::string FileUtils::DataPath(const std::string& fileName) {
    return Engine::Application::persistentDataPath() + "/" + fileName;
}

std::optional<std::string> FileUtils::ReadBytesFromFile(const std::string& path) {
    // The test up front keeps a missing file out of the log; only a file that is there but cannot
    // be read is logged.
    if (path.empty() || !FileIO::IsFile(path)) return std::nullopt;
    try {
        return FileIO::ReadAll(path);
    } catch (const std::exception&) {
        Engine::Debug::LogError("can not loadFile At " + path);
        return std::nullopt;
    }
}

void FileUtils::SetData(const std::string& fileName, const std::string& content) {
    // A failed encryption must not replace a good record with an empty one.
    std::optional<std::string> text = EncryptBytes(content, PrivateKey());
    if (!text) return;
    // WriteReplacing creates missing parent directories, which is what lets fileName contain
    // subdirectories.
    FileIO::WriteReplacing(DataPath(fileName), *text);
}

std::string FileUtils::GetData(const std::string& fileName) {
    std::string path = DataPath(fileName);
    if (!FileIO::IsFile(path)) return "";
    // Only decryption failures turn into "". ReadAll runs before Decrypt is entered, so a read
    // failure reaches the caller as an exception.
    return Decrypt(FileIO::ReadAll(path), PrivateKey());
}

std::string FileUtils::UnGetData(const std::string& fileName) {
    std::string path = DataPath(fileName);
    if (!FileIO::IsFile(path)) return "";
    return FileIO::ReadAll(path);
}

std::string FileUtils::Encrypt(const std::string& text, const std::string& key) {
    // "" can only mean failure: even empty text is padded to 16 bytes and encodes to 24
    // characters.
    return EncryptBytes(text, key).value_or("");
}

std::string FileUtils::Encrypt_2(const std::string& data, const std::string& key) {
    return EncryptBytes(data, key).value_or("");
}

std::string FileUtils::Decrypt(const std::string& text, const std::string& key) {
    try {
        // Bad Base64, a bad key length and a failed cipher all end in the same "". Text that was
        // empty when encrypted also decrypts to "", so the result alone does not tell the two
        // apart.
        return Crypto::Aes256EcbDecrypt(Crypto::Base64Decode(text), CipherKey(key));
    } catch (const std::exception& e) {
        Engine::Debug::LogError(std::string("Decrypt failed: ") + e.what());
        return "";
    }
}

void FileUtils::CopyDirectory(const std::string& source, const std::string& dest, const std::string& searchPattern,
                              SearchOption option) {
    // Listed first: a missing source fails before anything is deleted, and a destination
    // inside the source is not copied into itself.
    std::vector<std::string> files = FileIO::ListFiles(source, searchPattern, option);
    if (FileIO::IsDirectory(dest)) {
        std::error_code ec;
        fs::path src = fs::weakly_canonical(source, ec);
        fs::path dst = fs::weakly_canonical(dest, ec);
        // Compares whole path components, and reaching the end of dst means it equals the source
        // or is one of its parents, where deleting it would delete the source. "/a/b" is refused
        // for source "/a/b/c", whereas "/a/bc" is accepted for source "/a/b".
        auto [d, s] = std::mismatch(dst.begin(), dst.end(), src.begin(), src.end());
        if (!ec && d == dst.end())
            throw Engine::ArgumentException("CopyDirectory: the destination '" + dest +
                                            "' holds the source '" + source + "'");
        FileIO::RemoveAll(dest);
    }
    for (const std::string& file : files) {
        // Listed paths begin with `source` exactly as it was passed, so cutting off its length
        // leaves the relative part: "src/x/y.txt" becomes "/x/y.txt". The doubled slash this gives
        // in the target is harmless.
        std::string target = dest + "/" + file.substr(source.size());
        // Directories are made only for files being copied, so empty ones and those without a
        // matching file do not appear in `dest`.
        FileIO::CreateDirectories(fs::path(target).parent_path().string());
        FileIO::CopyFile(file, target);
    }
}

void FileUtils::SafelyCopyFile(const std::string& sourcePath, const std::string& targetPath) {
    if (!FileIO::IsFile(sourcePath)) {
        Engine::Debug::Log("找不到文件" + sourcePath);
        return;
    }
    if (FileIO::IsFile(targetPath)) {
        std::error_code ec;
        if (fs::equivalent(sourcePath, targetPath, ec)) return;  // deleting the target would lose the source
        // Removing the target first makes the copy a new file, so other hard links to the old
        // target keep their content.
        FileIO::Remove(targetPath);
    }
    FileIO::CreateDirectories(fs::path(targetPath).parent_path().string());
    FileIO::CopyFile(sourcePath, targetPath);
}

void FileUtils::MakeSureDirExist(const std::string& dir) {
    if (!FileIO::IsDirectory(dir)) FileIO::CreateDirectories(dir);
}

void FileUtils::MakeSureFileDirExists(const std::string& filePath) {
    // A bare file name has an empty parent path, for which nothing is created.
    MakeSureDirExist(fs::path(filePath).parent_path().string());
}

void FileUtils::SafelyDeleteDir(const std::string& dir, bool recursive) {
    // A missing directory is silently accepted. Without `recursive`, a directory that still has
    // entries is not removed and the call throws.
    if (!FileIO::IsDirectory(dir)) return;
    if (recursive)
        FileIO::RemoveAll(dir);
    else
        FileIO::Remove(dir);
}

void FileUtils::SafelyDeleteFile(const std::string& file) {
    if (FileIO::IsFile(file)) FileIO::Remove(file);
}

void FileUtils::ResetDirectory(const std::string& dir) {
    // When `dir` is a link to a directory, the link is removed and a real directory takes its
    // place; the linked directory keeps its content.
    if (FileIO::IsDirectory(dir)) FileIO::RemoveAll(dir);
    FileIO::CreateDirectories(dir);
}

// Only deletes: no empty file is created in its place.
void FileUtils::ResetFile(const std::string& file) { SafelyDeleteFile(file); }

std::int32_t FileUtils::GetFileSize(const std::string& filePath) {
    std::int64_t size = GetFileSize64(filePath);
    // Clamped because a plain cast would wrap: 3 GiB would turn negative, but reads as 2147483647.
    return static_cast<std::int32_t>(std::min<std::int64_t>(size, std::numeric_limits<std::int32_t>::max()));
}

std::int64_t FileUtils::GetFileSize64(const std::string& filePath) {
    if (!FileIO::IsFile(filePath)) return 0;
    struct stat st {};
    if (::stat(filePath.c_str(), &st) != 0) ThrowErrno(filePath);
    return st.st_size;
}

bool FileUtils::ExistsFile(const std::string& filePath) { return FileIO::IsFile(filePath); }

bool FileUtils::RenameFile(const std::string& originFilePath, const std::string& targetFilePath, bool deleteOrigin) {
    if (!FileIO::IsFile(originFilePath)) return false;
    // Never replaces the target, also where another writer creates it meanwhile.
    if (::renameat2(AT_FDCWD, originFilePath.c_str(), AT_FDCWD, targetFilePath.c_str(), RENAME_NOREPLACE) != 0) {
        // Saved at once, since the file-system calls below may change errno before it is tested.
        int err = errno;
        auto refuseExistingTarget = [&] {
            std::error_code ec;
            // Looks at the entry itself without following links, so a dangling link also counts as
            // an existing target.
            if (fs::exists(fs::symlink_status(targetFilePath, ec)))
                FileIO::Throw(std::make_error_code(std::errc::file_exists), targetFilePath);
        };
        if (err == EINVAL || err == ENOSYS) {  // a file system without the no-replace move
            refuseExistingTarget();
            // Plain rename replaces a target silently, which is why the check comes first; a
            // target created between the two calls would be replaced. The new error goes back into
            // err, so an EXDEV from here still reaches the copy below.
            err = ::rename(originFilePath.c_str(), targetFilePath.c_str()) == 0 ? 0 : errno;
        }
        if (err == EXDEV) {  // onto another file system: copy, then remove the origin
            refuseExistingTarget();
            FileIO::CopyFile(originFilePath, targetFilePath);
            // Reached only when the copy succeeded, as CopyFile throws otherwise and the origin
            // stays.
            FileIO::Remove(originFilePath);
        } else if (err != 0) {
            FileIO::Throw(std::error_code(err, std::generic_category()), targetFilePath);
        }
    }
    if (deleteOrigin) SafelyDeleteFile(originFilePath);  // gone after the move: nothing left to do
    return true;
}

void FileUtils::WriteData(const std::string& data, const std::string& path) { FileIO::WriteReplacing(path, data); }

void FileUtils::WriteText(const std::string& text, const std::string& path) { FileIO::WriteReplacing(path, text); }

std::string FileUtils::GetMD5HashFromFile(const std::string& fileName, int lastLen) {
    // Comes before lastLen is checked, so a missing file gives "" even with a negative length.
    if (!FileIO::IsFile(fileName)) return "";
    try {
        return ReadTail(fileName, lastLen);
    } catch (const std::exception& e) {
        // Every failure in ReadTail, a negative lastLen included, is rethrown as this one type
        // with the cause in its text.
        throw Engine::Exception(std::string("GetMD5HashFromFile() fail,error:") + e.what());
    }
}

template <class R>
void FileUtils::Describe(R& r) {
    r.method("ReadBytesFromFile", &FileUtils::ReadBytesFromFile);
    r.method("SetData", &FileUtils::SetData);
    r.method("GetData", &FileUtils::GetData);
    r.method("UnGetData", &FileUtils::UnGetData);
    r.method("Encrypt", &FileUtils::Encrypt);
    r.method("Encrypt_2", &FileUtils::Encrypt_2);
    // The casts choose between the two C++ overloads, whose plain name would be ambiguous here.
    // The one-argument form decrypts with the current PrivateKey.
    r.method("Decrypt", static_cast<std::string (*)(const std::string&, const std::string&)>(&FileUtils::Decrypt));
    r.method("Decrypt", static_cast<std::string (*)(const std::string&)>(&FileUtils::Decrypt));
    r.method("CopyDirectory", &FileUtils::CopyDirectory);
    // The C++ defaults, for scripts: they choose overloads by argument count.
    r.method("CopyDirectory", +[](const std::string& source, const std::string& dest) { CopyDirectory(source, dest); });
    // A function pointer carries no default arguments, so each shorter call needs its own lambda;
    // the unary + turns it into a plain function pointer. A new default in the header needs a
    // matching entry here.
    r.method("CopyDirectory", +[](const std::string& source, const std::string& dest, const std::string& pattern) {
        CopyDirectory(source, dest, pattern);
    });
    r.method("SafelyCopyFile", &FileUtils::SafelyCopyFile);
    r.method("MakeSureDirExist", &FileUtils::MakeSureDirExist);
    r.method("MakeSureFileDirExists", &FileUtils::MakeSureFileDirExists);
    r.method("SafelyDeleteDir", &FileUtils::SafelyDeleteDir);
    r.method("SafelyDeleteDir", +[](const std::string& dir) { SafelyDeleteDir(dir); });
    r.method("SafelyDeleteFile", &FileUtils::SafelyDeleteFile);
    r.method("ResetDirectory", &FileUtils::ResetDirectory);
    r.method("ResetFile", &FileUtils::ResetFile);
    r.method("GetFileSize", &FileUtils::GetFileSize);
    r.method("ExistsFile", &FileUtils::ExistsFile);
    r.method("RenameFile", &FileUtils::RenameFile);
    r.method("RenameFile", +[](const std::string& origin, const std::string& target) { return RenameFile(origin, target); });
    r.method("WriteData", &FileUtils::WriteData);
    r.method("WriteText", &FileUtils::WriteText);
    r.method("GetMD5HashFromFile", &FileUtils::GetMD5HashFromFile);
    r.method("GetMD5HashFromFile", +[](const std::string& fileName) { return GetMD5HashFromFile(fileName); });
}

CORVANE_DEFINE_TYPE(FileUtils, "FileUtils")
CORVANE_LUA_EXPORT(FileUtils)

namespace {
// The initializer is what matters: it exports the enum during static initialization, and the bool
// exists only to trigger the call.
[[maybe_unused]] const bool corvane_lua_search_option = Engine::Lua::ExportEnum<SearchOption>(
    "SearchOption", {{"TopDirectoryOnly", SearchOption::TopDirectoryOnly}, {"AllDirectories", SearchOption::AllDirectories}});
} // namespace

} // namespace Corvane
