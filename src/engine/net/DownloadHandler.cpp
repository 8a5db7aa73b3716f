/*
 * Registers the base handler type with its responseCode property for reflection, and answers
 * header lookups by searching the stored response headers through FindHttpHeader.
 */
#include "engine/net/DownloadHandler.h"

#include "engine/net/WebTransfer.h"
#include "engine/reflect/TypeBuilder.h"

namespace Engine {

template <class R>
void DownloadHandler::Describe(R& r) {
    r.property("responseCode", &DownloadHandler::responseCode);
}

CORVANE_DEFINE_TYPE(DownloadHandler, "DownloadHandler")

std::string DownloadHandler::GetResponseHeader(const std::string& name) const {
    return FindHttpHeader(m_responseHeaders, name);
}

} // namespace Engine
