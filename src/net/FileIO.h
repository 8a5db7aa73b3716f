#pragma once
// The file-system primitives the file utilities share: whole-file reads, replace-by-rename
// writes, syncs to the disk, wildcard file listings, and the conversion of system errors into
// IOException.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "net/SearchOption.h"

namespace Corvane {

class FileIO {
public:
    FileIO() = delete;

    // Throws Engine::IOException "<message> : '<path>'".
    [[noreturn]] static void Throw(const std::error_code& ec, const std::string& path);

    // Whether something that is not a directory is there (a link is followed).
    static bool IsFile(const std::string& path);
    static bool IsDirectory(const std::string& path);

    // The whole file; reads to the end even where the size is not known beforehand.
    static std::string ReadAll(const std::string& path);

    // Writes the bytes to a new file beside `path` and renames it over `path`, so that a
    // write cut short leaves the previous file (or none) in place, never a part of the new
    // one. The file's directory is created when missing. The new file gets the permissions
    // a plain create would give (0666 less the umask). The data is on the disk before the
    // rename and the rename is on the disk when this returns, so a power cut leaves the old
    // file or the new one, never a renamed file of zeros.
    static void WriteReplacing(const std::string& path, std::string_view bytes);

    // Pushes an open file's data and size to the disk (fsync, retried when interrupted).
    static void Sync(int fd, const std::string& path);
    // The same for a file by its path.
    static void SyncFile(const std::string& path);
    // Pushes a directory's entries to the disk: a file created in it, renamed into it or
    // removed from it stays so after a power cut. "" names the current directory.
    static void SyncDirectory(const std::string& dir);
    // Renames `from` over `to` (a file there is replaced in one step) and syncs the directory
    // of `to`. Sync `from` first when its data must survive a power cut as well.
    static void MoveReplacing(const std::string& from, const std::string& to);

    // Creates the directory with its missing parents; "" names the current directory.
    static void CreateDirectories(const std::string& dir);
    static void RemoveAll(const std::string& path);
    // Removes a file or an empty directory; a missing entry is no error.
    static void Remove(const std::string& path);
    static void CopyFile(const std::string& from, const std::string& to);

    // Whether a file name matches a search pattern: "*" is any run of characters, "?" one
    // character; "*" and "*.*" match every name.
    static bool MatchesPattern(std::string_view name, std::string_view pattern);
    // The files of `dir` (not directories) whose names match, as dir joined with the
    // entry's relative path. A directory's own files come before those of its
    // subdirectories; within a directory the order is the file system's listing order.
    // Links to directories are not descended into (a link cycle would never end).
    static std::vector<std::string> ListFiles(const std::string& dir, std::string_view pattern,
                                              SearchOption option);
    // Entries directly in `dir`, in listing order: files (everything but directories) and
    // subdirectories, as dir joined with the name.
    static void ListDirectory(const std::string& dir, std::vector<std::string>* files,
                              std::vector<std::string>* subdirs);
};

} // namespace Corvane
