// ostrel-app run as a user runs it, with a person at the SDKs' pages, against stand-ins of the
// maker's account server (http, also serving the game page) and of the channel operator's API
// (https with the tests' CA): a game that pays while a page of the SDK is up, pays twice in one
// turn, or logs out while the recharge centre is up or while the operator holds a payment's reply;
// a person who closes the recharge centre, pays again after a refusal, or taps again after an
// error page; a real-name submission the server answers with an error page, and a gift row
// without a usable id.

#include "sdk/account/realname/VIZeriVURRealNameView.h"
#include "sdk/channel/core/CorvaneSDKBlocks.h"
#include "sdk/channel/core/state/ChannelSettings.h"
#include "tests/app/PersonProgram.h"
#include "tests/support/FakeChannelServer.h"
#include "tests/support/FakeOperatorServer.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using ostrel::test::FakeChannelServer;
using ostrel::test::FakeOperatorServer;
using ostrel::test::kSignInAsPlayer01;
using ostrel::test::occurrences;
using ostrel::test::ProgramRun;
using Reply = FakeOperatorServer::Reply;

constexpr const char* kGamePath = "/view/game.html";
// What the game page asks before it pays in the "centre" mode; the test opens it.
constexpr const char* kGatePath = "/view/gate";

// The game: reports itself ready, logs in through the shell, reports its role and, by its mode,
// pays once and again when the gate opens ("gate"), twice in one turn ("twice"), twice in one
// turn with one order id ("double"), once ("once"), once for 0 yuan ("zero"), once and logs out
// through the shell when the gate opens, then pays again after the next login ("logout"), once
// before any login ("early"), or not at all ("none").
std::string gamePage(const std::string& mode)
{
    return R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>game</title></head><body><script>
  var mode = ')"
        + mode + R"(';
  function callHost(name, value) {
    ostrel_native.sendInfoToPlugin(JSON.stringify({ functionName: name, value: value }));
  }
  var orders = 0;
  function pay(orderID, rmb) {
    orders++;
    console.log('page: paying order ' + orders);
    callHost('PHSDK_Pay', JSON.stringify({ rmb: rmb === undefined ? 600 : rmb, serverID: '1', serverName: 'S1',
      roleName: 'Hero', roleID: 'r-1', goodsID: 'gems-60', goodsName: '60 gems',
      orderID: orderID || 'order-' + orders }));
  }
  function whenTheGateOpens(then) {
    var polls = 0;
    (function poll() {
      var request = new XMLHttpRequest();
      request.open('GET', '/view/gate?poll=' + (polls++));
      request.onload = function () {
        if (request.responseText === 'open') then(); else setTimeout(poll, 200);
      };
      request.onerror = function () { setTimeout(poll, 200); };
      request.send();
    })();
  }
  var logins = 0;
  window.Plenth_Login = function (value) {
    logins++;
    console.log('page: Plenth_Login');
    callHost('PHSDK_LoginLog', JSON.stringify({ serverName: 'S1', roleName: 'Hero', serverID: '1', roleID: 'r-1',
      roleLevel: '1' }));
    if (mode === 'none' || mode === 'early')
      return;
    if (mode === 'zero')
      return pay(undefined, 0);
    pay();
    if (mode === 'gate')
      whenTheGateOpens(pay);
    else if (mode === 'twice')
      pay();
    else if (mode === 'double')
      pay('order-1');
    else if (mode === 'logout' && logins === 1)
      whenTheGateOpens(function () {
        console.log('page: logging out');
        callHost('PHSDK_Login', '');
      });
  };
  window.Plenth_Logout = function () { console.log('page: Plenth_Logout'); };
  setTimeout(function () {
    callHost('PHSDK_JsReady', '');
    callHost('PHSDK_DistroyLoading', '');
    if (mode === 'early')
      pay();
  }, 100);
  var canvas = document.createElement('canvas');
  canvas.width = 64;
  canvas.height = 64;
  document.body.appendChild(canvas);
  var context = canvas.getContext('2d');
  requestAnimationFrame(function draw() {
    context.fillStyle = '#204060';
    context.fillRect(0, 0, 64, 64);
    requestAnimationFrame(draw);
  });
</script></body></html>)";
}

// The lines that end a pay call for the game: one of the recharge results the account SDK hears.
std::size_t payResults(const std::string& output)
{
    std::size_t count = 0;
    for (const char* result : {"用户充值成功", "用户充值失败", "用户取消充值", "用户充值结果未知"})
        count += occurrences(output, result);
    return count;
}

// The answers the game heard to its pay calls, paid or failed: the last thing a pay call does,
// so a run that judges them ends only once they are in.
std::size_t answersHeard(const std::string& output)
{
    return occurrences(output, "VIZeriVUR支付成功") + occurrences(output, "VIZeriVUR支付失败");
}

class SdkPagesProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.empty()) << "no scratch directory";
        m_channel = std::make_unique<FakeChannelServer>(ostrel::channel::ChannelSettings {}.alphabet);
        // The operator: the demo's login of "player01" with one sub-account, 1000 platform coins at
        // a 0.9 discount and every payment with them taken, and the user centre's welfare page and
        // gift list.
        ostrel::test::answerDemoLogin(*m_channel);
        const std::pair<const char*, const char*> answers[] = {
            {"payxiao/getcoupons", R"({"code":0,"data":[]})"},
            {"PayBillion/getPayWayios",
             R"({"code":1,"data":[{"z":1,"b":"平台币","c":0}],"djq":0,"ttb":1000,"starcoin":0,"discount":0.9,)"
             R"("billion":false,"b_discount":1,"coupon":false})"},
            {"TtbpayBillion/ttbnew", R"({"z":1,"c":"支付成功"})"},
            {"Sdkhome/bookinglist", R"({"lists":[],"now_page":1,"total_page":1})"},
            {"Sdkdetail/fuli",
             R"({"a":1,"b":"","c":{"fanli":"充值返利10%","vipList":[],"box_content":"每日登录领取福利"}})"},
            {"Sdkdetail1/card", R"([])"},
        };
        for (const auto& [path, json] : answers)
            m_channel->answerJson(path, json);
        m_account.setReply(kGatePath, Reply::text("closed"));
    }

    // Runs ostrel-app on the game page of `mode` with the person of `script`, until the person
    // is done (or gave up) and `settled` says what the test waits for has happened. `watch` is
    // asked as often while the program runs.
    ProgramRun run(const std::string& mode, const std::string& script,
                   const std::function<bool(const std::string&)>& settled, const std::function<void()>& watch = {})
    {
        m_account.setPage(kGamePath, gamePage(mode));
        return ostrel::test::runAppWithPerson(
            m_dir, m_account.url(kGamePath), m_account.baseUrl(), m_channel->baseUrl(), script,
            [&] { return settled(m_progress); }, m_progress, watch);
    }

    ostrel::test::ScratchDirectory m_scratch {"ostrel-sdk-pages"};
    const std::string m_dir = m_scratch.path();
    FakeOperatorServer m_account;
    std::unique_ptr<FakeChannelServer> m_channel;
    std::string m_progress;
};

// A game that pays while a page of the SDK is up: a second purchase while the recharge centre of
// the first is up (a buy button tapped twice), or a purchase started while the person is in the
// user centre after paying an earlier order. The game pays again only once that page is up (the
// test opens the gate when the page has asked the server for its content), and the person stays
// on it. That pay call ends in exactly one result, a failure, with a toast that says why; the
// page that was up stays as it was.
class PayWhileAPageIsUpTest : public SdkPagesProgramTest, public ::testing::WithParamInterface<std::string> { };

TEST_P(PayWhileAPageIsUpTest, ThePayCallEndsInExactlyOneResult)
{
    const bool inUserCentre = GetParam() == "userCentre";
    std::string script = kSignInAsPlayer01;
    script += inUserCentre ? "wait 平台币\ntap 立即支付\npress helper_ball\nwait 账号：player01\n" : "wait 平台币\n";
    // The request the page that is up makes when it opens.
    const std::string opened = inUserCentre ? "sdkhomexiao/index" : "PayBillion/getPayWayios";
    const std::size_t expected = inUserCentre ? 2 : 1;
    ProgramRun ran = run(
        "gate", script, [expected](const std::string& output) { return answersHeard(output) >= expected; },
        [this, opened] {
            if (m_channel->lastRequest(opened))
                m_account.setReply(kGatePath, Reply::text("open"));
        });
    EXPECT_EQ(occurrences(ran.output, "page: paying order "), 2u) << ran.output;
    EXPECT_EQ(m_account.requestCount(FakeOperatorServer::OrderInfoPath), 2u);
    // The first order was paid in the recharge centre (user centre case) or waits there for the
    // person (recharge centre case); the second call was answered with one failure.
    EXPECT_EQ(occurrences(ran.output, "用户充值成功"), inUserCentre ? 1u : 0u) << ran.output;
    EXPECT_EQ(occurrences(ran.output, "用户充值失败"), 1u) << ran.output;
    EXPECT_EQ(payResults(ran.output), expected) << ran.output;
    EXPECT_NE(ran.output.find("toast: " + std::string(ostrel::channel::kPayCentreBusyMessage)), std::string::npos)
        << ran.output;
    std::size_t payments = 0;
    std::size_t payWays = 0;
    for (const auto& request : m_channel->requests()) {
        payments += request.path == "TtbpayBillion/ttbnew";
        payWays += request.path == "PayBillion/getPayWayios";
    }
    EXPECT_EQ(payments, inUserCentre ? 1u : 0u);
    EXPECT_EQ(payWays, 1u) << "one recharge centre opened";
}

INSTANTIATE_TEST_SUITE_P(Pages, PayWhileAPageIsUpTest, ::testing::Values("rechargeCentre", "userCentre"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param == "rechargeCentre" ? std::string("TheRechargeCentre")
                                                                   : std::string("TheUserCentre");
                         });

// The lines of the output that hold `part`.
std::vector<std::string> linesWith(const std::string& output, const std::string& part)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(start, end - start);
        if (line.find(part) != std::string::npos)
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The coin payments the operator took, as (account, sub-account, aggregation order).
struct CoinPayment {
    std::string account;
    std::string subAccount;
    std::string order;
    bool operator==(const CoinPayment&) const = default;
};

void PrintTo(const CoinPayment& payment, std::ostream* out)
{
    *out << "{" << payment.account << ", " << payment.subAccount << ", " << payment.order << "}";
}

std::vector<CoinPayment> coinPayments(const FakeChannelServer& channel)
{
    std::vector<CoinPayment> payments;
    for (const auto& request : channel.requests()) {
        if (request.path == "TtbpayBillion/ttbnew")
            payments.push_back(
                {request.field("f").value_or(""), request.field("tr").value_or(""), request.field("y").value_or("")});
    }
    return payments;
}

// The value of `key` in a dictionary the log shows ("{key = value; ...}"); empty without it.
std::string named(const std::string& line, const std::string& key)
{
    for (const std::string& before : {std::string("{"), std::string("; ")}) {
        const std::size_t at = line.find(before + key + " = ");
        if (at == std::string::npos)
            continue;
        const std::size_t start = at + before.size() + key.size() + 3;
        const std::size_t end = line.find_first_of(";}", start);
        return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    return {};
}

// Whether the game heard an answer, paid or failed, about its order `cpOrderId`.
bool heardAnswerAbout(const std::string& output, const std::string& cpOrderId)
{
    for (const char* answer : {"VIZeriVUR支付成功", "VIZeriVUR支付失败"}) {
        const auto lines = linesWith(output, answer);
        if (std::any_of(lines.begin(), lines.end(),
                        [&](const std::string& line) { return named(line, "cpOrderId") == cpOrderId; }))
            return true;
    }
    return false;
}

// Two pay calls in one turn of the game's script (a double tap): the recharge centre of the order
// whose reply comes first opens and the other call is refused as busy. The person pays the centre:
// what the operator took is that order, the game hears it paid by its own id and the refusal by
// the other's.
TEST_F(SdkPagesProgramTest, TwoPayCallsInOneTurnAreEachAnsweredAboutTheirOwnOrder)
{
    const std::string script = std::string(kSignInAsPlayer01) + "wait 平台币\ntap 立即支付\n";
    ProgramRun ran = run("twice", script, [](const std::string& output) { return answersHeard(output) >= 2; });
    EXPECT_EQ(m_account.requestCount(FakeOperatorServer::OrderInfoPath), 2u) << ran.output;
    // Each aggregation order carries the game's order id of its own call.
    std::vector<std::string> ordered;
    for (const auto& line : linesWith(ran.output, "RelvoSDK订单数据"))
        ordered.push_back(named(line, "cpOrderID"));
    std::sort(ordered.begin(), ordered.end());
    EXPECT_EQ(ordered, (std::vector<std::string> {"order-1_7001", "order-2_7001"})) << ran.output;
    // One payment, of the order whose centre opened, by the account logged in.
    const auto payments = coinPayments(*m_channel);
    ASSERT_EQ(payments.size(), 1u) << ran.output;
    EXPECT_EQ(payments[0].account, "player01");
    const auto paid = linesWith(ran.output, "用户充值成功");
    ASSERT_EQ(paid.size(), 1u) << ran.output;
    EXPECT_EQ(named(paid[0], "orderId"), payments[0].order) << paid[0];
    const std::string paidOrder = named(paid[0], "cpOrderId");
    ASSERT_TRUE(paidOrder == "order-1_7001" || paidOrder == "order-2_7001") << paid[0];
    const std::string announced = paidOrder.substr(0, paidOrder.find('_'));
    const std::string refused = announced == "order-1" ? "order-2" : "order-1";
    const auto heardPaid = linesWith(ran.output, "VIZeriVUR支付成功");
    ASSERT_EQ(heardPaid.size(), 1u) << ran.output;
    EXPECT_EQ(named(heardPaid[0], "cpOrderId"), announced) << heardPaid[0];
    // The busy refusal names the other order.
    const auto heardFailed = linesWith(ran.output, "VIZeriVUR支付失败");
    ASSERT_EQ(heardFailed.size(), 1u) << ran.output;
    EXPECT_EQ(named(heardFailed[0], "cpOrderId"), refused) << heardFailed[0];
    EXPECT_EQ(named(heardFailed[0], "code"), "400") << heardFailed[0];
    EXPECT_NE(ran.output.find("toast: " + std::string(ostrel::channel::kPayCentreBusyMessage)), std::string::npos);
}

// The game logs out through the shell while the recharge centre of player01's order is up (as on
// a server kick); player02 logs in and pays the game's next order. The first centre ended with
// the logout and its call was answered once, as a cancel; nothing player02 paid names player01's
// order.
TEST_F(SdkPagesProgramTest, ALogoutEndsTheRechargeCentreAndTheNextAccountPaysOnlyItsOwnOrder)
{
    m_channel->answerJsonWhen(
        "login/dologin", "z", "player02",
        R"({"z":1,"b":"player02","c":"pw-echo","d":"main-sign-2","sid":"sid-2","rz":"0","isck":"1","nrz":"2"})");
    m_channel->answerJsonWhen("loginxiao/xiaohao", "z", "player02",
                              R"({"code":1,"data":[{"id":32,"nickname":"小号二","username":"sub-32","sign":"sign-32",)"
                              R"("login_time":"1700000032","lasttime":"1"}]})");
    // The first login window slides away over 0.6 s of the loop's clock: the person looks for the
    // next one once it has gone.
    const std::string script = std::string(kSignInAsPlayer01)
        + "wait 平台币\npause 1\ntap 账号登录\ntype 1 player02\ntype 2 demo-pass-2\ntick 《用户协议》\ntap 登录\n"
          "select 1\nwait 平台币\ntap 立即支付\n";
    // The game logs out once the person has seen the first centre, and the run ends once the game
    // has heard about both its orders.
    ProgramRun ran = run(
        "logout", script,
        [](const std::string& output) {
            return heardAnswerAbout(output, "order-1") && heardAnswerAbout(output, "order-2");
        },
        [this] {
            if (m_progress.find("person: sees \"平台币\"") != std::string::npos)
                m_account.setReply(kGatePath, Reply::text("open"));
        });
    EXPECT_EQ(occurrences(ran.output, "page: logging out"), 1u) << ran.output;
    EXPECT_EQ(occurrences(ran.output, "page: paying order "), 2u) << ran.output;
    std::map<std::string, std::string> aggregationOrder;
    for (const auto& line : linesWith(ran.output, "用户充值"))
        aggregationOrder[named(line, "cpOrderId")] = named(line, "orderId");
    const auto payments = coinPayments(*m_channel);
    ASSERT_EQ(payments.size(), 1u) << ran.output;
    EXPECT_EQ(payments[0], (CoinPayment {"player02", "sub-32", aggregationOrder["order-2_7001"]})) << ran.output;
    EXPECT_NE(payments[0].order, aggregationOrder["order-1_7001"]);
    // The first call: one answer, a cancel naming its order; the second: paid, naming its own.
    const auto failed = linesWith(ran.output, "VIZeriVUR支付失败");
    ASSERT_EQ(failed.size(), 1u) << ran.output;
    EXPECT_EQ(named(failed[0], "code"), "401") << failed[0];
    EXPECT_EQ(named(failed[0], "cpOrderId"), "order-1") << failed[0];
    const auto paid = linesWith(ran.output, "VIZeriVUR支付成功");
    ASSERT_EQ(paid.size(), 1u) << ran.output;
    EXPECT_EQ(named(paid[0], "cpOrderId"), "order-2") << paid[0];
    EXPECT_EQ(payResults(ran.output), 2u) << ran.output;
}

// The game pays before anyone has logged in: the order goes to the maker's server, which
// decides, but no recharge centre opens for an order without an account, and the game hears a
// failure about that order; the person then logs in and nothing is paid.
TEST_F(SdkPagesProgramTest, APayCallBeforeAnyLoginOpensNoCentreAndFailsAboutItsOrder)
{
    ProgramRun ran = run("early", kSignInAsPlayer01, [](const std::string& output) {
        return output.find("page: Plenth_Login") != std::string::npos
            && output.find("VIZeriVUR支付失败") != std::string::npos;
    });
    EXPECT_EQ(m_account.requestCount(FakeOperatorServer::OrderInfoPath), 1u) << ran.output;
    const auto failed = linesWith(ran.output, "VIZeriVUR支付失败");
    ASSERT_EQ(failed.size(), 1u) << ran.output;
    EXPECT_EQ(named(failed[0], "code"), "400") << failed[0];
    EXPECT_EQ(named(failed[0], "cpOrderId"), "order-1") << failed[0];
    EXPECT_FALSE(m_channel->lastRequest("PayBillion/getPayWayios")) << "no recharge centre opened";
    EXPECT_TRUE(coinPayments(*m_channel).empty());
    EXPECT_EQ(ran.output.find("VIZeriVUR支付成功"), std::string::npos) << ran.output;
}

// The person closes the recharge centre with its back button without paying: the game hears a
// cancel, code 401 "取消支付", about its order, and the operator took nothing.
TEST_F(SdkPagesProgramTest, ClosingTheRechargeCentreReachesTheGameAsACancel)
{
    const std::string script = std::string(kSignInAsPlayer01) + "wait 平台币\npress nav_back\n";
    ProgramRun ran = run("once", script, [](const std::string& output) { return heardAnswerAbout(output, "order-1"); });
    const auto failed = linesWith(ran.output, "VIZeriVUR支付失败");
    ASSERT_EQ(failed.size(), 1u) << ran.output;
    EXPECT_EQ(named(failed[0], "code"), "401") << failed[0];
    EXPECT_EQ(named(failed[0], "msg"), "取消支付") << failed[0];
    EXPECT_EQ(named(failed[0], "cpOrderId"), "order-1") << failed[0];
    EXPECT_EQ(occurrences(ran.output, "用户取消充值"), 1u) << ran.output;
    EXPECT_TRUE(coinPayments(*m_channel).empty());
}

// The operator refuses the first coin payment (the balance is short, say): the centre shows why
// and stays, the person taps again and the operator books that payment. The call ends with it:
// the game hears its order paid, and never a failure for the refused try.
TEST_F(SdkPagesProgramTest, ARefusedTryThenABookedOneReachesTheGameAsItsSuccess)
{
    m_channel->answerJsonOnce("TtbpayBillion/ttbnew", R"({"z":-3,"c":"平台币余额不足"})");
    const std::string script = std::string(kSignInAsPlayer01)
        + "wait 平台币\ntap 立即支付\nwait 平台币余额不足\ntap 立即支付\n";
    ProgramRun ran = run("once", script, [this](const std::string& output) {
        return coinPayments(*m_channel).size() >= 2 && heardAnswerAbout(output, "order-1");
    });
    const auto payments = coinPayments(*m_channel);
    ASSERT_EQ(payments.size(), 2u) << ran.output;
    EXPECT_EQ(payments[0], payments[1]) << "both tries pay the one order";
    const auto paid = linesWith(ran.output, "VIZeriVUR支付成功");
    ASSERT_EQ(paid.size(), 1u) << ran.output;
    EXPECT_EQ(named(paid[0], "cpOrderId"), "order-1") << paid[0];
    const auto announced = linesWith(ran.output, "用户充值成功");
    ASSERT_EQ(announced.size(), 1u) << ran.output;
    EXPECT_EQ(named(announced[0], "orderId"), payments[1].order) << announced[0];
    EXPECT_TRUE(linesWith(ran.output, "VIZeriVUR支付失败").empty()) << ran.output;
    EXPECT_EQ(payResults(ran.output), 1u) << ran.output;
}

// The game logs out (a kick, an expired login) while the operator holds the reply of a coin
// payment it has booked: the centre closes with the logout, and the call is answered once, by
// the operator's reply (paid) or as not known; never as a cancel. The operator answers only once
// the logout has gone through.
TEST_F(SdkPagesProgramTest, ALogoutWhileTheOperatorHoldsABookedPaymentIsNeverACancel)
{
    m_channel->holdAnswers("TtbpayBillion/ttbnew");
    const std::string script = std::string(kSignInAsPlayer01) + "wait 平台币\ntap 立即支付\n";
    bool released = false;
    ProgramRun ran = run(
        "logout", script, [](const std::string& output) { return heardAnswerAbout(output, "order-1"); },
        [this, &released] {
            if (!coinPayments(*m_channel).empty())
                m_account.setReply(kGatePath, Reply::text("open"));
            if (!released && m_progress.find("VIZeriVUR退出登录成功") != std::string::npos) {
                released = true;
                m_channel->releaseAnswers("TtbpayBillion/ttbnew");
            }
        });
    EXPECT_EQ(occurrences(ran.output, "page: logging out"), 1u) << ran.output;
    ASSERT_EQ(coinPayments(*m_channel).size(), 1u) << ran.output;
    EXPECT_EQ(payResults(ran.output), 1u) << ran.output;
    const auto paid = linesWith(ran.output, "VIZeriVUR支付成功");
    const auto failed = linesWith(ran.output, "VIZeriVUR支付失败");
    ASSERT_EQ(paid.size() + failed.size(), 1u) << ran.output;
    const std::string answer = paid.empty() ? failed[0] : paid[0];
    RecordProperty("heard", answer);
    EXPECT_EQ(named(answer, "cpOrderId"), "order-1") << answer;
    // The operator's reply went out only after the logout: the answer is that reply's, not the logout's.
    EXPECT_GT(ran.output.find(answer), ran.output.find("VIZeriVUR退出登录成功")) << ran.output;
    if (!failed.empty()) {
        EXPECT_EQ(named(failed[0], "code"), "402") << failed[0];
        EXPECT_EQ(named(failed[0], "msg"), "支付结果未知") << failed[0];
    }
}

// The operator books a coin payment and its gateway answers 500: the outcome is not known, so the
// person is told not to pay again and the pay button stays off. However often the person taps,
// the operator books the order once, and the game hears "not known" (402) once.
TEST_F(SdkPagesProgramTest, ACoinPaymentAnswered500IsBookedOnceHoweverOftenThePersonTaps)
{
    m_channel->answerStatus("TtbpayBillion/ttbnew", 500);
    const std::string script = std::string(kSignInAsPlayer01)
        + "wait 平台币\ntap 立即支付\nwait 支付结果暂未确认，请勿重复支付，稍后在账单中查看\n"
          "touch 立即支付\ntouch 立即支付\ntouch 立即支付\npress nav_back\n";
    ProgramRun ran = run("once", script, [](const std::string& output) { return heardAnswerAbout(output, "order-1"); });
    EXPECT_EQ(occurrences(ran.output, "person: touches"), 3u) << ran.output;
    EXPECT_EQ(coinPayments(*m_channel).size(), 1u) << ran.output;
    const auto failed = linesWith(ran.output, "VIZeriVUR支付失败");
    ASSERT_EQ(failed.size(), 1u) << ran.output;
    EXPECT_EQ(named(failed[0], "code"), "402") << failed[0];
    EXPECT_EQ(named(failed[0], "cpOrderId"), "order-1") << failed[0];
    EXPECT_EQ(payResults(ran.output), 1u) << ran.output;
}

// The requests the operator recorded for `path`.
std::size_t recorded(const FakeChannelServer& channel, const std::string& path)
{
    const auto requests = channel.requests();
    return std::count_if(requests.begin(), requests.end(),
                         [&](const FakeChannelServer::Request& request) { return request.path == path; });
}

// What the game heard of its orders being made (the account SDK logs the server's reply under the
// same words, without the game's order id).
std::vector<std::string> heardCreated(const std::string& output)
{
    std::vector<std::string> heard;
    for (const auto& line : linesWith(output, "VIZeriVUR创建订单成功")) {
        if (!named(line, "cpOrderId").empty())
            heard.push_back(line);
    }
    return heard;
}

// Whether the game heard a pay failure about its order `cpOrderId`.
bool heardFailureOf(const std::string& output, const std::string& cpOrderId)
{
    const auto failed = linesWith(output, "VIZeriVUR支付失败");
    return std::any_of(failed.begin(), failed.end(),
                       [&](const std::string& line) { return named(line, "cpOrderId") == cpOrderId; });
}

// The game pays while the maker's server is slow. Meanwhile the game logs out through the shell
// (a kick while the person is in the user centre), the person logs in again as the same account
// and sub-account, and the game buys again at the new login; the person pays that order. Only
// then does the first order's reply come. The logout ended that call: it is answered as a
// cancel, its recharge centre never opens, and the operator took one payment, the second order's.
TEST_F(SdkPagesProgramTest, AnOrderReplyAfterALogoutAndTheSameAccountsLoginIsCancelledUnpaid)
{
    m_account.queueReply(FakeOperatorServer::OrderInfoPath,
                         Reply::json(R"({"code":1,"msg":"创建成功","data":"VT-ORDER-1"})").heldUntilReleased());
    m_account.setReply(FakeOperatorServer::OrderInfoPath,
                       Reply::json(R"({"code":1,"msg":"创建成功","data":"VT-ORDER-2"})"));
    // The user centre is up over the game once the first login window has gone: the second login
    // window is then the only one.
    const std::string script = std::string(kSignInAsPlayer01) + "press helper_ball\nwait 账号：player01\n"
        + kSignInAsPlayer01 + "wait 平台币\ntap 立即支付\n";
    // The run ends once the game has heard about both its orders, or once a second centre opened
    // (whose order then waits for a person who never pays it).
    ProgramRun ran = run(
        "logout", script,
        [this](const std::string& output) {
            return (heardAnswerAbout(output, "order-1") && heardAnswerAbout(output, "order-2"))
                || recorded(*m_channel, "PayBillion/getPayWayios") >= 2;
        },
        [this] {
            if (m_account.requestCount(FakeOperatorServer::OrderInfoPath) >= 1
                && m_progress.find("person: sees \"账号：player01\"") != std::string::npos)
                m_account.setReply(kGatePath, Reply::text("open"));
            if (!coinPayments(*m_channel).empty())
                m_account.releaseHeldReplies();
        });
    EXPECT_EQ(occurrences(ran.output, "page: logging out"), 1u) << ran.output;
    EXPECT_EQ(occurrences(ran.output, "page: Plenth_Login"), 2u) << ran.output;
    EXPECT_EQ(occurrences(ran.output, "page: paying order "), 2u) << ran.output;
    // The first order's reply came after the second login.
    const auto created = heardCreated(ran.output);
    ASSERT_EQ(created.size(), 2u) << ran.output;
    EXPECT_EQ(named(created[1], "orderId"), "VT-ORDER-1") << created[1];
    EXPECT_GT(ran.output.find(created[1]), ran.output.rfind("page: Plenth_Login"));
    // One recharge centre opened, the second order's, and the operator took that order only.
    EXPECT_EQ(recorded(*m_channel, "PayBillion/getPayWayios"), 1u) << ran.output;
    const auto paid = linesWith(ran.output, "用户充值成功");
    ASSERT_EQ(paid.size(), 1u) << ran.output;
    EXPECT_EQ(named(paid[0], "cpOrderId"), "order-2_7001") << paid[0];
    EXPECT_EQ(coinPayments(*m_channel), (std::vector<CoinPayment> {{"player01", "sub-31", named(paid[0], "orderId")}}));
    // The game heard the second order paid and the first cancelled, each once.
    const auto heardPaid = linesWith(ran.output, "VIZeriVUR支付成功");
    ASSERT_EQ(heardPaid.size(), 1u) << ran.output;
    EXPECT_EQ(named(heardPaid[0], "orderId"), "VT-ORDER-2") << heardPaid[0];
    const auto heardFailed = linesWith(ran.output, "VIZeriVUR支付失败");
    ASSERT_EQ(heardFailed.size(), 1u) << ran.output;
    EXPECT_EQ(named(heardFailed[0], "code"), "401") << heardFailed[0];
    EXPECT_EQ(named(heardFailed[0], "cpOrderId"), "order-1") << heardFailed[0];
    EXPECT_EQ(named(heardFailed[0], "orderId"), "VT-ORDER-1") << heardFailed[0];
}

// A double tap of one purchase: two pay calls with one game order id in one turn. The maker's
// server answers one order at once and the other only once the first recharge centre is up, so
// that call is refused as busy; the person sees the refusal and pays the centre. Each answer
// names its own maker's order: the one paid is told paid, the one refused failed.
TEST_F(SdkPagesProgramTest, TwoPayCallsWithOneOrderIdAreAnsweredAboutTheirOwnMakersOrders)
{
    m_account.queueReply(FakeOperatorServer::OrderInfoPath,
                         Reply::json(R"({"code":1,"msg":"创建成功","data":"VT-ORDER-1"})"));
    m_account.queueReply(FakeOperatorServer::OrderInfoPath,
                         Reply::json(R"({"code":1,"msg":"创建成功","data":"VT-ORDER-2"})").heldUntilReleased());
    const std::string script = std::string(kSignInAsPlayer01) + "wait " + ostrel::channel::kPayCentreBusyMessage
        + "\nwait 平台币\ntap 立即支付\n";
    ProgramRun ran = run(
        "double", script, [](const std::string& output) { return answersHeard(output) >= 2; },
        [this] {
            if (m_channel->lastRequest("PayBillion/getPayWayios"))
                m_account.releaseHeldReplies();
        });
    EXPECT_EQ(occurrences(ran.output, "page: paying order "), 2u) << ran.output;
    std::vector<std::string> ordered;
    for (const auto& line : linesWith(ran.output, "RelvoSDK订单数据"))
        ordered.push_back(named(line, "cpOrderID"));
    EXPECT_EQ(ordered, (std::vector<std::string> {"order-1_7001", "order-1_7001"})) << ran.output;
    EXPECT_EQ(recorded(*m_channel, "PayBillion/getPayWayios"), 1u) << ran.output;
    // The centre that opened was the order answered at once, VT-ORDER-1's; the operator took it.
    const auto paid = linesWith(ran.output, "用户充值成功");
    ASSERT_EQ(paid.size(), 1u) << ran.output;
    const auto payments = coinPayments(*m_channel);
    ASSERT_EQ(payments.size(), 1u) << ran.output;
    EXPECT_EQ(payments[0].order, named(paid[0], "orderId")) << paid[0];
    const auto heardPaid = linesWith(ran.output, "VIZeriVUR支付成功");
    ASSERT_EQ(heardPaid.size(), 1u) << ran.output;
    EXPECT_EQ(named(heardPaid[0], "orderId"), "VT-ORDER-1") << heardPaid[0];
    EXPECT_EQ(named(heardPaid[0], "cpOrderId"), "order-1") << heardPaid[0];
    const auto heardFailed = linesWith(ran.output, "VIZeriVUR支付失败");
    ASSERT_EQ(heardFailed.size(), 1u) << ran.output;
    EXPECT_EQ(named(heardFailed[0], "orderId"), "VT-ORDER-2") << heardFailed[0];
    EXPECT_EQ(named(heardFailed[0], "code"), "400") << heardFailed[0];
}

// The game pays an order of 0 yuan: the maker's server makes the order, but the aggregation SDK
// will not start a payment of no amount. The game hears the order made and then a failure naming
// it; no recharge centre opens and nothing is paid.
TEST_F(SdkPagesProgramTest, APaymentTheAggregationSdkRefusesToStartFailsAboutItsOrder)
{
    ProgramRun ran = run("zero", kSignInAsPlayer01, [this](const std::string& output) {
        return heardFailureOf(output, "order-1") || m_channel->lastRequest("PayBillion/getPayWayios");
    });
    EXPECT_EQ(occurrences(ran.output, "RelvoSDK拉起支付失败"), 1u) << ran.output;
    const auto created = heardCreated(ran.output);
    ASSERT_EQ(created.size(), 1u) << ran.output;
    const auto failed = linesWith(ran.output, "VIZeriVUR支付失败");
    ASSERT_EQ(failed.size(), 1u) << ran.output;
    EXPECT_LT(ran.output.find(created[0]), ran.output.find(failed[0]));
    EXPECT_EQ(named(failed[0], "code"), "400") << failed[0];
    EXPECT_EQ(named(failed[0], "msg"), "支付失败") << failed[0];
    EXPECT_EQ(named(failed[0], "cpOrderId"), "order-1") << failed[0];
    EXPECT_EQ(named(failed[0], "orderId"), "VT-ORDER-1") << failed[0];
    EXPECT_FALSE(m_channel->lastRequest("PayBillion/getPayWayios")) << "no recharge centre opened";
    EXPECT_TRUE(coinPayments(*m_channel).empty());
}

// The account server answers the real-name submission with an error page: the person is told,
// and the log names the request's path and the cause, never the typed name, the identity number
// or the signature.
TEST_F(SdkPagesProgramTest, ARealNameSubmissionAnsweredWithAnErrorPageIsToldAndLoggedByItsCause)
{
    m_account.setReply(FakeOperatorServer::SecondRealNamePath, Reply::json(R"({"code":1,"msg":"请先实名认证"})"));
    m_account.setReply(FakeOperatorServer::RealNamePath,
                       Reply::text("<html><body><h1>500 Internal Server Error</h1></body></html>", 500, "text/html"));
    const std::string name = "王小明";
    const std::string number = "11010119900307002X";
    const std::string failed = ostrel::VIZeriVURRealNameView::kSubmitFailed;
    // The login window slides away over 0.3 s of the loop's clock while the dialog comes up: the
    // person types once it has gone, so the fields typed into are the dialog's.
    const std::string script = std::string(kSignInAsPlayer01)
        + "wait 根据国家相关规定，游戏用户需要进行实名认证\npause 1\ntype 1 " + name + "\ntype 2 " + number
        + "\ntap 确认\n";
    ProgramRun ran = run("none", script, [](const std::string& output) {
        return output.find("VIZeriVUR实名认证失败") != std::string::npos;
    });
    ASSERT_EQ(m_account.requestCount(FakeOperatorServer::RealNamePath), 1u) << ran.output;
    EXPECT_NE(ran.output.find(
                  "VIZeriVUR: request /api/member/realName failed: the server answered with HTTP status 500"),
              std::string::npos)
        << ran.output;
    EXPECT_NE(ran.output.find("toast: " + failed), std::string::npos) << ran.output;
    const auto request = m_account.lastRequest(FakeOperatorServer::RealNamePath);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->signatureValid, true);
    const std::string sign = request->formValue("sign").value_or("no sign");
    for (const std::string& secret : {name, number, request->formValue("cardId").value_or("no id"),
                                      request->formValue("realName").value_or("no name"), sign})
        EXPECT_EQ(ran.output.find(secret), std::string::npos) << secret << "\n" << ran.output;
}

// A gift row whose id is a list is dropped when the list is read: the person sees and claims
// only the gift with its id, and no claim goes out with an empty one.
TEST_F(SdkPagesProgramTest, AGiftRowWithoutAUsableIdIsNotShownAndNeverClaimed)
{
    m_channel->answerJson("Sdkdetail1/card",
                          R"([{"id":[1],"name":"坏礼包","status":false,"end_time":"2030-01-01","excerpt":"金币x1"},)"
                          R"({"id":5,"name":"新手礼包","status":false,"end_time":"2030-01-01","excerpt":"金币x100"}])");
    m_channel->answerJson("Card1/receive", R"({"a":1,"b":"领取成功"})");
    const std::string script = std::string(kSignInAsPlayer01)
        + "press helper_ball\nwait 账号：player01\ntap 福利\ntap 礼包\nwait 新手礼包\ntap 领取\n";
    ProgramRun ran = run("none", script,
                         [this](const std::string&) { return m_channel->lastRequest("Card1/receive").has_value(); });
    std::vector<std::string> claimed;
    for (const auto& request : m_channel->requests()) {
        if (request.path == "Card1/receive")
            claimed.push_back(request.field("cardid").value_or("(none)"));
    }
    EXPECT_EQ(claimed, std::vector<std::string> {"5"}) << ran.output;
    EXPECT_NE(ran.output.find("RVLog:Sdkdetail1/card answered 1 row(s) without their id; dropped"), std::string::npos)
        << ran.output;
}

} // namespace
