/*
 * Runs the login calls, and one call of the pay API, against a fake server and checks both
 * directions. A test first gives the server its answer for a path, then makes the call and turns
 * the main loop until a block has recorded its outcome in Calls or the request has arrived.
 * Requests are compared by keys, order and transport, and replies by which block ran and what it
 * was given. The calls read and write the shared ShareVale store, so what a test leaves there
 * feeds its next call; further tests look at what reaches the keychain, the defaults file and the
 * log.
 */
#include "sdk/channel/core/login/CVLoginAPI.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"
#include "sdk/channel/core/pay/CVPayAPI.h"
#include "tests/sdk/channel/core/ApiCalls.h"
#include "tests/sdk/channel/core/OperatorServerFixture.h"

namespace ostrel::test {
namespace {

using channel::CVLoginAPI;
using channel::ShareVale;
using channel::Value;

// Both texts are searched for in the log, so they must be unlikely to turn up there by chance. The
// replies of the dologin success test spell the password out again and have to change along with
// it.
const char* kPassword = "Pw-7f3k-secret";
const char* kIdNumber = "110101199003074518";

// The shared recorder, and the login result for the calls that sign in.
struct Calls : ApiCalls {
    // Stays empty until a login succeeds, so read it only after names shows "success".
    std::optional<channel::LoginResult> login;

    // Writes into the same names list as the failure blocks, so a list of exactly one entry proves
    // that no second block ran. The block keeps a pointer to this object, which must therefore
    // live until the reply is in.
    auto loginSuccess()
    {
        return [this](const channel::LoginResult& result) {
            names.push_back("success");
            login = result;
        };
    }
};

class CVLoginAPITest : public OperatorServerTest {
protected:
    // These values come back in the checks: sub-1 is the "xh" of the role request, and old-token
    // is both the "tk" of the automatic login and what a refused login must leave in place.
    void SetUp() override
    {
        OperatorServerTest::SetUp();
        ShareVale& share = ShareVale::sharedInstance();
        share.setUserName(std::string("player"));
        share.setSubUserName(std::string("sub-1"));
        share.setLoginToken(std::string("old-token"));
    }

    // The raw text of the file, so that a secret is found whatever key it was written under.
    std::string defaultsFile() const { return readFile(platform::UserDefaults::pathForSuite("")); }
    std::string zeros() const { return "00000000-0000-0000-0000-000000000000"; }
};

TEST_F(CVLoginAPITest, EveryRequestSendsItsKeysInOrderThroughItsTransport)
{
    Value info = Value::dictionary();
    info.set("roleId", "r1");
    info.set("roleName", "hero");
    info.set("roleLevel", "9");
    info.set("zoneId", "z1");
    info.set("zoneName", "zone one");
    info.set("ext", "ext-1");
    struct Case {
        std::string path;
        std::function<void()> call;
        std::vector<std::string> keys;
        std::string transport;
    };
    // Both blocks are null because only the outgoing request matters here. The key lists are
    // compared as whole vectors, so an extra key, a missing one or a changed order fails.
    const std::vector<Case> cases = {
        {"login/dologin",
         [] { loginAPI().LonginWithUsername("u", kPassword, nullptr, nullptr); },
         {"z", "b", "c", "d", "e", "f", "x"},
         "coded"},
        {"login/register",
         [] { loginAPI().registerNewWithUsername("u", kPassword, nullptr, nullptr); },
         {"z", "b", "c", "d", "e", "f", "x", "h"},
         "coded"},
        {"Login/telregister",
         [] { loginAPI().doPhoneYzmLoginWithNumber("13800000000", "1234", nullptr, nullptr); },
         {"z", "c", "d", "e", "f", "x", "h", "i"},
         "coded"},
        {"Login/auto_login",
         [] { loginAPI().doNoPwdLoginWithSuccess(nullptr, nullptr); },
         {"z", "b", "c", "d", "e", "f", "x", "tk"},
         "coded"},
        {"login/idcheck",
         [] { loginAPI().postRealNameToServerWithRealName("张三", kIdNumber, nullptr, nullptr); },
         {"id", "r", "i", "g"},
         "coded"},
        {"Sdkmsg/getmsg", [] { loginAPI().GetNoticeWithSuccess(nullptr, nullptr); }, {"z", "b", "c"}, "coded"},
        {"login/logout", [] { loginAPI().LonginOutSendToService(); }, {"z", "b", "c", "e", "f", "h", "d"}, "coded"},
        {"User/setRole",
         [&] { loginAPI().SetRoleInfoWithInfoDic(info, nullptr, nullptr); },
         {"z", "b", "c", "d", "e", "f", "x", "h", "i", "xh"},
         "coded"},
        {"login/setTime", [] { loginAPI().doUploadUserOlineTimeBlock(nullptr); }, {"n", "g"}, "coded"},
        {"Sdkhome/yzm",
         [] { loginAPI().getSdkCodeWithNumber("13800000000", "u", "2", nullptr, nullptr); },
         {"sj", "username", "type"},
         "form"},
        {"Service/getkefu", [] { payAPI().doGetSdkInfo(nullptr, nullptr); }, {"z", "x", "v", "g", "f"}, "coded"},
    };
    for (const auto& c : cases) {
        server->answerJson(c.path, "{}");
        // The server's list keeps growing through the test, so each wait is for one request more
        // than before this call.
        std::size_t before = server->requests().size();
        c.call();
        ASSERT_TRUE(runUntil([&] { return server->requests().size() > before; })) << c.path;
        auto request = server->lastRequest(c.path);
        ASSERT_TRUE(request) << c.path;
        EXPECT_EQ(request->keys(), c.keys) << c.path;
        EXPECT_EQ(request->transport, c.transport) << c.path;
    }
    // Values from the shared store and the device.
    auto login = server->lastRequest("login/dologin");
    EXPECT_EQ(login->field("c"), "3");
    // The game, channel and app values come from the property list that the fixture's SetUp
    // writes, and the "12.0" below from the system version it forces.
    EXPECT_EQ(login->field("d"), "game-8");
    EXPECT_EQ(login->field("e"), zeros());
    EXPECT_EQ(login->field("f"), "chan-9");
    EXPECT_EQ(login->field("x"), "app-7");
    EXPECT_EQ(server->lastRequest("login/register")->field("h"), "12.0");
    EXPECT_EQ(server->lastRequest("Login/auto_login")->field("tk"), "old-token");
    // The automatic login still sends this key, with an empty text. That differs from a value that
    // is missing altogether, whose key is left out as shown further down.
    EXPECT_EQ(server->lastRequest("Login/auto_login")->field("b"), "");
    auto role = server->lastRequest("User/setRole");
    // In the role request "x" carries the zone's name, while in a login the same key carries the
    // app id. A key has its meaning only within its own path.
    EXPECT_EQ(role->field("x"), "zone one");
    EXPECT_EQ(role->field("xh"), "sub-1");
    EXPECT_EQ(server->lastRequest("Service/getkefu")->field("v"), "4");
    EXPECT_EQ(server->lastRequest("Service/getkefu")->field("x"), "ios");
    EXPECT_EQ(server->lastRequest("login/idcheck")->field("id"), kIdNumber);
    // A missing value is left out: without a user name the notice sends no "z".
    ShareVale::sharedInstance().setUserName(std::nullopt);
    std::size_t before = server->requests().size();
    loginAPI().GetNoticeWithSuccess(nullptr, nullptr);
    ASSERT_TRUE(runUntil([&] { return server->requests().size() > before; }));
    // Only "z" drops out; the remaining keys keep their order.
    EXPECT_EQ(server->lastRequest("Sdkmsg/getmsg")->keys(), (std::vector<std::string> {"b", "c"}));
    // Nothing of it in the log.
    for (const auto& line : logLines) {
        // The password went out with the login and the registration and the id number with the
        // identity check, so each has had its chance to be logged by now.
        EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
        EXPECT_EQ(line.find(kIdNumber), std::string::npos) << line;
    }
}

TEST_F(CVLoginAPITest, ALoginSucceedsOnStatusOneAsNumberAndAsText)
{
    // The first reply has its status as a number and brings a "url"; the second has it as text and
    // brings none.
    for (const char* reply : {R"({"z":1,"b":"player","c":"Pw-7f3k-secret","url":"https://box","sid":"s"})",
                              R"({"z":"1","b":"player","c":"Pw-7f3k-secret","frz":"1"})"}) {
        server->answerJson("login/dologin", reply);
        Calls calls;
        // Set again in each round, so that the empty address after the loop is the work of the
        // second reply and not left over from the first.
        ShareVale::sharedInstance().iosWapBoxUrl = "stale";
        loginAPI().LonginWithUsername("player", kPassword, calls.loginSuccess(), calls.failed2());
        ASSERT_TRUE(runUntil([&] { return calls.done(); }));
        ASSERT_EQ(calls.names, (std::vector<std::string> {"success"})) << reply;
        EXPECT_EQ(calls.login->userName.string(), "player");
        // The status is kept as it came.
        EXPECT_EQ(calls.login->code.isString(), std::string(reply).find("\"z\":\"1\"") != std::string::npos);
    }
    // The second reply had no "url": the stored address is cleared.
    EXPECT_FALSE(ShareVale::sharedInstance().iosWapBoxUrl);
    // The password was in the request and came back in the reply's "c", so this covers the logging
    // of both.
    for (const auto& line : logLines)
        EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
}

// A success that does not name its account is no login, on each of the three logins: the
// caller hears a failure with a message of its own and nothing the reply brought is kept.
TEST_F(CVLoginAPITest, ASuccessWithoutItsAccountIsRefusedAndKeepsWhatWasStored)
{
    struct Login {
        const char* path;
        std::function<void(Calls&)> call;
    };
    const Login logins[] = {
        {"login/dologin", [](Calls& c) { loginAPI().LonginWithUsername("u", "p", c.loginSuccess(), c.failed2()); }},
        {"Login/telregister",
         [](Calls& c) { loginAPI().doPhoneYzmLoginWithNumber("1", "2", c.loginSuccess(), c.failed2()); }},
        {"Login/auto_login", [](Calls& c) { loginAPI().doNoPwdLoginWithSuccess(c.loginSuccess(), c.failed2()); }},
    };
    // The first four lack a usable account name: it is absent, empty, a list or an object. The
    // last three do name the account but carry "c", "sid" or "tk" as a list or an object, which is
    // enough to refuse the whole reply.
    const char* replies[] = {
        R"({"z":1})",
        R"({"z":"1","b":""})",
        R"({"z":1,"b":["player"],"tk":"new-token","url":"https://box"})",
        R"({"z":1,"b":{"n":"player"}})",
        R"({"z":1,"b":"player","c":[1],"tk":"new-token"})",
        R"({"z":1,"b":"player","sid":{"s":1}})",
        R"({"z":1,"b":"player","tk":["new-token"]})",
    };
    for (const Login& login : logins) {
        for (const char* reply : replies) {
            SCOPED_TRACE(std::string(login.path) + " " + reply);
            // Set before each case, so an address taken from a refused reply, such as the third
            // one's, would show as a difference.
            ShareVale::sharedInstance().iosWapBoxUrl = "kept-box";
            server->answerJson(login.path, reply);
            Calls calls;
            login.call(calls);
            ASSERT_TRUE(runUntil([&] { return calls.done(); }));
            ASSERT_EQ(calls.names, (std::vector<std::string> {"failed"}));
            EXPECT_EQ(calls.messages[0].string(), "登录信息不完整，请重试");
            // None of the replies contains this code. It also differs from the 501 of a transport
            // failure, so a caller can tell the two apart.
            EXPECT_EQ(calls.codes[0].string(), "502");
            // Two of the replies carry a well-formed new token next to a bad field. It must not be
            // stored, so the whole reply has to be checked before anything is kept.
            EXPECT_EQ(ShareVale::sharedInstance().loginToken(), "old-token");
            EXPECT_EQ(ShareVale::sharedInstance().iosWapBoxUrl, "kept-box");
        }
    }
    // A whole number is an account name as good as a text.
    server->answerJson("login/dologin", R"({"z":1,"b":13800000000,"c":"p"})");
    Calls numbered;
    loginAPI().LonginWithUsername("13800000000", "p", numbered.loginSuccess(), numbered.failed2());
    ASSERT_TRUE(runUntil([&] { return numbered.done(); }));
    // Only the outcome is checked here, not the text the number was turned into.
    EXPECT_EQ(numbered.names, (std::vector<std::string> {"success"}));
}

TEST_F(CVLoginAPITest, RefusalsPassTheServersValuesAndTransportFailuresTheFixedTexts)
{
    // For a login the refusal text is read from "x" and the code from "z".
    server->answerJson("login/dologin", R"({"z":-3,"x":"密码错误"})");
    Calls refused;
    loginAPI().LonginWithUsername("player", kPassword, refused.loginSuccess(), refused.failed2());
    ASSERT_TRUE(runUntil([&] { return refused.done(); }));
    EXPECT_EQ(refused.messages[0].string(), "密码错误");
    // Compared as a number: the server's code is handed on with its type, not turned into text.
    EXPECT_EQ(refused.codes[0], Value(-3));

    // The automatic login has a message of its own, unlike the other paths. Rows without a code
    // belong to calls whose failure block takes only a message.
    const std::vector<TransportFailure<Calls>> cases = {
        {"login/dologin", [](Calls& c) { loginAPI().LonginWithUsername("u", "p", c.loginSuccess(), c.failed2()); },
         "服务器错误", "501"},
        {"Login/telregister",
         [](Calls& c) { loginAPI().doPhoneYzmLoginWithNumber("1", "2", c.loginSuccess(), c.failed2()); }, "服务器错误",
         "501"},
        {"Sdkmsg/getmsg",
         [](Calls& c) { loginAPI().GetNoticeWithSuccess(c.success<channel::GetNotice>(), c.failed2()); }, "服务器错误",
         "501"},
        {"Login/auto_login", [](Calls& c) { loginAPI().doNoPwdLoginWithSuccess(c.loginSuccess(), c.failed2()); },
         "无法连接服务器", "501"},
        {"login/register",
         [](Calls& c) {
             loginAPI().registerNewWithUsername("u", "p", c.success<channel::RegisterResult>(), c.failed1());
         },
         "服务器错误", std::nullopt},
        {"login/idcheck",
         [](Calls& c) {
             loginAPI().postRealNameToServerWithRealName("n", "1", c.success<channel::rzResult>(), c.failed1());
         },
         "服务器错误", std::nullopt},
        {"User/setRole",
         [](Calls& c) {
             loginAPI().SetRoleInfoWithInfoDic(
                 Value::dictionary(), [&c] { c.names.push_back("success"); }, c.failed1());
         },
         "服务器错误", std::nullopt},
        {"Sdkhome/yzm",
         [](Calls& c) {
             loginAPI().getSdkCodeWithNumber("1", "u", "2", c.success<channel::CVBaseResponse>(), c.failed1());
         },
         "服务器错误", std::nullopt},
        {"Service/getkefu", [](Calls& c) { payAPI().doGetSdkInfo(nullptr, c.failed1()); }, "服务器错误", std::nullopt},
    };
    // A fatal failure inside the helper only leaves the helper, so this wrapper is needed to end
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(expectTransportFailures(cases));
}

TEST_F(CVLoginAPITest, EachReplyIsReadByItsOwnStatusKey)
{
    struct Case {
        std::string path;
        std::string reply;
        std::function<void(Calls&)> call;
        std::string outcome;
        std::optional<std::string> message;
    };
    // Each path has its own status key and its own source of text. The registration reads "z" and
    // takes its refusal from "d", not "b"; the identity check takes its text from "b" either way.
    // The notice and the role read "code" and give fixed texts in place of the server's "msg"; the
    // role row fails on code 2 although its "z" is 1. The code request reads "a", answers a
    // success with a fixed text and a refusal with the server's "b".
    const std::vector<Case> cases = {
        {"login/register", R"({"z":0,"d":"用户名已存在","b":"x"})",
         [](Calls& c) {
             loginAPI().registerNewWithUsername("u", "p", c.success<channel::RegisterResult>(), c.failed1());
         },
         "failed", "用户名已存在"},
        {"login/idcheck", R"({"z":1,"b":"认证成功","frz":"1"})",
         [](Calls& c) {
             loginAPI().postRealNameToServerWithRealName("n", "1", c.success<channel::rzResult>(), c.failed1());
         },
         "success", "认证成功"},
        {"login/idcheck", R"({"z":0,"b":"身份证号错误"})",
         [](Calls& c) {
             loginAPI().postRealNameToServerWithRealName("n", "1", c.success<channel::rzResult>(), c.failed1());
         },
         "failed", "身份证号错误"},
        {"Sdkmsg/getmsg", R"({"code":0,"msg":"无公告"})",
         [](Calls& c) { loginAPI().GetNoticeWithSuccess(c.success<channel::GetNotice>(), c.failed2()); }, "failed",
         "获取失败"},
        {"User/setRole", R"({"z":1,"code":2,"msg":"自己的话"})",
         [](Calls& c) {
             loginAPI().SetRoleInfoWithInfoDic(
                 Value::dictionary(), [&c] { c.names.push_back("success"); }, c.failed1());
         },
         "failed", "信息错误"},
        {"Sdkhome/yzm", R"({"a":1,"b":"服务器的话"})",
         [](Calls& c) {
             loginAPI().getSdkCodeWithNumber("1", "u", "2", c.success<channel::CVBaseResponse>(), c.failed1());
         },
         "success", "验证码已发送"},
        {"Sdkhome/yzm", R"({"a":0,"b":"太频繁"})",
         [](Calls& c) {
             loginAPI().getSdkCodeWithNumber("1", "u", "2", c.success<channel::CVBaseResponse>(), c.failed1());
         },
         "failed", "太频繁"},
    };
    for (const auto& c : cases) {
        server->answerJson(c.path, c.reply);
        // A fresh recorder for each case, as done() and the first entry would otherwise still
        // reflect the case before.
        Calls calls;
        c.call(calls);
        ASSERT_TRUE(runUntil([&] { return calls.done(); })) << c.reply;
        EXPECT_EQ(calls.names[0], c.outcome) << c.reply;
        if (c.message) {
            EXPECT_EQ(calls.messages[0].string(), c.message) << c.reply;
        }
    }
    // An undecodable notice reply reads every status as 0: the refusal path with a nil code.
    server->answerBytes("Sdkmsg/getmsg", {'n', 'o', 'p', 'e'});
    Calls undecodable;
    loginAPI().GetNoticeWithSuccess(undecodable.success<channel::GetNotice>(), undecodable.failed2());
    ASSERT_TRUE(runUntil([&] { return undecodable.done(); }));
    EXPECT_EQ(undecodable.names[0], "failed");
    // There is no value in the reply to hand on, so the code is nil and not the 501 a transport
    // failure would give.
    EXPECT_TRUE(undecodable.codes[0].isNil());
}

TEST_F(CVLoginAPITest, APhoneLoginKeepsTheTokenInTheKeychainOnly)
{
    server->answerJson("Login/telregister", R"({"z":1,"b":"player","tk":"fresh-token-42","url":"https://box/page"})");
    // Filled inside the success block, because the rule is that the token is already stored when
    // that block runs. Reading the store after the wait would not show the order.
    std::optional<std::string> tokenSeenBySuccess;
    Calls calls;
    loginAPI().doPhoneYzmLoginWithNumber(
        "13800000000", "1234",
        [&](const channel::LoginResult&) {
            // This block replaces loginSuccess(), so it has to record its own name for done() to
            // become true.
            calls.names.push_back("success");
            tokenSeenBySuccess = ShareVale::sharedInstance().loginToken();
        },
        calls.failed2());
    ASSERT_TRUE(runUntil([&] { return calls.done(); }));
    EXPECT_EQ(tokenSeenBySuccess, "fresh-token-42");
    EXPECT_EQ(ShareVale::sharedInstance().iosWapBoxUrl, "https://box/page");
    EXPECT_EQ(platform::Keychain::item("CV_loginToken", "CV_loginToken"), "fresh-token-42");
    // The file is searched for the token and, on the next line, for the name it is stored under,
    // so neither a value nor an empty entry may be left in the defaults.
    EXPECT_EQ(defaultsFile().find("fresh-token-42"), std::string::npos);
    EXPECT_EQ(defaultsFile().find("CV_loginToken"), std::string::npos);
}

TEST_F(CVLoginAPITest, TheOnlineTimeBlockRunsOnlyForAStopAndTheLogoutAlwaysForgetsTheUser)
{
    std::vector<Value> stops;
    for (const char* reply : {R"({"z":1,"b":"ok"})", R"({"z":-2,"b":"防沉迷"})"}) {
        server->answerJson("login/setTime", reply);
        // An ordinary answer runs no block that could be waited for, so the test waits for the
        // request and then gives the reply 100 milliseconds to travel back.
        std::size_t before = server->requests().size();
        loginAPI().doUploadUserOlineTimeBlock([&](const Value& message) { stops.push_back(message); });
        ASSERT_TRUE(runUntil([&] { return server->requests().size() > before; }));
        platform::RunLoop::main().runFor(std::chrono::milliseconds(100));
    }
    // Of the two answers only the one with status -2 ran the block. The count has to be fatal, as
    // the next line reads the first element.
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].string(), "防沉迷");

    // The server refuses the logout with status 0, and the user is forgotten all the same. The
    // name becomes an empty text and not a missing value, which is what the wait compares with.
    server->answerJson("login/logout", R"({"z":0,"b":"失败"})");
    loginAPI().LonginOutSendToService();
    ASSERT_TRUE(runUntil([&] { return ShareVale::sharedInstance().userName() == std::string(); }));
    ShareVale::sharedInstance().setUserName(std::string("player"));
    // An error status is different from a refusal: the name set again just above is still there at
    // the end.
    server->answerStatus("login/logout", 500);
    std::size_t before = server->requests().size();
    loginAPI().LonginOutSendToService();
    ASSERT_TRUE(runUntil([&] { return server->requests().size() > before; }));
    // Nothing is expected to happen, so there is no condition to wait for; the fixed time lets a
    // late change show itself.
    platform::RunLoop::main().runFor(std::chrono::milliseconds(200));
    EXPECT_EQ(ShareVale::sharedInstance().userName(), "player");
}

TEST_F(CVLoginAPITest, TheSdkInformationAnswersOnlyOnStatusOne)
{
    server->answerJson("Service/getkefu", R"({"code":1,"data":{"qq":"123"}})");
    Value data;
    bool called = false;
    // A null failure block is enough here, since this reply has status 1 and goes to the success
    // block.
    payAPI().doGetSdkInfo(
        [&](const Value& d) {
            data = d;
            called = true;
        },
        nullptr);
    ASSERT_TRUE(runUntil([&] { return called; }));
    EXPECT_EQ(data["qq"].string(), "123");

    server->answerJson("Service/getkefu", R"({"code":0,"data":{}})");
    bool anything = false;
    std::size_t before = server->requests().size();
    // A refusal with code 0 reaches neither block, so a caller gets no answer at all. Only a
    // transport failure runs the failure block, as the table of fixed texts shows.
    payAPI().doGetSdkInfo([&](const Value&) { anything = true; }, [&](const Value&) { anything = true; });
    ASSERT_TRUE(runUntil([&] { return server->requests().size() > before; }));
    platform::RunLoop::main().runFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(anything);
}

TEST_F(CVLoginAPITest, RememberedAccountsKeepPasswordsInTheKeychain)
{
    // Fills in just the name and the password, the two values that the account list and the
    // password lookup are checked against.
    auto login = [](const char* user, const char* password) {
        channel::LoginResult result;
        result.userName = user;
        result.urserPwd = password;
        CVLoginAPI::userLoginInfoWriteToLocal(result);
    };
    login("alice", "pw-alice-1");
    login("bob", "pw-bob");
    login("alice", "pw-alice-2");
    // The second login of alice adds no second entry: her name moves behind bob's, so the latest
    // login stands last, and the new password replaces the old one.
    EXPECT_EQ(CVLoginAPI::localAccountNames(), (std::vector<std::string> {"bob", "alice"}));
    EXPECT_EQ(CVLoginAPI::localAccountPassword("alice"), "pw-alice-2");
    std::string file = defaultsFile();
    // The replaced password is searched for too, since an earlier write could have left it in the
    // file.
    for (const char* secret : {"pw-alice-1", "pw-alice-2", "pw-bob"})
        EXPECT_EQ(file.find(secret), std::string::npos) << secret;
}

} // namespace
} // namespace ostrel::test
