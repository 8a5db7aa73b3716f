#include "net/ZipUtility.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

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

// Workers per extraction: min(hardware threads, 8), at least 2. Past eight the writers mostly
// queue on the target directory's lock (every file is created and renamed in it).
constexpr unsigned kMinWorkers = 2;
constexpr unsigned kMaxWorkers = 8;

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

Archive OpenZip(const std::string& zipFile) {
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

std::int64_t CountEntries(zip_t* archive, const std::string& zipFile) {
    zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) throw Engine::IOException(fmt::format("cannot read zip archive {}", zipFile));
    return count;
}

} // namespace

// The one handle on an opened archive. A libzip handle is not safe to use from two threads at
// once, so every call on it goes through the lock; the workers of an extraction inflate, check
// and write outside it. (A handle per worker would cost more than the waiting: opening one
// converts every entry's time stamp through mktime, which takes a lock of the C library's per
// entry.)
class ZipUtility::OpenedArchive {
public:
    explicit OpenedArchive(const std::string& zipFile)
        : m_zipFile(zipFile), m_archive(OpenZip(zipFile)), m_count(CountEntries(m_archive.get(), zipFile)) {}

    const std::string& zipFile() const { return m_zipFile; }
    std::int64_t count() const { return m_count; }

    // The handle, for calls made while holding mutex().
    zip_t* handle() { return m_archive.get(); }
    std::mutex& mutex() { return m_mutex; }

private:
    std::string m_zipFile;
    std::mutex m_mutex;
    Archive m_archive;
    std::int64_t m_count;
};

namespace {

using OpenedArchive = ZipUtility::OpenedArchive;

// An entry as the archive's directory describes it.
struct EntryInfo {
    zip_uint64_t index = 0;
    std::string name;  // as stored
    // Deflated and not encrypted: its raw data is read and the worker inflates and checks it
    // itself. Everything else (stored entries included) is read as libzip decodes and checks it.
    bool inflatedHere = false;
    std::optional<zip_uint64_t> streamSize;  // the bytes the stream yields, when known
    zip_uint64_t size = 0;                   // inflatedHere: the inflated size and its CRC
    zip_uint32_t crc = 0;
};

// One output file: every entry that writes it, in archive order. One worker writes them one
// after the other, so the later entry wins as it would in a walk of the archive.
struct OutputFile {
    std::string name;
    std::string path;
    std::string part;  // the staging file beside it
    std::vector<EntryInfo> entries;
};

struct Plan {
    std::vector<OutputFile> files;  // in the order of their first entry
    std::int64_t entriesWritingNothing = 0;
};

Plan MakePlan(OpenedArchive& opened, const std::string& targetDir) {
    std::lock_guard lock(opened.mutex());
    zip_t* archive = opened.handle();
    const std::string& zipFile = opened.zipFile();
    const std::int64_t count = opened.count();
    Plan plan;
    std::unordered_map<std::string, std::size_t> byName;
    for (std::int64_t i = 0; i < count; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0)
            throw Engine::IOException(
                fmt::format("cannot read zip archive {}: {}", zipFile, zip_strerror(archive)));
        std::string name = ZipUtility::OutputName(st.name);
        if (name.empty()) {
            ++plan.entriesWritingNothing;
            continue;
        }
        EntryInfo entry;
        entry.index = index;
        entry.name = st.name;
        constexpr zip_uint64_t kInflatable = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC |
                                             ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        if ((st.valid & kInflatable) == kInflatable && st.comp_method == ZIP_CM_DEFLATE &&
            st.encryption_method == ZIP_EM_NONE) {
            entry.inflatedHere = true;
            entry.streamSize = st.comp_size;
            entry.size = st.size;
            entry.crc = st.crc;
        } else if (st.valid & ZIP_STAT_SIZE) {
            entry.streamSize = st.size;
        }
        auto [it, added] = byName.try_emplace(name, plan.files.size());
        if (added) plan.files.push_back(OutputFile{name, targetDir + "/" + name, {}, {}});
        plan.files[it->second].entries.push_back(std::move(entry));
    }
    // A staging name is never the name of another output file nor another file's staging
    // name: files are written side by side, and an archive may hold both "x" and "x.part".
    std::unordered_set<std::string> taken;
    for (const OutputFile& file : plan.files) taken.insert(file.name);
    for (OutputFile& file : plan.files) {
        std::string part = file.name + ".part";
        while (taken.contains(part)) part += ".part";
        file.part = targetDir + "/" + part;
        taken.insert(std::move(part));
    }
    return plan;
}

// One entry's data: raw with ZIP_FL_COMPRESSED, otherwise as libzip decodes and checks it. The
// entry is opened with its first read and closed with its last, in the same hold of the lock,
// so a small entry takes the lock once.
class EntryStream {
public:
    EntryStream(OpenedArchive& archive, const EntryInfo& entry, zip_flags_t flags)
        : m_archive(archive), m_entry(entry), m_flags(flags), m_left(entry.streamSize) {}
    ~EntryStream() {
        if (!m_file) return;
        std::lock_guard lock(m_archive.mutex());
        zip_fclose(m_file);
    }
    EntryStream(const EntryStream&) = delete;
    EntryStream& operator=(const EntryStream&) = delete;

    // Up to size bytes (fewer only at the end); 0 at the end of the data.
    std::size_t Read(char* buffer, std::size_t size) {
        if (m_ended) return 0;
        std::lock_guard lock(m_archive.mutex());
        zip_t* archive = m_archive.handle();
        if (!m_file) {
            m_file = zip_fopen_index(archive, m_entry.index, m_flags);
            if (!m_file)
                throw Engine::IOException(
                    fmt::format("cannot read zip entry {}: {}", m_entry.name, zip_strerror(archive)));
        }
        std::size_t got = 0;
        while (got < size) {
            const zip_int64_t n = zip_fread(m_file, buffer + got, size - got);
            if (n < 0) throw Failed();
            if (n == 0) {
                m_ended = true;
                break;
            }
            got += static_cast<std::size_t>(n);
            if (m_left) *m_left -= std::min<zip_uint64_t>(*m_left, static_cast<zip_uint64_t>(n));
            if (m_left && *m_left == 0) {
                // libzip checks a decoded entry's CRC on the read that finds the end.
                char probe;
                const zip_int64_t extra = zip_fread(m_file, &probe, 1);
                if (extra < 0) throw Failed();
                if (extra > 0)
                    throw Engine::IOException(
                        fmt::format("cannot read zip entry {}: more data than the archive lists", m_entry.name));
                m_ended = true;
                break;
            }
        }
        if (m_ended) zip_fclose(std::exchange(m_file, nullptr));
        return got;
    }

private:
    Engine::IOException Failed() const {
        return Engine::IOException(
            fmt::format("cannot read zip entry {}: {}", m_entry.name, zip_file_strerror(m_file)));
    }

    OpenedArchive& m_archive;
    const EntryInfo& m_entry;
    const zip_flags_t m_flags;
    std::optional<zip_uint64_t> m_left;
    zip_file_t* m_file = nullptr;
    bool m_ended = false;
};


// What the workers of one extraction share with the thread that called UnZip.
struct Shared {
    Shared(const Plan& plan, OpenedArchive& archive) : plan(plan), archive(archive) {}

    const Plan& plan;
    OpenedArchive& archive;
    std::atomic<std::size_t> next{0};  // the next file to take
    // Entries from this index on are not started, and abandoned when under way: the index of
    // the earliest failed entry (a walk of the archive would not have got past it), or 0 once
    // the caller has given up.
    std::atomic<zip_uint64_t> limit{std::numeric_limits<zip_uint64_t>::max()};

    std::mutex mutex;
    std::condition_variable changed;
    std::int64_t entriesDone = 0;  // guarded by mutex, as are the three below
    unsigned running = 0;
    std::exception_ptr error;
    zip_uint64_t errorEntry = std::numeric_limits<zip_uint64_t>::max();

    bool Past(zip_uint64_t index) const { return index >= limit.load(std::memory_order_relaxed); }
    void Limit(zip_uint64_t index) {
        zip_uint64_t now = limit.load(std::memory_order_relaxed);
        while (index < now && !limit.compare_exchange_weak(now, index, std::memory_order_relaxed)) {
        }
    }

    void EntryDone() {
        {
            std::lock_guard lock(mutex);
            ++entriesDone;
        }
        changed.notify_one();
    }
    // Of several failures the one of the earliest entry is raised, as a walk in order would.
    void Fail(zip_uint64_t entry, std::exception_ptr e) {
        Limit(entry);
        std::lock_guard lock(mutex);
        if (!error || entry < errorEntry) error = std::move(e), errorEntry = entry;
    }
    void WorkerEnded() {
        {
            std::lock_guard lock(mutex);
            --running;
        }
        changed.notify_one();
    }
};

// Thrown inside a worker when the extraction stops short of the entry it copies.
struct Stopped {};

void WriteAll(int fd, const char* data, std::size_t size, const std::string& path) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            throw Engine::IOException(fmt::format("cannot write {}: {}", path, std::strerror(n < 0 ? errno : ENOSPC)));
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// A worker's buffers and its inflate state, reused from entry to entry.
class WorkerState {
public:
    WorkerState() : input(kCopyBufferSize), output(kCopyBufferSize) {
        if (inflateInit2(&m_stream, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
    }
    ~WorkerState() { inflateEnd(&m_stream); }
    WorkerState(const WorkerState&) = delete;
    WorkerState& operator=(const WorkerState&) = delete;

    z_stream& Inflater() {
        inflateReset(&m_stream);
        return m_stream;
    }

    std::vector<char> input;
    std::vector<char> output;

private:
    z_stream m_stream{};
};

// A raw deflate stream from `in`, inflated to `out`; its size and CRC checked against the
// archive's directory.
void Inflate(EntryStream& in, int out, const EntryInfo& entry, const std::string& path, WorkerState& state,
             const Shared& shared) {
    z_stream& z = state.Inflater();
    auto damaged = [&](const char* what) {
        return Engine::IOException(fmt::format("cannot read zip entry {}: {}", entry.name, what));
    };
    uLong crc = crc32_z(0, Z_NULL, 0);
    zip_uint64_t produced = 0;
    bool inputEnded = false;
    for (;;) {
        if (shared.Past(entry.index)) throw Stopped{};
        if (z.avail_in == 0 && !inputEnded) {
            std::size_t n = in.Read(state.input.data(), state.input.size());
            inputEnded = n == 0;
            z.next_in = reinterpret_cast<Bytef*>(state.input.data());
            z.avail_in = static_cast<uInt>(n);
        }
        z.next_out = reinterpret_cast<Bytef*>(state.output.data());
        z.avail_out = static_cast<uInt>(state.output.size());
        const int result = inflate(&z, Z_NO_FLUSH);
        const std::size_t got = state.output.size() - z.avail_out;
        if (got > 0) {
            crc = crc32_z(crc, reinterpret_cast<const Bytef*>(state.output.data()), got);
            produced += got;
            WriteAll(out, state.output.data(), got, path);
        }
        if (result == Z_STREAM_END) break;
        // No progress without more input, and there is none.
        if (result == Z_BUF_ERROR && inputEnded) throw damaged("Premature end of file");
        if (result != Z_OK && result != Z_BUF_ERROR) throw damaged("Compression error");
    }
    if (produced != entry.size || crc != entry.crc) throw damaged("CRC error");
}

// Writes one entry to path. The data goes to a file beside the target (`part`) that is renamed
// over it only once complete, so a run killed mid-way never leaves a half-written file under
// the target's name (a bundle, say) - only a ".part" file that the next extraction replaces.
void WriteEntry(Shared& shared, const EntryInfo& entry, const OutputFile& file, WorkerState& state) {
    const std::string& path = file.path;
    const std::string& part = file.part;
    EntryStream in(shared.archive, entry, entry.inflatedHere ? ZIP_FL_COMPRESSED : 0);
    // Plain descriptors: stdio's open and close take one lock shared by every thread.
    int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) throw Engine::IOException(fmt::format("cannot write {}: {}", path, std::strerror(errno)));
    struct RemovePart {
        int& out;
        const std::string& part;
        bool keep = false;
        ~RemovePart() {
            if (keep) return;
            if (out >= 0) ::close(out);
            ::unlink(part.c_str());
        }
    } cleanup{out, part};

    if (entry.inflatedHere) {
        Inflate(in, out, entry, path, state, shared);
    } else {
        for (;;) {
            if (shared.Past(entry.index)) throw Stopped{};
            const std::size_t n = in.Read(state.output.data(), state.output.size());
            if (n == 0) break;
            WriteAll(out, state.output.data(), n, path);
        }
    }
    // A full disk often shows only when the file is closed.
    if (::close(std::exchange(out, -1)) != 0)
        throw Engine::IOException(fmt::format("cannot write {}: {}", path, std::strerror(errno)));
    if (std::rename(part.c_str(), path.c_str()) != 0)
        throw Engine::IOException(fmt::format("cannot write {}: {}", path, std::strerror(errno)));
    cleanup.keep = true;
}

// One worker: output files taken in archive order until none is left or the extraction stops.
void Work(Shared& shared) {
    zip_uint64_t current = 0;
    try {
        WorkerState state;
        const std::vector<OutputFile>& files = shared.plan.files;
        for (;;) {
            const std::size_t at = shared.next.fetch_add(1, std::memory_order_relaxed);
            // Files come in the order of their first entries: once one is past the limit, all are.
            if (at >= files.size() || shared.Past(files[at].entries.front().index)) break;
            for (const EntryInfo& entry : files[at].entries) {
                if (shared.Past(entry.index)) break;
                current = entry.index;
                WriteEntry(shared, entry, files[at], state);
                shared.EntryDone();
            }
        }
    } catch (const Stopped&) {
    } catch (...) {
        shared.Fail(current, std::current_exception());
    }
    shared.WorkerEnded();
}

unsigned WorkerCount(std::size_t files) {
    const unsigned limit = std::clamp(std::thread::hardware_concurrency(), kMinWorkers, kMaxWorkers);
    return static_cast<unsigned>(std::min<std::size_t>(limit, files));
}

} // namespace

std::shared_ptr<ZipUtility::OpenedArchive> ZipUtility::Open(const std::string& zipFile) {
    return std::make_shared<OpenedArchive>(zipFile);
}

std::int32_t ZipUtility::EntryCount(const OpenedArchive& archive) { return static_cast<std::int32_t>(archive.count()); }

std::int32_t ZipUtility::GetZipFileCount(const std::string& zipFile) { return EntryCount(*Open(zipFile)); }

std::string ZipUtility::OutputName(const std::string& entryName) {
    std::size_t slash = entryName.find_last_of('/');
    std::string name = slash == std::string::npos ? entryName : entryName.substr(slash + 1);
    // "." and ".." name the target directory or its parent, not a file in it.
    if (name == "." || name == "..") return {};
    return name;
}

void ZipUtility::UnZip(const std::string& zipFile, const std::string& targetDir, Engine::Action callBack) {
    Extract(Open(zipFile), targetDir, std::move(callBack));
}

void ZipUtility::Extract(const std::shared_ptr<OpenedArchive>& archive, const std::string& targetDir,
                         Engine::Action callBack) {
    if (!archive) throw Engine::ArgumentException("no archive to extract");
    FileUtils::MakeSureDirExist(targetDir);
    const Plan plan = MakePlan(*archive, targetDir);

    Shared shared(plan, *archive);
    const unsigned workers = WorkerCount(plan.files.size());
    std::vector<std::thread> threads;
    threads.reserve(workers);
    // However this call ends, no worker outlives it.
    struct JoinAll {
        Shared& shared;
        std::vector<std::thread>& threads;
        ~JoinAll() {
            shared.Limit(0);
            for (auto& t : threads) t.join();
        }
    } join{shared, threads};
    for (unsigned i = 0; i < workers; ++i) {
        {
            std::lock_guard lock(shared.mutex);
            ++shared.running;
        }
        try {
            threads.emplace_back(Work, std::ref(shared));
        } catch (const std::system_error&) {
            // Fewer threads than asked for still do all the work; none at all is a failure.
            std::lock_guard lock(shared.mutex);
            --shared.running;
            if (i == 0) throw;
            break;
        }
    }

    // The caller's callback runs here, on the calling thread, once per entry: first for the
    // entries that write nothing, then as the workers finish theirs.
    std::int64_t reported = 0;
    auto report = [&](std::int64_t upTo) {
        for (; reported < upTo; ++reported)
            if (callBack) callBack();
    };
    report(plan.entriesWritingNothing);
    for (;;) {
        std::int64_t done = 0;
        bool ended = false;
        {
            std::unique_lock lock(shared.mutex);
            shared.changed.wait(lock, [&] {
                return plan.entriesWritingNothing + shared.entriesDone > reported || shared.running == 0;
            });
            done = shared.entriesDone;
            ended = shared.running == 0;
        }
        report(plan.entriesWritingNothing + done);
        if (ended) break;
    }
    std::exception_ptr error;
    {
        std::lock_guard lock(shared.mutex);
        error = shared.error;
    }
    if (error) std::rethrow_exception(error);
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
