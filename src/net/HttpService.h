#pragma once
// Sends the game's requests to its server (GET, form POST, and a HEAD that asks for a file's
// length) and hands each answer to a callback as one JSON text naming the request's command.
// State is static; the component on the persistent "HttpService" object polls it every frame.
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/IService.h"
#include "engine/base/Delegate.h"
#include "engine/object/Behaviour.h"
#include "net/HttpRequestOperation.h"

namespace Corvane::Service {

class HttpService : public Engine::Behaviour, public IService {
    CORVANE_OBJECT(HttpService, Engine::Behaviour)
public:
    using Callback = Net::HttpRequestOperation::Callback;
    using Operation = std::shared_ptr<Net::HttpRequestOperation>;

    std::string servicename() const override { return "HttpService"; }

    // Creates the persistent object "HttpService" with this component, which polls the
    // requests in flight every frame.
    static void Init();

    // GET url; callback gets the answer envelope.
    static void Get(const std::string& url, Callback callback);
    // POST url with the fields of `query` ("a=1&b=2"): a piece with exactly one "=" is a
    // field, every other piece is dropped.
    static void Post(const std::string& url, const std::string& query, Callback callback);
    // POST url with the fields of `query`, each split at its first "=" (values may hold "=").
    // A piece without "=" throws ArgumentException and nothing is sent.
    static void newPost(const std::string& url, const std::string& query, Callback callback);
    // The form fields Post and newPost send for `query` (newPost's throws as newPost does).
    using FormFields = std::vector<std::pair<std::string, std::string>>;
    static FormFields PostFields(const std::string& query);
    static FormFields NewPostFields(const std::string& query);
    // HEAD url; on success callback gets "Content-Length" as decimal text ("" when it is not a
    // 32-bit integer). A failed query does not call back.
    static void GetByZipLength(const std::string& url, Callback callback);

    // The command of a URL: after its last "/", up to its first "?". Throws
    // ArgumentException when a "/" follows the first "?".
    static std::string ParseCommand(const std::string& url);

    // The time-out every request is sent with, in whole seconds (5 unless changed).
    static int timeout();
    static void set_timeout(int seconds);

    // Idle operations waiting for reuse, oldest first, and those in flight in start order.
    static const std::deque<Operation>& inactives();
    static const std::vector<Operation>& actives();

    // Polls every request in flight, in start order; finished ones call back and go idle.
    static void Poll();

    void Update() override;

    template <class R>
    static void Describe(R& r);

private:
    static void Send(Engine::Ref<Engine::WebRequest> request, std::string command, Callback callback,
                     Callback callback1);
};

} // namespace Corvane::Service
