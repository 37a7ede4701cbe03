/*
 * Runs URL session tasks against servers on the loopback interface and checks what reaches the
 * delegate: status, headers, body and one final error code. A test registers a route, builds a
 * request and calls run(), which blocks until the recorder has seen the completion. Delegate calls
 * arrive on another thread, so the recorder guards its fields with a mutex and signals a condition
 * variable. Answers that a proper HTTP library would not produce come from a small raw socket
 * server. The TLS cases start a second server with a chosen certificate.
 */
#include "platform/net/UrlSession.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/net/UrlResponse.h"
#include "platform/net/UrlSessionDataTask.h"
#include "platform/net/UrlSessionDelegate.h"
#include "platform/net/UrlSessionQueue.h"
#include "tests/support/HttpTestServer.h"

using namespace ostrel;
using namespace ostrel::platform;
using namespace std::chrono_literals;
using test::HttpTestServer;

namespace {

// Records what a session reports and lets the test wait for the end.
class SessionRecorder : public UrlSessionDelegate {
public:
    void didReceiveResponse(UrlSessionDataTask&, const UrlResponse& response) override
    {
        std::lock_guard lock(m_mutex);
        ++responses;
        status = response.statusCode;
        expectedLength = response.expectedContentLength;
        headers = response.headerFields;
    }
    // Appends each piece to the body and wakes waitForBytes(). Returning false tells the session
    // to give up the transfer; the refused piece is not kept.
    bool didReceiveData(UrlSessionDataTask&, const std::uint8_t* bytes, std::size_t length) override
    {
        std::lock_guard lock(m_mutex);
        if (refuseBody)
            return false;
        body.append(reinterpret_cast<const char*>(bytes), length);
        m_changed.notify_all();
        return true;
    }
    void didComplete(UrlSessionDataTask&, UrlError result) override
    {
        std::lock_guard lock(m_mutex);
        ++completions;
        error = result;
        m_changed.notify_all();
    }

    bool waitForCompletion(std::chrono::milliseconds timeout = 60s)
    {
        std::unique_lock lock(m_mutex);
        // The predicate is checked before sleeping, so a completion that came before the call is
        // not missed. It also means an old completion satisfies a new wait unless the count is set
        // back to zero.
        return m_changed.wait_for(lock, timeout, [this] { return completions > 0; });
    }
    bool waitForBytes(std::size_t count, std::chrono::milliseconds timeout = 60s)
    {
        std::unique_lock lock(m_mutex);
        // A completion ends the wait too, so a transfer that dies early does not hold the test for
        // the full timeout. True therefore means enough bytes or an ended task.
        return m_changed.wait_for(lock, timeout, [&] { return body.size() >= count || completions > 0; });
    }
    std::string header(const std::string& name)
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [key, value] : headers) {
            // Header names are case-insensitive in HTTP, so the lookup must not depend on the
            // spelling that was delivered. The first match wins, and a missing field gives an
            // empty string.
            if (strcasecmp(key.c_str(), name.c_str()) == 0)
                return value;
        }
        return {};
    }

    // Public so that tests can read them directly, without the mutex; they do so once the task has
    // completed or its session has been invalidated.
    int responses = 0;
    int completions = 0;
    long status = 0;
    std::int64_t expectedLength = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    UrlError error = UrlError::None;
    // Set before the task is resumed, so that the very first piece is already refused.
    bool refuseBody = false;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// Answers every connection with the same bytes, whatever was asked, then closes it: the
// answers of a broken or hostile server that a well-behaved one would never give.
class RawHttpServer {
public:
    explicit RawHttpServer(std::string answer)
        : m_answer(std::move(answer))
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, so the system picks a free one and parallel runs do not collide;
        // getsockname() then reads back the number that url() needs.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(m_listener, 4) != 0
            || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // Started last, when the socket is listening and the port is known. If the setup above
        // fails, no thread exists.
        m_thread = std::thread([this] { serve(); });
    }
    ~RawHttpServer()
    {
        // The flag goes first, so the serving loop does not start another round. Shutting down a
        // listening socket makes a blocked accept() fail on Linux, which lets serve() return;
        // without that the join below could wait for ever.
        m_stopping = true;
        shutdown(m_listener, SHUT_RDWR);
        close(m_listener);
        // Not joinable when the constructor returned early; joining then would throw.
        if (m_thread.joinable())
            m_thread.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

private:
    void serve()
    {
        while (!m_stopping) {
            int connection = accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                return;
            std::string request;
            char buffer[4096];
            // Reads up to the blank line that ends the request head, which may arrive split over
            // several recv() calls. The search runs over all the text so far, so a terminator cut
            // in two is still found. A request body is not waited for.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t got = recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            std::size_t sent = 0;
            while (sent < m_answer.size()) {
                // send() may take only part of the answer, hence the loop over the rest.
                // MSG_NOSIGNAL matters because a client that rejects the answer can hang up early,
                // and the resulting SIGPIPE would end the whole test process.
                ssize_t wrote = send(connection, m_answer.data() + sent, m_answer.size() - sent, MSG_NOSIGNAL);
                if (wrote <= 0)
                    break;
                sent += static_cast<std::size_t>(wrote);
            }
            // Closing is what ends a short answer: a client still expecting bytes sees the
            // connection drop.
            close(connection);
        }
    }

    // Fixed before the thread starts and not changed afterwards, so serve() reads it without a
    // lock.
    std::string m_answer;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping {false};
    std::thread m_thread;
};

class HttpUrlSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The CA file is set before the queue is created and cleared after it is destroyed, so it
        // stays the same for the queue's whole life.
        UrlSessionQueue::setCaFileForTesting(HttpTestServer::caFile());
        m_queue = std::make_unique<UrlSessionQueue>("test.network");
        m_session = UrlSession::create(*m_queue, &m_recorder);
    }
    void TearDown() override
    {
        // Silences the delegate first, then drops the session, then the queue that the session was
        // created on.
        m_session->invalidateAndCancel();
        m_session.reset();
        m_queue.reset();
        UrlSessionQueue::setCaFileForTesting({});
    }

    void run(UrlRequest request)
    {
        auto task = m_session->dataTask(std::move(request));
        task->resume();
        // A failed ASSERT leaves only this helper, not the calling test, whose own checks still
        // run. A test that calls run() more than once must reset the completion count before each
        // call.
        ASSERT_TRUE(m_recorder.waitForCompletion());
    }

    HttpTestServer m_server;
    // Declared before the queue and the session, so it is destroyed after them; the session is
    // given only a plain pointer to it.
    SessionRecorder m_recorder;
    std::unique_ptr<UrlSessionQueue> m_queue;
    std::shared_ptr<UrlSession> m_session;
};

TEST_F(HttpUrlSessionTest, DeliversStatusHeadersAndBodyOnce)
{
    m_server.server().Get("/a", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("X-Note", "caf\xC3\xA9");
        response.set_content("hello body", "text/plain");
    });
    UrlRequest request;
    request.url = m_server.url("/a");
    ASSERT_TRUE(request.setValue("X-Client", "one"));
    ASSERT_TRUE(request.setValue("x-client", "two")); // replaces, whatever the case
    run(request);
    EXPECT_EQ(m_recorder.error, UrlError::None);
    EXPECT_EQ(m_recorder.responses, 1);
    EXPECT_EQ(m_recorder.completions, 1);
    EXPECT_EQ(m_recorder.status, 200);
    // "hello body" is 10 bytes long, and the server announces that length.
    EXPECT_EQ(m_recorder.expectedLength, 10);
    EXPECT_EQ(m_recorder.body, "hello body");
    // The two bytes above 0x7F must come through unchanged, neither dropped nor converted.
    EXPECT_EQ(m_recorder.header("X-Note"), "caf\xC3\xA9");
    EXPECT_EQ(m_server.lastRequest("/a").headers["x-client"], "two");
}

TEST_F(HttpUrlSessionTest, MethodsAndBodiesAreSentAsGiven)
{
    struct Case {
        const char* method;
        const char* body;
    };
    // The handler runs on a server thread and writes the received body, while the test thread
    // reads it.
    std::mutex mutex;
    std::string received;
    auto echo = [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        received = request.body;
        response.set_content("ok", "text/plain");
    };
    m_server.server().Put("/m", echo).Delete("/m", echo).Patch("/m", echo).Post("/m", echo);
    for (const Case& c :
         {Case {"PUT", "put-body"}, Case {"DELETE", ""}, Case {"PATCH", "patch-body"}, Case {"POST", ""}}) {
        SCOPED_TRACE(c.method);
        // Without this, the wait in run() would be satisfied at once by the previous case's
        // completion.
        m_recorder.completions = 0;
        UrlRequest request;
        request.url = m_server.url("/m");
        request.method = c.method;
        std::string body = c.body;
        request.body.assign(body.begin(), body.end());
        run(request);
        EXPECT_EQ(m_recorder.status, 200);
        HttpTestServer::Request seen = m_server.lastRequest("/m");
        EXPECT_EQ(seen.method, c.method);
        std::lock_guard lock(mutex);
        EXPECT_EQ(received, c.body);
    }
}

TEST_F(HttpUrlSessionTest, HeaderFieldsThatWouldForgeLinesAreRefused)
{
    UrlRequest request;
    // A line break inside a value would end the header line, and the rest would go out as a field
    // of its own, here "X-Evil: 1". The same holds for a break in the name.
    EXPECT_FALSE(request.setValue("X-A", "v\r\nX-Evil: 1"));
    EXPECT_FALSE(request.setValue("X-A", "v\nw"));
    EXPECT_FALSE(request.setValue("X-A\r\nX-Evil", "v"));
    // A field name is a single token in HTTP, so a space or an empty name is not valid.
    EXPECT_FALSE(request.setValue("Bad Name", "v"));
    EXPECT_FALSE(request.setValue("", "v"));
    // A refused call leaves no trace, not even an entry with an empty value.
    EXPECT_TRUE(request.headerFields().empty());
}

TEST_F(HttpUrlSessionTest, BadMethodFailsWithoutSending)
{
    UrlRequest request;
    request.url = m_server.url("/x");
    // Written into the request line as it stands, this method would bring its own target and line
    // break.
    request.method = "GET /evil HTTP/1.1\r\n";
    run(request);
    EXPECT_EQ(m_recorder.error, UrlError::BadUrl);
    // The failure still arrives through the delegate, but the server has seen no request at all.
    EXPECT_EQ(m_server.requestCount(), 0u);
}

TEST_F(HttpUrlSessionTest, RedirectsArriveAsTheAnswer)
{
    m_server.server().Get("/from", [this](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(m_server.url("/to"), 302);
    });
    UrlRequest request;
    request.url = m_server.url("/from");
    run(request);
    EXPECT_EQ(m_recorder.error, UrlError::None);
    EXPECT_EQ(m_recorder.status, 302);
    EXPECT_EQ(m_recorder.header("Location"), m_server.url("/to"));
    // No request for the target was recorded, so its path is empty: the session handed over the
    // 302 and did not follow it.
    EXPECT_TRUE(m_server.lastRequest("/to").path.empty());
}

TEST_F(HttpUrlSessionTest, OnlyHttpSchemesAreSpoken)
{
    UrlRequest request;
    request.url = "file:///etc/passwd";
    run(request);
    EXPECT_EQ(m_recorder.error, UrlError::UnsupportedUrl);
    EXPECT_TRUE(m_recorder.body.empty());
}

// The server answers only once the task has ended (within a bound), so nothing but the
// timeout can end it, however late a busy machine lets it fire.
TEST_F(HttpUrlSessionTest, IdleTimeoutEndsTheTask)
{
    // Shared: the handler may still be looking when the test has returned.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    m_server.server().Get("/slow", [ended](const httplib::Request&, httplib::Response& response) {
        // At most 1200 sleeps of 50 ms, about 60 seconds, so the handler thread ends even if the
        // flag is never set.
        for (int i = 0; i < 1200 && !*ended; ++i)
            std::this_thread::sleep_for(50ms);
        response.set_content("late", "text/plain");
    });
    UrlRequest request;
    request.url = m_server.url("/slow");
    request.timeoutSeconds = 0.3;
    run(request);
    *ended = true;
    EXPECT_EQ(m_recorder.error, UrlError::TimedOut);
    EXPECT_TRUE(m_recorder.body.empty());
}

TEST_F(HttpUrlSessionTest, CancelEndsWithCancelledAndInvalidateSilences)
{
    m_server.server().Get("/stream", [](const httplib::Request&, httplib::Response& response) {
        // The provider is called again for as long as it returns true, so this body has no end of
        // its own: about 1 KiB every 20 ms until the client goes away.
        response.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
            std::string chunk(1024, 'x');
            sink.write(chunk.data(), chunk.size());
            std::this_thread::sleep_for(20ms);
            return true;
        });
    });
    UrlRequest request;
    request.url = m_server.url("/stream");
    auto task = m_session->dataTask(request);
    task->resume();
    // Two chunks must have arrived first, so that the cancel hits a transfer that is truly under
    // way.
    ASSERT_TRUE(m_recorder.waitForBytes(2048));
    task->cancel();
    ASSERT_TRUE(m_recorder.waitForCompletion());
    EXPECT_EQ(m_recorder.error, UrlError::Cancelled);

    // A second transfer, then invalidate: after it returns nothing more arrives.
    SessionRecorder second;
    auto session = UrlSession::create(*m_queue, &second);
    auto other = session->dataTask(request);
    other->resume();
    ASSERT_TRUE(second.waitForBytes(1024));
    session->invalidateAndCancel();
    std::size_t seen = second.body.size();
    int completions = second.completions;
    // Spans about seven of the server's 20 ms pauses, so a stream that was still being delivered
    // would change the counts.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(second.body.size(), seen);
    EXPECT_EQ(second.completions, completions);
}

// Adds nothing to the base fixture, which already installs the CA file that these certificates are
// judged against; it only groups the cases under their own name.
class HttpUrlSessionTlsTest : public HttpUrlSessionTest { };

TEST_F(HttpUrlSessionTlsTest, CertificateFromTheTrustedCaIsAccepted)
{
    HttpTestServer secure(HttpTestServer::Tls::TestCa);
    secure.server().Get("/s", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("secret", "text/plain");
    });
    UrlRequest request;
    request.url = secure.url("/s");
    run(request);
    EXPECT_EQ(m_recorder.error, UrlError::None);
    EXPECT_EQ(m_recorder.body, "secret");
}

TEST_F(HttpUrlSessionTlsTest, SelfSignedCertificateIsRefused)
{
    HttpTestServer secure(HttpTestServer::Tls::SelfSigned);
    secure.server().Get("/s", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("secret", "text/plain");
    });
    UrlRequest request;
    request.url = secure.url("/s");
    run(request);
    EXPECT_EQ(m_recorder.error, UrlError::ServerCertificateUntrusted);
    // The handshake fails before any HTTP is exchanged, so there is not even a status to report.
    EXPECT_EQ(m_recorder.responses, 0);
    EXPECT_TRUE(m_recorder.body.empty());
}

TEST_F(HttpUrlSessionTlsTest, HostNameIsVerified)
{
    // A certificate from the trusted CA, but for another name.
    HttpTestServer secure(HttpTestServer::Tls::TestCaOtherName);
    secure.server().Get("/s", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("secret", "text/plain");
    });
    UrlRequest request;
    request.url = secure.url("/s");
    run(request);
    // The chain itself is good here, so only the name check can cause this error.
    EXPECT_EQ(m_recorder.error, UrlError::ServerCertificateUntrusted);
    EXPECT_TRUE(m_recorder.body.empty());
}

} // namespace

namespace {

TEST_F(HttpUrlSessionTest, BrokenAndHostileAnswersEndInAnError)
{
    std::string flood = "HTTP/1.1 200 OK\r\n";
    // Adds lines until the head is just past the bound. The answer then ends correctly, with a
    // length of 2 and "ok", so its size is the only thing wrong with it.
    for (int i = 0; flood.size() <= UrlResponse::kMaxHeaderBytes; ++i)
        flood += "X-Filler-" + std::to_string(i) + ": some value to fill the head\r\n";
    flood += "Content-Length: 2\r\n\r\nok";
    struct Case {
        const char* what;
        std::string answer;
        std::int64_t maxBodyLength;
        UrlError error;
    };
    // A bound of 0 means no bound: the first case announces 100 bytes and still fails only because
    // the connection closes after 10. In the third, 11 announced bytes exceed a bound of 10; in
    // the last, 4 bytes fit under the same bound.
    const Case cases[] = {
        {"body shorter than its Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten..", 0,
         UrlError::NetworkConnectionLost},
        {"Content-Length too large for any number",
         "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nbody", 0,
         UrlError::DataLengthExceedsMaximum},
        {"Content-Length past the receiver's bound", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\neleven byte", 10,
         UrlError::DataLengthExceedsMaximum},
        {"headers past their bound", flood, 0, UrlError::BadServerResponse},
        {"a well-formed answer for contrast", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody", 10, UrlError::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawHttpServer server(c.answer);
        // A fresh recorder for each case, so the completion count must come out as exactly 1.
        SessionRecorder recorder;
        auto session = UrlSession::create(*m_queue, &recorder);
        UrlRequest request;
        request.url = server.url();
        request.maxBodyLength = c.maxBodyLength;
        auto task = session->dataTask(std::move(request));
        task->resume();
        ASSERT_TRUE(recorder.waitForCompletion());
        EXPECT_EQ(recorder.error, c.error);
        EXPECT_EQ(recorder.completions, 1);
        // Must come before the recorder goes out of scope, since the session reports to it through
        // a plain pointer.
        session->invalidateAndCancel();
    }
}

TEST_F(HttpUrlSessionTest, RefusedBodyStopsTheTransfer)
{
    m_server.server().Get("/endless", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
            static const std::string piece(64 * 1024, 'e');
            // Passing on the result of write() ends the provider once the client has hung up;
            // returning true regardless would keep it going.
            return sink.write(piece.data(), piece.size());
        });
    });
    m_recorder.refuseBody = true;
    UrlRequest request;
    request.url = m_server.url("/endless");
    run(request);
    // The delegate's refusal surfaces as this code, not as a cancellation, and completion is still
    // reported once.
    EXPECT_EQ(m_recorder.error, UrlError::CannotWriteToFile);
    EXPECT_EQ(m_recorder.completions, 1);
    EXPECT_TRUE(m_recorder.body.empty());
}

} // namespace
