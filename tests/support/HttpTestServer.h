#pragma once

// A loopback HTTP or HTTPS server for tests, on cpp-httplib. It listens on
// 127.0.0.1 at a free port from construction on; tests add routes through
// server() and read what arrived through requests(). For HTTPS the server
// presents either a certificate issued by the process's test CA (trusted
// once the transport is pointed at caFile()) or a self-signed one (never
// trusted). The certificates are made with OpenSSL when first needed.

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostrel::test {

class HttpTestServer {
public:
    // TestCaOtherName: issued by the test CA, but for the name other.test only.
    enum class Tls { None, TestCa, SelfSigned, TestCaOtherName };

    struct Request {
        std::string method;
        std::string path;
        std::string query;
        // Names lower-cased.
        std::map<std::string, std::string> headers;
    };

    explicit HttpTestServer(Tls tls = Tls::None);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    httplib::Server& server() { return *m_server; }
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path (https for a TLS server).
    std::string url(const std::string& path) const;

    std::vector<Request> requests() const;
    std::size_t requestCount() const;
    // The last request for that path; an empty record when there was none.
    Request lastRequest(const std::string& path) const;

    // The request's headers by lower-cased name, as the stand-in servers record them.
    static std::map<std::string, std::string> lowerCasedHeaders(const httplib::Headers& headers);

    // PEM file of the test CA that issues the TestCa servers' certificates.
    static std::string caFile();

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::string m_scheme;
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
};

// Answers GET and POST of `path` on `server` with "late" only once this object goes (or after a
// minute, a bound only a hung test reaches): a client's timeout, however late a busy machine
// lets it fire, comes before the answer. Made before the request, gone before the server.
class HeldAnswer {
public:
    HeldAnswer(HttpTestServer& server, const std::string& path);
    ~HeldAnswer();
    HeldAnswer(const HeldAnswer&) = delete;
    HeldAnswer& operator=(const HeldAnswer&) = delete;

private:
    std::shared_ptr<std::atomic<bool>> m_released = std::make_shared<std::atomic<bool>>(false);
};

} // namespace ostrel::test
