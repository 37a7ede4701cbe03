/*
 * Checks how requests are built, signed, sent and judged by sending them to a fake operator server
 * that verifies the signature itself. Parameters are sorted and encoded, hashed together with the
 * key, and posted; the reply then ends in either the success or the failure callback. The tests
 * also watch the side effects of a request: toasts, the shared progress indicator and the log.
 * Callbacks arrive through the run loop, so a test runs the loop until one has fired, except for
 * page addresses, which are delivered at once.
 */
#include "sdk/account/net/HTTPTools.h"
#include "sdk/account/values/SecurityTools.h"
#include "tests/sdk/account/AccountServerFixture.h"

namespace ostrel::test {
namespace {

using Reply = FakeOperatorServer::Reply;

class SignedRequestTest : public AccountServerFixture {
protected:
    // The callbacks fill either success or failure and then set ended, which is what the waiting
    // loop looks at.
    struct Outcome {
        bool ended = false;
        std::optional<JsonReply> success;
        std::optional<HTTPFailure> failure;
    };
    // The callbacks write into the local outcome by reference, so the loop runs until one of them
    // has fired before the result is returned.
    Outcome send(const HTTPTools::Params& params, const std::string& path = FakeOperatorServer::RealNamePath)
    {
        Outcome outcome;
        HTTPTools::getdata(
            m_server->url(path), params, settings(),
            [&outcome](const JsonReply& reply) {
                outcome.success = reply;
                outcome.ended = true;
            },
            [&outcome](const HTTPFailure& failure) {
                outcome.failure = failure;
                outcome.ended = true;
            });
        EXPECT_TRUE(runUntil([&] { return outcome.ended; }));
        return outcome;
    }
};

TEST_F(SignedRequestTest, TheFormIsSignedAsTheServerChecksIt)
{
    HTTPTools::Params params {
        {"token", "tok>~?>>>"},           {"realName", "张三"}, {"timestamp", "1700000000000.000000"},
        {"cardId", "11010119900307123X"}, {"appType", "ios"},   {"empty", ""}};
    // The empty parameter is dropped, appType stays plain and the other values are Base64. Every
    // pair ends in an ampersand, the last one too. The token is chosen so that its Base64 contains
    // both a slash and a plus, which go into the body as they are.
    EXPECT_EQ(HTTPTools::sortByKey(params),
              "appType=ios&cardId=MTEwMTAxMTk5MDAzMDcxMjNY&realName=5byg5LiJ&timestamp="
              "MTcwMDAwMDAwMDAwMC4wMDAwMDA=&token=dG9rPn4/Pj4+&");
    Outcome outcome = send(params);
    ASSERT_TRUE(outcome.success);
    auto request = m_server->lastRequest(FakeOperatorServer::RealNamePath);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->body,
              "appType=ios&cardId=MTEwMTAxMTk5MDAzMDcxMjNY&realName=5byg5LiJ&timestamp="
              "MTcwMDAwMDAwMDAwMC4wMDAwMDA=&token=dG9rPn4/Pj4+&sign=10da30a188a3503d6a99a37fab7e53c5");
    EXPECT_EQ(request->signatureValid, true);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(allLines().find(kKey), std::string::npos) << "the key is never logged";

    // Keys sort by character code: upper case before lower case.
    EXPECT_EQ(HTTPTools::sortByKey({{"a", "x"}, {"Z", "y"}}), "Z=eQ==&a=eA==&");
    // The trailing ampersand is cut off before the key is appended, so "a=b&" with key "k" hashes
    // "a=bk".
    EXPECT_EQ(HTTPTools::get32MD5Sign("a=b&", "k"), SecurityTools::encodeMD5("a=bk"));
}

TEST_F(SignedRequestTest, OnlyTheTextOneSucceeds)
{
    struct Case {
        Reply reply;
        HTTPFailure::Kind kind;
        bool succeeds;
    };
    // Success depends on the member code being the text "1". The number 1 is refused, and the HTTP
    // status does not count: a 500 whose JSON says "1" still succeeds. The kind given in the
    // succeeding rows is not looked at.
    const Case cases[] = {
        {Reply::json(R"({"code":"1","msg":"ok"})"), {}, true},
        {Reply::json(R"({"code":1,"msg":"number"})"), HTTPFailure::Kind::Reply, false},
        {Reply::json(R"({"code":"0","msg":"refused"})"), HTTPFailure::Kind::Reply, false},
        {Reply::json(R"({"msg":"no code"})"), HTTPFailure::Kind::Reply, false},
        {Reply::text("<html>busy</html>", 500), HTTPFailure::Kind::NotJson, false},
        {Reply::json(R"({"code":"1","msg":"an error page that says yes"})", 500), {}, true},
    };
    for (const Case& c : cases) {
        m_server->queueReply(FakeOperatorServer::RealNamePath, c.reply);
        Outcome outcome = send({{"cardId", "1"}, {"token", "t"}});
        EXPECT_EQ(outcome.success.has_value(), c.succeeds) << c.reply.body;
        if (c.succeeds)
            continue;
        ASSERT_TRUE(outcome.failure) << c.reply.body;
        EXPECT_EQ(outcome.failure->kind, c.kind) << c.reply.body;
        // Only a refusal in readable JSON carries the parsed reply along with the failure.
        EXPECT_EQ(outcome.failure->reply.has_value(), c.kind == HTTPFailure::Kind::Reply);
    }
    EXPECT_GE(logged("code = 0:refused"), 1u);
}

TEST_F(SignedRequestTest, ATimeOutFailsWithTheTransportCodeAndToasts)
{
    AccountSettings quick = settings();
    quick.requestTimeoutSeconds = 0.3;
    facade()->setSettings(quick);
    // The answer is held back for 3 s against a limit of 0.3 s, so the time-out comes first by a
    // wide margin.
    m_server->setReply(FakeOperatorServer::RealNamePath, Reply::json(R"({"code":"1"})").after(std::chrono::seconds(3)));
    Outcome outcome = send({{"cardId", "1"}});
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->kind, HTTPFailure::Kind::Transport);
    EXPECT_EQ(outcome.failure->error.code, -1001);
    EXPECT_EQ(outcome.failure->error.description, "The request timed out.");
    EXPECT_EQ(m_appDelegate->toasts(), std::vector<std::string> {"请求超时，请检查网络"});
    EXPECT_FALSE(platform::ProgressIndicator::shared().isShown());

    // A refused connection is no time-out: no toast of its own.
    std::string closed = m_server->baseUrl();
    m_server.reset();
    Outcome refused;
    HTTPTools::post(closed + FakeOperatorServer::RealNamePath, "a=1", 5, nullptr, [&refused](const HTTPFailure& f) {
        refused.failure = f;
        refused.ended = true;
    });
    ASSERT_TRUE(runUntil([&] { return refused.ended; }));
    EXPECT_EQ(refused.failure->kind, HTTPFailure::Kind::Transport);
    EXPECT_EQ(refused.failure->error.code, -1004);
    // Still the one toast from the time-out above.
    EXPECT_EQ(m_appDelegate->toasts().size(), 1u);
}

TEST_F(SignedRequestTest, TheIndicatorShowsWhileARequestRunsExceptForGameDate)
{
    auto& indicator = platform::ProgressIndicator::shared();
    bool ended = false;
    HTTPTools::post(
        m_server->url(FakeOperatorServer::RealNamePath), "a=1", 5, [&](const JsonReply&) { ended = true; },
        [&](const HTTPFailure&) { ended = true; });
    // Checked before the loop runs, so post() itself must show the indicator rather than some
    // later callback.
    EXPECT_TRUE(indicator.isShown());
    EXPECT_EQ(indicator.view()->superview(), m_appDelegate->window());
    ASSERT_TRUE(runUntil([&] { return ended; }));
    EXPECT_FALSE(indicator.isShown());

    ended = false;
    HTTPTools::post(
        m_server->url("/api/member/gameDate"), "a=1", 5, [&](const JsonReply&) { ended = true; },
        [&](const HTTPFailure&) { ended = true; });
    EXPECT_FALSE(indicator.isShown());
    ASSERT_TRUE(runUntil([&] { return ended; }));
    // The count proves that the gameDate request did not show the indicator even briefly; the
    // single showing belongs to the first request.
    EXPECT_EQ(indicator.showCount(), 1);
}

TEST_F(SignedRequestTest, WithoutANetworkTheUserIsToldAndTheRequestStillGoesOut)
{
    platform::Reachability::setFlagsForTesting(0);
    Outcome outcome = send({{"cardId", "1"}});
    EXPECT_EQ(m_appDelegate->toasts(), std::vector<std::string> {"无网络连接"});
    EXPECT_EQ(m_server->requestCount(FakeOperatorServer::RealNamePath), 1u);
    EXPECT_TRUE(outcome.success);
    EXPECT_FALSE(platform::ProgressIndicator::shared().isShown());
}

TEST_F(SignedRequestTest, PageAddressesAreSignedAtOnce)
{
    std::string address;
    bool failed = false;
    HTTPTools::getH5data(
        "https://web.test/view/p.html", {{"b", "2"}, {"appType", "ios"}}, settings(),
        [&](const std::string& url) { address = url; }, [&](const HTTPFailure&) { failed = true; });
    // No loop runs between the call and this check, so the callback must have been made inside
    // getH5data(). The signature covers the sorted pairs, and the ampersand before sign is the one
    // that ends the last pair.
    EXPECT_EQ(address,
              "https://web.test/view/p.html?appType=ios&b=Mg==&sign="
                  + HTTPTools::get32MD5Sign("appType=ios&b=Mg==&", kKey));
    EXPECT_FALSE(failed);
}

} // namespace
} // namespace ostrel::test
