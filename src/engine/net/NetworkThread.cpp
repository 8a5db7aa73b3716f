/*
 * Runs HTTP and file transfers on one background thread around a libcurl multi handle, created on
 * first use. Start, Cancel and Resume only queue a command and wake the thread, which applies
 * commands in order, lets libcurl move data and then reports finished transfers. Results pass
 * through the shared WebTransfer: the response head, the body bytes and finally an outcome. When
 * it refuses bytes, the transfer pauses until a Resume arrives. One mutex guards the command queue
 * and the stop and quiet flags.
 */
#include "engine/net/NetworkThread.h"

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/net/WebTransfer.h"

namespace Engine {

namespace {

// Set when the process is ending and the thread is gone; later calls do nothing.
std::atomic<bool> g_shutDown{false};

enum class CommandKind { Start, Cancel, Resume };

// The shared pointer keeps the transfer alive while the command waits, even if the caller drops
// its own.
struct Command {
    CommandKind kind;
    std::shared_ptr<WebTransfer> transfer;
};

// One transfer on the multi handle. Only the network thread touches it.
struct Active {
    std::shared_ptr<WebTransfer> transfer;
    CURL* easy = nullptr;
    // libcurl does not copy this list, so it must outlive the easy handle's use of it.
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // The head of the answer being received; a new status line (a redirect, an interim
    // "100 Continue") starts it again.
    std::string statusLine;
    HttpHeaders responseHeaders;
    bool responseSent = false;
    bool paused = false;  // its buffer is full: it waits for the main thread to take data
};

// Returns a view into the same characters. The bare "\r\n" that ends a head becomes empty, which
// OnHeader skips.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Reached from the first body bytes or, for an answer without a body, from CollectFinished; the
// flag lets only the first call through.
void SendResponse(Active& a) {
    if (a.responseSent) return;
    a.responseSent = true;
    WebTransfer::Response r;
    long status = 0;
    curl_easy_getinfo(a.easy, CURLINFO_RESPONSE_CODE, &status);
    r.status = status;
    curl_off_t length = -1;
    curl_easy_getinfo(a.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // libcurl reports -1 for an unknown length: -1 gives 0 and not known, 0 gives 0 and known, 500
    // gives 500 and known.
    r.contentLength = length > 0 ? static_cast<std::uint64_t>(length) : 0;
    r.contentLengthKnown = length >= 0;
    r.statusLine = a.statusLine;
    r.headers = a.responseHeaders;
    a.transfer->SetResponse(std::move(r));
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& a = *static_cast<Active*>(user);
    const size_t n = size * count;
    std::string_view line = Trim(std::string_view(data, n));
    // After a 302 followed by a 200, only the headers of the 200 remain.
    if (line.starts_with("HTTP/")) {
        a.statusLine = std::string(line);
        a.responseHeaders.clear();
    } else if (!line.empty()) {
        // Splits at the first colon, so a value may contain more: "Time: 10:30" gives "Time" and
        // "10:30".
        auto colon = line.find(':');
        if (colon != std::string_view::npos)
            a.responseHeaders.emplace_back(std::string(Trim(line.substr(0, colon))),
                                           std::string(Trim(line.substr(colon + 1))));
    }
    // Returning a different count would make libcurl abort the transfer.
    return n;
}

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
    auto& a = *static_cast<Active*>(user);
    const size_t n = size * count;
    // Body bytes only come once the head of the final answer is complete.
    SendResponse(a);
    if (!a.transfer->Offer(reinterpret_cast<const std::uint8_t*>(data), n)) {
        // libcurl keeps the refused bytes and delivers them again once the transfer is unpaused.
        a.paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    return n;
}

std::string DescribeFailure(CURLcode code, const char* errorBuffer) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return "Request timeout";
    case CURLE_COULDNT_CONNECT: return "Cannot connect to destination host";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return "Cannot resolve destination host";
    default: return errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
    }
}

// Owns the thread and the multi handle. Other threads touch the multi handle only through
// curl_multi_wakeup, until the destructor has joined the thread.
class Loop {
public:
    Loop() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_multi = curl_multi_init();
        m_thread = std::thread([this] { Run(); });
    }

    ~Loop() {
        // Set first, so that calls arriving from here on return before they reach this object.
        g_shutDown.store(true);
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        curl_multi_wakeup(m_multi);
        m_thread.join();
        while (!m_active.empty()) Remove(*m_active.begin()->second);
        curl_multi_cleanup(m_multi);
        curl_global_cleanup();
    }

    // A wakeup sent while the thread is not polling makes its next poll return at once, so a new
    // command does not sit out the 1000 ms wait.
    void Post(Command command) {
        {
            std::lock_guard lock(m_mutex);
            m_commands.push_back(std::move(command));
        }
        curl_multi_wakeup(m_multi);
    }

    // True once the loop is quiet or stopping, false on timeout. The queue is checked as well
    // because m_quiet may predate a command just posted.
    bool WaitForQuiet(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        return m_quietChanged.wait_for(lock, timeout, [this] { return m_stop || (m_quiet && m_commands.empty()); });
    }

private:
    void Run() {
        std::vector<Command> commands;
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_stop) return;
                // Takes the whole batch so that commands run without the mutex. The quiet flag
                // must drop under the same lock, or a waiter would see an empty queue with a stale
                // flag.
                commands.swap(m_commands);
                if (!commands.empty()) m_quiet = false;
            }
            for (auto& c : commands) Apply(c);
            commands.clear();
            int running = 0;
            curl_multi_perform(m_multi, &running);
            CollectFinished();
            UpdateQuiet();
            curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
        }
    }

    // Transfers are found by address. A second Start of an active one is ignored, and a Resume
    // that comes after the end finds nothing to do.
    void Apply(const Command& c) {
        auto it = m_active.find(c.transfer.get());
        switch (c.kind) {
        case CommandKind::Start:
            if (it == m_active.end()) Add(c.transfer);
            break;
        case CommandKind::Cancel:
            // Finish is called whether or not the transfer is active, so cancelling one that never
            // started still gives it an outcome.
            c.transfer->Finish({false, "Request aborted"});
            if (it != m_active.end()) Remove(*it->second);
            break;
        case CommandKind::Resume:
            if (it != m_active.end()) {
                // Cleared before curl_easy_pause, because OnWrite may set it again during that
                // call.
                it->second->paused = false;
                c.transfer->ClearPause();
                // May call the write function at once, which can pause the transfer again.
                curl_easy_pause(it->second->easy, CURLPAUSE_CONT);
            }
            break;
        }
    }

    void Add(const std::shared_ptr<WebTransfer>& transfer) {
        const auto& cfg = transfer->config();
        auto active = std::make_unique<Active>();
        Active& a = *active;
        a.transfer = transfer;
        a.easy = curl_easy_init();
        if (!a.easy) {
            transfer->Finish({false, "Cannot create a transfer"});
            return;
        }
        CURL* e = a.easy;
        curl_easy_setopt(e, CURLOPT_URL, cfg.url.c_str());
        // Lets CollectFinished get from a finished easy handle back to its Active.
        curl_easy_setopt(e, CURLOPT_PRIVATE, &a);
        // Keeps libcurl from using signals for timeouts, which does not suit a process with
        // several threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, a.errorBuffer);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnWrite);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &a);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &a);
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 32L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
        // A file can be requested directly, but a redirect cannot lead to one.
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        if (cfg.timeoutMs > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, cfg.timeoutMs);
        if (cfg.method == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else if (cfg.method == "POST") {
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            // With the size given, the body may contain zero bytes.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(cfg.body.size()));
            // The body lives in the transfer's configuration for as long as the transfer.
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, cfg.body.data());
            // No "Expect: 100-continue" round trip before larger bodies.
            a.headers = curl_slist_append(a.headers, "Expect:");
        }
        for (const auto& [name, value] : cfg.headers) {
            // "Name;" is how libcurl sends a header with an empty value.
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            a.headers = curl_slist_append(a.headers, line.c_str());
        }
        if (a.headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, a.headers);
        // On failure the entry never reaches m_active, so Remove will not see it and the handles
        // are freed here.
        if (curl_multi_add_handle(m_multi, e) != CURLM_OK) {
            transfer->Finish({false, "Cannot start the transfer"});
            curl_easy_cleanup(e);
            curl_slist_free_all(a.headers);
            return;
        }
        m_active.emplace(transfer.get(), std::move(active));
    }

    // Quiet: nothing queued, and every transfer still on the multi handle waits for the main
    // thread to take its data.
    void UpdateQuiet() {
        bool quiet = true;
        // With no active transfer this stays true; a single one that is not paused makes it false.
        for (const auto& [key, a] : m_active) quiet = quiet && a->paused;
        {
            std::lock_guard lock(m_mutex);
            m_quiet = quiet && m_commands.empty();
        }
        m_quietChanged.notify_all();
    }

    // The easy handle leaves the multi handle before it is cleaned up, and the header list is
    // freed after both. The caller must not use the reference afterwards.
    void Remove(Active& a) {
        curl_multi_remove_handle(m_multi, a.easy);
        curl_easy_cleanup(a.easy);
        curl_slist_free_all(a.headers);
        m_active.erase(a.transfer.get());  // destroys `a`
    }

    void CollectFinished() {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            // Copied now, since the message does not survive the removal of its handle.
            const CURLcode code = msg->data.result;
            Active* a = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&a));
            if (!a) continue;
            // An answer without a body still has a head (HEAD, an empty or failed answer).
            if (!a->statusLine.empty() || code == CURLE_OK) SendResponse(*a);
            WebTransfer::Outcome outcome;
            outcome.ok = code == CURLE_OK;
            if (!outcome.ok) outcome.error = DescribeFailure(code, a->errorBuffer);
            a->transfer->Finish(std::move(outcome));
            Remove(*a);
        }
    }

    CURLM* m_multi = nullptr;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<Command> m_commands;
    bool m_stop = false;
    bool m_quiet = true;
    std::condition_variable m_quietChanged;
    // Entries are held by pointer because libcurl keeps the address of each Active and of its
    // error buffer.
    std::unordered_map<WebTransfer*, std::unique_ptr<Active>> m_active;
};

// Built by the first call that needs it and destroyed at process exit, which stops and joins the
// thread.
Loop& Instance() {
    static Loop loop;
    return loop;
}

void Post(CommandKind kind, std::shared_ptr<WebTransfer> transfer) {
    if (!transfer || g_shutDown.load()) return;
    Instance().Post({kind, std::move(transfer)});
}

} // namespace

void NetworkThread::Start(std::shared_ptr<WebTransfer> transfer) { Post(CommandKind::Start, std::move(transfer)); }

void NetworkThread::Cancel(std::shared_ptr<WebTransfer> transfer) { Post(CommandKind::Cancel, std::move(transfer)); }

void NetworkThread::Resume(std::shared_ptr<WebTransfer> transfer) { Post(CommandKind::Resume, std::move(transfer)); }

bool NetworkThread::WaitForQuiet(std::chrono::milliseconds timeout) {
    // Returns before Instance(), whose object may already be destroyed.
    if (g_shutDown.load()) return true;
    return Instance().WaitForQuiet(timeout);
}

} // namespace Engine
