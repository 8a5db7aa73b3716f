#pragma once
// The operation of a sent web request: done when the request is, at the completion point
// of a frame, where the request also feeds its download handler.
#include "engine/base/Ref.h"
#include "engine/runtime/AsyncOperation.h"

namespace Engine {

class WebRequest;

class WebRequestAsyncOperation : public AsyncOperation {
public:
    explicit WebRequestAsyncOperation(Ref<WebRequest> request) : m_request(std::move(request)) {}

    const Ref<WebRequest>& webRequest() const { return m_request; }
    float progress() const override;
    bool Poll() override;

private:
    Ref<WebRequest> m_request;
};

} // namespace Engine
