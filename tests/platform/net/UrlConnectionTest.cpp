/*
 * Checks the callback-style connection against a local HTTP server: which callbacks come, in what
 * order, and that they need the main loop to run. A recorder writes the callbacks into an Outcome,
 * and each test turns the loop until that outcome has ended, or for a fixed time when nothing
 * should arrive. The tests also count live connections, to show that a running one is kept alive
 * without the caller and released at its end.
 */
#include "platform/net/UrlConnection.h"

#include "platform/loop/RunLoop.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ostrel::test {
namespace {

using platform::UrlConnection;
using platform::UrlError;

struct Outcome {
    std::vector<std::string> calls;
    long status = 0;
    std::string body;
    UrlError error = UrlError::None;
    std::string description;
    bool ended = false;
};

// The callbacks hold a reference to the outcome, so it must outlive the connection or at least its
// last callback.
UrlConnection::Callbacks recorder(Outcome& outcome)
{
    UrlConnection::Callbacks callbacks;
    callbacks.didReceiveResponse = [&outcome](const platform::UrlResponse& response) {
        EXPECT_TRUE(platform::isMainThread());
        outcome.calls.push_back("response");
        outcome.status = response.statusCode;
        // Each response starts the body afresh, so the text holds only what followed the latest
        // one.
        outcome.body.clear();
    };
    callbacks.didReceiveData = [&outcome](const std::vector<std::uint8_t>& data) {
        // Not added to the list of calls, because the number of pieces a body arrives in is not
        // fixed.
        outcome.body.append(data.begin(), data.end());
    };
    callbacks.didFinishLoading = [&outcome] {
        outcome.calls.push_back("finish");
        outcome.ended = true;
    };
    callbacks.didFailWithError = [&outcome](UrlError error, const std::string& description) {
        outcome.calls.push_back("fail");
        outcome.error = error;
        outcome.description = description;
        outcome.ended = true;
    };
    return callbacks;
}

class UrlConnectionTest : public ::testing::Test {
protected:
    // The connections' shared cache would keep a connection open, and the server's stop waits
    // for it; one request per connection.
    void SetUp() override { m_server.server().set_keep_alive_max_count(1); }
    void TearDown() override { UrlConnection::cancelAllForTesting(); }
    bool runUntilEnded(const Outcome& outcome)
    {
        return platform::RunLoop::main().runUntil([&] { return outcome.ended; }, std::chrono::seconds(60));
    }
    SteppedLoop m_loop;
    HttpTestServer m_server;
};

TEST_F(UrlConnectionTest, PostsTheBodyAndDeliversTheReplyOnTheMainThread)
{
    m_server.server().Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
        // An HTTP error status is still a complete answer: the test expects "finish", not "fail",
        // with the body delivered.
        response.status = 500;
        response.set_content("got " + request.body, "text/plain");
    });
    Outcome outcome;
    platform::UrlRequest request;
    request.url = m_server.url("/echo");
    request.method = "POST";
    // Plus, slash and equals signs are what form encoding would rewrite; the echo shows the body
    // went out byte for byte.
    std::string body = "a=1&b=+/=";
    request.body.assign(body.begin(), body.end());
    auto connection = UrlConnection::start(request, recorder(outcome));
    // Gives up the caller's only handle while the request is running, so the count of 1 below must
    // come from the connection's own bookkeeping.
    connection.reset();
    EXPECT_EQ(UrlConnection::liveCountForTesting(), 1u) << "held while running";
    ASSERT_TRUE(runUntilEnded(outcome));
    EXPECT_EQ(outcome.calls, (std::vector<std::string> {"response", "finish"}));
    EXPECT_EQ(outcome.status, 500);
    EXPECT_EQ(outcome.body, "got a=1&b=+/=");
    EXPECT_EQ(UrlConnection::liveCountForTesting(), 0u);
}

TEST_F(UrlConnectionTest, ATimeOutFailsWithItsCodeAndTheSystemText)
{
    HeldAnswer slow(m_server, "/slow");
    Outcome outcome;
    platform::UrlRequest request;
    request.url = m_server.url("/slow");
    request.method = "POST";
    request.timeoutSeconds = 0.3;
    UrlConnection::start(request, recorder(outcome));
    ASSERT_TRUE(runUntilEnded(outcome));
    // The server holds its answer back, so no response precedes the failure.
    EXPECT_EQ(outcome.calls, (std::vector<std::string> {"fail"}));
    EXPECT_EQ(outcome.error, UrlError::TimedOut);
    EXPECT_EQ(outcome.description, "The request timed out.");
}

TEST_F(UrlConnectionTest, ACancelledConnectionCallsNothingMore)
{
    m_server.server().Get("/x", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("x", "text/plain");
    });
    Outcome outcome;
    platform::UrlRequest request;
    request.url = m_server.url("/x");
    auto connection = UrlConnection::start(request, recorder(outcome));
    // Cancelled before the loop has had a turn, so even a callback already queued for the main
    // thread must be dropped.
    connection->cancel();
    // Runs for a fixed time, as there is no event to wait for; a stray callback would have its
    // chance to arrive here.
    platform::RunLoop::main().runFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(outcome.calls.empty());
    EXPECT_TRUE(connection->isFinished());
    EXPECT_EQ(UrlConnection::liveCountForTesting(), 0u);
}

} // namespace
} // namespace ostrel::test
