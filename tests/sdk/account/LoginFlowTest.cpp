/*
 * Drives a channel login through the facade against a fake operator server and checks what the
 * host's delegate hears, what is sent and what stays stored. A login sends a sync request to
 * UserInfoPath and, once that is accepted, a real-name query to SecondRealNamePath. The query
 * either lets the login succeed or puts up a dialog whose confirm button carries the login on.
 * Results arrive on later turns, so the tests wait with runUntil() before they read the shared
 * recording delegate. The reply model is also tested alone, without a server.
 */
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "sdk/account/VIZeriVURLogonModel.h"
#include "sdk/account/realname/VIZeriVURRealNameView.h"
#include "sdk/account/realname/VTTextField.h"
#include "sdk/account/values/TokenStore.h"
#include "tests/sdk/account/AccountServerFixture.h"

namespace ostrel::test {
namespace {

using Reply = FakeOperatorServer::Reply;
using Form = std::vector<std::pair<std::string, std::string>>;

// Starts each test with an initialised facade, a visible window and an empty call record, so
// calls[0] is the first result of the login under test.
class LoginFlowTest : public AccountServerFixture {
protected:
    void SetUp() override
    {
        // The server, the channel and m_appDelegate come from the base class, so its set-up goes
        // before anything that uses them.
        AccountServerFixture::SetUp();
        // These values come back in the request form: vtGameId and gameName under their own names,
        // productCode as gameId.
        writeGameInfo("<key>vtGameId</key><string>7</string><key>productCode</key><string>pc1</string>"
                      "<key>gameName</key><string>Demo</string><key>productKey</key><string>pk</string>");
        // Code 5 shows up later as thirdType RV5 in the form and as channelID 5 in the success
        // result.
        channel().setChannelCode(std::to_string(5));
        channel().setUser("u100", "nick", "agg-token-secret");
        m_delegate = std::make_shared<RecordingAccountDelegate>();
        m_controller = std::make_shared<platform::ViewController>();
        m_appDelegate->window()->setRootViewController(m_controller);
        m_appDelegate->window()->setHidden(false);
        VIZeriVURInitConfigure config;
        facade()->initWithConfig(config, m_delegate);
        // Initialisation ends on a later turn, so a login waits until no initialiser is pending.
        ASSERT_TRUE(runUntil([&] { return !facade()->pendingInitialiser(); }));
        // Drops whatever initialisation told the same delegate, which would otherwise shift the
        // indexes the tests read.
        m_delegate->calls.clear();
    }

    void login() { facade()->logonWithController(m_controller, true, m_delegate); }
    // Counts the calls in total, not new ones: a second login in one test has to wait for 2 unless
    // the record was cleared in between.
    bool waitForCalls(std::size_t count = 1)
    {
        return runUntil([&] { return m_delegate->calls.size() >= count; });
    }
    // An existing view is not enough. It also needs a superview, since the view object may be
    // there without being on screen.
    bool waitForDialog()
    {
        return runUntil([&] { return facade()->realNameView() && facade()->realNameView()->superview(); });
    }

    std::shared_ptr<RecordingAccountDelegate> m_delegate;
    std::shared_ptr<platform::ViewController> m_controller;
};

TEST_F(LoginFlowTest, AChannelLoginSynchronisesQueriesAndSucceeds)
{
    login();
    ASSERT_TRUE(waitForCalls());
    // Form is a vector of pairs, so the comparison also covers the order of the fields and the
    // ones sent empty, such as pi and channelToken.
    const Form expectedForm {{"thirdType", "RV5"},          {"vtGameId", "7"},  {"gameId", "pc1"},
                             {"gameName", "Demo"},          {"userId", "u100"}, {"userName", "nick"},
                             {"token", "agg-token-secret"}, {"pi", ""},         {"channelToken", ""}};
    auto requests = m_server->requests();
    // Stops the test on another count, because both elements are indexed next.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, FakeOperatorServer::UserInfoPath);
    EXPECT_EQ(requests[1].path, FakeOperatorServer::SecondRealNamePath);
    for (const auto& request : requests) {
        EXPECT_EQ(request.form, expectedForm);
        EXPECT_EQ(request.headers.at("content-type"), "application/x-www-form-urlencoded");
    }

    ASSERT_EQ(m_delegate->calls.size(), 1u);
    EXPECT_EQ(m_delegate->calls[0].operation, "onLoginSuccess:");
    // Two ids meet here: userId 10001 is the operator's own, while channelUserId u100 is the one
    // the channel gave and the form sent as userId.
    EXPECT_EQ(m_delegate->calls[0].result,
              AccountDictionary::make({{"code", "1"},
                                       {"msg", "登录成功"},
                                       {"userId", "10001"},
                                       {"username", "nick"},
                                       {"token", "vt-token-1"},
                                       {"age", "20"},
                                       {"channelID", "5"},
                                       {"channelUserId", "u100"},
                                       {"isAuthenticated", "YES"},
                                       {"pi", ""}}));
    EXPECT_EQ(facade()->logonSuccesscallBack(), m_delegate->calls[0].result);
    EXPECT_EQ(facade()->thirdType1(), "RV5");
    EXPECT_EQ(TokenStore::token(), "vt-token-1");
    EXPECT_FALSE(platform::UserDefaults("").hasObjectForKey("VTTOKEN")) << "never in the defaults";

    // Each step logs one line. Some of them log request parameters, which is why the whole log is
    // then searched for both tokens.
    for (const char* step :
         {"VIZeriVUR原始同步登录数据请求参数", "VIZeriVUR同步登录数据请求参数", "VIZeriVUR同步登录数据成功",
          "VIZeriVUR查询实名认证请求参数", "VIZeriVUR查询用户已实名认证"})
        EXPECT_EQ(logged(step), 1u) << step;
    std::string all = allLines();
    EXPECT_EQ(all.find("agg-token-secret"), std::string::npos) << all;
    EXPECT_EQ(all.find("vt-token-1"), std::string::npos) << all;
}

TEST_F(LoginFlowTest, UnsetValuesAreLeftOutOfTheForm)
{
    // Replaces the file after initialisation, so the login has to work from the new contents:
    // without productCode and gameName, the form has no gameId and no gameName field.
    writeGameInfo("<key>vtGameId</key><string>7</string>");
    channel().setUser("u100", "", "t");
    login();
    ASSERT_TRUE(waitForCalls());
    auto request = m_server->lastRequest(FakeOperatorServer::UserInfoPath);
    ASSERT_TRUE(request);
    // The channel gives no nickname, so the aggregation SDK names the user by its id; the
    // game name and product code the GameInfo file lacks stay out.
    EXPECT_EQ(request->form,
              (Form {{"thirdType", "RV5"},
                     {"vtGameId", "7"},
                     {"userId", "u100"},
                     {"userName", "u100"},
                     {"token", "t"},
                     {"pi", ""},
                     {"channelToken", ""}}));
    EXPECT_EQ(m_delegate->calls[0].result.valueForKey("username"), "u100");
}

// Code 2 ends the login before the real-name query goes out. The null token leaves no entry in the
// result, which holds just code and msg.
TEST_F(LoginFlowTest, ARefusedSyncToastsAndFailsWithTheReply)
{
    m_server->setReply(FakeOperatorServer::UserInfoPath, Reply::json(R"({"code":"2","msg":"账号被封","token":null})"));
    // Stored beforehand so that a refused login that overwrote or deleted the token would show.
    TokenStore::setToken("older");
    login();
    ASSERT_TRUE(waitForCalls());
    EXPECT_EQ(m_delegate->calls[0].operation, "onLoginFailure:");
    EXPECT_EQ(m_delegate->calls[0].result, AccountDictionary::make({{"code", "2"}, {"msg", "账号被封"}}));
    EXPECT_EQ(m_appDelegate->toasts(), std::vector<std::string> {"账号被封"});
    EXPECT_EQ(m_server->requestCount(FakeOperatorServer::SecondRealNamePath), 0u);
    EXPECT_EQ(TokenStore::token(), "older") << "a refused login changes nothing that is stored";
}

// What an attacker's or a broken server may answer a login: each ends the login as a failure,
// the stored token stays, and the process stays up.
TEST_F(LoginFlowTest, AHostileSyncReplyEndsTheLoginAndKeepsTheStoredToken)
{
    // failureCode is null where the test checks that the login fails but not with which code.
    struct Case {
        const char* name;
        Reply reply;
        const char* failureCode;
    };
    // Code and token are those of an accepted login, so the 200,000 nested arrays alone have to
    // make it fail. A parser that recursed once per level could run out of stack here.
    const std::string deep = R"({"code":1,"token":"new","data":)" + std::string(200000, '[') + std::string(200000, ']')
        + "}";
    // The JSON array wraps an otherwise acceptable reply, which shows that the top level must be
    // an object. The last body is 300 × 1,048,576 = 314,572,800 bytes, and its code comes from the
    // transport, as no reply supplies one.
    const std::vector<Case> cases = {
        {"a 500 page", Reply::text("<html><body>500 Internal Server Error</body></html>", 500, "text/html"), nullptr},
        {"garbage", Reply::text("\x01\xff{{{not json"), nullptr},
        {"a JSON array", Reply::json(R"([{"code":1,"token":"new"}])"), nullptr},
        {"a refusal with a token", Reply::json(R"({"code":-10,"msg":"no","token":"new"})"), "-10"},
        {"200,000 levels deep", Reply::json(deep), nullptr},
        {"300 MB", Reply::streamed(300u << 20), "-1103"},
    };
    for (const Case& c : cases) {
        m_server->setReply(FakeOperatorServer::UserInfoPath, c.reply);
        TokenStore::setToken("older");
        // Removes any earlier model, so the check below that none is kept speaks for this reply
        // alone.
        facade()->setLogonModel(std::nullopt);
        m_delegate->calls.clear();
        login();
        ASSERT_TRUE(waitForCalls(1)) << c.name;
        EXPECT_EQ(m_delegate->calls[0].operation, "onLoginFailure:") << c.name;
        if (c.failureCode) {
            EXPECT_EQ(m_delegate->calls[0].result.valueForKey("code"), c.failureCode) << c.name;
        }
        EXPECT_EQ(TokenStore::token(), "older") << c.name;
        EXPECT_FALSE(facade()->logonModel()) << c.name << ": nothing of it is kept";
        EXPECT_EQ(m_server->requestCount(FakeOperatorServer::SecondRealNamePath), 0u) << c.name;
        // Lets late work of this round run out now, so that it cannot land in the next round's
        // record.
        runFor(std::chrono::milliseconds(50));
    }
}

TEST_F(LoginFlowTest, NoReplyEndsTheLoginWithTheTransportError)
{
    // The sync cannot reach the server.
    std::string base = m_server->baseUrl();
    // Leaves the settings pointing at an address that no server answers any more.
    m_server.reset();
    login();
    ASSERT_TRUE(waitForCalls());
    EXPECT_EQ(m_delegate->calls[0].operation, "onLoginFailure:");
    EXPECT_EQ(m_delegate->calls[0].result.valueForKey("code"), "-1004");
    EXPECT_EQ(m_delegate->calls[0].result.valueForKey("msg"), "Could not connect to the server.");
    EXPECT_EQ(logged("VIZeriVUR同步登录数据失败"), 1u);

    // The query times out.
    m_server = std::make_unique<FakeOperatorServer>(kKey);
    // The new server may listen elsewhere, so the facade needs its address as well. Copying the
    // current settings keeps the other values as they were.
    AccountSettings quick = facade()->settings();
    quick.apiBaseUrl = m_server->baseUrl();
    // Long enough for the sync before it to answer under a slow sanitizer build; the query's
    // reply, held far longer, is woken when the server stops.
    quick.requestTimeoutSeconds = 2;
    facade()->setSettings(quick);
    // Only the query is held, for 30 seconds against a limit of 2. The sync passes, so the timeout
    // must come from the second step.
    m_server->setReply(FakeOperatorServer::SecondRealNamePath,
                       Reply::json(R"({"code":0})").after(std::chrono::seconds(30)));
    login();
    // The record still holds the first failure, hence a total of 2 and index 1.
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(m_delegate->calls[1].operation, "onLoginFailure:");
    EXPECT_EQ(m_delegate->calls[1].result.valueForKey("code"), "-1001");
    EXPECT_EQ(logged("VIZeriVUR查询实名认证失败"), 1u);
}

// A code that reads as 0, as number or as text, counts as verified. A missing, null or unreadable
// code and even a 500 page open the dialog; they do not fail the login.
TEST_F(LoginFlowTest, OnlyACodeOfZeroCountsAsVerified)
{
    struct Case {
        Reply reply;
        bool verified;
        // The reply's message, told to the person beside the dialog; empty when it has none.
        const char* toast;
    };
    const Case cases[] = {
        {Reply::json(R"({"code":0})"), true, ""},
        {Reply::json(R"({"code":"0","msg":"ok"})"), true, ""},
        {Reply::json(R"({"msg":"x"})"), false, "x"},
        {Reply::json(R"({"code":"abc"})"), false, ""},
        {Reply::json(R"({"code":null})"), false, ""},
        {Reply::json(R"({"code":1,"msg":"未实名"})"), false, "未实名"},
        {Reply::text("not json"), false, ""},
        {Reply::text("<html><body>Internal Server Error</body></html>", 500, "text/html"), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.body);
        m_delegate->calls.clear();
        // Queued for a single request, so each case uses up its own reply.
        m_server->queueReply(FakeOperatorServer::SecondRealNamePath, c.reply);
        login();
        if (c.verified) {
            ASSERT_TRUE(waitForCalls());
            EXPECT_EQ(m_delegate->calls[0].operation, "onLoginSuccess:");
            EXPECT_FALSE(facade()->realNameView());
        } else {
            ASSERT_TRUE(waitForDialog());
            // The toast comes with the dialog, in the same turn, and leaves after its own time:
            // read as the dialog shows, before any later turn of a busy machine can take it away.
            auto toasts = m_appDelegate->toasts();
            if (*c.toast) {
                EXPECT_NE(std::find(toasts.begin(), toasts.end(), c.toast), toasts.end());
            }
            // While the dialog is up the login stays open: after 20 ms the delegate must still
            // have heard nothing.
            runFor(std::chrono::milliseconds(20));
            EXPECT_TRUE(m_delegate->calls.empty());
            EXPECT_EQ(facade()->realNameView()->superview(), m_controller->view());
            // Done before the next case starts, because a dialog still in place would satisfy the
            // next waitForDialog() at once.
            facade()->realNameView()->NavigationButton();
        }
    }
    // Eight cases, two of them verified, leave six.
    EXPECT_EQ(logged("VIZeriVUR查询用户未实名认证"), 6u);
}

TEST_F(LoginFlowTest, TheDialogEndsTheLogin)
{
    m_server->setReply(FakeOperatorServer::SecondRealNamePath, Reply::json(R"({"code":1,"msg":"请实名"})"));
    // Here code 0 is a refusal, the opposite of the query, where 0 means verified. It is queued
    // for one request, so the second press gets the fake server's standard answer and goes
    // through.
    m_server->queueReply(FakeOperatorServer::RealNamePath, Reply::json(R"({"code":"0","msg":"证件号有误"})"));
    login();
    ASSERT_TRUE(waitForDialog());
    auto dialog = facade()->realNameView();
    dialog->NameField()->setText("张三");
    dialog->payPwdField()->setText("110101");
    ASSERT_TRUE(dialog->confirmButton()->press());
    ASSERT_TRUE(waitForCalls());
    EXPECT_EQ(m_delegate->calls[0].operation, "onLoginFailure:");
    EXPECT_EQ(m_delegate->calls[0].result, AccountDictionary::make({{"code", "0"}, {"msg", "证件号有误"}}));
    EXPECT_EQ(logged("VIZeriVUR实名认证失败"), 1u);

    // The signed form carries the token the sync stored.
    auto refused = m_server->lastRequest(FakeOperatorServer::RealNamePath);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->formValue("token"), "dnQtdG9rZW4tMQ==");
    EXPECT_EQ(refused->signatureValid, true);

    ASSERT_TRUE(dialog->confirmButton()->press());
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(m_delegate->calls[1].operation, "onLoginSuccess:");
    // The user id stems from the sync reply, which the login kept while the dialog was up.
    EXPECT_EQ(m_delegate->calls[1].result.valueForKey("userId"), "10001");
    EXPECT_EQ(logged("VIZeriVUR实名认证成功"), 1u);
    EXPECT_FALSE(dialog->superview());
}

TEST_F(LoginFlowTest, WithoutAViewOnScreenTheLoginFailsWithTheQueryReply)
{
    m_server->setReply(FakeOperatorServer::SecondRealNamePath, Reply::json(R"({"code":1,"msg":"请实名"})"));
    // Closes both ways onto the screen, the window's root controller and the view's own superview.
    // With nowhere to show the dialog, the login ends with the code and msg of the query.
    m_appDelegate->window()->setRootViewController(nullptr);
    m_controller->view()->removeFromSuperview();
    login();
    ASSERT_TRUE(waitForCalls());
    EXPECT_EQ(m_delegate->calls[0].operation, "onLoginFailure:");
    EXPECT_EQ(m_delegate->calls[0].result, AccountDictionary::make({{"code", "1"}, {"msg", "请实名"}}));
    EXPECT_FALSE(facade()->realNameView());
}

// A null age and a missing realNameInfo are different cases. With null the success result has five
// entries and no channel or real-name values; with the whole part missing, age reads as an empty
// string and the full ten entries come.
TEST_F(LoginFlowTest, TheAgeDecidesWhereTheResultEnds)
{
    m_server->queueReply(FakeOperatorServer::UserInfoPath,
                         Reply::json(R"({"code":1,"data":"9","token":"t1","realNameInfo":{"age":null}})"));
    login();
    ASSERT_TRUE(waitForCalls());
    EXPECT_EQ(m_delegate->calls[0].result,
              AccountDictionary::make(
                  {{"code", "1"}, {"msg", "登录成功"}, {"userId", "9"}, {"username", "nick"}, {"token", "t1"}}));

    m_server->queueReply(FakeOperatorServer::UserInfoPath, Reply::json(R"({"code":1,"data":"9","token":"t1"})"));
    login();
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(m_delegate->calls[1].result.valueForKey("age"), "");
    EXPECT_EQ(m_delegate->calls[1].result.size(), 10u) << "no real-name part: the login goes on";
}

TEST_F(LoginFlowTest, ASwitchFlagSetBeforeTheResultPicksTheSwitchVariant)
{
    login();
    // Set after login(), because a new login clears the flag. The result arrives later and reads
    // the flag then, which changes both the operation and the msg.
    facade()->setIsSwitchAccount(true);
    ASSERT_TRUE(waitForCalls());
    EXPECT_EQ(m_delegate->calls[0].operation, "onSwitchAccountSuccess:");
    EXPECT_EQ(m_delegate->calls[0].result.valueForKey("msg"), "切换账号成功");
}

TEST_F(LoginFlowTest, ATokenLeftInTheDefaultsMovesToTheKeychain)
{
    {
        platform::UserDefaults defaults("");
        defaults.setString("VTTOKEN", "from-an-older-build");
        // Written out before the facade is initialised again, so the move has a stored entry to
        // find.
        ASSERT_TRUE(defaults.synchronize());
    }
    VIZeriVURInitConfigure config;
    facade()->initWithConfig(config, m_delegate);
    // Checked without a wait: the move is done by the time initWithConfig() returns.
    EXPECT_EQ(TokenStore::token(), "from-an-older-build");
    EXPECT_FALSE(platform::UserDefaults("").hasObjectForKey("VTTOKEN"));
}

// Keeps three states apart: a missing field is an empty string, null is nullopt, a number is its
// text. The nested realNameInfo follows suit: missing gives an object with empty fields, null
// gives none. No reply at all reads like missing fields.
TEST(LogonModelTest, MissingIsEmptyNullIsUnsetNumbersAreText)
{
    auto model = VIZeriVURLogonModel::modelWithReply(JsonReply::parse(R"({"code":1,"msg":"hi"})"));
    EXPECT_EQ(model.code(), "1");
    EXPECT_EQ(model.msg(), "hi");
    EXPECT_EQ(model.data(), "");
    EXPECT_EQ(model.token(), "");
    EXPECT_EQ(model.thirdData(), "");
    ASSERT_TRUE(model.realNameInfo());
    EXPECT_EQ(model.realNameInfo()->age(), "");

    // 12345678901 exceeds the largest unsigned 32-bit value, 4294967295, so an id squeezed through
    // such an integer would come out wrong. Likewise 1.5 must not be cut to 1.
    model = VIZeriVURLogonModel::modelWithReply(
        JsonReply::parse(R"({"code":1.5,"data":12345678901,"token":null,"realNameInfo":{"age":18}})"));
    EXPECT_EQ(model.code(), "1.5");
    EXPECT_EQ(model.data(), "12345678901");
    EXPECT_EQ(model.token(), std::nullopt);
    ASSERT_TRUE(model.realNameInfo());
    EXPECT_EQ(model.realNameInfo()->age(), "18");
    EXPECT_EQ(model.realNameInfo()->isAdult(), "");
    EXPECT_EQ(model.realNameInfo()->thirdUserId(), "");

    model = VIZeriVURLogonModel::modelWithReply(JsonReply::parse(R"({"realNameInfo":null})"));
    EXPECT_FALSE(model.realNameInfo());
    model = VIZeriVURLogonModel::modelWithReply(std::nullopt);
    EXPECT_EQ(model.code(), "");
}

} // namespace
} // namespace ostrel::test
