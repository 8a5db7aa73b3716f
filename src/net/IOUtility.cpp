/*
 * Wraps the FileIO primitives and a direct unlink into file and directory helpers that tolerate
 * paths already in the wanted state. The Check methods create what is absent, the deleting ones
 * skip what is missing, and CopyDir builds on them to rebuild a source tree under a destination
 * prefix.
 */
#include "net/IOUtility.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "net/FileIO.h"

namespace fs = std::filesystem;

namespace Corvane {

namespace {

std::string Slashed(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

} // namespace

bool IOUtility::ExistFile(const std::string& path) { return FileIO::IsFile(path); }

bool IOUtility::ExistDir(const std::string& path) { return FileIO::IsDirectory(path); }

void IOUtility::DeleteFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        FileIO::Throw(std::error_code(errno, std::generic_category()), path);
}

void IOUtility::DeleteFileSafe(const std::string& path) {
    if (ExistFile(path)) DeleteFile(path);
}

std::string IOUtility::GetFileDir(const std::string& filePath) { return fs::path(filePath).parent_path().string(); }

void IOUtility::CheckDir(const std::string& path) {
    if (!ExistDir(path)) CreateDir(path);
}

void IOUtility::CheckFileDir(const std::string& filePath) { CheckDir(GetFileDir(filePath)); }

void IOUtility::ClearDir(const std::string& path) {
    // DeleteDir ignores a missing directory, so this also works as a plain create.
    DeleteDir(path);
    CreateDir(path);
}

void IOUtility::DeleteDir(const std::string& path) {
    if (ExistDir(path)) FileIO::RemoveAll(path);
}

void IOUtility::CreateDir(const std::string& path) { FileIO::CreateDirectories(path); }

void IOUtility::CopyDir(const std::string& sourceDir, const std::string& destDir, const std::string& searchPattern,
                        SearchOption option, const FileFilter& filter) {
    const std::string source = Slashed(sourceDir);
    for (const std::string& file : FileIO::ListFiles(sourceDir, searchPattern, option)) {
        if (filter && !filter(file)) continue;
        // Only the leading source directory is cut off: the same name deeper in the path
        // is part of the file's place in the tree.
        std::string relative = Slashed(file);
        // With source "data" and destDir "out", "data/x/data/a.txt" becomes "/x/data/a.txt" and
        // lands at "out/x/data/a.txt". If the source ends in "/", that slash is cut off too, so
        // destDir must then bring its own.
        if (relative.compare(0, source.size(), source) == 0) relative.erase(0, source.size());
        std::string target = destDir + relative;
        // Done per file, since each may lie in a subdirectory that does not exist under destDir
        // yet.
        CheckFileDir(target);
        FileIO::CopyFile(file, target);
    }
}

} // namespace Corvane
