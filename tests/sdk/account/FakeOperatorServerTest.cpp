/*
 * Talks to FakeOperatorServer over loopback with a real HTTP client and checks what it records and
 * how it answers: queued replies before standing ones, signatures, delays, held replies and pages.
 * Each test has its own server, so no request or reply carries over. Where the answer comes at
 * once or after a short delay, the test simply waits for it. The last two tests put the client on
 * a second thread, because the test itself has to release the reply or destroy the server
 * meanwhile.
 */
#include "tests/support/FakeOperatorServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace ostrel::test {
namespace {

using Clock = std::chrono::steady_clock;

// The server and signatureOf have to be given the same key for a signature to pass.
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// Sends the body byte for byte, so the tests decide themselves what is escaped. A reply that takes
// over 5 seconds gives an empty result, which callers must rule out before they read it.
httplib::Result post(FakeOperatorServer& server, const std::string& path, const std::string& body)
{
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(5, 0);
    return client.Post(path.c_str(), body, "application/x-www-form-urlencoded");
}

TEST(FakeOperatorServerTest, RecordsRequestsAndAnswersQueuedThenStandingReplies)
{
    FakeOperatorServer server(kKey);
    // A queued reply is used up by one request: the first gets the 500, the second the path's
    // default.
    server.queueReply(FakeOperatorServer::UserInfoPath, FakeOperatorServer::Reply::text("<html>busy</html>", 500));
    auto first = post(server, FakeOperatorServer::UserInfoPath, "thirdType=RV5&userName=a%20b&token=x%2By+z");
    auto second = post(server, FakeOperatorServer::UserInfoPath, "thirdType=RV5");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->status, 500);
    EXPECT_EQ(first->body, "<html>busy</html>");
    EXPECT_EQ(second->status, 200);
    EXPECT_EQ(second->body, FakeOperatorServer::defaultReply(FakeOperatorServer::UserInfoPath).body);

    auto requests = server.requests(FakeOperatorServer::UserInfoPath);
    ASSERT_EQ(requests.size(), 2u);
    const auto& recorded = requests[0];
    EXPECT_EQ(recorded.method, "POST");
    // The raw body is kept as sent; only formValue decodes it, turning %20 into a blank and %2B
    // into a plus.
    EXPECT_EQ(recorded.body, "thirdType=RV5&userName=a%20b&token=x%2By+z");
    EXPECT_EQ(recorded.headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(recorded.formValue("userName"), "a b");
    EXPECT_EQ(recorded.formValue("token"), "x+y+z") << "a raw plus stays a plus";
    // No verdict at all, which differs from false: the real-name path reports false even when the
    // signature is missing.
    EXPECT_FALSE(recorded.signatureValid.has_value());
    EXPECT_FALSE(server.lastRequest(FakeOperatorServer::OrderInfoPath));
}

TEST(FakeOperatorServerTest, ChecksTheSignatureOfTheRealNamePathOnTheRawBody)
{
    FakeOperatorServer server(kKey);
    // The signed text keeps Base64's "+" and "/" unescaped.
    std::string text = "cardId=MTEw+/A=&realName=5byg5LiJ&token=dG9r";
    // Covers exactly the text that stands before "&sign=" in the body.
    std::string sign = FakeOperatorServer::signatureOf(text, kKey);
    ASSERT_EQ(sign.size(), 32u);

    auto good = post(server, FakeOperatorServer::RealNamePath, text + "&sign=" + sign);
    // The right length but the wrong digits, so a check of the length alone would not catch it.
    auto bad = post(server, FakeOperatorServer::RealNamePath, text + "&sign=" + std::string(32, '0'));
    auto missing = post(server, FakeOperatorServer::RealNamePath, text);
    ASSERT_TRUE(good && bad && missing);
    EXPECT_EQ(good->body, FakeOperatorServer::defaultReply(FakeOperatorServer::RealNamePath).body);
    EXPECT_EQ(bad->body, FakeOperatorServer::badSignatureReply().body);
    EXPECT_EQ(missing->body, FakeOperatorServer::badSignatureReply().body);
    auto requests = server.requests(FakeOperatorServer::RealNamePath);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].signatureValid, true);
    // The plus inside the Base64 text must survive decoding, or the value would no longer be the
    // one sent.
    EXPECT_EQ(requests[0].formValue("cardId"), "MTEw+/A=");
    EXPECT_EQ(requests[1].signatureValid, false);
    EXPECT_EQ(requests[2].signatureValid, false);
}

TEST(FakeOperatorServerTest, DelaysRepliesAndServesPages)
{
    FakeOperatorServer server;
    server.setReply(FakeOperatorServer::RoleInfoPath,
                    FakeOperatorServer::Reply::json(R"({"code":0})").after(std::chrono::milliseconds(300)));
    auto start = Clock::now();
    auto delayed = post(server, FakeOperatorServer::RoleInfoPath, "a=1");
    ASSERT_TRUE(delayed);
    // Only a lower bound is checked, since a busy machine can make the reply later but not
    // earlier.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(delayed->body, R"({"code":0})");

    server.setPage("/view/other/page.html", "<p>other</p>");
    httplib::Client client("127.0.0.1", server.port());
    // The page is found by its path alone; the query is recorded separately, without the question
    // mark.
    auto page = client.Get("/view/other/page.html?from=ios&token=t");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body, "<p>other</p>");
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html");
    EXPECT_EQ(server.lastRequest("/view/other/page.html")->query, "from=ios&token=t");
    // This page is served without a setPage call.
    auto activity = client.Get(FakeOperatorServer::ActivityPagePath);
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->status, 200);
}

// A held reply keeps its connection alive with blanks and sends its body only after a release
// made once its request came; JSON allows the blanks before it.
TEST(FakeOperatorServerTest, AHeldReplyComesAfterTheNextRelease)
{
    FakeOperatorServer server;
    server.setReply(FakeOperatorServer::OrderInfoPath,
                    FakeOperatorServer::Reply::json(R"({"code":1})").heldUntilReleased());
    // Nothing is held yet, so this release must have no effect on the request that follows.
    server.releaseHeldReplies();
    std::mutex mutex;
    std::string received;
    // send returns only when the whole body has come, so it cannot run on the thread that makes
    // the release.
    std::thread client([&] {
        httplib::Client http("127.0.0.1", server.port());
        http.set_read_timeout(60, 0);
        httplib::Request request;
        request.method = "POST";
        request.path = FakeOperatorServer::OrderInfoPath;
        request.body = "a=1";
        request.set_header("Content-Type", "application/x-www-form-urlencoded");
        // Called with each piece as it arrives, which is how the blanks become visible before the
        // body. Returning true keeps the transfer going.
        request.content_receiver = [&](const char* data, std::size_t length, std::uint64_t, std::uint64_t) {
            std::lock_guard lock(mutex);
            received.append(data, length);
            return true;
        };
        http.send(request);
    });
    // Returns a copy made under the lock, as the client thread may be appending at the same time.
    const auto sofar = [&] {
        std::lock_guard lock(mutex);
        return received;
    };
    // The first blank proves that the request has arrived and is being held. Only from then on
    // does a release count.
    while (sofar().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(sofar().find_first_not_of(' '), std::string::npos)
        << "only blanks while held: a release before the request does not let it through";
    server.releaseHeldReplies();
    // After the join the body is complete and nobody writes to it any more.
    client.join();
    const std::string body = sofar();
    // The number of blanks depends on timing, so they are skipped, not counted.
    const std::size_t start = body.find_first_not_of(' ');
    ASSERT_NE(start, std::string::npos) << "no body after the release";
    EXPECT_EQ(body.substr(start), R"({"code":1})");
}

TEST(FakeOperatorServerTest, StopsWhileAReplyIsHeld)
{
    // The reply is held for an hour and the client waits as long: only a stop that cuts the held
    // reply short lets this test end (a stop that waited would run into the test's time limit),
    // whatever the machine's load.
    std::atomic<bool> ended {false};
    // Declared outside the block because the thread has to outlive the server.
    std::thread client;
    {
        FakeOperatorServer server;
        server.setReply(FakeOperatorServer::LoginOutPath,
                        FakeOperatorServer::Reply::json("{}").after(std::chrono::hours(1)));
        // Copied, since the server is destroyed while the client may still be running.
        int port = server.port();
        client = std::thread([port, &ended] {
            httplib::Client http("127.0.0.1", port);
            http.set_read_timeout(3600, 0);
            // The result is ignored: it matters only that the call returns once the connection is
            // cut.
            http.Post(FakeOperatorServer::LoginOutPath, "a=1", "application/x-www-form-urlencoded");
            ended = true;
        });
        // Without this wait the server could be gone before the request reached it, and no held
        // reply would be tested.
        while (server.requestCount(FakeOperatorServer::LoginOutPath) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(ended) << "the reply was not held";
    }
    // The server was destroyed at the end of the block, so this join returns as soon as the client
    // notices.
    client.join();
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace ostrel::test
