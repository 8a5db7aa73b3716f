#include "net/download/DownloadRequest.h"

#include "engine/log/Debug.h"
#include "engine/net/WebRequest.h"
#include "engine/net/WebRequestAsyncOperation.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/runtime/AsyncOperation.h"

namespace Corvane::Service::Download {

template <class R>
void DownloadRequest::Describe(R& r) {
    r.property("downloadHandler", &DownloadRequest::downloadHandler);
    r.property("downloadUrl", &DownloadRequest::downloadUrl);
    r.property("savePath", &DownloadRequest::savePath);
    r.property("size", &DownloadRequest::size);
    r.property("md5", &DownloadRequest::md5);
    r.property("state", &DownloadRequest::state);
}

CORVANE_DEFINE_TYPE(DownloadRequest, "DownloadRequest")

DownloadRequest::DownloadRequest(std::string downloadUrl, std::string savePath, std::int64_t size, std::string md5)
    : m_downloadUrl(std::move(downloadUrl)), m_savePath(std::move(savePath)), m_size(size), m_md5(std::move(md5)) {
    m_downloadHandler = Engine::New<XCDownloadHandler>(m_savePath, m_md5);
}

Engine::Routine DownloadRequest::Download() { return Transfer(SelfRef<DownloadRequest>()); }

void DownloadRequest::Reset() {
    m_state = State::Wait;
    m_downloadHandler = Engine::New<XCDownloadHandler>(m_savePath, m_md5);
}

Engine::Routine DownloadRequest::Transfer(Engine::Ref<DownloadRequest> self) {
    self->m_state = State::Downloading;
    Engine::Ref<XCDownloadHandler> handler = self->m_downloadHandler;
    // Opened only now, so the files held open are those of the transfers under way. A file
    // that cannot be opened (logged) fails the attempt like a failed transfer.
    if (!handler->Open()) {
        self->m_state = State::Error;
        co_return;
    }
    Engine::Ref<Engine::WebRequest> web = Engine::WebRequest::Get(self->m_downloadUrl);
    web->set_disposeDownloadHandlerOnDispose(true);
    // Always sent, with 0 for a fresh file, so the server only sends what is still missing.
    web->SetRequestHeader("Range", "bytes=" + std::to_string(handler->downloadLength()) + "-");
    // The rest only of the file the kept bytes came from: a server whose file has changed
    // since sends the whole new one instead.
    if (handler->downloadLength() > 0 && !handler->resumeValidator().empty())
        web->SetRequestHeader("If-Range", handler->resumeValidator());
    web->set_downloadHandler(handler);
    auto operation = web->SendWebRequest();
    co_yield operation;
    // The complete file is synced, checked and moved off the main thread.
    if (std::shared_ptr<Engine::AsyncOperation> finishing = handler->finishing()) co_yield finishing;

    // An empty file is answered "range not satisfiable" yet is complete once moved into place.
    if (handler->isComplete() ||
        (web->result() == Engine::WebRequest::Result::Success && !handler->failed())) {
        self->m_state = State::Success;
    } else {
        if (handler->md5Mismatch())
            Engine::Debug::LogError("download error! md5 mismatch - " + self->m_downloadUrl + " expected " +
                                    handler->expectedMd5() + ", got " + handler->actualMd5());
        handler->ErrorDispose();
        self->m_state = State::Error;
    }
    web->Dispose();
}

} // namespace Corvane::Service::Download
