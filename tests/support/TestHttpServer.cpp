/*
 * Runs an httplib server on a thread of its own and answers requests from a table of routes that
 * tests fill in by path. Each request is recorded and matched to its route under m_mutex, then the
 * answer is built without the lock from a shared, unchanging copy of the route. m_changed serves
 * two kinds of waiters: answers held until Release or shutdown, and tests waiting for requests to
 * arrive. A path must have its route before the request comes in, or the request gets 404.
 */
#include "support/TestHttpServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <stdexcept>

namespace CorvaneTest {

namespace {

// The sizes are compared first because std::equal reads as many bytes from b as a has. The
// unsigned char parameters keep std::tolower defined for bytes above 127.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// "bytes=N-" or "bytes=N-M" into [first, last] within a body of `size` bytes.
bool ParseRange(std::string_view header, std::size_t size, std::size_t& first, std::size_t& last, bool& satisfiable) {
    constexpr std::string_view prefix = "bytes=";
    if (!header.starts_with(prefix)) return false;
    header.remove_prefix(prefix.size());
    auto dash = header.find('-');
    // A suffix range such as "bytes=-500" is turned down here too; on false the caller falls back
    // to the whole body.
    if (dash == std::string_view::npos || dash == 0) return false;
    std::string_view a = header.substr(0, dash), b = header.substr(dash + 1);
    // An open end means the last byte: "bytes=5-" on 10 bytes gives 5 to 9. An empty body uses 0,
    // since size - 1 would wrap around.
    std::size_t start = 0, end = size == 0 ? 0 : size - 1;
    if (std::from_chars(a.data(), a.data() + a.size(), start).ec != std::errc()) return false;
    if (!b.empty() && std::from_chars(b.data(), b.data() + b.size(), end).ec != std::errc()) return false;
    // The header was readable but may still select nothing: start 10 in a 10-byte body fails, as
    // does any start in an empty body. The caller turns that into 416.
    satisfiable = start < size && start <= end;
    first = start;
    // An end past the body is pulled back, so "bytes=5-99" on 10 bytes also gives 5 to 9.
    last = std::min(end, size == 0 ? 0 : size - 1);
    return true;
}

constexpr std::size_t kPiece = 64 * 1024;

} // namespace

// With repeated headers the first one in the recorded order wins.
std::string RecordedRequest::Header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (EqualsIgnoreCase(n, name)) return v;
    return {};
}

TestHttpServer::TestHttpServer() : m_server(std::make_unique<httplib::Server>()) {
    // The handler keeps a pointer to this object, which holds because the class cannot be copied
    // and its destructor joins the server thread before the members go.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    // One request per connection: stopping then never waits for idle keep-alive connections.
    m_server->set_keep_alive_max_count(1);
    // Binding happens before the thread starts, so the port is known, and a failure can be thrown
    // to the caller.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) throw std::runtime_error("the test HTTP server cannot bind a port");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() only reaches a server that is listening: wait for it, or a quick destruction hangs.
    while (!m_server->is_running()) std::this_thread::yield();
}

TestHttpServer::~TestHttpServer() {
    {
        // Setting the flag under the lock means a held answer cannot check its condition, miss the
        // wake-up and then sleep on. Held answers must be let go before the join, because the
        // server waits for its running handlers when it stops.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_server->stop();
    m_thread.join();
}

std::string TestHttpServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void TestHttpServer::Serve(const std::string& path, std::string body) {
    HttpRoute route;
    route.body = std::move(body);
    Route(path, std::move(route));
}

// Replaces what was at the path. An answer already under way, held ones included, keeps the route
// it found on arrival.
void TestHttpServer::Route(const std::string& path, HttpRoute route) {
    std::lock_guard lock(m_mutex);
    m_routes[path] = std::make_shared<const HttpRoute>(std::move(route));
}

void TestHttpServer::Release(const std::string& path) {
    {
        std::lock_guard lock(m_mutex);
        // The path stays in the set, so a later route with hold at the same path is not held
        // either, and releasing before the request arrives works as well.
        m_released.insert(path);
    }
    m_changed.notify_all();
}

std::vector<RecordedRequest> TestHttpServer::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<RecordedRequest> TestHttpServer::Requests(std::string_view path) const {
    std::lock_guard lock(m_mutex);
    std::vector<RecordedRequest> out;
    for (const auto& r : m_requests)
        if (r.path == path) out.push_back(r);
    return out;
}

bool TestHttpServer::WaitForRequests(std::size_t count) const {
    std::unique_lock lock(m_mutex);
    // Counts requests at all paths, including earlier ones, and returns false after 30 seconds.
    return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_requests.size() >= count; });
}

void TestHttpServer::Answer(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest record;
    record.method = req.method;
    record.path = req.path;
    if (auto q = req.target.find('?'); q != std::string::npos) record.query = req.target.substr(q + 1);
    for (const auto& [n, v] : req.headers) record.headers.emplace_back(n, v);
    record.body = req.body;

    std::shared_ptr<const HttpRoute> route;
    {
        std::unique_lock lock(m_mutex);
        // Recorded before the route is looked up or held, so tests also see unanswered requests
        // and those that end in 404.
        m_requests.push_back(std::move(record));
        m_changed.notify_all();
        auto it = m_routes.find(req.path);
        if (it != m_routes.end()) route = it->second;
        if (route && route->hold)
            m_changed.wait(lock, [&] { return m_stopping || m_released.count(req.path) > 0; });
        if (m_stopping) return;
    }
    // Ranges are answered here, not by the library, so a route can also ignore them.
    const_cast<httplib::Request&>(req).ranges.clear();

    if (!route) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
    }

    // The providers below run after this method has returned, so they share ownership of the body.
    auto body = std::make_shared<const std::string>(route->body);
    std::size_t first = 0, length = body->size();
    res.status = route->status;
    for (const auto& [n, v] : route->headers) res.set_header(n, v);
    if (!route->etag.empty()) res.set_header("ETag", route->etag);
    // A route with etag "v2" asked with If-Range "v1" ignores the range and sends the whole body
    // with 200.
    const bool sameVersion =
        !route->ifRange || !req.has_header("If-Range") || req.get_header_value("If-Range") == route->etag;
    if (route->ranges && route->status == 200 && req.has_header("Range") && sameVersion) {
        std::size_t last = 0;
        bool satisfiable = false;
        if (ParseRange(req.get_header_value("Range"), body->size(), first, last, satisfiable)) {
            if (!satisfiable) {
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(body->size()));
                return;
            }
            // Both ends are inclusive: 2 to 5 is 4 bytes.
            length = last - first + 1;
            res.status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                std::to_string(body->size()));
        }
    }
    // The cut counts bytes sent, not positions in the body: a range from 100 with cutAfter 10
    // sends bytes 100 to 109.
    const long cut = route->cutAfter;
    if (length == 0 && !route->chunked) {
        res.set_content(std::string(), route->contentType);
        return;
    }
    if (route->chunked) {
        res.set_chunked_content_provider(route->contentType, [body, first, length, cut](std::size_t offset,
                                                                                        httplib::DataSink& sink) {
            // Returning false makes the library drop the connection. This comes before the end
            // check, so a cut equal to the length sends all bytes but not the closing chunk.
            if (cut >= 0 && offset >= static_cast<std::size_t>(cut)) return false;
            if (offset >= length) {
                sink.done();
                return true;
            }
            std::size_t n = std::min(kPiece, length - offset);
            // The check above guarantees offset < cut, so the subtraction cannot wrap. A cut at
            // 70000 in a longer body sends 65536 bytes, then 4464.
            if (cut >= 0) n = std::min(n, static_cast<std::size_t>(cut) - offset);
            return sink.write(body->data() + first + offset, n);
        });
        return;
    }
    // The full length is announced even when a cut is set, so the client can tell that the body
    // stopped short.
    res.set_content_provider(length, route->contentType,
                             [body, first, cut](std::size_t offset, std::size_t remaining, httplib::DataSink& sink) {
                                 if (cut >= 0 && offset >= static_cast<std::size_t>(cut)) return false;
                                 std::size_t n = std::min(kPiece, remaining);
                                 if (cut >= 0) n = std::min(n, static_cast<std::size_t>(cut) - offset);
                                 return sink.write(body->data() + first + offset, n);
                             });
}

int TestHttpServer::UnusedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname then reads back which one it was.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    ::close(fd);  // bound but never listening: connections are refused
    return ntohs(addr.sin_port);
}

} // namespace CorvaneTest
