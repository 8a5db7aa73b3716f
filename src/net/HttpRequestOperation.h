#pragma once
// One pooled HTTP request of the HTTP service: sends a host web request and, polled once per
// frame, hands the answer (or the failure) to its callback when the request has finished.
#include <string>

#include "engine/base/Delegate.h"
#include "engine/base/Variant.h"
#include "engine/object/Object.h"

namespace Engine {
class WebRequest;
}

namespace Corvane::Service::Net {

class HttpRequestOperation {
public:
    using Callback = Engine::Delegate<void(std::string)>;

    // The web request in flight, or null.
    const Engine::Ref<Engine::WebRequest>& request() const { return m_request; }
    // The answer callback of GET and POST requests.
    const Callback& callback() const { return m_callback; }
    // The answer callback of the length query.
    const Callback& callback1() const { return m_callback1; }
    // True while idle (new or reset), false once a request was sent.
    bool isdone() const { return m_isdone; }
    // The command name the answer envelope carries.
    const std::string& command() const { return m_command; }
    // Always empty: the operation is polled, not run as a routine.
    Engine::Variant Current() const { return {}; }

    // Sends `request` with the service's time-out. `callback` gets the answer envelope,
    // `callback1` the "Content-Length" of a length query; either may be empty.
    void Start(Engine::Ref<Engine::WebRequest> request, std::string command, Callback callback, Callback callback1,
               int timeoutSeconds);
    // The poll step: true while the request is still in flight (or nothing was sent). Once the
    // request has finished it calls back, releases the request and returns false. The request
    // and the callbacks are detached before the callback runs, so a callback that throws or
    // starts new requests cannot make this operation call back twice.
    bool MoveNext();
    // Back to idle: nothing held.
    void Reset();

    // The success envelope: `body` with the command piece inserted after its first character.
    // An empty body gives {"cmd": "C"}; an empty object ({} with only blanks inside) gives
    // {"cmd": "C"} followed by the rest, without a dangling comma.
    static std::string SuccessEnvelope(const std::string& command, const std::string& body);
    // {"cmd": "C", "error": N}
    static std::string FailureEnvelope(const std::string& command, long responseCode);
    // The decimal text of a "Content-Length" value that reads as a 32-bit integer (blanks
    // around it and a sign allowed), else "".
    static std::string ParseLength(const std::string& header);

private:
    Engine::Ref<Engine::WebRequest> m_request;
    Callback m_callback;
    Callback m_callback1;
    bool m_isdone = true;
    std::string m_command;
};

} // namespace Corvane::Service::Net
