#include "net/ZipService.h"

#include <atomic>
#include <exception>
#include <memory>

#include "engine/log/Debug.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "net/ZipUtility.h"
#include "schedule/ThreadPool.h"
#include "lua/bind/ClassBuilder.h"

namespace Corvane::Service {

namespace {

Engine::Ref<ZipService> s_instance;

// What one extraction shares between its worker and its progress routine. The worker is the
// only writer; `error` is written before `done` is released and read only after it.
struct Extraction {
    std::string zipFile;
    std::shared_ptr<ZipUtility::OpenedArchive> archive;  // opened and counted on the main thread
    std::string targetDir;
    std::int32_t total = 0;
    std::atomic<std::int32_t> currentCount{0};
    std::atomic<bool> done{false};
    bool failed = false;
    std::string error;
};

void Extract(Extraction& job) {
    try {
        ZipUtility::Extract(job.archive, job.targetDir,
                            [&job] { job.currentCount.fetch_add(1, std::memory_order_release); });
    } catch (const std::exception& e) {
        job.failed = true;
        job.error = e.what();
    } catch (...) {
        job.failed = true;
        job.error = "unknown failure";
    }
    job.archive.reset();  // the file is closed as soon as the work is done
    job.done.store(true, std::memory_order_release);
}

Engine::Routine ReportProgress(std::shared_ptr<Extraction> job, ZipService::ProgressCallBack callBack) {
    for (;;) {
        // `done` first: once it is seen, the count read after it is final.
        bool done = job->done.load(std::memory_order_acquire);
        std::int32_t current = job->currentCount.load(std::memory_order_acquire);
        if (done && job->failed) {
            Engine::Debug::LogError("UnZip failed: " + job->zipFile + " : " + job->error);
            if (callBack) callBack(ZipService::kFailed, job->total);
            co_return;
        }
        // A finished extraction ends with equal numbers, whatever the count said.
        if (current == job->total || done) {
            if (callBack) callBack(current, current);
            co_return;
        }
        if (callBack) callBack(current, job->total);
        co_yield nullptr;
    }
}

} // namespace

void ZipService::Init() {
    auto go = Engine::GameObject::Create("ZipService");
    Engine::Object::DontDestroyOnLoad(go);
    s_instance = go->AddComponent<ZipService>();
}

ZipService* ZipService::Instance() { return Engine::IsNull(s_instance) ? nullptr : s_instance.get(); }

void ZipService::StartUnZip(const std::string& zipFile, const std::string& targetDir, ProgressCallBack callBack) {
    auto job = std::make_shared<Extraction>();
    job->zipFile = zipFile;
    job->targetDir = targetDir;
    try {
        job->archive = ZipUtility::Open(zipFile);
        job->total = ZipUtility::EntryCount(*job->archive);
    } catch (const std::exception& e) {
        // A missing or damaged archive ends at once with the failure call, so no caller waits.
        Engine::Debug::LogException(e);
        if (callBack) callBack(kFailed, 0);
        return;
    }
    // Without a worker the extraction runs here, so that the end call still comes.
    if (!Pools::ThreadPool::QueueUserWorkItem(Engine::Action([job] { Extract(*job); }))) Extract(*job);
    StartCoroutine(ReportProgress(job, std::move(callBack)));
}

template <class R>
void ZipService::Describe(R& r) {
    r.method("Init", &ZipService::Init);
    r.property("Instance", &ZipService::Instance);
    r.property("servicename", &ZipService::servicename);
    r.method("StartUnZip", &ZipService::StartUnZip);
}
CORVANE_DEFINE_TYPE(ZipService, "ZipService")
CORVANE_LUA_EXPORT(ZipService)

} // namespace Corvane::Service
