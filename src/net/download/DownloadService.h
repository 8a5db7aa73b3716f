#pragma once
// The download queue: runs at most `maxDownloading` requests at a time, retries failed ones
// after a pause in which it waits for the network, and reports named batches by count and bytes.
// Progress and completion of every download go through the static events.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/IService.h"
#include "engine/base/Delegate.h"
#include "engine/object/Behaviour.h"
#include "net/download/DownloadBatch.h"
#include "net/download/DownloadRequest.h"

namespace Corvane::Service {

class DownloadService : public Engine::Behaviour, public IService {
    CORVANE_OBJECT(DownloadService, Engine::Behaviour)
public:
    using ProgressHandler = Engine::Delegate<void(std::int64_t, std::int64_t)>;
    using CompleteHandler = Engine::Delegate<void(bool)>;
    using BatchHandler = Engine::Delegate<void(const std::string&, std::int64_t, std::int64_t)>;

    std::string servicename() const override { return "DownloadService"; }

    // Settings. With resuming off a request's stale temporary file is deleted whenever its
    // handler is created; with it on, the next attempt continues after the bytes on disk.
    static bool breakPointResume();
    static void set_breakPointResume(bool value);
    static std::int32_t maxDownloading();
    static void set_maxDownloading(std::int32_t value);
    // Seconds of scaled game time of each pause after a failure or a loss of network.
    static float netcheckInterval();
    static void set_netcheckInterval(float value);

    // The events. Adding and removing is safe from any thread; a subscriber is removed by the
    // identity it was added with.
    static void add_onProgress(const ProgressHandler& handler);
    static void remove_onProgress(const ProgressHandler& handler);
    static void add_onComplete(const CompleteHandler& handler);
    static void remove_onComplete(const CompleteHandler& handler);
    static void add_onBatchCount(const BatchHandler& handler);
    static void remove_onBatchCount(const BatchHandler& handler);
    static void add_onBatchBytes(const BatchHandler& handler);
    static void remove_onBatchBytes(const BatchHandler& handler);

    static void CallProgress(std::int64_t total, std::int64_t downloaded);
    static void CallComplete(bool isComplete);
    static void CallBatchCount(const std::string& name, std::int64_t total, std::int64_t downloaded);
    static void CallBatchBytes(const std::string& name, std::int64_t total, std::int64_t downloaded);

    // Creates the persistent object "DownloadService" and makes its component the instance.
    static void Init();
    static DownloadService* instance();

    // Queue a download. Without an instance (before Init) these throw
    // Engine::InvalidOperationException. `md5` is the file's expected digest (32 hex digits in
    // either case; "" for none): bytes that digest otherwise are deleted, the download reports
    // onComplete(false), logs what was expected and what arrived, and is retried like a failed
    // transfer. Another text throws Engine::ArgumentException. The subscriptions of the first
    // form stay until DeleteEvent.
    static void Start(const std::string& downloadUrl, const std::string& savePath, const ProgressHandler& action,
                      const CompleteHandler& complete, std::int64_t size = 0, const std::string& md5 = "");
    static void Start(const std::string& downloadUrl, const std::string& savePath, std::int64_t size = 0,
                      const std::string& md5 = "");
    // A batch: one request per url, in order. The save paths (and the sizes when given) must be
    // as long as `downloadUrls` (Engine::ArgumentException otherwise, and nothing is queued);
    // `md5s` may be shorter, "" and missing entries checking nothing. When the declared sizes
    // (less the bytes already kept in temporary files) do not fit the free space of their file
    // system, the batch is refused with an error log: nothing is queued and the result is false.
    static bool Start(const std::vector<std::string>& downloadUrls, const std::vector<std::string>& savePaths,
                      const std::optional<std::vector<std::int64_t>>& sizes = std::nullopt,
                      const std::string& batchName = "",
                      const std::optional<std::vector<std::string>>& md5s = std::nullopt);
    static void DeleteEvent(const ProgressHandler& action, const CompleteHandler& complete);

    // What the queue holds now.
    std::size_t waitingCount() const { return m_waitRequests.size(); }
    const std::vector<Engine::Ref<Download::DownloadRequest>>& downloadingRequests() const {
        return m_downloadingRequests;
    }
    const std::vector<Engine::Ref<Download::DownloadBatch>>& batches() const { return m_batches; }
    bool netchecking() const { return m_netchecking; }

    // Bytes a writer may still put in the file system that holds `directory`; negative when
    // unknown (the batch check is then skipped).
    using FreeSpaceQuery = std::function<std::int64_t(const std::string& directory)>;
    // Replaces how the batch check learns the free space (tests); an empty query restores the
    // file system's own answer.
    static void set_freeSpaceQuery(FreeSpaceQuery query);
    static std::int64_t FreeSpace(const std::string& directory);

    template <class R>
    static void Describe(R& r);

protected:
    void Update() override;

private:
    static DownloadService& Required();
    Engine::Ref<Download::DownloadRequest> Enqueue(const std::string& url, const std::string& path,
                                                   std::int64_t size, const std::string& md5);
    // Whether the batch's declared bytes fit; logs why not.
    static bool HasSpaceFor(const std::vector<std::string>& savePaths, const std::vector<std::int64_t>& sizes,
                            const std::string& batchName);

    std::deque<Engine::Ref<Download::DownloadRequest>> m_waitRequests;
    std::vector<Engine::Ref<Download::DownloadRequest>> m_downloadingRequests;
    std::vector<Engine::Ref<Download::DownloadBatch>> m_batches;
    std::vector<Engine::Ref<Download::DownloadRequest>> m_removeRequests;
    std::vector<Engine::Ref<Download::DownloadBatch>> m_removeBatches;
    bool m_netchecking = false;
    float m_timer = 0;
};

} // namespace Corvane::Service
