/*
 * Turns system calls and std::filesystem operations into whole-file operations whose failures
 * leave as an IOException built by Throw from the error and the path; IsFile and IsDirectory
 * answer false instead. WriteReplacing carries the bytes through a fixed chain: create the
 * directory, open a fresh temporary, write, sync, close, rename over the target, sync the
 * directory, then clear leftovers of dead writers. ListFiles walks a tree by feeding directories
 * to ListDirectory and filtering the results with MatchesPattern. The state kept between calls is
 * the counter and salt that make temporary names distinct.
 */
#include "net/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <random>

#include "engine/base/Exceptions.h"

namespace fs = std::filesystem;

namespace Corvane {

namespace {

// Call this directly after the failing call, since a later library call may overwrite errno.
std::error_code Errno() { return std::error_code(errno, std::generic_category()); }

// Closes a descriptor on every way out.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Closes now and reports the error a deferred write may surface at close.
    std::error_code Close() {
        // The descriptor is given up before ::close runs, so the destructor cannot close the same
        // number again after another thread has been handed it.
        int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 ? std::error_code() : Errno();
    }

private:
    int m_fd;
};

// A name beside the target nobody else will pick: the target's name, the process id and a
// counter, plus a random part for processes that reuse ids.
std::string TemporaryNameFor(const std::string& path) {
    // The counter is atomic so that threads writing the same target get different names, while the
    // salt is drawn once per process. The process id must stay directly after ".tmp-", because
    // RemoveStaleTemporaries parses it from there.
    static std::atomic<unsigned> counter{0};
    static const unsigned salt = std::random_device{}();
    return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(salt) + "-" +
           std::to_string(counter.fetch_add(1));
}

// Removes the temporaries of path that a process killed while writing it left behind: their
// names carry the writer's id, and a writer that no longer runs will never finish them. Ours
// (another thread may be writing) and those of running processes stay.
void RemoveStaleTemporaries(const std::string& path) {
    const fs::path target(path);
    const std::string prefix = target.filename().string() + ".tmp-";
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // Errors end the scan without a report: the cleanup is optional, and by the time it runs the
    // new file is already in place.
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size();
        pid_t pid = 0;
        auto [next, err] = std::from_chars(first, last, pid);
        // For target "a.txt", the name "a.txt.tmp-123-9-0" yields 123 and stops at the "-". Names
        // without that shape are left alone. Ids of 0 or less must be dropped, because kill would
        // take them as process groups.
        if (err != std::errc() || next == first || next == last || *next != '-' || pid <= 0) continue;
        // Signal 0 delivers nothing and only checks that the process exists. ESRCH alone proves it
        // is gone; EPERM, for one, means a live process of another user.
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        ::unlink(it->path().c_str());
    }
}

void WriteAllTo(int fd, std::string_view bytes, const std::string& path) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            FileIO::Throw(Errno(), path);
        }
        // A write may take only part of the bytes: if 4 of 10 are accepted, the next round offers
        // the remaining 6.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

} // namespace

void FileIO::Throw(const std::error_code& ec, const std::string& path) {
    throw Engine::IOException(ec.message() + " : '" + path + "'");
}

bool FileIO::IsFile(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    // Pipes and devices count as files here, and a path whose status cannot be read counts as no
    // file.
    return !ec && fs::exists(st) && !fs::is_directory(st);
}

bool FileIO::IsDirectory(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::string FileIO::ReadAll(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) Throw(Errno(), path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) Throw(Errno(), path);
    // A directory can be opened read-only without an error, so it is turned away here rather than
    // at the first read.
    if (S_ISDIR(st.st_mode)) Throw(std::make_error_code(std::errc::is_a_directory), path);
    std::string out;
    // The size is a hint only: files of the system's virtual folders report 0.
    std::size_t capacity = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096;
    // The extra byte leaves room for the read that reports the end: a 100-byte file gets a
    // 101-byte buffer and needs no doubling.
    out.resize(capacity);
    std::size_t used = 0;
    for (;;) {
        // A full buffer has to grow first, since a read of 0 bytes returns 0 and would pass for
        // the end of the file.
        if (used == out.size()) out.resize(out.size() * 2);
        ssize_t n = ::read(fd.get(), out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            Throw(Errno(), path);
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    out.resize(used);
    return out;
}

void FileIO::WriteReplacing(const std::string& path, std::string_view bytes) {
    fs::path target(path);
    CreateDirectories(target.parent_path().string());
    std::string temp;
    int raw = -1;
    for (int attempt = 0; raw < 0; ++attempt) {
        temp = TemporaryNameFor(path);
        // O_EXCL makes the open fail when the name exists, so another writer's temporary is never
        // truncated. A collision gets a new name, up to a limit; any other error is final at once.
        raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (raw < 0 && (errno != EEXIST || attempt > 16)) Throw(Errno(), temp);
    }
    Fd fd(raw);
    try {
        WriteAllTo(fd.get(), bytes, path);
        // On disk before it takes the old file's place: a crash then leaves one or the other.
        Sync(fd.get(), path);
        // Closed before the rename, so that a write error reported only at close still leaves the
        // old file in place.
        if (std::error_code ec = fd.Close()) Throw(ec, path);
        if (::rename(temp.c_str(), path.c_str()) != 0) Throw(Errno(), path);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    // From here on the new file has taken the target's name, so an exception from this sync does
    // not mean that the old content is still there.
    SyncDirectory(target.parent_path().string());
    RemoveStaleTemporaries(path);
}

void FileIO::Sync(int fd, const std::string& path) {
    while (::fsync(fd) != 0) {
        if (errno == EINTR) continue;
        // A file system that keeps nothing to sync (a pipe, some virtual file systems).
        if (errno == EINVAL || errno == EROFS) return;
        Throw(Errno(), path);
    }
}

void FileIO::SyncFile(const std::string& path) {
    // Read-only access is enough for fsync, so a file the process may not write can be synced as
    // well.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) Throw(Errno(), path);
    Sync(fd.get(), path);
}

void FileIO::SyncDirectory(const std::string& dir) {
    const std::string name = dir.empty() ? "." : dir;
    Fd fd(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) Throw(Errno(), name);
    Sync(fd.get(), name);
}

void FileIO::MoveReplacing(const std::string& from, const std::string& to) {
    // A rename works only within one file system; across two it fails with EXDEV and the exception
    // names `to`.
    if (::rename(from.c_str(), to.c_str()) != 0) Throw(Errno(), to);
    SyncDirectory(fs::path(to).parent_path().string());
}

void FileIO::CreateDirectories(const std::string& dir) {
    if (dir.empty()) return;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) Throw(ec, dir);
}

void FileIO::RemoveAll(const std::string& path) {
    std::error_code ec;
    // A missing path is no error, and a symbolic link is removed itself, not what it points to.
    fs::remove_all(path, ec);
    if (ec) Throw(ec, path);
}

void FileIO::Remove(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) Throw(ec, path);
}

void FileIO::CopyFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    // The error code does not say which side failed, so a missing source is blamed on `from` and
    // everything else on `to`.
    if (ec) Throw(ec, ec == std::errc::no_such_file_or_directory && !IsFile(from) ? from : to);
}

bool FileIO::MatchesPattern(std::string_view name, std::string_view pattern) {
    if (pattern == "*" || pattern == "*.*") return true;
    // Iterative wildcard match with one back-tracking point per "*".
    std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            // On a mismatch the last "*" takes one more character and matching resumes behind it.
            // With "*ab" against "aab", the first "a" matches, "b" fails on the second "a", and
            // the retry from index 1 succeeds.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

void FileIO::ListDirectory(const std::string& dir, std::vector<std::string>* files, std::vector<std::string>* subdirs) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) Throw(ec, dir);
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) Throw(ec, dir);
        const fs::directory_entry& entry = *it;
        std::error_code sec;
        bool isDir = entry.is_directory(sec);
        if (isDir) {
            // A link to a directory goes into neither list. An entry whose type cannot be read
            // counts as a file.
            if (subdirs && !entry.is_symlink(sec)) subdirs->push_back(entry.path().string());
        } else if (files) {
            files->push_back(entry.path().string());
        }
    }
    // A failing increment turns the iterator into the end iterator, which leaves the loop; without
    // this check a partial listing would pass for a complete one.
    if (ec) Throw(ec, dir);
}

std::vector<std::string> FileIO::ListFiles(const std::string& dir, std::string_view pattern, SearchOption option) {
    std::vector<std::string> out;
    std::vector<std::string> pending{dir};
    // Depth first, each directory's files before its subdirectories, subdirectories in
    // listing order.
    while (!pending.empty()) {
        std::string current = std::move(pending.back());
        pending.pop_back();
        std::vector<std::string> files, subdirs;
        // Without AllDirectories no subdirectories are collected, so the loop ends after `dir`
        // itself. The pattern applies to file names only; subdirectories are entered whatever they
        // are called.
        ListDirectory(current, &files, option == SearchOption::AllDirectories ? &subdirs : nullptr);
        for (auto& f : files)
            if (MatchesPattern(fs::path(f).filename().string(), pattern)) out.push_back(std::move(f));
        // Pushed in reverse because the stack hands out the last entry first: for subdirectories a
        // and b, a and everything below it come before b.
        for (auto it = subdirs.rbegin(); it != subdirs.rend(); ++it) pending.push_back(std::move(*it));
    }
    return out;
}

} // namespace Corvane
