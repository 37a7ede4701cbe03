/*
 * Makes the payment calls against a fake operator server and checks both directions: the coded
 * fields each request carries, and the callback, message and code each reply leads to. A test
 * scripts a reply for a path, calls through payAPI(), then turns the run loop until a request is
 * recorded or a callback has fired. The account values sent along come from the shared ShareVale
 * instance, which the fixture fills before every test. PayCalls collects the callbacks, so one
 * list shows which of them ran. The dictionary setters are tested directly, without the server.
 */
#include "sdk/channel/core/pay/CVPayAPI.h"

#include "tests/sdk/channel/core/ApiCalls.h"
#include "tests/sdk/channel/core/OperatorServerFixture.h"

namespace ostrel::test {
namespace {

using channel::CVPayAPI;
using channel::CVPayRequest;
using channel::ShareVale;
using channel::Value;

using PayCalls = ApiCalls;

// The account values live in a process-wide singleton. A test may change them, as the first one
// does when it clears the user name, because SetUp writes all three again before the next test.
class CVPayAPITest : public OperatorServerTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, so that nothing it prepares can overwrite the account
        // values written below.
        OperatorServerTest::SetUp();
        ShareVale& share = ShareVale::sharedInstance();
        // These three texts are recognisable in the requests: "player" is expected under "f" or
        // "c", "sub-1" under "tr" and "idfa-kc" under "c" or "h", depending on the endpoint.
        share.setUserName(std::string("player"));
        share.setSubUserName(std::string("sub-1"));
        share.setIdfaStr(std::string("idfa-kc"));
    }

    // Being static, it can be called from the captureless lambdas in the case tables. Without a
    // url the field keeps its default, which suits calls that have one path of their own; the
    // app-pay and WeChat order calls get theirs from this field.
    static CVPayRequest order(const char* url = nullptr)
    {
        CVPayRequest values;
        // Amounts travel as texts. The figures agree with each other: 6 x 0.90 = 5.4.
        values.money = "6";
        values.realMoney = "5.4";
        values.sb = "0";
        values.orderNumber = "1700000000000123";
        values.discount = "0.90";
        values.roleId = "role-1";
        values.serverId = "server-2";
        values.productName = "60钻石";
        values.productDesc = "钻石";
        values.cpExtend = "ext-3";
        if (url)
            values.url = url;
        return values;
    }

    // Waits for the request and not for its reply, so it also works for calls made with null
    // callbacks. A failed ASSERT here leaves this helper and not the test that called it, so
    // callers still check what they look up afterwards.
    void send(const std::string& path, const std::function<void()>& call)
    {
        // Counted before the call, so that a request recorded while the call is still running is
        // noticed too.
        std::size_t before = server->requests().size();
        call();
        ASSERT_TRUE(runUntil([&] { return server->requests().size() > before; })) << path;
    }
};

// Every row is sent to the server and read back as fields. The same letter can stand for different
// things: "x" is the role on the coin endpoints but the order number on the app-pay endpoint, so a
// key table must not be shared between endpoints without checking its values here.
TEST_F(CVPayAPITest, EachPayEndpointSendsItsOwnKeyTable)
{
    // Expected under "h" by three rows although SetUp stored "idfa-kc": those calls do not send
    // the stored text.
    const std::string zeros = "00000000-0000-0000-0000-000000000000";
    struct Case {
        std::string path;
        std::function<void()> call;
        // Compared as a whole list, so order counts as well as content. The first two rows hold
        // the same 17 keys, yet "xx" and "b" change places between them.
        std::vector<std::string> keys;
        // Key → expected value, for the keys whose meaning differs between endpoints.
        std::vector<std::pair<std::string, std::optional<std::string>>> values;
    };
    // In the value pairs std::nullopt means that the field must be absent, as "sb" is for
    // H5pay/pay, whereas "" means that it is sent empty, as "c" is for pay/payRecords when no
    // status is given.
    const std::vector<Case> cases = {
        {"TtbpayBillion/ttbnew",
         [] { payAPI().doPtbPayWithMoney(order(), nullptr, nullptr); },
         {"z", "p", "xx", "b", "sb", "c", "d", "e", "f", "x", "y", "j", "k", "tr", "h", "l", "os"},
         {{"z", "ptb"}, {"x", "role-1"}, {"h", "server-2"}, {"c", "idfa-kc"}, {"tr", "sub-1"}, {"f", "player"}}},
        {"TtbpayBillion/djqpay",
         [] { payAPI().doDjqPayWithMoney(order(), nullptr, nullptr); },
         {"z", "p", "b", "xx", "sb", "c", "d", "e", "f", "x", "h", "j", "tr", "k", "l", "y", "os"},
         {{"z", "djq"}, {"x", "role-1"}, {"h", "server-2"}, {"c", "idfa-kc"}}},
        {"TtbpayBillion/starcoinpay",
         [] { payAPI().doStarsPayWithMoney(order(), nullptr, nullptr); },
         {"z", "p", "b", "xx", "sb", "c", "d", "e", "f", "x", "h", "j", "tr", "k", "l", "y", "os"},
         {{"z", "xb"}, {"d", "app-7"}, {"e", "chan-9"}, {"j", "game-8"}}},
        {"AlipayappBillion/apppay",
         [] { payAPI().doAlipayAppPayWithMoney(order(CVPayAPI::kAlipayAppPath), nullptr, nullptr); },
         {"z", "sb", "p", "xx", "b", "c", "d", "e", "f", "x", "y", "j", "k", "tr", "h", "l", "n", "os"},
         {{"z", "zfb"},
          {"d", "role-1"},
          {"e", "server-2"},
          {"x", "1700000000000123"},
          {"h", "idfa-kc"},
          {"c", "player"},
          {"n", "ext-3"}}},
        {"Wxh5otherBillion/h5pay",
         [] { payAPI().doWxPayWithMoney(order(CVPayAPI::kWxH5OtherPath), nullptr, nullptr); },
         {"z", "sb", "p", "xx", "b", "c", "d", "e", "f", "x", "y", "j", "k", "tr", "h", "l", "n", "os"},
         {{"z", "wx"}, {"x", "1700000000000123"}, {"h", zeros}}},
        {"Alipay/alipay",
         [] { payAPI().doBuyPtbByAlipayWithMoney("30", nullptr, nullptr); },
         {"z", "b", "c", "os", "h", "j", "k"},
         {{"z", "zfb"}, {"b", "30"}, {"h", zeros}}},
        {"Wxh5ptb/wxpay",
         [] { payAPI().doBuyPtbByWxWithMoney("30", nullptr, nullptr); },
         {"z", "b", "c", "os", "h", "j", "k"},
         {{"z", "wx"}, {"c", "player"}}},
        {"H5pay/pay",
         [] { payAPI().doH5PayWithMoney(order(), "7", nullptr, nullptr); },
         {"z", "p", "xx", "b", "c", "d", "e", "f", "x", "y", "j", "k", "tr", "h", "l", "n", "os"},
         {{"z", "7"}, {"h", zeros}, {"sb", std::nullopt}}},
        {"Ttbpay/getTTB", [] { payAPI().GetMyPtbMoneyWithsuccess(nullptr, nullptr); }, {"z", "b"}, {}},
        {"Ttbpay/getDJQ", [] { payAPI().GetMyDiscountMoneyWithsuccess(nullptr, nullptr); }, {"z", "b", "c"}, {}},
        {"pay/payRecords",
         [] { payAPI().payRecordsWithStatus(std::nullopt, "2", nullptr, nullptr); },
         {"z", "b", "c", "d"},
         {{"c", ""}, {"d", "2"}}},
        {"PayBillion/getPayWayios", [] { payAPI().GetPayWayssuccess(nullptr, nullptr); }, {"z", "b", "h", "os"}, {}},
        {"d", [] { payAPI().getGameDetailInfosuccess(nullptr, nullptr); }, {"z", "b"}, {{"b", "game-8"}}},
    };
    for (const auto& c : cases) {
        // An empty object is enough of an answer here, since the callbacks are null and only the
        // request is examined.
        server->answerJson(c.path, "{}");
        send(c.path, c.call);
        // send() shows only that some request came in. Looking it up by path proves that it went
        // to the right endpoint, and the ASSERT below keeps an absent one from being dereferenced.
        auto request = server->lastRequest(c.path);
        ASSERT_TRUE(request) << c.path;
        EXPECT_EQ(request->transport, "coded") << c.path;
        EXPECT_EQ(request->keys(), c.keys) << c.path;
        for (const auto& [key, value] : c.values)
            EXPECT_EQ(request->field(key), value) << c.path << " " << key;
        // Four rows carry no "os". The key list has already settled whether it belongs there, so
        // this checks just its value where it is sent.
        if (request->field("os")) {
            EXPECT_EQ(request->field("os"), "ios") << c.path;
        }
    }
    // The platform-coin payment never carries the order number it was given.
    auto coins = server->lastRequest("TtbpayBillion/ttbnew");
    // All fields are scanned, because the key comparison above looks at names and would not notice
    // the order number under a letter that is allowed.
    for (const auto& [key, value] : coins->fields)
        EXPECT_NE(value, "1700000000000123") << key;
    // No coupon chosen: no "cid"; a chosen one goes as given.
    auto withCoupon = order();
    // The voucher row in the table ran without a coupon and its key list has no "cid", which
    // covers the other half of the rule.
    withCoupon.cid = "c-5";
    send("TtbpayBillion/djqpay", [&] { payAPI().doDjqPayWithMoney(withCoupon, nullptr, nullptr); });
    EXPECT_EQ(server->lastRequest("TtbpayBillion/djqpay")->field("cid"), "c-5");
    // The uncalled queries send a missing value as the empty text.
    ShareVale::sharedInstance().setUserName(std::nullopt);
    // The key "b" stays in the request with an empty text; it is not left out.
    send("Ttbpay/getTTB", [] { payAPI().GetMyPtbMoneyWithsuccess(nullptr, nullptr); });
    EXPECT_EQ(server->lastRequest("Ttbpay/getTTB")->field("b"), "");
}

// Each row scripts one reply, makes one call and expects exactly one callback. The reply fields
// differ by endpoint: the coin and voucher calls take the refusal text from "c", app pay and the
// top-ups from "b", and the WeChat order from "msg", with "code" as its status in place of "z".
TEST_F(CVPayAPITest, RepliesMapToSuccessTheFreeOrderOrTheServersRefusal)
{
    struct Case {
        std::string path;
        std::string reply;
        std::function<void(PayCalls&)> call;
        std::string outcome;
        // Left empty in a success row, it means that no message is compared; in a failed row it is
        // always compared.
        Value message;
        Value code;
    };
    // The lambdas connect a recorder to the callbacks of one call. The model type given to
    // success() has to match that call, and the coin and voucher calls use failed2() because their
    // failure also hands on a status.
    auto ptb = [](PayCalls& c) { payAPI().doPtbPayWithMoney(order(), c.success<channel::PtbPay>(), c.failed2()); };
    auto djq = [](PayCalls& c) {
        payAPI().doDjqPayWithMoney(order(), c.success<channel::DiscountPayWay>(), c.failed2());
    };
    auto app = [](PayCalls& c) {
        payAPI().doAlipayAppPayWithMoney(order(CVPayAPI::kAlipayAppPath), c.success<channel::AlipayInfo>(),
                                         c.failed1());
    };
    auto wx = [](PayCalls& c) {
        payAPI().doWxPayWithMoney(order(CVPayAPI::kWxH5Path), c.success<channel::NotifyServer>(), c.failed1());
    };
    auto topUpWx = [](PayCalls& c) {
        payAPI().doBuyPtbByWxWithMoney("30", c.success<channel::NotifyServer>(), c.failed1());
    };
    auto topUpApp = [](PayCalls& c) {
        payAPI().doBuyPtbByAlipayWithMoney("30", c.success<channel::AlipayInfo>(), c.failed1());
    };
    // On the order endpoints status 11 reaches the failure callback with the text "11" as its
    // message, in place of the server's own text: {"z":11,"b":"免支付"} gives "11", not "免支付". A
    // caller can therefore tell a free order from a refusal by the message alone.
    const std::vector<Case> cases = {
        {"TtbpayBillion/ttbnew", R"({"z":1,"c":"支付成功","b":"o-1"})", ptb, "success", "支付成功", {}},
        {"TtbpayBillion/ttbnew", R"({"z":"-3","c":"余额不足"})", ptb, "failed", "余额不足", "-3"},
        {"TtbpayBillion/djqpay", R"({"z":1,"c":"已支付"})", djq, "success", "已支付", {}},
        // The refusal passes message and status unchanged, a number as a number.
        {"TtbpayBillion/djqpay", R"({"z":4,"c":"抵扣券不足"})", djq, "failed", "抵扣券不足", 4},
        {"AlipayappBillion/apppay", R"({"z":1,"c":"signed-order"})", app, "success", {}, {}},
        {"AlipayappBillion/apppay", R"({"z":11,"b":"免支付"})", app, "failed", "11", {}},
        {"AlipayappBillion/apppay", R"({"z":0,"b":"下单失败"})", app, "failed", "下单失败", {}},
        {"Wxh5Billion/h5pay", R"({"code":1,"data":"https://pay.example/h5"})", wx, "success", {}, {}},
        {"Wxh5Billion/h5pay", R"({"code":11,"msg":"x"})", wx, "failed", "11", {}},
        {"Wxh5Billion/h5pay", R"({"code":2,"msg":"渠道关闭"})", wx, "failed", "渠道关闭", {}},
        // The top-ups know no free order: 11 is a refusal like any other.
        {"Wxh5ptb/wxpay", R"({"z":11,"b":"拒绝"})", topUpWx, "failed", "拒绝", {}},
        {"Wxh5ptb/wxpay", R"({"z":1,"b":"去支付","c":"https://pay.example/ptb"})", topUpWx, "success", {}, {}},
        {"Alipay/alipay", R"({"z":1,"c":"signed-top-up"})", topUpApp, "success", {}, {}},
    };
    for (const auto& c : cases) {
        // Scripted anew for every row, because several rows use the same path with different
        // replies.
        server->answerJson(c.path, c.reply);
        PayCalls calls;
        c.call(calls);
        ASSERT_TRUE(runUntil([&] { return calls.done(); })) << c.reply;
        // The whole list is compared, so a second callback, or success and failure together, fails
        // the row as well.
        ASSERT_EQ(calls.names, (std::vector<std::string> {c.outcome})) << c.reply;
        if (c.outcome == "failed" || c.message.isString()) {
            EXPECT_EQ(calls.messages[0], c.message) << c.reply;
        }
        // Skipped where no code was recorded. Where there is one its type counts too: the status
        // "-3" came as text and stays text, while 4 stays a number.
        if (!calls.codes.empty()) {
            EXPECT_EQ(calls.codes[0], c.code) << c.reply;
        }
    }
    // What the success models carry on.
    server->answerJson("Wxh5ptb/wxpay", R"({"z":1,"b":"去支付","c":"https://pay.example/ptb"})");
    // The recorder also keeps the address from the success model. The top-up takes it from "c" and
    // the WeChat order from "data", so both calls are made again to look at it.
    PayCalls topUp;
    payAPI().doBuyPtbByWxWithMoney("30", topUp.success<channel::NotifyServer>(), topUp.failed1());
    ASSERT_TRUE(runUntil([&] { return topUp.done(); }));
    EXPECT_EQ(topUp.url.string(), "https://pay.example/ptb");
    server->answerJson("Wxh5Billion/h5pay", R"({"code":1,"data":"https://pay.example/h5"})");
    PayCalls h5;
    payAPI().doWxPayWithMoney(order(CVPayAPI::kWxH5Path), h5.success<channel::NotifyServer>(), h5.failed1());
    ASSERT_TRUE(runUntil([&] { return h5.done(); }));
    EXPECT_EQ(h5.url.string(), "https://pay.example/h5");
}

// Two texts are fixed: payment calls fail with "服务器错误", queries with "无法连接服务器". The coin calls add
// the code "501"; calls whose failure has a message alone expect std::nullopt in that place.
TEST_F(CVPayAPITest, TransportFailuresAndMissingRepliesGiveTheFixedTexts)
{
    const std::vector<TransportFailure<PayCalls>> cases = {
        {"TtbpayBillion/ttbnew",
         [](PayCalls& c) { payAPI().doPtbPayWithMoney(order(), c.success<channel::PtbPay>(), c.failed2()); },
         "服务器错误", "501"},
        {"TtbpayBillion/starcoinpay",
         [](PayCalls& c) { payAPI().doStarsPayWithMoney(order(), c.success<channel::DiscountPayWay>(), c.failed2()); },
         "服务器错误", "501"},
        {"AlipayappotherBillion/apppay",
         [](PayCalls& c) {
             payAPI().doAlipayAppPayWithMoney(order(CVPayAPI::kAlipayAppOtherPath), c.success<channel::AlipayInfo>(),
                                              c.failed1());
         },
         "服务器错误", std::nullopt},
        {"Alipay/alipay",
         [](PayCalls& c) { payAPI().doBuyPtbByAlipayWithMoney("1", c.success<channel::AlipayInfo>(), c.failed1()); },
         "服务器错误", std::nullopt},
        {"H5pay/pay",
         [](PayCalls& c) { payAPI().doH5PayWithMoney(order(), "7", c.success<channel::NotifyServer>(), c.failed1()); },
         "服务器错误", std::nullopt},
        {"Ttbpay/getDJQ",
         [](PayCalls& c) {
             payAPI().GetMyDiscountMoneyWithsuccess(c.success<channel::GetMyDiscountResult>(), c.failed1());
         },
         "无法连接服务器", std::nullopt},
        {"PayBillion/getPayWayios",
         [](PayCalls& c) {
             // This query hands on a plain Value and no model, so the lambda records "success"
             // itself to leave the same trace in the list as the other rows.
             payAPI().GetPayWayssuccess([&c](const Value&) { c.names.push_back("success"); }, c.failed1());
         },
         "无法连接服务器", std::nullopt},
    };
    // A fatal failure inside the helper would return from the helper alone; the macro ends this
    // test as well.
    ASSERT_NO_FATAL_FAILURE(expectTransportFailures(cases));
    // A WeChat order reply that does not decode is "服务器错误"; the app-pay order reads it as a
    // refusal without a message.
    server->answerBytes("Wxh5Billion/h5pay", {'n', 'o', 'p', 'e'});
    PayCalls wx;
    payAPI().doWxPayWithMoney(order(CVPayAPI::kWxH5Path), wx.success<channel::NotifyServer>(), wx.failed1());
    ASSERT_TRUE(runUntil([&] { return wx.done(); }));
    EXPECT_EQ(wx.messages[0].string(), "服务器错误");
    server->answerBytes("AlipayappBillion/apppay", {'n', 'o', 'p', 'e'});
    PayCalls app;
    payAPI().doAlipayAppPayWithMoney(order(CVPayAPI::kAlipayAppPath), app.success<channel::AlipayInfo>(),
                                     app.failed1());
    ASSERT_TRUE(runUntil([&] { return app.done(); }));
    EXPECT_EQ(app.names[0], "failed");
    // The message is nil and not an empty text, so whoever displays it has to cope with having
    // none.
    EXPECT_TRUE(app.messages[0].isNil());
}

// These queries are stricter than the payment calls: "z":"1" succeeds while "z":1 is a failure,
// although the number 1 means success for an order.
TEST_F(CVPayAPITest, UncalledQueriesNeedTheStatusAsTheTextOne)
{
    struct Case {
        std::string reply;
        std::string outcome;
    };
    for (const auto& c :
         std::vector<Case> {{R"({"z":"1","b":"88"})", "success"}, {R"({"z":1,"c":"数字"})", "failed"}}) {
        server->answerJson("Ttbpay/getTTB", c.reply);
        PayCalls calls;
        payAPI().GetMyPtbMoneyWithsuccess(calls.success<channel::GetMyPtbResult>(), calls.failed1());
        ASSERT_TRUE(runUntil([&] { return calls.done(); })) << c.reply;
        EXPECT_EQ(calls.names[0], c.outcome) << c.reply;
    }
    // The pay-way query hands on the "d" of the first way whose "z" reads 2, and nothing without one.
    server->answerJson("PayBillion/getPayWayios",
                       R"({"code":"1","data":[{"z":1,"d":"a"},{"z":"2","d":"second"},{"z":2,"d":"third"}]})");
    // Traced through the reply: the first way has "z" 1 and is passed over, the second has the
    // text "2" and matches, and the third, with the number 2, is not reached. The result is
    // "second".
    Value d;
    bool called = false;
    // With a null failure callback, a failure would show as the wait below running out.
    payAPI().GetPayWayssuccess(
        [&](const Value& value) {
            d = value;
            called = true;
        },
        nullptr);
    ASSERT_TRUE(runUntil([&] { return called; }));
    EXPECT_EQ(d.string(), "second");
    server->answerJson("PayBillion/getPayWayios", R"({"code":"1","data":[{"z":1,"d":"a"}]})");
    // Both callbacks set the same flag, because a reply without a matching way must call neither
    // of them.
    bool anything = false;
    send("PayBillion/getPayWayios", [&] {
        payAPI().GetPayWayssuccess([&](const Value&) { anything = true; }, [&](const Value&) { anything = true; });
    });
    // send() returns once the request is recorded. The loop has to run on for a while, or a
    // callback that wrongly fires on the reply would come too late to be seen.
    platform::RunLoop::main().runFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(anything);
}

// All four setters store a present value in the same way. For a missing one they store "", an
// explicit null, 0 or nothing at all, so exchanging one for another changes what is sent.
TEST_F(CVPayAPITest, TheTolerantSettersDifferOnlyForAMissingValue)
{
    using Setter = void (*)(Value&, const Value&, std::string_view);
    struct Case {
        Setter setter;
        // std::nullopt here means that the key must not be stored; any Value is what must be
        // stored under it.
        std::optional<Value> whenMissing;
    };
    const Case cases[] = {
        {channel::setObjectForField, Value("")},
        {channel::setObjectForFKField, Value(Value::Null {})},
        {channel::setObjectForTMField, Value(0)},
        {channel::setObjectForOPField, std::nullopt},
    };
    for (const auto& c : cases) {
        Value dictionary = Value::dictionary();
        c.setter(dictionary, Value("v"), "k");
        EXPECT_EQ(dictionary["k"], Value("v"));
        Value empty = Value::dictionary();
        // A default Value is "missing", which differs from the stored Null: the second setter
        // turns the former into the latter.
        c.setter(empty, Value(), "k");
        if (c.whenMissing) {
            ASSERT_EQ(empty.size(), 1u);
            EXPECT_EQ(empty["k"], *c.whenMissing);
        } else {
            EXPECT_EQ(empty.size(), 0u);
        }
    }
}

// The fake server works out the price itself and ignores the scripted success if the order does
// not match. Amounts here are platform coins, ten to the yuan: 6 yuan is 60 coins, and 6 x 0.9 =
// 5.4 yuan is 54.
TEST_F(CVPayAPITest, TheServerRecomputesTheAmountAndRefusesATamperedOne)
{
    server->pricePayOrder({"6", "0.9", "1", {{"c-1", "1"}}});
    server->answerJson("TtbpayBillion/ttbnew", R"({"z":1,"c":"支付成功"})");
    struct Case {
        std::string money;
        std::string realMoney;
        std::optional<std::string> cid;
        bool accepted;
    };
    // The refused rows cover a lowered amount to pay, an original amount given in yuan where coins
    // are due, and an unknown coupon with otherwise correct figures.
    const Case cases[] = {
        {"60", "54", std::nullopt, true}, {"60", "45", "c-1", true}, // (6 - 1) x 0.9 = 4.5 yuan
        {"60", "1", std::nullopt, false}, {"6", "54", std::nullopt, false},
        {"60", "54", "c-404", false}, // a coupon the server does not know
    };
    for (const auto& c : cases) {
        CVPayRequest values = order();
        // Replaces the helper's 6 and 5.4, which are in yuan, with the coin amounts of the row.
        values.money = c.money;
        values.realMoney = c.realMoney;
        values.cid = c.cid;
        PayCalls calls;
        payAPI().doPtbPayWithMoney(values, calls.success<channel::PtbPay>(), calls.failed2());
        ASSERT_TRUE(runUntil([&] { return calls.done(); })) << c.realMoney;
        // The server's verdict is checked apart from the callback. The scripted reply says success
        // for every row, so a failure below can come only from the recomputed price.
        EXPECT_EQ(server->lastRequest("TtbpayBillion/ttbnew")->priceAccepted, c.accepted) << c.realMoney;
        if (c.accepted) {
            EXPECT_EQ(calls.names[0], "success") << c.realMoney;
        } else {
            ASSERT_EQ(calls.names[0], "failed") << c.realMoney;
            EXPECT_EQ(calls.messages[0].string(), FakeChannelServer::kPriceRefusal);
        }
    }
}

} // namespace
} // namespace ostrel::test
