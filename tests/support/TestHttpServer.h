#pragma once
// An HTTP server on 127.0.0.1 (an ephemeral port) inside the test process: serves bodies at
// paths (with byte ranges, If-Range, HEAD, any status), can hold answers until released, ignore
// ranges or cut the connection part-way, and records every request it receives.
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}

namespace CorvaneTest {

struct RecordedRequest {
    std::string method;  // "GET", "HEAD", "POST"
    std::string path;    // without the query
    std::string query;   // without the "?"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // Case-insensitive; "" when absent.
    std::string Header(std::string_view name) const;
};

// How the server answers at one path.
struct HttpRoute {
    std::string body;
    int status = 200;
    std::string contentType = "application/octet-stream";
    std::vector<std::pair<std::string, std::string>> headers;  // added to the answer
    bool ranges = true;    // "Range: bytes=N-" (or N-M) gets 206 with Content-Range; false: 200, whole body
    long cutAfter = -1;    // close the connection after this many body bytes (-1: never)
    bool hold = false;     // answer only once Release(path) was called (or the server stops)
    bool chunked = false;  // no Content-Length: chunked transfer encoding
    // Sent as ETag; a range request whose If-Range names another tag gets the whole body (200).
    std::string etag;
    bool ifRange = true;  // false: If-Range is ignored and the range served whatever it names
};

class TestHttpServer {
public:
    TestHttpServer();   // listening when constructed
    ~TestHttpServer();  // stops, releases held answers and joins the server thread
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT" + path.
    std::string Url(std::string_view path) const;

    // `body` with status 200 at `path` (GET and HEAD, ranges honoured).
    void Serve(const std::string& path, std::string body);
    void Route(const std::string& path, HttpRoute route);
    // Lets every held answer at `path` go, now and from now on.
    void Release(const std::string& path);

    // Every request received so far, in arrival order.
    std::vector<RecordedRequest> Requests() const;
    // Those at one path.
    std::vector<RecordedRequest> Requests(std::string_view path) const;
    // Waits (a generous bound of real time) until `count` requests have arrived.
    bool WaitForRequests(std::size_t count) const;

    // A port on 127.0.0.1 on which nothing listens.
    static int UnusedPort();

private:
    void Answer(const httplib::Request& req, httplib::Response& res);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<std::string, std::shared_ptr<const HttpRoute>> m_routes;
    std::set<std::string> m_released;
    std::vector<RecordedRequest> m_requests;
    bool m_stopping = false;
};

} // namespace CorvaneTest
