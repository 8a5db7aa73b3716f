#pragma once
// One file to download: its address, destination, expected size and MD5, state and transfer
// routine. The download service queues, starts, retries and drops requests.
#include <cstdint>
#include <string>

#include "engine/object/Object.h"
#include "engine/runtime/Routine.h"
#include "net/download/State.h"
#include "net/download/XCDownloadHandler.h"

namespace Corvane::Service::Download {

class DownloadRequest : public Engine::Object {
    CORVANE_OBJECT(DownloadRequest, Engine::Object)
public:
    // Creates the handler at once; its temporary file is opened only when the transfer starts.
    // `md5` ("" for none) is what the received bytes must digest to before they are moved
    // into place. Create with Engine::New: the routine keeps the request alive.
    DownloadRequest(std::string downloadUrl, std::string savePath, std::int64_t size, std::string md5 = {});

    const Engine::Ref<XCDownloadHandler>& downloadHandler() const { return m_downloadHandler; }
    const std::string& downloadUrl() const { return m_downloadUrl; }
    const std::string& savePath() const { return m_savePath; }
    std::int64_t size() const { return m_size; }
    const std::string& md5() const { return m_md5; }
    State state() const { return m_state; }

    // The transfer routine: its first step (run when it is started) sets Downloading, opens
    // the temporary file and sends the request; it ends in Success or Error (at once when the
    // file cannot be opened).
    Engine::Routine Download();
    // Back to Wait with a new handler for the same destination.
    void Reset();

    template <class R>
    static void Describe(R& r);

private:
    static Engine::Routine Transfer(Engine::Ref<DownloadRequest> self);

    Engine::Ref<XCDownloadHandler> m_downloadHandler;
    std::string m_downloadUrl;
    std::string m_savePath;
    std::int64_t m_size = 0;
    std::string m_md5;
    State m_state = State::Wait;
};

} // namespace Corvane::Service::Download
