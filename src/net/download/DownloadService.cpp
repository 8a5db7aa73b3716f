/*
 * Static calls put requests into a waiting queue, and one component drives that queue from its
 * per-frame Update. A request moves to the downloading list when a slot is free, its routine is
 * started there, and Update then only watches its state: success removes it, failure resets it and
 * pauses the whole queue. Batches hold the same request objects and are stepped after the
 * requests, so they observe without controlling. The instance must exist before anything is
 * queued, while settings and events are file-level statics that work without it. One mutex guards
 * the subscriber lists, another the free space query.
 */
#include "net/download/DownloadService.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "engine/base/Event.h"
#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"
#include "engine/net/Reachability.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/runtime/Time.h"
#include "lua/bind/ClassBuilder.h"

namespace Corvane::Service {

using Download::DownloadBatch;
using Download::DownloadRequest;
using Download::State;

namespace {

Engine::Ref<DownloadService> s_instance;

// Settings are read where they are used: a new limit or interval counts from the next Update, but
// resuming is read when a handler is constructed, so a handler that already exists keeps the mode
// it was created with.
std::atomic<bool> s_breakPointResume{false};
std::atomic<std::int32_t> s_maxDownloading{1};
std::atomic<float> s_netcheckInterval{3.0f};

// The subscriber lists are copied on write: a raise works on the list it read under the lock,
// so subscribing from another thread never disturbs a raise under way.
std::mutex s_eventLock;
// Byte and count arguments come as total first, then downloaded. For onProgress the total is 0
// while the length of the answer is unknown, so subscribers must not divide by it unchecked.
Engine::Event<std::int64_t, std::int64_t> s_onProgress;
Engine::Event<bool> s_onComplete;
Engine::Event<const std::string&, std::int64_t, std::int64_t> s_onBatchCount;
Engine::Event<const std::string&, std::int64_t, std::int64_t> s_onBatchBytes;

template <class E, class L>
void Subscribe(E& event, const L& listener) {
    std::lock_guard lock(s_eventLock);
    event.Add(listener);
}

template <class E, class L>
void Unsubscribe(E& event, const L& listener) {
    std::lock_guard lock(s_eventLock);
    if (!event.Empty()) event.Remove(listener);
}

template <class E, class... A>
void Raise(const E& event, A&&... args) {
    // The copy is invoked after the lock is released, so a subscriber may add or remove handlers
    // from inside its own call. Invoking under the lock would deadlock there, since the mutex is
    // not recursive. Such a change counts from the next raise.
    E snapshot;
    {
        std::lock_guard lock(s_eventLock);
        if (event.Empty()) return;
        snapshot = event;
    }
    snapshot.Invoke(std::forward<A>(args)...);
}

std::mutex s_freeSpaceLock;
DownloadService::FreeSpaceQuery s_freeSpaceQuery;

// Both letter cases pass, because the handler lowers the expected digest before comparing. The
// characters are taken as unsigned char since isxdigit is undefined for negative values.
bool IsMd5Text(const std::string& text) {
    return text.size() == 32 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// Callers run this before they queue anything, so a malformed digest throws with the queue
// unchanged. Empty text means no check and passes.
void CheckMd5(const std::string& md5, const std::string& url) {
    if (!md5.empty() && !IsMd5Text(md5))
        throw Engine::ArgumentException("the md5 of " + url + " is not 32 hexadecimal digits: '" + md5 + "'");
}

// The suffix must stay the same as the one XCDownloadHandler appends, or kept bytes would go
// uncounted. A missing file, or something other than a regular file, counts as 0.
std::int64_t TempBytes(const std::string& savePath) {
    struct stat st {};
    const std::string temp = savePath + ".temp";
    return ::stat(temp.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
}

// The nearest directory at or above the file's directory that exists: where it will be created.
std::string ExistingDirectoryOf(const std::string& filePath) {
    namespace fs = std::filesystem;
    // For "/data/a/b/f.bin" with only "/data" present, the walk tries "/data/a/b", then "/data/a",
    // and stops at "/data".
    fs::path dir = fs::path(filePath).parent_path();
    std::error_code ec;
    while (!dir.empty() && !fs::is_directory(dir, ec)) {
        // The parent of a root is the root itself, so without this test the loop would never end
        // when the root cannot be examined.
        if (dir == dir.parent_path()) break;
        dir = dir.parent_path();
    }
    // A relative path can run out of parents: "x/f.bin" with no "x" ends empty, which stands for
    // the current directory.
    return dir.empty() ? "." : dir.string();
}

// Used for the log text only; 1572864 bytes become 1.5. The comparison itself is made in whole
// bytes.
double Megabytes(std::int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

Engine::Event<std::int64_t, std::int64_t>& OnProgressEvent() { return s_onProgress; }
Engine::Event<bool>& OnCompleteEvent() { return s_onComplete; }
Engine::Event<const std::string&, std::int64_t, std::int64_t>& OnBatchCountEvent() { return s_onBatchCount; }
Engine::Event<const std::string&, std::int64_t, std::int64_t>& OnBatchBytesEvent() { return s_onBatchBytes; }

} // namespace

template <class R>
void DownloadService::Describe(R& r) {
    r.property("breakPointResume", &DownloadService::breakPointResume, &DownloadService::set_breakPointResume);
    r.property("maxDownloading", &DownloadService::maxDownloading, &DownloadService::set_maxDownloading);
    r.property("netcheckInterval", &DownloadService::netcheckInterval, &DownloadService::set_netcheckInterval);
    // Scripts subscribe with DownloadService.onProgress:Add(fn) and :Remove(fn); they do so on the
    // main thread, where the events are raised, so they share the lists without the lock.
    r.event("onProgress", &OnProgressEvent);
    r.event("onComplete", &OnCompleteEvent);
    r.event("onBatchCount", &OnBatchCountEvent);
    r.event("onBatchBytes", &OnBatchBytesEvent);
    // Unlike the event objects above, these go through Subscribe and Unsubscribe and therefore
    // take the lock.
    r.method("add_onProgress", &DownloadService::add_onProgress);
    r.method("remove_onProgress", &DownloadService::remove_onProgress);
    r.method("add_onComplete", &DownloadService::add_onComplete);
    r.method("remove_onComplete", &DownloadService::remove_onComplete);
    r.method("add_onBatchCount", &DownloadService::add_onBatchCount);
    r.method("remove_onBatchCount", &DownloadService::remove_onBatchCount);
    r.method("add_onBatchBytes", &DownloadService::add_onBatchBytes);
    r.method("remove_onBatchBytes", &DownloadService::remove_onBatchBytes);
    r.method("Init", &DownloadService::Init);
    // Scripts choose overloads by argument count and types; each C++ default is a shorter form.
    // An md5 of nil checks nothing.
    using OptionalText = std::optional<std::string>;
    using OptionalSizes = std::optional<std::vector<std::int64_t>>;
    using OptionalTexts = std::optional<std::vector<std::string>>;
    r.method("Start", +[](const std::string& url, const std::string& path, const ProgressHandler& action,
                          const CompleteHandler& complete, std::int64_t size, const OptionalText& md5) {
        Start(url, path, action, complete, size, md5.value_or(""));
    });
    r.method("Start", +[](const std::string& url, const std::string& path, const ProgressHandler& action,
                          const CompleteHandler& complete, std::int64_t size) { Start(url, path, action, complete, size); });
    r.method("Start", +[](const std::string& url, const std::string& path, const ProgressHandler& action,
                          const CompleteHandler& complete) { Start(url, path, action, complete); });
    r.method("Start", +[](const std::string& url, const std::string& path, std::int64_t size, const OptionalText& md5) {
        Start(url, path, size, md5.value_or(""));
    });
    r.method("Start", +[](const std::string& url, const std::string& path, std::int64_t size) { Start(url, path, size); });
    r.method("Start", +[](const std::string& url, const std::string& path) { Start(url, path); });
    // The batch forms pass on the result of Start, so a script can tell that a batch was refused
    // for lack of space.
    r.method("Start", +[](const std::vector<std::string>& urls, const std::vector<std::string>& paths) {
        return Start(urls, paths);
    });
    r.method("Start", +[](const std::vector<std::string>& urls, const std::vector<std::string>& paths,
                          const OptionalSizes& sizes) { return Start(urls, paths, sizes); });
    r.method("Start", +[](const std::vector<std::string>& urls, const std::vector<std::string>& paths,
                          const OptionalSizes& sizes, const std::string& name) { return Start(urls, paths, sizes, name); });
    // Start is overloaded, so its address alone is ambiguous; the cast picks the batch form with
    // all five parameters.
    r.method("Start", static_cast<bool (*)(const std::vector<std::string>&, const std::vector<std::string>&,
                                           const OptionalSizes&, const std::string&, const OptionalTexts&)>(
                          &DownloadService::Start));
    r.method("DeleteEvent", &DownloadService::DeleteEvent);
}

CORVANE_DEFINE_TYPE(DownloadService, "DownloadService")
CORVANE_LUA_EXPORT(DownloadService)

bool DownloadService::breakPointResume() { return s_breakPointResume.load(); }
void DownloadService::set_breakPointResume(bool value) { s_breakPointResume.store(value); }
std::int32_t DownloadService::maxDownloading() { return s_maxDownloading.load(); }
// Any value is stored as given; Update treats a negative one as 0.
void DownloadService::set_maxDownloading(std::int32_t value) { s_maxDownloading.store(value); }
float DownloadService::netcheckInterval() { return s_netcheckInterval.load(); }
void DownloadService::set_netcheckInterval(float value) { s_netcheckInterval.store(value); }

void DownloadService::add_onProgress(const ProgressHandler& h) { Subscribe(s_onProgress, h); }
void DownloadService::remove_onProgress(const ProgressHandler& h) { Unsubscribe(s_onProgress, h); }
void DownloadService::add_onComplete(const CompleteHandler& h) { Subscribe(s_onComplete, h); }
void DownloadService::remove_onComplete(const CompleteHandler& h) { Unsubscribe(s_onComplete, h); }
void DownloadService::add_onBatchCount(const BatchHandler& h) { Subscribe(s_onBatchCount, h); }
void DownloadService::remove_onBatchCount(const BatchHandler& h) { Unsubscribe(s_onBatchCount, h); }
void DownloadService::add_onBatchBytes(const BatchHandler& h) { Subscribe(s_onBatchBytes, h); }
void DownloadService::remove_onBatchBytes(const BatchHandler& h) { Unsubscribe(s_onBatchBytes, h); }

// The report does not say which download it belongs to. With more than one transfer running,
// subscribers receive the figures of all of them interleaved.
void DownloadService::CallProgress(std::int64_t total, std::int64_t downloaded) {
    Raise(s_onProgress, total, downloaded);
}
// Handlers pass true once the file is in place, and false for a digest mismatch or a temporary
// file that has vanished. An answer rejected for its status, such as 404, or a failed move raises
// nothing here and shows only in the request's state.
void DownloadService::CallComplete(bool isComplete) { Raise(s_onComplete, isComplete); }
void DownloadService::CallBatchCount(const std::string& name, std::int64_t total, std::int64_t downloaded) {
    Raise(s_onBatchCount, name, total, downloaded);
}
void DownloadService::CallBatchBytes(const std::string& name, std::int64_t total, std::int64_t downloaded) {
    Raise(s_onBatchBytes, name, total, downloaded);
}

void DownloadService::Init() {
    auto go = Engine::GameObject::Create("DownloadService");
    // The queue lives in the component's members, so it must outlast scene changes along with its
    // object.
    Engine::Object::DontDestroyOnLoad(go);
    s_instance = go->AddComponent<DownloadService>();
}

DownloadService* DownloadService::instance() { return Engine::IsNull(s_instance) ? nullptr : s_instance.get(); }

DownloadService& DownloadService::Required() {
    DownloadService* service = instance();
    if (!service) throw Engine::InvalidOperationException("DownloadService is not initialised");
    return *service;
}

// Only appends; the transfer begins in a later Update. Constructing the request also constructs
// its handler, which with resuming off deletes a leftover temporary file at this point. The
// returned reference lets a batch watch the very object the queue runs.
Engine::Ref<DownloadRequest> DownloadService::Enqueue(const std::string& url, const std::string& path,
                                                      std::int64_t size, const std::string& md5) {
    auto request = Engine::New<DownloadRequest>(url, path, size, md5);
    m_waitRequests.push_back(request);
    return request;
}

void DownloadService::Start(const std::string& downloadUrl, const std::string& savePath,
                            const ProgressHandler& action, const CompleteHandler& complete, std::int64_t size,
                            const std::string& md5) {
    // Both checks can throw, so they come before the queue and the events are touched: a failed
    // call leaves no request and no subscription behind.
    DownloadService& service = Required();
    CheckMd5(md5, downloadUrl);
    service.Enqueue(downloadUrl, savePath, size, md5);
    // The handlers join the shared events, so they also hear about downloads started by others.
    add_onProgress(action);
    add_onComplete(complete);
}

void DownloadService::Start(const std::string& downloadUrl, const std::string& savePath, std::int64_t size,
                            const std::string& md5) {
    DownloadService& service = Required();
    CheckMd5(md5, downloadUrl);
    service.Enqueue(downloadUrl, savePath, size, md5);
}

bool DownloadService::Start(const std::vector<std::string>& downloadUrls, const std::vector<std::string>& savePaths,
                            const std::optional<std::vector<std::int64_t>>& sizes, const std::string& batchName,
                            const std::optional<std::vector<std::string>>& md5s) {
    DownloadService& service = Required();
    if (savePaths.size() < downloadUrls.size() || (sizes && sizes->size() < downloadUrls.size()))
        throw Engine::ArgumentException("every download url needs a save path (and a size when sizes are given)");
    // Returns a reference, so the fallback has to be a static string that outlives the call. With
    // three urls and one digest, indexes 1 and 2 get the empty text.
    auto md5Of = [&md5s](std::size_t i) -> const std::string& {
        static const std::string none;
        return md5s && i < md5s->size() ? (*md5s)[i] : none;
    };
    // Every digest is checked before the first request is queued; checking inside the queueing
    // loop could throw with half a batch already waiting.
    for (std::size_t i = 0; i < downloadUrls.size(); ++i) CheckMd5(md5Of(i), downloadUrls[i]);
    // Paths and sizes may be longer than the urls, so both are cut to the url count: with 2 urls
    // and 5 paths only the first 2 are measured. Without sizes there is nothing to add up and the
    // check is skipped.
    if (sizes && !HasSpaceFor({savePaths.begin(), savePaths.begin() + static_cast<std::ptrdiff_t>(downloadUrls.size())},
                              {sizes->begin(), sizes->begin() + static_cast<std::ptrdiff_t>(downloadUrls.size())},
                              batchName))
        return false;
    auto batch = Engine::New<DownloadBatch>(batchName);
    for (std::size_t i = 0; i < downloadUrls.size(); ++i)
        batch->AddRequest(service.Enqueue(downloadUrls[i], savePaths[i], sizes ? (*sizes)[i] : 0, md5Of(i)));
    service.m_batches.push_back(std::move(batch));
    return true;
}

void DownloadService::set_freeSpaceQuery(FreeSpaceQuery query) {
    std::lock_guard lock(s_freeSpaceLock);
    s_freeSpaceQuery = std::move(query);
}

std::int64_t DownloadService::FreeSpace(const std::string& directory) {
    FreeSpaceQuery query;
    {
        std::lock_guard lock(s_freeSpaceLock);
        query = s_freeSpaceQuery;
    }
    // Called on a copy, outside the lock, so a slow query blocks nobody and may itself replace the
    // query.
    if (query) return query(directory);
    struct statvfs st {};
    if (::statvfs(directory.c_str(), &st) != 0) return -1;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 bytes give 4096000.
    return static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
}

bool DownloadService::HasSpaceFor(const std::vector<std::string>& savePaths, const std::vector<std::int64_t>& sizes,
                                  const std::string& batchName) {
    // Per file system: the bytes still to come, and what it has free.
    struct Need {
        std::int64_t bytes = 0;
        std::int64_t available = -1;
    };
    // Summed per device rather than per directory, because two directories on one file system draw
    // on the same free space: 60 MB for each need 120 MB together.
    std::map<dev_t, Need> needs;
    // Remembers the device by parent directory, so many files in one folder cost a single walk and
    // stat.
    std::unordered_map<std::string, dev_t> deviceOfDir;
    const bool resume = breakPointResume();
    for (std::size_t i = 0; i < savePaths.size(); ++i) {
        // With resuming on, a 100 MB file with 30 MB kept needs 70 MB more; with it off the
        // transfer starts at byte 0 and the full size counts.
        std::int64_t bytes = sizes[i] - (resume ? TempBytes(savePaths[i]) : 0);
        if (bytes <= 0) continue;
        const std::string parent = std::filesystem::path(savePaths[i]).parent_path().string();
        auto known = deviceOfDir.find(parent);
        if (known == deviceOfDir.end()) {
            const std::string dir = ExistingDirectoryOf(savePaths[i]);
            struct stat st {};
            if (::stat(dir.c_str(), &st) != 0) continue;  // nothing to measure: the transfer will tell
            known = deviceOfDir.emplace(parent, st.st_dev).first;
            // Free space is asked once per device, through the first directory met on it.
            if (needs.find(st.st_dev) == needs.end()) needs[st.st_dev].available = FreeSpace(dir);
        }
        needs[known->second].bytes += bytes;
    }
    for (const auto& [device, need] : needs) {
        // A negative answer means unknown and does not block the batch. An exact fit passes. The
        // first device that falls short decides, so only that one is logged.
        if (need.available < 0 || need.bytes <= need.available) continue;
        Engine::Debug::LogError(fmt::format("not enough free space for batch \"{}\": needs {:.1f} MB, {:.1f} MB available",
                                            batchName, Megabytes(need.bytes), Megabytes(need.available)));
        return false;
    }
    return true;
}

// Ends the subscriptions only; a download that is queued or running carries on.
void DownloadService::DeleteEvent(const ProgressHandler& action, const CompleteHandler& complete) {
    remove_onProgress(action);
    remove_onComplete(complete);
}

void DownloadService::Update() {
    // Read once per frame: the same answer decides whether to pause and whether a pause ends.
    const bool reachable =
        Engine::Reachability::internetReachability() != Engine::NetworkReachability::NotReachable;
    if (!reachable) m_netchecking = true;

    // A pause ends only when an interval runs out with the network reachable; otherwise another
    // interval begins. With an interval of 3.0 and frames of 0.5 the seventh frame reaches 3.5 and
    // ends it, and work resumes on the eighth. Until then no request is started or examined and no
    // batch is stepped, though transfers under way are not stopped.
    if (m_netchecking) {
        m_timer += Engine::Time::deltaTime();
        if (m_timer > netcheckInterval()) {
            m_timer = 0;
            if (reachable) m_netchecking = false;
        }
        return;
    }

    // Clamped before the cast, since a negative number turned into size_t would be huge and lift
    // the limit. A limit of 0 starts nothing new, and lowering it leaves requests already in the
    // list alone.
    const auto limit = static_cast<std::size_t>(std::max(0, maxDownloading()));
    while (!m_waitRequests.empty() && m_downloadingRequests.size() < limit) {
        m_downloadingRequests.push_back(std::move(m_waitRequests.front()));
        m_waitRequests.pop_front();
    }

    // Indexed: a routine's first step runs inside StartCoroutine and may raise events whose
    // subscribers queue more requests.
    for (std::size_t i = 0; i < m_downloadingRequests.size(); ++i) {
        Engine::Ref<DownloadRequest> request = m_downloadingRequests[i];
        switch (request->state()) {
        case State::Wait:
            // The first step of the routine leaves Wait, which keeps the next frame from starting
            // the same request again. If the file cannot be opened the state is already Error
            // here, and the next examined frame handles it.
            StartCoroutine(request->Download());
            break;
        case State::Success:
            // Collected and erased after the loop, because erasing here would shift the next
            // request into this index and skip it.
            m_removeRequests.push_back(request);
            break;
        case State::Error:
            // The request returns to Wait but keeps its slot, so it restarts before queued ones
            // can take its place. The pause begins with the next frame; the remaining requests are
            // still handled in this one.
            request->Reset();
            m_netchecking = true;
            break;
        default:
            break;
        }
    }
    for (const auto& done : m_removeRequests)
        std::erase(m_downloadingRequests, done);
    // Drops the extra references, so a finished request lives on only where something else, such
    // as its batch, holds it. The freed slots are filled on the next working frame.
    m_removeRequests.clear();

    // Step raises batch events, and a subscriber may start another batch and grow this vector. The
    // index and the copied reference stay valid when it reallocates, where an iterator would not;
    // the new batch is stepped in the same frame.
    for (std::size_t i = 0; i < m_batches.size(); ++i) {
        Engine::Ref<DownloadBatch> batch = m_batches[i];
        if (batch->Step() == State::Done) m_removeBatches.push_back(batch);
    }
    for (const auto& done : m_removeBatches)
        std::erase(m_batches, done);
    m_removeBatches.clear();
}

} // namespace Corvane::Service
