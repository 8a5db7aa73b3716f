/*
 * Forwards the runtime's polling and progress queries to the web request it holds.
 */
#include "engine/net/WebRequestAsyncOperation.h"

#include "engine/net/WebRequest.h"

namespace Engine {

float WebRequestAsyncOperation::progress() const { return m_request->downloadProgress(); }

bool WebRequestAsyncOperation::Poll() { return m_request->Pump(); }

} // namespace Engine
