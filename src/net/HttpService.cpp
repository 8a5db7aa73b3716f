/*
 * Starts HTTP requests and drives them to completion through two shared lists, one of idle
 * operations and one of those in flight. Each public request method prepares a web request and
 * passes it to Send, which takes an idle operation or makes one, starts it and adds it to the
 * active list. Poll, called from Update, steps the active operations and moves finished ones back
 * to the idle list. Callbacks run inside Poll, so they may start new requests while the active
 * list is being walked.
 */
#include "net/HttpService.h"

#include <algorithm>
#include <utility>

#include "engine/base/Exceptions.h"
#include "engine/net/WebRequest.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "lua/bind/ClassBuilder.h"

namespace Corvane::Service {

namespace {

// Function-local so they exist from the first use of the class, whatever the start-up order.
std::deque<HttpService::Operation>& Inactives() {
    static std::deque<HttpService::Operation> list;
    return list;
}

std::vector<HttpService::Operation>& Actives() {
    static std::vector<HttpService::Operation> list;
    return list;
}

// Read by Send at the moment a request starts, so a change leaves requests already in flight as
// they are.
int g_timeout = 5;

// Keeps empty parts: "a&&b" gives "a", "" and "b", and an empty text gives one empty part, so the
// result is never empty.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

} // namespace

void HttpService::Init() {
    auto go = Engine::GameObject::Create("HttpService");
    Engine::Object::DontDestroyOnLoad(go);
    // Requests can be started without this component, but they stay in the active list until
    // something calls Poll.
    go->AddComponent<HttpService>();
}

std::string HttpService::ParseCommand(const std::string& url) {
    const std::size_t slash = url.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    // A missing "?" gives npos, which min cuts to the length. For "api/login?x=1" start is 4 and
    // end is 9, giving "login"; "a?b/c" has start 4 and end 1 and throws. A URL ending in "/"
    // gives an empty command.
    const std::size_t end = std::min(url.find('?'), url.size());
    if (start > end) throw Engine::ArgumentException("no command in the url (a \"/\" after its \"?\"): " + url);
    return url.substr(start, end - start);
}

void HttpService::Get(const std::string& url, Callback callback) {
    // Parsed before the web request is created, so a URL without a command throws with nothing to
    // clean up.
    std::string command = ParseCommand(url);
    Send(Engine::WebRequest::Get(url), std::move(command), std::move(callback), nullptr);
}

HttpService::FormFields HttpService::PostFields(const std::string& query) {
    FormFields fields;
    for (const std::string& piece : Split(query, '&')) {
        std::vector<std::string> parts = Split(piece, '=');
        // "a=" splits into two parts and is kept with an empty value; "a=1=2" splits into three
        // and is dropped.
        if (parts.size() == 2) fields.emplace_back(std::move(parts[0]), std::move(parts[1]));
    }
    return fields;
}

HttpService::FormFields HttpService::NewPostFields(const std::string& query) {
    FormFields fields;
    // An empty query still yields one empty piece and so throws, as does a trailing "&".
    for (const std::string& piece : Split(query, '&')) {
        const std::size_t eq = piece.find('=');
        if (eq == std::string::npos)
            throw Engine::ArgumentException("a form piece without \"=\": \"" + piece + "\" in \"" + query + "\"");
        fields.emplace_back(piece.substr(0, eq), piece.substr(eq + 1));
    }
    return fields;
}

void HttpService::Post(const std::string& url, const std::string& query, Callback callback) {
    std::string command = ParseCommand(url);
    Send(Engine::WebRequest::Post(url, PostFields(query)), std::move(command), std::move(callback), nullptr);
}

void HttpService::newPost(const std::string& url, const std::string& query, Callback callback) {
    std::string command = ParseCommand(url);
    FormFields fields = NewPostFields(query);
    Send(Engine::WebRequest::Post(url, fields), std::move(command), std::move(callback), nullptr);
}

void HttpService::GetByZipLength(const std::string& url, Callback callback) {
    // The callback goes in the second slot, which makes MoveNext read the length header instead of
    // wrapping a body; the command stays empty because no envelope is built.
    Send(Engine::WebRequest::Head(url), std::string(), nullptr, std::move(callback));
}

void HttpService::Send(Engine::Ref<Engine::WebRequest> request, std::string command, Callback callback,
                       Callback callback1) {
    Operation op;
    auto& idle = Inactives();
    if (idle.empty()) {
        op = std::make_shared<Net::HttpRequestOperation>();
    } else {
        op = std::move(idle.front());
        idle.pop_front();
    }
    try {
        op->Start(std::move(request), std::move(command), std::move(callback), std::move(callback1), g_timeout);
    } catch (...) {
        // The operation has not joined the active list yet, so it is cleared and returned to the
        // idle list here before the caller sees the exception.
        op->Reset();
        idle.push_back(std::move(op));
        throw;
    }
    Actives().push_back(std::move(op));
}

int HttpService::timeout() { return g_timeout; }
void HttpService::set_timeout(int seconds) { g_timeout = seconds; }

const std::deque<HttpService::Operation>& HttpService::inactives() { return Inactives(); }
const std::vector<HttpService::Operation>& HttpService::actives() { return Actives(); }

void HttpService::Poll() {
    auto& actives = Actives();
    // Back to idle, found by identity: a callback may have started requests meanwhile.
    auto recycle = [&actives](Operation op) {
        // The operation is taken by value, which keeps it alive while its list entry is erased.
        // Reset comes before it joins the idle list, since Send reuses entries from there without
        // clearing them.
        op->Reset();
        actives.erase(std::find(actives.begin(), actives.end(), op));
        Inactives().push_back(std::move(op));
    };
    // By index, re-reading the size: requests started by a callback join the end of the list
    // and are polled in the same pass.
    std::size_t i = 0;
    while (i < actives.size()) {
        // Copies the shared pointer because a callback that starts a request may reallocate the
        // vector, leaving a reference into it dangling.
        Operation op = actives[i];
        bool running = true;
        try {
            running = op->MoveNext();
        } catch (...) {
            // A callback that throws still leaves its operation finished and reusable.
            recycle(std::move(op));
            // The exception ends this pass; operations further down the list wait for the next
            // Poll.
            throw;
        }
        // The index advances only past running operations: recycling erases the entry, so the next
        // one slides into position i.
        if (running)
            ++i;
        else
            recycle(std::move(op));
    }
}

void HttpService::Update() { Poll(); }

template <class R>
void HttpService::Describe(R& r) {
    // The time-out accessors, the operation lists, the form field helpers and Poll are not
    // registered here.
    r.method("Init", &HttpService::Init);
    r.method("Get", &HttpService::Get);
    r.method("Post", &HttpService::Post);
    r.method("newPost", &HttpService::newPost);
    r.method("GetByZipLength", &HttpService::GetByZipLength);
    r.method("ParseCommand", &HttpService::ParseCommand);
}
CORVANE_DEFINE_TYPE(HttpService, "HttpService")
CORVANE_LUA_EXPORT(HttpService)

} // namespace Corvane::Service
