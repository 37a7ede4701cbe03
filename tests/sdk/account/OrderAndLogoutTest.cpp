/*
 * Tests what follows a login: creating an order on the fake operator server, paying it through the
 * channel, logging out and switching account. A pay call sends the order, tells the host that it
 * was created and then starts the payment; the recharge result comes later as a notification and
 * is matched to an order still waiting. paymentsAwaitingResult() shows whether such orders were
 * all answered. A logout informs the server while a synchronised login is held and clears the
 * model once the server agrees. Tests that need an account call loginFirst(), which also empties
 * both records.
 */
#include "platform/device/Device.h"
#include "platform/ui/ViewController.h"
#include "sdk/account/values/CharacterTools.h"
#include "sdk/account/values/TokenStore.h"
#include "sdk/account/web/VIZeriVURWebView.h"
#include "tests/sdk/account/AccountServerFixture.h"

#include <algorithm>
#include <map>

namespace ostrel::test {
namespace {

using Reply = FakeOperatorServer::Reply;
using Event = ScriptedChannelAdapter::Event;
using Outcome = ScriptedChannelAdapter::Outcome;
using Call = platform::RelvoSDK::Call;

// Also notes, at onCreatedOrderSuccess:, how many payments the stand-in had been asked for.
class OrderDelegate : public RecordingAccountDelegate {
public:
    // Counts before passing the call on, so the number is the one at the moment the host hears of
    // the order.
    void onCreatedOrderSuccess(const AccountDictionary& d) override
    {
        paymentsAtCreation = platform::RelvoSDK::defaultInstance().callCount(platform::RelvoSDK::Call::Pay);
        RecordingAccountDelegate::onCreatedOrderSuccess(d);
    }
    // Stays -1 if no creation was reported, which keeps that case apart from the expected 0
    // payments.
    int paymentsAtCreation = -1;
};

// Gives each test an initialised facade but no login, so that paying and logging out without an
// account can be tested too.
class OrderAndLogoutTest : public AccountServerFixture {
protected:
    void SetUp() override
    {
        AccountServerFixture::SetUp();
        writeGameInfo("<key>vtGameId</key><string>7</string><key>productCode</key><string>pc1</string>"
                      "<key>gameName</key><string>Demo</string>");
        channel().setChannelCode(std::to_string(5));
        channel().setUser("u100", "nick", "agg");
        // Payments start but get no outcome by themselves. An order therefore stays waiting until
        // a test posts a result or sets another outcome.
        channel().setOutcome(Event::Recharge, Outcome::never());
        m_delegate = std::make_shared<OrderDelegate>();
        m_controller = std::make_shared<platform::ViewController>();
        m_appDelegate->window()->setRootViewController(m_controller);
        VIZeriVURInitConfigure config;
        facade()->initWithConfig(config, m_delegate);
        ASSERT_TRUE(runUntil([&] { return !facade()->pendingInitialiser(); }));
        // Calls made during initialisation would shift the indexes the tests read.
        m_delegate->calls.clear();
    }

    // Logs in, then clears the delegate's calls and the server's requests, so later counts start
    // at zero: one request to LoginOutPath afterwards is the test's own.
    void loginFirst()
    {
        facade()->logonWithController(m_controller, false, m_delegate);
        ASSERT_TRUE(waitForCalls(1));
        ASSERT_EQ(m_delegate->calls[0].operation, "onLoginSuccess:");
        m_delegate->calls.clear();
        m_server->clearRequests();
    }
    // Waits for a total, not for new calls. After a first order has been reported, the next one
    // needs a count of 2.
    bool waitForCalls(std::size_t count)
    {
        return runUntil([&] { return m_delegate->calls.size() >= count; });
    }
    // cpOrderID is the game's own order id, without the suffix that the facade adds for the server
    // and the channel.
    static VIZeriVURPayOrderInfo order(const std::string& cpOrderID, const std::string& amount = "6.00")
    {
        VIZeriVURPayOrderInfo order;
        order.setGoodsID("g1");
        order.setProductName("60钻石");
        order.setCpOrderID(cpOrderID);
        order.setCount(1);
        order.setAmount(amount);
        order.setProductDesc("钻石");
        order.setCallbackUrl("https://pay.test/notify");
        order.setRemarkInfo("remark");
        return order;
    }
    static VIZeriVURGameRoleInfo role()
    {
        VIZeriVURGameRoleInfo role;
        role.setServerId("s1");
        role.setServerName("一区");
        role.setGameRoleName("勇者");
        role.setGameRoleID("r9");
        role.setGameAreaId("a1");
        role.setProfession("法师");
        return role;
    }
    void pay(const std::string& cpOrderID, const std::string& amount = "6.00")
    {
        facade()->payWithOrderInfo(order(cpOrderID, amount), role(), m_delegate);
    }
    // Takes a code of the channel, not of the aggregation SDK. The result is delivered inside the
    // call, so tests read the delegate right afterwards without waiting.
    void postRecharge(int error) { channel().post(Event::Recharge, error, "recharge"); }

    std::shared_ptr<OrderDelegate> m_delegate;
    std::shared_ptr<platform::ViewController> m_controller;
};

TEST_F(OrderAndLogoutTest, AnOrderIsCreatedThenPaidThroughTheChannel)
{
    loginFirst();
    pay("A1");
    ASSERT_TRUE(waitForCalls(1));
    // The game id 7 from the GameInfo file is appended to A1. Results for the host give the id
    // back as plain A1.
    EXPECT_EQ(facade()->cpOrderNo1(), "A1_7");
    auto request = m_server->lastRequest(FakeOperatorServer::OrderInfoPath);
    ASSERT_TRUE(request);
    using Form = std::vector<std::pair<std::string, std::string>>;
    auto b64 = [](const char* text) { return CharacterTools::encodeBase64(text); };
    // The comparison covers the order of the fields as well. thirdOrderNo has no value here but is
    // still sent, as an empty field.
    EXPECT_EQ(request->form,
              (Form {{"thirdType", b64("RV5")},
                     {"vtGameId", b64("7")},
                     {"token", b64("vt-token-1")},
                     {"tradeMoney", "Ni4wMA=="},
                     {"thirdOrderNo", ""},
                     {"productName", b64("60钻石")},
                     {"productDesc", b64("钻石")},
                     {"memId", b64("u100")},
                     {"gameServerInfo", b64("一区")},
                     {"roleName", b64("勇者")},
                     {"remarkInfo", "QTE="},
                     {"cpOrderNo", "QTFfTnc9PQ=="},
                     {"gameServerId", b64("s1")},
                     {"roleId", b64("r9")}}));

    ASSERT_EQ(m_delegate->calls[0].operation, "onCreatedOrderSuccess:");
    EXPECT_EQ(m_delegate->calls[0].result,
              AccountDictionary::make({{"code", "1"},
                                       {"msg", "创建订单成功&支付成功"},
                                       {"orderId", "VT-ORDER-1"},
                                       {"gameRole", "r9"},
                                       {"gameArea", "a1"},
                                       {"productName", "60钻石"},
                                       {"productDesc", "钻石"},
                                       {"remark", "remark"},
                                       {"cpOrderId", "A1"}}));
    EXPECT_EQ(m_delegate->paymentsAtCreation, 0) << "the host hears of the order before the payment starts";
    ASSERT_TRUE(relvo().lastPayment());
    const auto& payment = *relvo().lastPayment();
    // The channel gets the id with the suffix. Recharge results carry it back in that form, and it
    // is one of the ways to find the order they belong to.
    EXPECT_EQ(payment.order.cpOrderID, "A1_7");
    EXPECT_EQ(payment.order.goodsID, "g1");
    EXPECT_EQ(payment.order.amount, 6.0f);
    EXPECT_EQ(payment.order.callbackUrl, "https://pay.test/notify");
    EXPECT_EQ(payment.role.profession, "法师");
    ASSERT_TRUE(relvo().lastRole());
    EXPECT_FALSE(relvo().lastRole()->isCreate) << "a paying role is an existing one";
    // The role report leaves the profession out, although the payment itself carries it.
    EXPECT_FALSE(relvo().lastRole()->role.profession);
    EXPECT_EQ(logged("RelvoSDK拉起支付成功"), 1u);
    EXPECT_EQ(allLines().find(b64("vt-token-1")), std::string::npos) << "the encoded token is masked too";
}

TEST_F(OrderAndLogoutTest, ChannelTypeAndAmountReachTheChannelAsItWantsThem)
{
    loginFirst();
    // Changed after the login, so the code in force at the time of payment decides: with 9999 the
    // goods id g1 is replaced by productlist.name.
    channel().setChannelCode(std::to_string(9999));
    pay("B2", "19.99");
    // Waits for the payment itself, as the creation call reaches the delegate before the payment
    // starts.
    ASSERT_TRUE(runUntil([&] { return relvo().lastPayment().has_value(); }));
    EXPECT_EQ(relvo().lastPayment()->order.goodsID, "productlist.name");
    // 19.99 has no exact float form. The equality holds if the amount text is rounded to the same
    // nearest float as the literal.
    EXPECT_EQ(relvo().lastPayment()->order.amount, 19.99f);
}

// A refusal by the server ends the call before the channel is involved: the host gets the server's
// code and msg with its own order id, the person sees the msg as a toast, and no payment starts.
TEST_F(OrderAndLogoutTest, ARefusedOrderToastsAndFails)
{
    loginFirst();
    m_server->setReply(FakeOperatorServer::OrderInfoPath, Reply::json(R"({"code":0,"msg":"商品已下架"})"));
    pay("A1");
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(m_delegate->calls[0].operation, "onCreatedOrderFailure:");
    EXPECT_EQ(m_delegate->calls[0].result,
              AccountDictionary::make({{"code", "0"}, {"msg", "商品已下架"}, {"cpOrderId", "A1"}}));
    EXPECT_EQ(m_appDelegate->toasts(), std::vector<std::string> {"商品已下架"});
    EXPECT_EQ(relvo().callCount(Call::Pay), 0);
}

TEST_F(OrderAndLogoutTest, ARechargeReportsTheLatestOrderOnce)
{
    loginFirst();
    m_server->queueReply(FakeOperatorServer::OrderInfoPath, Reply::json(R"({"code":1,"data":"O-1"})"));
    // Code 1 as text creates the order just as the number does in the replies around it.
    m_server->queueReply(FakeOperatorServer::OrderInfoPath, Reply::json(R"({"code":"1","data":"O-2"})"));
    m_server->queueReply(FakeOperatorServer::OrderInfoPath, Reply::json(R"({"code":1,"data":"O-3"})"));
    pay("A1");
    ASSERT_TRUE(waitForCalls(1));
    pay("A2");
    ASSERT_TRUE(waitForCalls(2));
    pay("A3");
    ASSERT_TRUE(waitForCalls(3));
    m_delegate->calls.clear();
    // No order is named in this result, so it goes to the latest of the three, A3 with O-3.
    postRecharge(0);
    EXPECT_EQ(m_delegate->calls.size(), 1u) << "three orders, one observation";
    EXPECT_EQ(m_delegate->calls[0].operation, "onPaySuccessCallback:");
    EXPECT_EQ(m_delegate->calls[0].result.valueForKey("orderId"), "O-3");
    EXPECT_EQ(m_delegate->calls[0].result.valueForKey("cpOrderId"), "A3");

    // The channel's cancel (-32), failure (-31) and unknown outcome (-33) arrive as the aggregation
    // SDK's -401, -400 and -402; a code of the aggregation SDK's own that the facade does not know is no result.
    struct Case {
        // An empty result means that the delegate must hear nothing for this code.
        int error;
        std::optional<AccountDictionary> result;
    };
    // These results arrive after the latest order has had its answer. The expected dictionaries
    // therefore hold just code and msg and name no order.
    const Case cases[] = {
        {-32, AccountDictionary::make({{"code", "401"}, {"msg", "取消支付"}})},
        {-31, AccountDictionary::make({{"code", "400"}, {"msg", "支付失败"}})},
        // A payment whose outcome the channel does not know: neither paid nor an ordinary failure.
        {-33, AccountDictionary::make({{"code", "402"}, {"msg", "支付结果未知"}})},
        {-7, std::nullopt},
    };
    for (const Case& c : cases) {
        m_delegate->calls.clear();
        // -7 is posted directly as a code of the aggregation SDK, because postRecharge() would
        // take it for a channel code and have it translated first.
        if (c.result)
            postRecharge(c.error);
        else
            platform::NotificationCenter::defaultCenter().post(platform::RelvoSDK::RechargeNotification, &relvo(),
                                                               {{"error", std::to_string(c.error)}, {"msg", "x"}});
        if (!c.result) {
            EXPECT_TRUE(m_delegate->calls.empty()) << c.error;
            continue;
        }
        // Exactly one call, and an assertion because calls[0] is read next.
        ASSERT_EQ(m_delegate->calls.size(), 1u) << c.error;
        EXPECT_EQ(m_delegate->calls[0].operation, "onPayFaildCallback:");
        EXPECT_EQ(m_delegate->calls[0].result, *c.result);
    }
}

// The order goes to the server, which decides; but no recharge centre opens for an order with no
// account behind it: the call is answered as failed, naming its order.
TEST_F(OrderAndLogoutTest, APayWithoutLoginGoesOutWithoutTokenAndMemberAndIsNotPaid)
{
    pay("A1");
    // Two calls are due: the order is reported as created, then its payment as failed.
    ASSERT_TRUE(waitForCalls(2));
    auto request = m_server->lastRequest(FakeOperatorServer::OrderInfoPath);
    ASSERT_TRUE(request);
    // Without a login these values are unset, and unset fields are left out of the form, not sent
    // empty.
    EXPECT_FALSE(request->hasFormKey("token"));
    EXPECT_FALSE(request->hasFormKey("memId"));
    EXPECT_FALSE(request->hasFormKey("thirdType"));
    EXPECT_EQ(m_delegate->calls[0].operation, "onCreatedOrderSuccess:");
    EXPECT_EQ(m_delegate->calls[1].operation, "onPayFaildCallback:");
    EXPECT_EQ(m_delegate->calls[1].result,
              AccountDictionary::make(
                  {{"code", "400"}, {"msg", "支付失败"}, {"cpOrderId", "A1"}, {"orderId", "VT-ORDER-1"}}));
    EXPECT_EQ(relvo().callCount(Call::Pay), 0);
    // An order left waiting here could be given a later result that belongs to another one.
    EXPECT_EQ(facade()->paymentsAwaitingResult(), 0u);
}

// Two pay calls before the first order's reply (a double tap): each reply pays its own order,
// and each recharge result answers the call of the order it names, once, whichever ends first.
TEST_F(OrderAndLogoutTest, TwoQuickPayCallsAreEachPaidAndAnsweredAboutTheirOwnOrder)
{
    loginFirst();
    m_server->queueReply(FakeOperatorServer::OrderInfoPath, Reply::json(R"({"code":1,"data":"O-1"})"));
    m_server->queueReply(FakeOperatorServer::OrderInfoPath, Reply::json(R"({"code":1,"data":"O-2"})"));
    pay("A1");
    pay("A2");
    ASSERT_TRUE(waitForCalls(2));
    // The two requests may be answered in either order, so the test reads from the creation calls
    // whether A1 got O-1 or O-2 and assumes nothing.
    std::map<std::string, std::string> makerOrder;
    for (const auto& call : m_delegate->calls) {
        ASSERT_EQ(call.operation, "onCreatedOrderSuccess:");
        makerOrder[call.result.valueForKey("cpOrderId").value_or("")] = call.result.valueForKey("orderId").value_or("");
    }
    ASSERT_EQ(makerOrder.size(), 2u);
    std::vector<std::string> paid;
    for (const auto& order : channel().orders())
        paid.push_back(order.product.productOrderID.value_or(""));
    // Sorted because the payments may also start in either order.
    std::sort(paid.begin(), paid.end());
    EXPECT_EQ(paid, (std::vector<std::string> {"A1_7", "A2_7"})) << "each aggregation order is its own call's";
    EXPECT_EQ(facade()->paymentsAwaitingResult(), 2u);

    // Posts a result that names its order by the id with the suffix. The record is emptied first,
    // so each result is judged by the calls it causes itself.
    auto result = [&](const char* error, const char* cpOrderNo) {
        m_delegate->calls.clear();
        platform::NotificationCenter::defaultCenter().post(platform::RelvoSDK::RechargeNotification, &relvo(),
                                                           {{"error", error}, {"msg", "x"}, {"cpOrderId", cpOrderNo}});
    };
    // The second order ends first, refused; then the first is paid.
    result("-400", "A2_7");
    ASSERT_EQ(m_delegate->calls.size(), 1u);
    EXPECT_EQ(m_delegate->calls[0].operation, "onPayFaildCallback:");
    // The host sees the SDK's -400 as 400 and A2_7 as A2, together with the maker's order that was
    // reported for A2 at creation.
    EXPECT_EQ(m_delegate->calls[0].result,
              AccountDictionary::make(
                  {{"code", "400"}, {"msg", "支付失败"}, {"cpOrderId", "A2"}, {"orderId", makerOrder["A2"]}}));
    result("0", "A1_7");
    ASSERT_EQ(m_delegate->calls.size(), 1u);
    EXPECT_EQ(m_delegate->calls[0].operation, "onPaySuccessCallback:");
    EXPECT_EQ(m_delegate->calls[0].result.valueForKey("cpOrderId"), "A1");
    EXPECT_EQ(m_delegate->calls[0].result.valueForKey("orderId"), makerOrder["A1"]);
    // Each order is answered once: a second result for it, or one for an order never made, is no answer.
    result("0", "A1_7");
    EXPECT_TRUE(m_delegate->calls.empty());
    result("-401", "Z9_7");
    EXPECT_TRUE(m_delegate->calls.empty());
    // Both orders have left the waiting list, and neither the repeated result nor the unknown
    // order has added to it.
    EXPECT_EQ(facade()->paymentsAwaitingResult(), 0u);
}

// The account logs out between the pay call and its order's reply: nobody may pay that order,
// neither whoever comes next nor the same account logging in again; the call is answered as
// cancelled, naming its order.
TEST_F(OrderAndLogoutTest, AnOrderWhoseAccountLoggedOutBeforeItsReplyIsCancelledUnpaid)
{
    loginFirst();
    // The channel's logout completes inside the call, so the account is gone when
    // logoutWithController() returns and the held reply is sure to come after it.
    channel().setOutcome(Event::Logout, Outcome::succeed(ScriptedChannelAdapter::Timing::InsideCall));
    // Picks results by operation, because logout and login calls land in the same record and an
    // index would depend on the round.
    auto heard = [&](const char* operation) {
        std::vector<AccountDictionary> results;
        for (const auto& call : m_delegate->calls) {
            if (call.operation == operation)
                results.push_back(call.result);
        }
        return results;
    };
    // The order of the rounds matters: the first ends with the account logged in again, which the
    // second needs in order to start its own pay call with an account.
    for (const bool sameAccountBack : {true, false}) {
        SCOPED_TRACE(sameAccountBack ? "the same account is back" : "logged out");
        m_delegate->calls.clear();
        m_server->clearRequests();
        // The server holds the reply until the test releases it, which fixes the sequence: pay,
        // logout, perhaps a new login, then the reply.
        m_server->queueReply(FakeOperatorServer::OrderInfoPath,
                             Reply::json(R"({"code":1,"data":"VT-ORDER-1"})").heldUntilReleased());
        pay("A1");
        // The logout must not overtake the order request, so the test first sees it arrive at the
        // server.
        ASSERT_TRUE(runUntil([&] { return m_server->requestCount(FakeOperatorServer::OrderInfoPath) == 1; }));
        facade()->logoutWithController(m_controller, m_delegate);
        if (sameAccountBack) {
            facade()->logonWithController(m_controller, false, m_delegate);
            ASSERT_TRUE(runUntil([&] { return !heard("onLoginSuccess:").empty(); }));
            // The user id equals the one the order was made under, so comparing ids alone would
            // not reveal the logout in between.
            ASSERT_EQ(relvo().userId(), "u100");
        }
        m_server->releaseHeldReplies();
        ASSERT_TRUE(runUntil([&] { return !heard("onPayFaildCallback:").empty(); }));
        EXPECT_EQ(heard("onPayFaildCallback:"),
                  (std::vector<AccountDictionary> {AccountDictionary::make(
                      {{"code", "401"}, {"msg", "取消支付"}, {"cpOrderId", "A1"}, {"orderId", "VT-ORDER-1"}})}));
        // The count covers both rounds, so neither may have started a payment.
        EXPECT_EQ(relvo().callCount(Call::Pay), 0);
        EXPECT_TRUE(channel().orders().empty());
    }
}

// A double tap of one purchase: two pay calls with one game order id. The first order's payment
// starts and waits for the person; the channel refuses the second at once, inside its start (one
// page of the channel at a time). Each result answers its own call, told apart by the aggregation
// order, so each names its own maker's order.
TEST_F(OrderAndLogoutTest, TwoCallsWithOneOrderIdAreEachAnsweredAboutTheirOwnMakersOrder)
{
    loginFirst();
    m_server->queueReply(FakeOperatorServer::OrderInfoPath, Reply::json(R"({"code":1,"data":"O-1"})"));
    m_server->queueReply(FakeOperatorServer::OrderInfoPath, Reply::json(R"({"code":1,"data":"O-2"})"));
    pay("A1");
    // The first payment must have started before the outcome is changed, so that the refusal set
    // next applies to the second alone.
    ASSERT_TRUE(runUntil([&] { return channel().orders().size() == 1; }));
    channel().setOutcome(Event::Recharge, Outcome::payFailed(ScriptedChannelAdapter::Timing::InsideCall));
    pay("A1");
    // Three calls in all: two creations and the failure of the second payment, which is the last
    // and so has index 2.
    ASSERT_TRUE(runUntil([&] { return m_delegate->calls.size() == 3; }));
    ASSERT_EQ(channel().orders().size(), 2u);
    EXPECT_EQ(m_delegate->calls[2].operation, "onPayFaildCallback:");
    EXPECT_EQ(m_delegate->calls[2].result,
              AccountDictionary::make({{"code", "400"}, {"msg", "支付失败"}, {"cpOrderId", "A1"}, {"orderId", "O-2"}}));

    // The person pays the first order.
    m_delegate->calls.clear();
    // Both orders share the cpOrderId A1_7, so that id cannot tell them apart. The orderId of the
    // first channel order does, and leads to O-1.
    platform::NotificationCenter::defaultCenter().post(
        platform::RelvoSDK::RechargeNotification, &relvo(),
        {{"error", "0"}, {"msg", "success"}, {"orderId", channel().orders()[0].orderId}, {"cpOrderId", "A1_7"}});
    ASSERT_EQ(m_delegate->calls.size(), 1u);
    EXPECT_EQ(m_delegate->calls[0].operation, "onPaySuccessCallback:");
    EXPECT_EQ(m_delegate->calls[0].result.valueForKey("orderId"), "O-1");
    EXPECT_EQ(facade()->paymentsAwaitingResult(), 0u);
}

// A payment the aggregation SDK will not start (an order of no amount; any refusal of its own)
// gets no result from it: the call is answered as failed, naming its order, after the order was
// told made.
TEST_F(OrderAndLogoutTest, APaymentTheAggregationSdkRefusesToStartFailsAboutItsOrder)
{
    loginFirst();
    struct Case {
        const char* amount;
        int refusal;
    };
    for (const Case& c : {Case {"0.00", 0}, Case {"-6.00", 0}, Case {"6.00", -5}}) {
        SCOPED_TRACE(c.amount);
        m_delegate->calls.clear();
        relvo().setReturnCodeForTesting(Call::Pay, c.refusal);
        pay("A1", c.amount);
        // Waits for both calls, since their order is checked as well: created first, failed
        // second.
        ASSERT_TRUE(waitForCalls(2));
        EXPECT_EQ(m_delegate->calls[0].operation, "onCreatedOrderSuccess:");
        EXPECT_EQ(m_delegate->calls[1].operation, "onPayFaildCallback:");
        EXPECT_EQ(m_delegate->calls[1].result,
                  AccountDictionary::make(
                      {{"code", "400"}, {"msg", "支付失败"}, {"cpOrderId", "A1"}, {"orderId", "VT-ORDER-1"}}));
        EXPECT_EQ(facade()->paymentsAwaitingResult(), 0u);
    }
    // In none of the three cases did an order reach the channel.
    EXPECT_TRUE(channel().orders().empty());
    EXPECT_EQ(logged("RelvoSDK拉起支付失败"), 3u);
}

// The activity page was opened with the token of the account going out: a logout and a switch of
// account take it away.
TEST_F(OrderAndLogoutTest, ALogoutOrASwitchClosesTheActivityPage)
{
    loginFirst();
    for (bool logout : {true, false}) {
        SCOPED_TRACE(logout ? "logout" : "switch");
        facade()->openActPageWithController(m_controller, "e1", "t1", "1", m_delegate);
        auto page = facade()->viZeriVURWebView();
        // Shows that the page was on screen, without which its absence below would prove nothing.
        ASSERT_TRUE(page && page->superview());
        if (logout)
            facade()->logoutWithController(m_controller, m_delegate);
        else
            facade()->switchAccountWithController(m_controller, m_delegate);
        // Checked without a wait: the page has to be gone when the call returns, not when the
        // server has answered.
        EXPECT_FALSE(page->superview());
        // Lets the logout, or the login that a switch brings, run on before the next round starts
        // or the test ends.
        runFor(std::chrono::milliseconds(50));
    }
}

TEST_F(OrderAndLogoutTest, LogoutWithoutLoginSaysDoneWithoutARequest)
{
    // Without a login there is nothing to synchronise, so each call ends as a success without a
    // request.
    facade()->logoutWithController(m_controller, m_delegate);
    facade()->logoutWithController(m_controller, m_delegate);
    ASSERT_TRUE(waitForCalls(2));
    // Two calls have arrived already. The extra time is for a third one, which would mean that a
    // notification was handled twice.
    runFor(std::chrono::milliseconds(50));
    EXPECT_EQ(m_delegate->calls.size(), 2u) << "two logouts, two notifications, each handled once";
    EXPECT_EQ(m_delegate->calls[0].operation, "onLogoutLoginSuccess:");
    EXPECT_EQ(m_delegate->calls[0].result, AccountDictionary::make({{"code", "1"}, {"msg", "退出成功"}}));
    EXPECT_EQ(m_server->requestCount(FakeOperatorServer::LoginOutPath), 0u);

    m_delegate->calls.clear();
    // If the channel itself fails to log out, the delegate hears nothing at all and the log line
    // is the only trace checked here.
    channel().setOutcome(Event::Logout, Outcome::logoutFailed());
    facade()->logoutWithController(m_controller, m_delegate);
    runFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(m_delegate->calls.empty());
    EXPECT_EQ(logged("RelvoSDK退出失败"), 1u);
}

TEST_F(OrderAndLogoutTest, ASynchronisedLogoutClearsTheModelButNotItsRealNamePart)
{
    loginFirst();
    facade()->logoutWithController(m_controller, m_delegate);
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(m_delegate->calls[0].operation, "onLogoutLoginSuccess:");
    EXPECT_EQ(m_delegate->calls[0].result, AccountDictionary::make({{"code", "1"}, {"msg", "退出成功"}}));
    auto request = m_server->lastRequest(FakeOperatorServer::LoginOutPath);
    ASSERT_TRUE(request);
    auto b64 = [](const std::string& text) { return CharacterTools::encodeBase64(text); };
    using Form = std::vector<std::pair<std::string, std::string>>;
    // userId is the channel's u100 and vtuuid the operator's 10001, the reverse of the success
    // result, where userId is the operator's.
    EXPECT_EQ(request->form,
              (Form {{"token", b64("vt-token-1")},
                     {"thirdType", b64("RV5")},
                     {"vtGameId", b64("7")},
                     {"from", "NQ=="},
                     {"gameId", b64("pc1")},
                     {"userId", b64("u100")},
                     {"vtuuid", b64("10001")},
                     {"imei", b64(CharacterTools::identifierStr())}}));
    // The model itself survives the logout with its own fields unset, while the nested real-name
    // part keeps its values, such as age 20.
    const auto& model = facade()->logonModel();
    ASSERT_TRUE(model);
    EXPECT_FALSE(model->token());
    EXPECT_FALSE(model->code());
    EXPECT_FALSE(model->data());
    EXPECT_FALSE(model->msg());
    EXPECT_FALSE(model->thirdData());
    ASSERT_TRUE(model->realNameInfo());
    EXPECT_EQ(model->realNameInfo()->age(), "20");
    EXPECT_EQ(TokenStore::token(), "vt-token-1") << "the keychain keeps the token";

    // Nothing left to synchronise: the next logout answers at once.
    m_delegate->calls.clear();
    facade()->logoutWithController(m_controller, m_delegate);
    ASSERT_TRUE(waitForCalls(1));
    // Still 1, from the first logout: the second one sent nothing.
    EXPECT_EQ(m_server->requestCount(FakeOperatorServer::LoginOutPath), 1u);
}

// A refusal by the server leaves the model and its token in place, so a later logout still has
// something to synchronise.
TEST_F(OrderAndLogoutTest, ARefusedLogoutToastsAndFails)
{
    loginFirst();
    m_server->setReply(FakeOperatorServer::LoginOutPath, Reply::json(R"({"code":0,"msg":"退出失败"})"));
    facade()->logoutWithController(m_controller, m_delegate);
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(m_delegate->calls[0].operation, "onLogoutLoginFailure:");
    EXPECT_EQ(m_appDelegate->toasts(), std::vector<std::string> {"退出失败"});
    EXPECT_EQ(facade()->logonModel()->token(), "vt-token-1");
}

TEST_F(OrderAndLogoutTest, NoReplyFailsTheOrderAndTheLogoutWithTheTransportError)
{
    loginFirst();
    AccountSettings quick = facade()->settings();
    // Lowered after the login, which keeps its usual limit. Both replies come 2 seconds late
    // against 0.3, so both requests time out.
    quick.requestTimeoutSeconds = 0.3;
    facade()->setSettings(quick);
    m_server->setReply(FakeOperatorServer::OrderInfoPath,
                       Reply::json(R"({"code":1,"data":"o1"})").after(std::chrono::seconds(2)));
    m_server->setReply(FakeOperatorServer::LoginOutPath, Reply::json(R"({"code":1})").after(std::chrono::seconds(2)));

    pay("A1");
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(m_delegate->calls[0].operation, "onCreatedOrderFailure:");
    EXPECT_EQ(m_delegate->calls[0].result.valueForKey("code"), "-1001");
    EXPECT_EQ(relvo().callCount(Call::Pay), 0);

    facade()->logoutWithController(m_controller, m_delegate);
    // The order's failure is still in the record, so the logout's result is the second call, at
    // index 1.
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(m_delegate->calls[1].operation, "onLogoutLoginFailure:");
    EXPECT_EQ(m_delegate->calls[1].result.valueForKey("code"), "-1001");
    EXPECT_EQ(facade()->logonModel()->token(), "vt-token-1") << "an unsynchronised logout clears nothing";
}

TEST_F(OrderAndLogoutTest, TheDeviceIdentifierIsTheSameAcrossStarts)
{
    std::vector<std::string> imeis;
    for (int start = 0; start < 2; ++start) {
        if (start > 0) {
            // The reset below replaces the facade, and the new one needs these settings before it
            // is initialised.
            AccountSettings kept = settings();
            // Resetting the facade and the device stands for a new start of the process, so an
            // identifier held merely in their memory would not come out the same twice.
            VIZeriVUR::resetForTesting();
            platform::Device::resetForTesting();
            facade()->setSettings(kept);
            VIZeriVURInitConfigure config;
            facade()->initWithConfig(config, m_delegate);
            ASSERT_TRUE(runUntil([&] { return !facade()->pendingInitialiser(); }));
            m_delegate->calls.clear();
        }
        // The request that carries the identifier is sent for a synchronised login, so each round
        // logs in before it logs out.
        loginFirst();
        facade()->logoutWithController(m_controller, m_delegate);
        ASSERT_TRUE(waitForCalls(1));
        auto request = m_server->lastRequest(FakeOperatorServer::LoginOutPath);
        ASSERT_TRUE(request);
        imeis.push_back(request->formValue("imei").value_or(""));
        m_delegate->calls.clear();
    }
    EXPECT_EQ(imeis[0], imeis[1]);
    // The form carries the identifier encoded, so the plain value is encoded for the comparison.
    EXPECT_EQ(imeis[0], CharacterTools::encodeBase64(CharacterTools::identifierStr()));
}

TEST_F(OrderAndLogoutTest, ASwitchLogsOutAndLogsInForTheSwitchDelegate)
{
    loginFirst();
    // A second delegate, to tell whom the switch reports to: the one passed with the call, not the
    // one from the login.
    auto switcher = std::make_shared<RecordingAccountDelegate>();
    facade()->switchAccountWithController(m_controller, switcher);
    // The flag is up as soon as the call returns and is cleared by the login that follows. That is
    // why the result arrives as onLoginSuccess: and not as onSwitchAccountSuccess:.
    EXPECT_TRUE(facade()->isSwitchAccount());
    EXPECT_EQ(facade()->switchAccountDelegate(), switcher);
    ASSERT_TRUE(runUntil([&] { return !switcher->calls.empty(); }));
    EXPECT_EQ(m_server->requestCount(FakeOperatorServer::LoginOutPath), 1u);
    // loginFirst() emptied the request record, so this one sync belongs to the switch's own login.
    EXPECT_EQ(m_server->requestCount(FakeOperatorServer::UserInfoPath), 1u);
    ASSERT_EQ(switcher->calls.size(), 1u);
    EXPECT_EQ(switcher->calls[0].operation, "onLoginSuccess:") << "the new login clears the switch flag";
    EXPECT_FALSE(facade()->isSwitchAccount());
    // The earlier delegate hears nothing of the switch, not even of the logout inside it.
    EXPECT_TRUE(m_delegate->calls.empty());
}

} // namespace
} // namespace ostrel::test
