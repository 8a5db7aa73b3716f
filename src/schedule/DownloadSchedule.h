#pragma once
// A schedule that drives one simple download: it reports the bytes received and the progress
// on every pass of the schedule service and hands over the finished download, then ends.
#include <cstdint>
#include <string>

#include "engine/base/Delegate.h"
#include "engine/net/WWW.h"
#include "schedule/Schedule.h"

namespace Corvane::Service::Schedules {

class DownloadSchedule : public Schedule {
    CORVANE_OBJECT(DownloadSchedule, Schedule)
public:
    using BytesReport = Engine::Delegate<void(std::int64_t)>;
    using ProgressReport = Engine::Delegate<void(float)>;
    // Gets the download also when it failed (its error() says why). The download is released
    // as soon as the callback returns: read its data during the call.
    using CompleteCallback = Engine::Delegate<void(const Engine::Ref<Engine::WWW>&)>;

    std::string url;
    BytesReport downloadBytesReport;
    ProgressReport downloadProgressReport;
    CompleteCallback downloadComplete;

    // Creates, fills and starts a download schedule; returns its id. Every callback may be null.
    static std::int32_t Start(std::string url, BytesReport downloadBytesReport,
                              ProgressReport downloadProgressReport, CompleteCallback downloadComplete);

    // The download while the schedule runs; null before Start and once disposed.
    const Engine::Ref<Engine::WWW>& www() const { return m_www; }

    void Start() override;
    // A download can be neither paused nor re-armed: these do nothing.
    void Suspend() override;
    void Resume() override;
    void Reset() override;
    // Complete and Abort end the schedule without any callback; the next pass releases it
    // (cancelling a transfer still running).
    void Complete() override;
    ScheduleState Update() override;
    void Abort() override;
    void Dispose() override;

    template <class R>
    static void Describe(R& r);

private:
    Engine::Ref<Engine::WWW> m_www;
};

} // namespace Corvane::Service::Schedules
