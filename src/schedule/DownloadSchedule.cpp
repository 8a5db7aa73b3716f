/*
 * Polls one download on the schedule service's passes and turns what it finds into callbacks. The
 * static Start fills a schedule taken from the service and starts it; Update then reports and,
 * once the download is done, hands it over. Complete and Abort only mark the state, leaving the
 * release to Update.
 */
#include "schedule/DownloadSchedule.h"

#include "engine/reflect/TypeBuilder.h"
#include "schedule/ScheduleService.h"

namespace Corvane::Service::Schedules {

std::int32_t DownloadSchedule::Start(std::string url, BytesReport downloadBytesReport,
                                     ProgressReport downloadProgressReport, CompleteCallback downloadComplete) {
    auto* s = ScheduleService::Create<DownloadSchedule>();
    s->url = std::move(url);
    s->downloadBytesReport = std::move(downloadBytesReport);
    s->downloadProgressReport = std::move(downloadProgressReport);
    s->downloadComplete = std::move(downloadComplete);
    s->Start();
    return s->sid();
}

void DownloadSchedule::Start() {
    // A second Start would replace the running download, so only a fresh schedule passes.
    if (m_state != ScheduleState::Unstarted) return;
    m_www = std::make_shared<Engine::WWW>(url);
    m_state = ScheduleState::Running;
    // The download's progress is only seen by looking at it.
    WakeEveryPass();
}

void DownloadSchedule::Suspend() {}
void DownloadSchedule::Resume() {}
void DownloadSchedule::Reset() {}

void DownloadSchedule::Complete() {
    m_state = ScheduleState::Stoped;
    WakeEveryPass();  // the next pass releases it
}

void DownloadSchedule::Abort() { Complete(); }

ScheduleState DownloadSchedule::Update() {
    if (m_state == ScheduleState::Running && m_www) {
        if (downloadBytesReport) downloadBytesReport(static_cast<std::int64_t>(m_www->bytesDownloaded()));
        if (downloadProgressReport) downloadProgressReport(m_www->progress());
        if (m_www->isDone()) {
            // Stopped before the callback: one that throws must not get the download again on
            // the next pass, which then only releases it.
            Complete();
            if (downloadComplete) {
                // Local copies keep the download and the delegate alive if the callback disposes
                // this schedule, which clears the members.
                Engine::Ref<Engine::WWW> www = m_www;
                CompleteCallback callback = downloadComplete;
                callback(www);
            }
        }
    }
    // Also reached in the pass that finished the download, so the release follows the callback
    // directly.
    if (m_state == ScheduleState::Stoped) Dispose();
    return m_state;
}

void DownloadSchedule::Dispose() {
    Schedule::Dispose();
    if (m_www) {
        // Emptied before the call, so a nested Dispose finds no download to dispose again.
        Engine::Ref<Engine::WWW> www = std::move(m_www);
        www->Dispose();
    }
    downloadBytesReport = nullptr;
    downloadProgressReport = nullptr;
    downloadComplete = nullptr;
    m_state = ScheduleState::Disposed;
}

template <class R>
void DownloadSchedule::Describe(R& r) {
    r.field("url", &DownloadSchedule::url);
}
CORVANE_DEFINE_TYPE(DownloadSchedule, "DownloadSchedule")

} // namespace Corvane::Service::Schedules
