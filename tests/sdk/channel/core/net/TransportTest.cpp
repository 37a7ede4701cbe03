/*
 * Sends requests through the channel's network tools to a local test server, then checks what the
 * server received and what the callbacks got. Requests finish asynchronously, so a test starts
 * one, waits with runUntil until its Outcome is done and only then looks at the result. The coded
 * transport carries JSON through the codec, while the form transport sends plain fields and reads
 * plain JSON. Further tests cover failures, reply order and the older connection tool, and the
 * last checks URLs and the path table without a server.
 */
#include "sdk/channel/core/net/CVApiConstants.h"
#include "sdk/channel/core/net/KVDNetTool.h"
#include "sdk/channel/core/net/KVDTmqNetTool.h"
#include "sdk/channel/core/net/NetWorkManager.h"
#include "tests/sdk/channel/core/OperatorServerFixture.h"

namespace ostrel::test {
namespace {

using channel::ChannelHttpError;
using channel::CVApiConstants;
using channel::KVDTmqNetTool;
using channel::NetWorkManager;
using channel::Value;

// What one request's blocks received.
struct Outcome {
    // Set by either block, so a test can wait on it whatever the result and then use succeeded or
    // error to tell which block ran.
    bool done = false;
    bool succeeded = false;
    Value reply;
    std::optional<ChannelHttpError> error;
    bool onMainThread = false;

    // The returned block keeps a pointer to this Outcome, so the object must stay in place until
    // the request has finished; the tests wait before it leaves scope.
    auto success()
    {
        return [this](const Value& value) {
            done = succeeded = true;
            reply = value;
            // Has to be read inside the block, since it describes the thread that calls it.
            onMainThread = platform::RunLoop::isMainThread();
        };
    }
    auto failure()
    {
        // Leaves succeeded and reply at their defaults, so a nil reply alone does not tell a
        // failure from an empty success.
        return [this](const ChannelHttpError& e) {
            done = true;
            error = e;
            onMainThread = platform::RunLoop::isMainThread();
        };
    }
};

class TransportTest : public OperatorServerTest {
protected:
    std::size_t linesStartingWith(const std::string& prefix) const
    {
        std::size_t count = 0;
        for (const auto& line : logLines)
            count += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }
};

TEST_F(TransportTest, TheCodedTransportRoundTripsThroughTheCodec)
{
    server->answerJson("login/dologin", R"({"z":1,"x":"欢迎","c":{"n":[1,"2"]}})");
    Value parameters = Value::dictionary();
    parameters.set("z", "player");
    // The ampersand, equals sign and space would split or change a form field; the coded body must
    // bring them through unchanged.
    parameters.set("b", "pa&ss=wo rd");
    parameters.set("n", 5);
    Outcome outcome;
    NetWorkManager::sharedInstance().PostCouponURL("login/dologin", parameters, outcome.success(), outcome.failure());
    ASSERT_TRUE(runUntil([&] { return outcome.done; }));
    ASSERT_TRUE(outcome.succeeded);
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_EQ(outcome.reply["x"].string(), "欢迎");
    EXPECT_EQ(outcome.reply["c"]["n"].size(), 2u);

    auto request = server->lastRequest("login/dologin");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->transport, "coded");
    ASSERT_TRUE(request->decoded);
    // Keys must arrive in the order they were set, and the 5 must still be a number, not text.
    EXPECT_EQ(request->keys(), (std::vector<std::string> {"z", "b", "n"}));
    EXPECT_EQ(request->field("b"), "pa&ss=wo rd");
    EXPECT_EQ(request->types.at("n"), "number");
    EXPECT_EQ(request->headers.at("content-type"), "text/html");
}

TEST_F(TransportTest, TheFormTransportSendsFieldsWholeAndReadsPlainJson)
{
    server->answerJson("Sdkhome/yzm", R"({"a":1,"b":"sent","c":[]})");
    Value parameters = Value::dictionary();
    // Each of these signs has a meaning in form encoding or lies outside ASCII, so a missing
    // escape would change or split the field.
    parameters.set("sj", "a&b=c d+e%中");
    parameters.set("type", 2);
    Outcome outcome;
    KVDTmqNetTool::sharedTool().PostWithURLString("Sdkhome/yzm", parameters, outcome.success(), outcome.failure());
    ASSERT_TRUE(runUntil([&] { return outcome.done; }));
    ASSERT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.reply["b"].string(), "sent");
    auto request = server->lastRequest("Sdkhome/yzm");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->transport, "form");
    // Form fields are text only, so the number 2 arrives as "2".
    EXPECT_EQ(request->fields,
              (std::vector<std::pair<std::string, std::string>> {{"sj", "a&b=c d+e%中"}, {"type", "2"}}));

    Outcome get;
    // This call takes a full URL and a method number, where 1 gives a GET; PostWithURLString above
    // was given just the path.
    KVDTmqNetTool::sharedTool().requestWithURLString(CVApiConstants::urlFor(settings(), "Sdkhome/yzm"), parameters, 1,
                                                     get.success(), get.failure());
    ASSERT_TRUE(runUntil([&] { return get.done; }));
    EXPECT_TRUE(get.succeeded);
    EXPECT_EQ(server->lastRequest("Sdkhome/yzm")->method, "GET");
    EXPECT_EQ(server->lastRequest("Sdkhome/yzm")->field("sj"), "a&b=c d+e%中");
}

TEST_F(TransportTest, AnEmptyReplyIsSuccessWithNil)
{
    server->answerEmpty("login/logout");
    Outcome outcome;
    NetWorkManager::sharedInstance().PostCouponURL("login/logout", Value::dictionary(), outcome.success(),
                                                   outcome.failure());
    ASSERT_TRUE(runUntil([&] { return outcome.done; }));
    EXPECT_TRUE(outcome.succeeded);
    // An empty body counts as a success with a nil reply, so callers of the coded transport must
    // be ready for nil in the success block.
    EXPECT_TRUE(outcome.reply.isNil());
}

TEST_F(TransportTest, ErrorPagesUnreachableServersAndOversizedRepliesAreFailures)
{
    server->answerStatus("login/dologin", 500);
    Outcome serverError;
    NetWorkManager::sharedInstance().PostCouponURL("login/dologin", Value::dictionary(), serverError.success(),
                                                   serverError.failure());
    ASSERT_TRUE(runUntil([&] { return serverError.done; }));
    ASSERT_TRUE(serverError.error);
    EXPECT_EQ(serverError.error->statusCode, 500);

    // The body is 4096 bytes against the limit of 512 set below, which has to be in place before
    // the request starts.
    std::vector<std::uint8_t> noise(4096);
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    server->answerBytes("Sdkmsg/getmsg", noise);
    channel::ChannelSettings::shared().maxReplyBody = 512;
    Outcome tooLong;
    NetWorkManager::sharedInstance().PostCouponURL("Sdkmsg/getmsg", Value::dictionary(), tooLong.success(),
                                                   tooLong.failure());
    ASSERT_TRUE(runUntil([&] { return tooLong.done; }));
    EXPECT_TRUE(tooLong.error);

    // Nothing listens on the port of a server that is gone.
    std::string base = server->baseUrl();
    server.reset();
    channel::ChannelSettings::shared().apiBaseUrl = base;
    Outcome unreachable;
    NetWorkManager::sharedInstance().PostCouponURL("login/dologin", Value::dictionary(), unreachable.success(),
                                                   unreachable.failure());
    ASSERT_TRUE(runUntil([&] { return unreachable.done; }));
    EXPECT_TRUE(unreachable.error);
    EXPECT_FALSE(unreachable.succeeded);
}

TEST_F(TransportTest, AServerWithAnotherCertificateIsRefused)
{
    HttpTestServer untrusted(HttpTestServer::Tls::SelfSigned);
    // Answers every POST with an empty page, which the coded transport would otherwise report as
    // success. An error here therefore points to the refused certificate, not to the reply.
    untrusted.server().Post(".*", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("", "text/html");
    });
    Outcome outcome;
    NetWorkManager::sharedInstance().POST(untrusted.url("/sdkapicoupon2/login/dologin"), Value::dictionary(),
                                          outcome.success(), outcome.failure());
    ASSERT_TRUE(runUntil([&] { return outcome.done; }));
    EXPECT_TRUE(outcome.error);
}

TEST_F(TransportTest, AFailedFormRequestLogsTwiceAndAnUnknownMethodSendsNothing)
{
    server->answerStatus("Sdkhome/yzm", 503);
    Value parameters = Value::dictionary();
    parameters.set("sj", "13800000000");
    Outcome outcome;
    KVDTmqNetTool::sharedTool().PostWithURLString("Sdkhome/yzm", parameters, outcome.success(), outcome.failure());
    ASSERT_TRUE(runUntil([&] { return outcome.done; }));
    EXPECT_TRUE(outcome.error);
    EXPECT_EQ(linesStartingWith("error = "), 2u);
    // The phone number sent as a parameter must not turn up in any log line, whatever the error
    // text contains.
    for (const auto& line : logLines)
        EXPECT_EQ(line.find("13800000000"), std::string::npos) << line;

    // Counts the requests so far, so that the check below can show the unknown method added none.
    std::size_t before = server->requests().size();
    logLines.clear();
    Outcome none;
    KVDTmqNetTool::sharedTool().requestWithURLString(CVApiConstants::urlFor(settings(), "Sdkhome/yzm"), parameters, 2,
                                                     none.success(), none.failure());
    // Neither block is expected to run, so there is no event to wait for; the loop runs for a
    // fixed time to let a stray request or callback show itself.
    platform::RunLoop::main().runFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(none.done);
    EXPECT_EQ(server->requests().size(), before);
    EXPECT_EQ(logLines.size(), 1u);
}

TEST_F(TransportTest, AFormReplyThatIsNotJsonIsAFailure)
{
    // The status is 200, so the failure has to come from parsing the body.
    server->answerStatus("Sdkhome/fuli", 200, "<html>maintenance</html>");
    Outcome outcome;
    KVDTmqNetTool::sharedTool().PostWithURLString("Sdkhome/fuli", Value::dictionary(), outcome.success(),
                                                  outcome.failure());
    ASSERT_TRUE(runUntil([&] { return outcome.done; }));
    EXPECT_TRUE(outcome.error);
}

TEST_F(TransportTest, ALateReplyArrivesAfterAQuickOne)
{
    // Late by far more than a quick reply takes, also on a loaded machine under a sanitizer.
    server->answerLate("login/setTime", R"({"z":1})", std::chrono::seconds(2));
    server->answerJson("Sdkmsg/getmsg", R"({"code":1})");
    std::vector<std::string> order;
    // The blocks write to a local vector, so the test must wait for both. With no failure block
    // given, a failed request would show only as the wait timing out.
    NetWorkManager::sharedInstance().PostCouponURL(
        "login/setTime", Value::dictionary(), [&](const Value&) { order.push_back("late"); }, nullptr);
    NetWorkManager::sharedInstance().PostCouponURL(
        "Sdkmsg/getmsg", Value::dictionary(), [&](const Value&) { order.push_back("quick"); }, nullptr);
    ASSERT_TRUE(runUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string> {"quick", "late"}));
}

TEST_F(TransportTest, TheOldConnectionToolReadsGzippedJson)
{
    // Plain gzipped JSON without the number framing of the coded replies, although the request
    // itself is still sent coded.
    server->answerBytes("Service/getkefu", FakeChannelServer::gzip(R"({"code":1})"));
    Outcome outcome;
    channel::KVDNetTool::sharedInstance().POST(services().http, settings(),
                                               CVApiConstants::urlFor(settings(), "Service/getkefu"),
                                               Value::dictionary(), outcome.success(), outcome.failure());
    ASSERT_TRUE(runUntil([&] { return outcome.done; }));
    EXPECT_EQ(outcome.reply["code"].intValue(), 1);
    EXPECT_EQ(server->lastRequest("Service/getkefu")->transport, "coded");
    // The shared instance was handed this fixture's services, so it is given up before the test
    // ends.
    channel::KVDNetTool::distroyInstance();
}

TEST(CVApiConstantsTest, UrlsArePlainConcatenationAndEveryPathHasItsTransport)
{
    // A fresh object with the built-in defaults; the shared settings are not used, so no test
    // server address can get into these checks.
    const channel::ChannelSettings settings;
    EXPECT_EQ(CVApiConstants::urlFor(settings, "login/dologin"), settings.apiBaseUrl + "login/dologin");
    EXPECT_EQ(settings.apiBaseUrl.rfind("https://", 0), 0u);
    // urlFor puts nothing between base and path, so the base must bring its own slash.
    EXPECT_EQ(settings.apiBaseUrl.back(), '/');
    EXPECT_EQ(CVApiConstants::transportOf("Sdkhome/yzm"), CVApiConstants::Transport::Form);
    EXPECT_EQ(CVApiConstants::transportOf("login/dologin"), CVApiConstants::Transport::Coded);
    EXPECT_EQ(CVApiConstants::transportOf("Agreement/xieyi"), CVApiConstants::Transport::Web);
    // Adding or removing a path means changing this count as well.
    EXPECT_EQ(CVApiConstants::paths().size(), 65u);
    EXPECT_EQ(CVApiConstants::boxDownloadPage(settings).find(settings.operatorHost), 8u);
}

} // namespace
} // namespace ostrel::test
