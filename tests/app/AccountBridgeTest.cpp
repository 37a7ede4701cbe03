// The page's account requests through the shell's bridge handlers, and the SDK's
// results back to the page, with a recording SDK in place of the real one.

#include "app/PageValues.h"
#include "app/ViewController.h"
#include "tests/app/ShellFixture.h"

#include <rapidjson/document.h>

#include <chrono>

namespace ostrel {
namespace {

using namespace std::chrono_literals;

// Launches the shell and starts the game before each test, since the page's handlers are
// registered only when the game starts. A test then calls a handler or a delegate result and reads
// what the recording SDK, the event list and the log hold.
class AccountBridgeTest : public test::ShellFixture {
protected:
    void SetUp() override
    {
        test::ShellFixture::SetUp();
        ASSERT_TRUE(launch());
        startGame();
    }
    // The fixture holds the delegate weakly, so this gives null once the shell has been released.
    std::shared_ptr<app::AppDelegate> delegate() { return m_delegate.lock(); }
};

// Numbers come out in plain decimals, without an exponent: 1e-7 reads as 0.0000001 and 1e300 as a
// 1 with 300 zeros. Digits are the shortest that name the number, so 0.1 stays 0.1.
TEST(PageValuesTest, FieldsAreTextsWhateverTheirJSONType)
{
    app::PageFields fields = app::PageFields::parse(
        R"({"a":"x","n":42,"f":0.1,"big":1e20,"tiny":1e-7,"huge":1e300,"mid":-12345.678,"small":0.000123,"neg":-7,"t":true,"z":null,"o":{"k":1},"l":[1]})");
    EXPECT_EQ(fields.text("a"), "x");
    EXPECT_EQ(fields.text("n"), "42");
    EXPECT_EQ(fields.text("f"), "0.1");
    EXPECT_EQ(fields.text("neg"), "-7");
    EXPECT_EQ(fields.text("t"), "true");
    EXPECT_EQ(fields.text("big"), "100000000000000000000");
    EXPECT_EQ(fields.text("tiny"), "0.0000001");
    EXPECT_EQ(fields.text("huge"), "1" + std::string(300, '0'));
    EXPECT_EQ(fields.text("mid"), "-12345.678");
    EXPECT_EQ(fields.text("small"), "0.000123");
    // Null, an object and an array give no text at all, the same answer as a field that is not
    // there, so callers have one case to handle.
    for (const char* none : {"z", "o", "l", "missing"})
        EXPECT_FALSE(fields.text(none)) << none;
    // Valid JSON that is not an object, broken JSON and an empty text all end as an empty set of
    // fields rather than an error.
    for (const char* notAnObject : {"[1,2]", "42", "\"text\"", "{broken", ""})
        EXPECT_TRUE(app::PageFields::parse(notAnObject).empty()) << notAnObject;
}

// A fen is a hundredth of a yuan, so 600 becomes 6.00 and 5 becomes 0.05. Values outside a signed
// 32-bit integer stop at its limits: 99999999999 is held at 2147483647 fen, which prints as
// 21474836.47. A missing or non-numeric amount gives 0.00.
TEST(PageValuesTest, AmountIsFenInYuanSaturatingAt32Bits)
{
    struct Case {
        std::optional<std::string> fen;
        const char* amount;
    };
    for (const Case& c : std::vector<Case> {{"600", "6.00"},
                                            {"5", "0.05"},
                                            {"1", "0.01"},
                                            {std::nullopt, "0.00"},
                                            {"abc", "0.00"},
                                            {"99999999999", "21474836.47"},
                                            {"-99999999999", "-21474836.48"}})
        EXPECT_EQ(app::amountFromFen(c.fen), c.amount) << c.fen.value_or("(missing)");
}

TEST(PageValuesTest, LoginValueIsJSONThatReadsBackTheSameTexts)
{
    EXPECT_EQ(app::loginValue("10001", "tok"), R"({"uid":"10001","token":"tok"})");
    // Missing values become empty strings, so the page finds both keys whatever the SDK returned.
    EXPECT_EQ(app::loginValue(std::nullopt, std::nullopt), R"({"uid":"","token":""})");
    // These need escaping or must survive as UTF-8: a quote and a backslash, a line break with a
    // control character, and Chinese characters. Parsing the value back proves the escaping
    // without fixing its exact form.
    for (const std::string& uid : {std::string("a\"b\\c"), std::string("line\nbreak\x01"), std::string("名字")}) {
        rapidjson::Document document;
        std::string value = app::loginValue(uid, "t");
        document.Parse(value.c_str());
        ASSERT_FALSE(document.HasParseError()) << value;
        EXPECT_EQ(document["uid"].GetString(), uid);
        // None of the ids holds a space, so a space found here could come only from the JSON's own
        // layout.
        EXPECT_EQ(value.find(' '), std::string::npos);
    }
}

TEST_F(AccountBridgeTest, TheFifteenHandlersAreRegisteredInTheirOrder)
{
    // The whole list is compared, so adding, removing or moving a handler means changing this list
    // too.
    EXPECT_EQ(m_runtime->registrationOrder,
              (std::vector<std::string> {"sendToNative", "@onState", "@onError", "@onJSError", "checkNetWork",
                                         "queryGameURL", "download", "exitApp", "PHSDK_Login", "PHSDK_DistroyLoading",
                                         "PHSDK_JsReady", "PHSDK_LoginLog", "PHSDK_RegisterLog", "PHSDK_Pay",
                                         "PHSDK_OpenActPage"}));
}

// Both handlers get the same value and must fill equal records. The server id 3 and level 12
// arrive as JSON numbers and are stored as texts.
TEST_F(AccountBridgeTest, RoleReportsFillTheSameRecordWhicheverHandler)
{
    const std::string value = R"({"serverName":"S1","roleName":"Hero","serverID":3,"roleID":"r9","roleLevel":12})";
    callHandler("PHSDK_LoginLog", value);
    callHandler("PHSDK_RegisterLog", value);
    ASSERT_EQ(m_sdk->roles.size(), 2u);
    for (const VIZeriVURGameRoleInfo& role : m_sdk->roles) {
        EXPECT_EQ(role.serverName(), "S1");
        EXPECT_EQ(role.gameRoleName(), "Hero");
        EXPECT_EQ(role.serverId(), "3");
        EXPECT_EQ(role.gameRoleID(), "r9");
        EXPECT_EQ(role.gameUserLevel(), "12");
        // From here on the values are not in the page's message: they are fixed fillers that the
        // shell puts into the record.
        EXPECT_EQ(role.gameUserBalance(), "0");
        EXPECT_EQ(role.vipLevel(), "0");
        EXPECT_EQ(role.partyName(), "");
        EXPECT_EQ(role.creatTime(), "1580105921");
        EXPECT_EQ(role.fightPower(), "战力值通常为数值");
        EXPECT_EQ(role.profession(), "法师");
        // These two stay unset, which differs from partyName above, set to an empty text.
        EXPECT_FALSE(role.gameAreaId());
        EXPECT_FALSE(role.attach());
    }
    EXPECT_TRUE(m_log.contains("PHSDK_LoginLog:"));
    EXPECT_TRUE(m_log.contains("PHSDK_RegisterLog:"));
    EXPECT_TRUE(m_log.contains("VIZeriVUR开始更新角色数据"));
}

// One page message fills an order and a role record. The amount arrives in fen, so 600 is ordered
// as 6.00.
TEST_F(AccountBridgeTest, PayFillsTheOrderWithTheAmountAndThePayNotifyAddress)
{
    callHandler("PHSDK_Pay",
                R"({"rmb":600,"serverID":"3","serverName":"S1","roleName":"Hero","roleID":"r9",)"
                R"("goodsID":"g1","goodsName":"Gems","orderID":"o-77"})");
    ASSERT_EQ(m_sdk->orders.size(), 1u);
    const VIZeriVURPayOrderInfo& order = m_sdk->orders[0];
    EXPECT_EQ(order.amount(), "6.00");
    EXPECT_EQ(order.goodsID(), "g1");
    EXPECT_EQ(order.productName(), "Gems");
    // The goods name serves as both the product's name and its description, as the page sends no
    // separate description.
    EXPECT_EQ(order.productDesc(), "Gems");
    // The page's order id goes into three fields, so it can be matched again from whichever of
    // them is passed on.
    EXPECT_EQ(order.cpOrderID(), "o-77");
    EXPECT_EQ(order.extrasParams(), "o-77");
    EXPECT_EQ(order.remarkInfo(), "o-77");
    EXPECT_EQ(order.count(), 1u);
    EXPECT_EQ(order.price(), 0.0f);
    EXPECT_EQ(order.quantifier(), "");
    EXPECT_EQ(order.callbackUrl(), settings().payNotifyURL());
    // A payment hands over a role record too, and its fillers differ from those of the role
    // reports: the VIP level is 1 here and 0 there. The two sets must not be merged.
    const VIZeriVURGameRoleInfo& role = m_sdk->roles[0];
    EXPECT_EQ(role.vipLevel(), "1");
    EXPECT_EQ(role.gameUserLevel(), "1");
    EXPECT_EQ(role.partyName(), "ios");
    EXPECT_EQ(role.creatTime(), "0");
    EXPECT_EQ(role.gameAreaId(), "150");
    EXPECT_EQ(role.fightPower(), "10000");

    // Not JSON: the payment still goes out, with nothing but the fillers and 0.00.
    callHandler("PHSDK_Pay", "not json");
    ASSERT_EQ(m_sdk->orders.size(), 2u);
    // With no fields to read, the amount falls back to 0.00 while the goods id stays unset.
    EXPECT_EQ(m_sdk->orders[1].amount(), "0.00");
    EXPECT_FALSE(m_sdk->orders[1].goodsID());
}

TEST_F(AccountBridgeTest, LoginSuccessReachesThePageWithoutTheTokenInTheLog)
{
    // The user id holds a quote and a backslash, so this also covers escaping on the way from the
    // SDK's result to the page.
    delegate()->onLoginSuccess(AccountDictionary::make(
        {{"code", "1"}, {"userId", "a\"b\\c"}, {"username", "Ann"}, {"token", "secret-token-123"}}));
    ASSERT_FALSE(m_events.empty());
    const std::string call = m_events.back();
    // A page call is recorded as "page", the function's name and its value, parted by spaces.
    // Cutting off this prefix leaves the JSON value to parse.
    ASSERT_EQ(call.rfind("page Plenth_Login ", 0), 0u) << call;
    rapidjson::Document document;
    document.Parse(call.substr(std::string("page Plenth_Login ").size()).c_str());
    ASSERT_TRUE(document.IsObject());
    EXPECT_STREQ(document["uid"].GetString(), "a\"b\\c");
    EXPECT_STREQ(document["token"].GetString(), "secret-token-123");
    EXPECT_TRUE(m_log.contains("VIZeriVUR登录成功"));
    // The log gives the token's length in place of its text: secret-token-123 has 16 characters.
    EXPECT_TRUE(m_log.contains("token: (16 chars)"));
    EXPECT_FALSE(m_log.contains("secret-token-123"));
}

TEST_F(AccountBridgeTest, PageLoginLogsOutAndTheLogoutResultLogsInAgain)
{
    std::size_t mark = m_events.size();
    callHandler("PHSDK_Login", "{}");
    // Nothing but the logout is asked for at this point. The new login waits for the SDK's logout
    // result, delivered by hand below.
    EXPECT_EQ(since(mark), (test::Events {"sdk logout"}));
    EXPECT_EQ(m_sdk->lastController, std::static_pointer_cast<platform::ViewController>(delegate()->viewController()));
    EXPECT_TRUE(m_log.contains("退出登录123"));

    mark = m_events.size();
    delegate()->onLogoutLoginSuccess(AccountDictionary::make({{"code", "1"}, {"msg", "退出成功"}}));
    // The page is told of the logout before the SDK is asked to log in, so it can drop the old
    // account before a new one arrives.
    EXPECT_EQ(since(mark), (test::Events {"page Plenth_Logout ", "sdk logon YES"}));
    mark = m_events.size();
    delegate()->onLogoutLoginFailure(AccountDictionary::make({{"code", "0"}}));
    // A failed logout neither tells the page nor starts a login, so the current account stays as
    // it was.
    EXPECT_TRUE(since(mark).empty());
}

TEST_F(AccountBridgeTest, ActivityPageAlwaysAsksForTheScreenAndItsRechargeReachesThePage)
{
    std::size_t mark = m_events.size();
    // The entry id holds an ampersand and an equals sign, and the shell hands it over as it came,
    // without escaping. The number 7 becomes a text.
    callHandler("PHSDK_OpenActPage", R"({"entryId":"1&x=2","entryType":7})");
    // An array has no fields, so both ids are missing and recorded as (null). The page is still
    // opened, with the same screen flag of 1.
    callHandler("PHSDK_OpenActPage", "[]");
    EXPECT_EQ(since(mark),
              (test::Events {"sdk actPage 1&x=2 7 1 with controller", "sdk actPage (null) (null) 1 with controller"}));
    mark = m_events.size();
    delegate()->openRechargePageSuccess({});
    EXPECT_EQ(since(mark), (test::Events {"page Plenth_OpenRechargePage "}));
}

TEST_F(AccountBridgeTest, ResultsThatTheShellOnlyLogsLogTheirFramedText)
{
    // The mark is the number of events so far; comparing from it shows that none of the calls
    // below reached the page or the SDK.
    std::size_t mark = m_events.size();
    auto d = delegate();
    app::AccountResult result = AccountDictionary::make({{"code", "1"}, {"msg", "m"}});
    d->onInitSuccess(result);
    d->onInitFailure(result);
    d->onLoginFailure(result);
    d->onCreatedOrderSuccess(result);
    d->onCreatedOrderFailure(result);
    d->onPaySuccessCallback(result);
    d->onPayFaildCallback(result);
    d->onSwitchAccountSuccess(result);
    d->onSwitchAccountFailure(result);
    d->openRechargePageFailure(result);
    EXPECT_TRUE(since(mark).empty()) << "pay results and failures reach the page through its own server, not here";
    for (const char* text : {"VIZeriVUR初始化成功", "VIZeriVUR初始化失败", "VIZeriVUR登录失败", "VIZeriVUR创建订单成功",
                             "VIZeriVUR创建订单失败", "VIZeriVUR支付成功", "VIZeriVUR支付失败", "VIZeriVUR切换账号成功",
                             "VIZeriVUR切换账号失败", "VIZeriVUR拉起活动页面失败"})
        EXPECT_TRUE(m_log.contains(std::string("**************************") + text + "**************************"))
            << text;
}

} // namespace
} // namespace ostrel
