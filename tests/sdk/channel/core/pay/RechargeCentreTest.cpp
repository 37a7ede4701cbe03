/*
 * Runs the recharge page and its coupon picker in a window against the fake server, and reads the
 * labels, the order and the callbacks. Opening the page asks for the pay ways; the reply fills the
 * rows and selects the first. The price starts from the game's amount, loses the chosen coupon, is
 * multiplied by the discount or by the subsidy's rate, and is finally shown in the unit and
 * rounding of the chosen pay way. The page needs its scenes registered and a key window with a
 * root controller before it can open. The last two tests check the picker's margin and the row
 * icons without a server.
 */
#include "sdk/channel/core/pay/CVPayVC.h"

#include "platform/app/Application.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/CorvaneSDKBlocks.h"
#include "sdk/channel/core/ball/KVDHelperBtn.h"
#include "sdk/channel/core/pay/CVCouponsCell.h"
#include "sdk/channel/core/pay/CVCouponsVC.h"
#include "sdk/channel/core/pay/CVPayCell.h"
#include "sdk/channel/core/ui/CVBaseNav.h"
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/core/ui/SceneFactory.h"
#include "tests/sdk/channel/core/OperatorServerFixture.h"
#include "tests/support/TestDriver.h"

namespace ostrel::test {
namespace {

using channel::CVCouponsCell;
using channel::CVCouponsVC;
using channel::CVPayCell;
using channel::CVPayVC;
using platform::TestDriver;

constexpr const char* kPayWays = "PayBillion/getPayWayios";
constexpr const char* kCoupons = "payxiao/getcoupons";

// The pay ways in the order the rows show them: app pay, platform coins, vouchers, star
// coins and a code without an icon or balance.
std::string payWays(const std::string& extra = R"("discount":0.9,"billion":false,"b_discount":1,"coupon":true)",
                    const std::string& firstSupportsSubsidy = "1")
{
    // In each way "z" is its code and "c" says whether it takes the subsidy, so the vouchers and
    // the last way do not. The extra text follows a comma at the end of the object and therefore
    // must not be empty.
    return R"({"code":1,"data":[{"z":5,"b":"支付宝","c":)" + firstSupportsSubsidy
        + R"(},{"z":1,"b":"平台币","c":1},{"z":4,"b":"代金券","c":0},{"z":10,"b":"星币","c":1},)"
        + R"({"z":2,"b":"其他","c":0}],"djq":12.4,"ttb":300,"starcoin":7,)" + extra + "}";
}

// Numbers and texts are mixed on purpose of the format: ids and amounts appear as both. The first
// two coupons are usable, with a game id of 0 and an empty one; the third has "av" "0" and belongs
// to game 12.
const char* kCouponList =
    R"({"code":1,"data":[)"
    R"({"cid":7,"coupon_name":"满100减10","pay_money":100,"coupon_money":10,"av":"1","gid":0,"av_time":"2026-12-31"},)"
    R"({"cid":"8","coupon_name":"大额券","pay_money":"50","coupon_money":"200","av":"1","gid":""},)"
    R"({"cid":9,"coupon_name":"专属","pay_money":5,"coupon_money":1,"av":"0","gid":"12"}]})";

class RechargeCentreTest : public OperatorServerTest {
protected:
    void SetUp() override
    {
        OperatorServerTest::SetUp();
        platform::Application::shared().resetForTesting();
        platform::Screen::main().resetForTesting();
        platform::UrlOpener::shared().resetForTesting();
        channel::ShareVale::sharedInstance().setUserName(std::string("player"));
        // Done after the base fixture has set up the services, and before any test opens a page.
        channel::CVPayVC::registerScenes(services());
        window = platform::Window::create();
        // The page's navigation stack is presented on this controller, so tests look here to see
        // whether something opened.
        root = std::make_shared<platform::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }

    void TearDown() override
    {
        // Opening the page hides the shared helper ball, and a test may end with it still hidden.
        channel::KVDHelperBtn::resetForTesting();
        // The page, the root and the window are released before the application and screen they
        // were shown on are reset.
        page.reset();
        root.reset();
        window.reset();
        platform::Application::shared().resetForTesting();
        platform::Screen::main().resetForTesting();
        platform::UrlOpener::shared().resetForTesting();
        OperatorServerTest::TearDown();
    }

    // Opens the page for the amount and waits until the pay-way reply (and the first
    // selection it queues) has been handled.
    void open(const std::string& money, const std::string& reply)
    {
        // Scripted before the page is loaded, because loading it sends the query.
        server->answerJson(kPayWays, reply);
        page = CVPayVC::loadToPayVCWithroleid(
            services(), "role-1", "server-2", money, "ext-3", "60钻石", "钻石",
            [this](const std::string& message, const std::string& amount) {
                // The arguments are joined with "|", so one text comparison covers all of them as
                // well as their order.
                successes.push_back(message + "|" + amount);
            },
            [this](const std::string& message, const std::string& code, const std::string& amount) {
                failures.push_back(message + "|" + code + "|" + amount);
            });
        ASSERT_TRUE(page);
        // A toast ends the wait too, so a refused reply does not hold the test up until the time
        // limit.
        ASSERT_TRUE(runUntil([&] { return page->selectedIndex() == 0 || !pageToasts().empty(); }));
    }

    std::vector<std::string> pageToasts() { return TestDriver::toastTexts(page->view()); }
    bool toasted(const std::string& text)
    {
        auto texts = pageToasts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    void select(int row) { ASSERT_TRUE(page->tableView()->selectRowForTesting(row)); }
    // Gives null when the row has no cell of this type.
    std::shared_ptr<CVPayCell> cell(int row)
    {
        return std::dynamic_pointer_cast<CVPayCell>(page->tableView()->cellForRow(row));
    }

    // Opens the picker over the page and waits for its list.
    std::shared_ptr<CVCouponsVC> openPicker(const std::string& list = kCouponList)
    {
        server->answerJson(kCoupons, list);
        // Counted before the tap, so that the list request is recognised even if opening the
        // picker sends it at once.
        std::size_t before = server->requests().size();
        // EXPECT is used throughout, as ASSERT cannot stand in a function that returns a value.
        // Callers check the returned picker for null instead.
        EXPECT_TRUE(TestDriver::tap(page->couponBtn()));
        auto picker = std::dynamic_pointer_cast<CVCouponsVC>(page->presentedViewController());
        EXPECT_TRUE(picker);
        if (!picker)
            return nullptr;
        picker->view();
        EXPECT_TRUE(runUntil([&] { return server->requests().size() > before; }));
        // The reply's handler runs on the main loop after the request is recorded.
        runUntil([&] { return picker->tableView()->numberOfRows() > 0; });
        // The result of the last wait is ignored, so a list without usable coupons would come back
        // only after the time limit. The tests of empty lists open the picker themselves for that
        // reason.
        return picker;
    }

    std::shared_ptr<CVCouponsCell> couponCell(const std::shared_ptr<CVCouponsVC>& picker, int row)
    {
        return std::dynamic_pointer_cast<CVCouponsCell>(picker->tableView()->cellForRow(row));
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> root;
    std::shared_ptr<CVPayVC> page;
    std::vector<std::string> successes;
    std::vector<std::string> failures;
};

TEST_F(RechargeCentreTest, OpensInItsOwnStackAndAsksForThePayWays)
{
    // The ball has to be visible first, or finding it hidden afterwards would prove nothing.
    channel::KVDHelperBtn::show(services());
    ASSERT_FALSE(channel::KVDHelperBtn::shared()->isHidden());
    open("6", payWays());
    EXPECT_TRUE(channel::KVDHelperBtn::shared()->isHidden()) << "the page hides the helper ball";
    auto navigation = std::dynamic_pointer_cast<channel::CVBaseNav>(root->presentedViewController());
    ASSERT_TRUE(navigation);
    // The page sits at the bottom of a navigation stack of its own, and that stack is what the
    // root presents.
    EXPECT_EQ(navigation->topViewController(), page);
    EXPECT_EQ(navigation->modalPresentationStyle(), platform::ViewController::ModalPresentationStyle::FullScreen);
    // The presentation's flag, not the stack's push.
    EXPECT_TRUE(static_cast<platform::ViewController&>(*navigation).lastTransitionAnimated());
    EXPECT_FALSE(page->shouldAutorotate());
    auto request = server->lastRequest(kPayWays);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->keys(), (std::vector<std::string> {"zz", "z", "b", "bb"}));
    EXPECT_EQ(request->field("zz"), "player");
    EXPECT_EQ(request->field("bb"), "chan-9");
    EXPECT_EQ(page->productNameL()->text(), "60钻石");
    // One row per way, the first selected, the list as tall as its rows.
    EXPECT_EQ(page->tableView()->numberOfRows(), 5);
    // Five rows of 50 make 250, so the list needs no scrolling of its own.
    EXPECT_EQ(page->tableViewH(), 250);
    EXPECT_TRUE(cell(0)->isSelected());
    EXPECT_FALSE(cell(1)->isSelected());
    select(2);
    EXPECT_TRUE(cell(2)->statusBtn()->isSelected());
    EXPECT_FALSE(cell(0)->statusBtn()->isSelected());
    // The pay style is the code from the reply, not the row number: row 2 holds code 4.
    EXPECT_EQ(page->payStyle(), 4u);
    // Balances by code, the last row without its line.
    EXPECT_EQ(cell(1)->moneyL()->text(), "（余额:300平台币）");
    // The voucher balance of 12.4 is shown without its fraction, as 12.
    EXPECT_EQ(cell(2)->moneyL()->text(), "（余额:12元）");
    EXPECT_EQ(cell(3)->moneyL()->text(), "（余额:7元）");
    // Codes 5 and 2 have no balance, so their labels are hidden and not filled with a zero.
    EXPECT_TRUE(cell(0)->moneyL()->isHidden());
    EXPECT_TRUE(cell(4)->moneyL()->isHidden());
    EXPECT_TRUE(cell(4)->line()->isHidden());
    EXPECT_FALSE(cell(3)->line()->isHidden());
    // The reply has "billion" false, so the subsidy row is hidden and also takes up no height.
    EXPECT_TRUE(page->billionView()->isHidden());
    EXPECT_EQ(page->billionViewH(), 0);
    page->popAction();
    EXPECT_FALSE(channel::KVDHelperBtn::shared()->isHidden()) << "closing shows the ball again";
}

// One order of 6 at a rate of 0.9 is shown for five pay ways. Platform coins show ten times the
// yuan amount, 60 and 54; app pay and the last way show 5.4; vouchers and star coins show whole
// yuan, 6.
TEST_F(RechargeCentreTest, ThePriceShownDependsOnThePayWay)
{
    open("6", payWays());
    struct Case {
        int row;
        unsigned code;
        // The amount before the discount, crossed out beside the amount to pay.
        const char* struck;
        const char* toPay;
    };
    const Case cases[] = {
        {1, 1, "60平台币", "54平台币"}, {0, 5, "6元", "5.4元"},
        {2, 4, "6元", "6元"}, // vouchers charge whole yuan: 5.4 rounded up
        {3, 10, "6元", "6元"},          {4, 2, "6元", "5.4元"},
    };
    for (const auto& c : cases) {
        select(c.row);
        EXPECT_EQ(page->payStyle(), c.code);
        EXPECT_EQ(page->moneyL()->text(), c.struck) << c.code;
        EXPECT_TRUE(page->moneyL()->isStrikethrough()) << c.code;
        EXPECT_EQ(page->realMoneyL()->text(), c.toPay) << c.code;
        // The rate is shown in tenths with one decimal: 0.9 becomes 9.0.
        EXPECT_EQ(page->discountL()->text(), "（9.0折）") << c.code;
        // Units and rounding belong to the label. The order keeps 5.4 for every way, so code that
        // needs the charged amount must convert it again.
        EXPECT_EQ(page->order().realMoney, "5.4");
    }
}

// The coupon is taken off first: (100 - 10) x 0.9 = 81. The other order, 100 x 0.9 - 10, would
// give 80.
TEST_F(RechargeCentreTest, CouponsComeOffTheOrderBeforeTheDiscount)
{
    open("100", payWays());
    auto picker = openPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->modalPresentationStyle(), platform::ViewController::ModalPresentationStyle::Custom);
    EXPECT_EQ(picker->modalTransitionStyle(), platform::ViewController::ModalTransitionStyle::CrossDissolve);
    auto request = server->lastRequest(kCoupons);
    EXPECT_EQ(request->keys(), (std::vector<std::string> {"z", "b", "e", "f", "mm", "xiaohao_id"}));
    // The list is asked for with the order's amount.
    EXPECT_EQ(request->field("mm"), "100");
    // Tapping the button in a coupon's row chooses it and closes the picker in one step.
    ASSERT_TRUE(TestDriver::tap(couponCell(picker, 0)->btn()));
    EXPECT_FALSE(page->presentedViewController());
    EXPECT_EQ(page->couponBtn()->titleForState(platform::Button::State::Normal), "满100减10");
    EXPECT_EQ(page->order().cid, "7");
    // Despite its name this is what remains of the order after the coupon, 100 - 10 = 90, not the
    // coupon's own 10.
    EXPECT_EQ(page->order().couponMoney, "90");
    EXPECT_EQ(page->order().realMoney, "81");
    EXPECT_EQ(page->realMoneyL()->text(), "81元");

    // A coupon larger than the order leaves nothing to pay.
    picker = openPicker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(TestDriver::tap(couponCell(picker, 1)->btn()));
    // The second coupon replaces the first and is taken from the full 100. Since 100 - 200 would
    // be negative, the result stops at 0.
    EXPECT_EQ(page->order().couponMoney, "0");
    EXPECT_EQ(page->order().realMoney, "0");
    EXPECT_EQ(page->realMoneyL()->text(), "0元");
    // Changing the way keeps the coupon and its title.
    select(1);
    EXPECT_EQ(page->realMoneyL()->text(), "0平台币");
    // The title is built from the two amounts, 50 and 200, and not from the coupon's name, which
    // is "大额券" here.
    EXPECT_EQ(page->couponBtn()->titleForState(platform::Button::State::Normal), "满50减200");
}

TEST_F(RechargeCentreTest, VouchersShowTheWholeYuanTheyChargeWithAndWithoutACoupon)
{
    // With this amount the rounding shows both without a coupon and with one. Rounding up is
    // needed: 6.3 rounded to the nearest yuan would give 6, not the 7 expected.
    open("7", payWays());
    select(2);
    // 7 x 0.9 = 6.3: seven whole yuan.
    EXPECT_EQ(page->realMoneyL()->text(), "7元");
    // The coupon's name and amounts do not match the order's own figures, so a label taken from
    // the wrong place would show.
    const char* oneOff =
        R"({"code":1,"data":[{"cid":3,"coupon_name":"减1","pay_money":5,"coupon_money":1,"av":"1","gid":0}]})";
    auto picker = openPicker(oneOff);
    ASSERT_TRUE(picker);
    ASSERT_TRUE(TestDriver::tap(couponCell(picker, 0)->btn()));
    // (7 - 1) x 0.9 = 5.4, charged and shown as 6.
    EXPECT_EQ(page->order().realMoney, "5.4");
    EXPECT_EQ(page->realMoneyL()->text(), "6元");
    // Going back to app pay brings the exact 5.4 again, because the voucher's rounding was never
    // written into the order.
    select(0);
    EXPECT_EQ(page->realMoneyL()->text(), "5.4元");
}

// The subsidy belongs to the order but depends on the chosen way. It goes on by itself when the
// page opens on a way that takes it, goes off when a way without it is chosen, and shares the
// coupon button, which it blocks if the reply has "coupon" false.
TEST_F(RechargeCentreTest, TheSubsidySwitchFollowsThePayWay)
{
    open("6", payWays(R"("discount":0.9,"billion":true,"b_discount":0.95,"coupon":false)"));
    // Offered and supported by the first way: switched on at once.
    EXPECT_FALSE(page->billionView()->isHidden());
    EXPECT_EQ(page->billionViewH(), CVPayVC::kBillionRowHeight);
    // The label shows what is saved: 1 - 0.95 = 5%.
    EXPECT_EQ(page->billionShowL()->text(), "优惠5%");
    EXPECT_TRUE(page->billionBtn()->isSelected());
    // The subsidy's rate takes the place of the ordinary discount and is not combined with it: 6 x
    // 0.95 = 5.7, where both rates together would give 5.13.
    EXPECT_EQ(page->discountL()->text(), "（9.5折）");
    EXPECT_EQ(page->realMoneyL()->text(), "5.7元");
    EXPECT_EQ(page->couponBtn()->titleForState(platform::Button::State::Normal), "不可使用");
    EXPECT_EQ(page->couponBtn()->titleColorForState(platform::Button::State::Normal),
              channel::colorWithHexString("#969696"));
    // The button still takes taps while it reads as not usable; it answers with a toast and opens
    // no picker.
    ASSERT_TRUE(TestDriver::tap(page->couponBtn()));
    EXPECT_TRUE(toasted("百亿补贴不支持抵扣券"));
    EXPECT_FALSE(page->presentedViewController());

    // A way without the subsidy switches it off and frees the coupon button.
    select(2);
    // Choosing the way and switching the subsidy on for it are refused with different texts; this
    // is the one for choosing.
    EXPECT_TRUE(toasted("该支付不支持百亿补贴"));
    EXPECT_FALSE(page->billionBtn()->isSelected());
    EXPECT_EQ(page->discountL()->text(), "（9.0折）");
    EXPECT_EQ(page->couponBtn()->titleForState(platform::Button::State::Normal), "选择抵扣券");
    EXPECT_EQ(page->couponBtn()->titleColorForState(platform::Button::State::Normal),
              channel::colorWithHexString("#6137E7"));
    // And the switch cannot go on for it.
    ASSERT_TRUE(TestDriver::tap(page->billionBtn()));
    EXPECT_TRUE(toasted("当前支付不支持百亿补贴"));
    EXPECT_FALSE(page->billionBtn()->isSelected());

    // A chosen coupon is dropped when the subsidy, which allows none, goes on.
    select(1);
    // Row 1 takes the subsidy, but coming back to such a way does not switch it on again. The
    // coupon button is therefore still free and the picker opens.
    auto picker = openPicker(R"({"code":1,"data":[{"cid":3,"pay_money":5,"coupon_money":1,"av":"1"}]})");
    ASSERT_TRUE(picker);
    ASSERT_TRUE(TestDriver::tap(couponCell(picker, 0)->btn()));
    EXPECT_EQ(page->order().cid, "3");
    ASSERT_TRUE(TestDriver::tap(page->billionBtn()));
    EXPECT_TRUE(page->billionBtn()->isSelected());
    EXPECT_FALSE(page->order().cid);
    // With the coupon dropped, the remaining amount goes back to the full 6. The price is then 6 x
    // 0.95 = 5.7 yuan, shown as 57 coins.
    EXPECT_EQ(page->order().couponMoney, "6");
    EXPECT_EQ(page->realMoneyL()->text(), "57平台币");
    EXPECT_EQ(page->couponBtn()->titleForState(platform::Button::State::Normal), "不可使用");
}

TEST_F(RechargeCentreTest, ASubsidyThatAllowsCouponsKeepsTheButtonFree)
{
    open("6", payWays(R"("discount":0.9,"billion":true,"b_discount":0.8,"coupon":true)"));
    EXPECT_TRUE(page->billionBtn()->isSelected());
    // The subsidy is on and the coupon button stays open, because this reply has "coupon" true;
    // that flag alone decides whether the two may be combined.
    EXPECT_TRUE(page->isShowCoupon());
    EXPECT_EQ(page->couponBtn()->titleForState(platform::Button::State::Normal), "选择抵扣券");
    // 1 - 0.8 = 20%.
    EXPECT_EQ(page->billionShowL()->text(), "优惠20%");
    auto picker = openPicker(R"({"code":1,"data":[{"cid":3,"pay_money":5,"coupon_money":1,"av":"1"}]})");
    ASSERT_TRUE(picker);
    ASSERT_TRUE(TestDriver::tap(couponCell(picker, 0)->btn()));
    // (6 - 1) x 0.8 with the subsidy's rate.
    EXPECT_EQ(page->order().realMoney, "4");
}

// The amount is checked before anything is shown or sent, so a refusal has to leave no page and no
// request, just one failure and a toast.
TEST_F(RechargeCentreTest, AnAmountThatIsNoNumberOpensNothingAndAnswersOnce)
{
    for (const std::string amount : {"12a", "-1", ""}) {
        successes.clear();
        failures.clear();
        std::size_t before = server->requests().size();
        auto refused = CVPayVC::loadToPayVCWithroleid(
            services(), "r", "s", amount, "e", "n", "d",
            [this](const std::string& m, const std::string&) { successes.push_back(m); },
            [this](const std::string& m, const std::string& c, const std::string& a) {
                failures.push_back(m + "|" + c + "|" + a);
            });
        EXPECT_FALSE(refused) << amount;
        EXPECT_FALSE(root->presentedViewController()) << amount;
        // There is no page to carry the toast, so it appears on the window.
        auto texts = TestDriver::toastTexts(window);
        EXPECT_NE(std::find(texts.begin(), texts.end(), "金额格式异常"), texts.end()) << amount;
        // The amount comes back exactly as the game gave it; for the empty one the text ends after
        // the last "|".
        EXPECT_EQ(failures, (std::vector<std::string> {"金额格式异常|1|" + amount}));
        EXPECT_TRUE(successes.empty());
        EXPECT_EQ(server->requests().size(), before);
    }
}

// A game that pays while one of the SDK's pages is up (a buy button tapped twice, or a purchase
// started while the person is in the user centre) hears one failure of its own for that call,
// and the page that is up stays as it was.
TEST_F(RechargeCentreTest, APayCallWhileAPageIsUpIsAnsweredOnceWithAFailureOfItsOwn)
{
    // The expected failure in the joined form used by the callbacks, with 6 as the amount of the
    // second call.
    const std::string busy = std::string(channel::kPayCentreBusyMessage) + "|" + channel::kPayCentreBusyCode + "|6";
    struct Case {
        const char* name;
        // Puts something on screen and returns the controller that the root then presents.
        std::function<std::shared_ptr<platform::ViewController>()> showFirst;
    };
    const Case cases[] = {
        {"another page (the user centre)",
         [&] {
             auto other = std::make_shared<platform::ViewController>();
             EXPECT_TRUE(root->presentViewController(other, false));
             return other;
         }},
        {"the recharge centre of an earlier order",
         [&] {
             open("6", payWays());
             return root->presentedViewController();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears away what the previous row left presented, so that the row's own page can open.
        root->dismissViewControllerAnimated(false);
        auto shown = c.showFirst();
        ASSERT_TRUE(shown);
        // Null in the first row, where no recharge page exists, so the check of the earlier order
        // is skipped there.
        auto first = page;
        successes.clear();
        failures.clear();
        const std::size_t before = server->requests().size();
        auto second = CVPayVC::loadToPayVCWithroleid(
            services(), "role-2", "server-2", "6", "ext-4", "n", "d",
            [this](const std::string& m, const std::string&) { successes.push_back(m); },
            [this](const std::string& m, const std::string& code, const std::string& amount) {
                failures.push_back(m + "|" + code + "|" + amount);
            });
        EXPECT_FALSE(second);
        EXPECT_EQ(failures, (std::vector<std::string> {busy}));
        EXPECT_TRUE(successes.empty());
        EXPECT_EQ(root->presentedViewController(), shown);
        // The refused page must not have been placed on top of the one already shown either.
        EXPECT_FALSE(shown->presentedViewController());
        auto texts = TestDriver::toastTexts(window);
        EXPECT_NE(std::find(texts.begin(), texts.end(), channel::kPayCentreBusyMessage), texts.end());
        // Gives a request that was wrongly started the time to reach the server before the count
        // is compared.
        platform::RunLoop::main().runFor(std::chrono::milliseconds(50));
        EXPECT_EQ(server->requests().size(), before) << "no pay ways asked for a page that did not open";
        // The first order's page still pays and answers for itself alone.
        if (first && root->presentedViewController() == first->navigationController()) {
            // The second call came with "role-2"; the open page must still hold its own order.
            EXPECT_EQ(first->order().roleid, "role-1");
            first->popAction();
            // Both pages' callbacks write to the same list, so it shows one failure for the
            // refused call followed by one for closing the first page, and no more.
            EXPECT_EQ(failures, (std::vector<std::string> {busy, "取消充值|cancelled|6"}));
        }
        // Otherwise the next row would take this page for the earlier one.
        page.reset();
    }
    // Through the SDK's entry the failure keeps a code no server's refusal can have.
    root->dismissViewControllerAnimated(false);
    ASSERT_TRUE(root->presentViewController(std::make_shared<platform::ViewController>(), false));
    // The SDK's entry hands out the code as a number, where the page's own callback gives a text.
    std::vector<int> codes;
    channel::CorvaneSDK::setParts(nullptr);
    channel::CorvaneSDK::loadToPayVCWithroleid("role-1", "6", "server-2", "n", "d", "e", nullptr,
                                               [&](const std::string&, int code, const std::string&) {
                                                   codes.push_back(code);
                                               });
    EXPECT_EQ(codes, (std::vector<int> {channel::kPayCentreBusy}));
}

// After a failed reply the page stays open with no rows and no pay way. The toast tells the three
// failures apart: the server's own message, data that is an object where a list is needed, and an
// HTTP error.
TEST_F(RechargeCentreTest, APayWayReplyThatFailsLeavesAnEmptyPage)
{
    struct Case {
        std::function<void()> answer;
        std::string toast;
    };
    const Case cases[] = {
        {[&] { server->answerJson(kPayWays, R"({"code":0,"msg":"系统维护中"})"); }, "系统维护中"},
        {[&] { server->answerJson(kPayWays, R"({"code":1,"data":{"z":1}})"); }, "数据格式错误"},
        {[&] { server->answerStatus(kPayWays, 500); }, "服务器错误"},
    };
    for (const auto& c : cases) {
        root->dismissViewControllerAnimated(false);
        // The reply has to be in place before the page loads and asks for it.
        c.answer();
        page = CVPayVC::loadToPayVCWithroleid(services(), "r", "s", "6", "e", "n", "d", nullptr, nullptr);
        ASSERT_TRUE(page);
        ASSERT_TRUE(runUntil([&] { return toasted(c.toast); })) << c.toast;
        // A first selection would be queued behind the reply, so the loop runs on a little before
        // the page is declared empty.
        platform::RunLoop::main().runFor(std::chrono::milliseconds(50));
        EXPECT_EQ(page->tableView()->numberOfRows(), 0);
        // 0 means that no pay way has been chosen.
        EXPECT_EQ(page->payStyle(), 0u);
        EXPECT_FALSE(platform::ProgressIndicator::shownOn(page->view()));
        // Before any way arrived the coupon button answers as the subsidy's refusal.
        ASSERT_TRUE(TestDriver::tap(page->couponBtn()));
        EXPECT_TRUE(toasted("百亿补贴不支持抵扣券"));
    }
    // A refusal without a message shows no toast at all.
    root->dismissViewControllerAnimated(false);
    server->answerJson(kPayWays, R"({"code":0})");
    std::size_t before = server->requests().size();
    page = CVPayVC::loadToPayVCWithroleid(services(), "r", "s", "6", "e", "n", "d", nullptr, nullptr);
    ASSERT_TRUE(runUntil([&] { return server->requests().size() > before; }));
    // With no toast to wait for, the end of the progress indicator is the sign that the reply has
    // been handled.
    ASSERT_TRUE(runUntil([&] { return !platform::ProgressIndicator::shownOn(page->view()); }));
    EXPECT_TRUE(pageToasts().empty());
}

// The texts come from the model, which holds amounts as text even when the reply had numbers. A
// game id of 0 or an empty one makes a coupon general, and "av" decides whether its button can be
// used.
TEST_F(RechargeCentreTest, CouponRowsShowTheirTextsAndOnlyUsableOnesCanBeChosen)
{
    open("100", payWays());
    auto picker = openPicker();
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->tableView()->numberOfRows(), 3);
    auto general = couponCell(picker, 0);
    EXPECT_EQ(general->nameL()->text(), "满100减10");
    EXPECT_EQ(general->couponsL()->text(), "10元");
    EXPECT_EQ(general->moneyL()->text(), "满100元可用");
    EXPECT_EQ(general->timeL()->text(), "有效期:2026-12-31");
    EXPECT_EQ(general->showL()->text(), "通用券");
    EXPECT_TRUE(general->btn()->isEnabled());
    // The reply gave the number 10.
    EXPECT_EQ(general->model().coupon_money, "10");
    EXPECT_EQ(couponCell(picker, 1)->showL()->text(), "通用券"); // an empty game id is general
    auto unusable = couponCell(picker, 2);
    EXPECT_EQ(unusable->showL()->text(), "专用券");
    EXPECT_FALSE(unusable->btn()->isEnabled());
    // A disabled button refuses the tap, so the picker must still be open afterwards.
    EXPECT_FALSE(TestDriver::tap(unusable->btn()));
    EXPECT_EQ(page->presentedViewController(), picker);
    EXPECT_TRUE(unusable->btn()->backgroundImageForState(platform::Button::State::Disabled));

    // Cancelling chooses nothing.
    picker->doCancel();
    EXPECT_FALSE(page->presentedViewController());
    EXPECT_FALSE(page->order().cid);
    // An empty list and a refused one leave the picker empty.
    for (const char* list : {R"({"code":1,"data":[]})", R"({"code":0,"msg":"x","data":[{"cid":1}]})"}) {
        server->answerJson(kCoupons, list);
        std::size_t before = server->requests().size();
        ASSERT_TRUE(TestDriver::tap(page->couponBtn()));
        auto empty = std::dynamic_pointer_cast<CVCouponsVC>(page->presentedViewController());
        ASSERT_TRUE(empty);
        empty->view();
        ASSERT_TRUE(runUntil([&] { return server->requests().size() > before; }));
        // Neither case leaves a visible sign that the reply was handled, so a fixed time has to
        // pass before the list is checked.
        platform::RunLoop::main().runFor(std::chrono::milliseconds(100));
        EXPECT_EQ(empty->tableView()->numberOfRows(), 0) << list;
        EXPECT_TRUE(TestDriver::toastTexts(empty->view()).empty());
        empty->doCancel();
    }
}

// A coupon whose id is no number and no text is not offered: paying with it would send an empty
// or made-up coupon id.
TEST_F(RechargeCentreTest, ACouponWithoutAUsableIdIsNotOffered)
{
    open("100", payWays());
    // The first id is a list and the second is absent; 9 is the one that can be sent back to the
    // server. The rows of the picker are the remaining coupons, so row 0 is the third entry.
    auto picker = openPicker(R"({"code":1,"data":[)"
                             R"({"cid":[7],"coupon_name":"坏","pay_money":100,"coupon_money":10,"av":"1"},)"
                             R"({"coupon_name":"无","pay_money":100,"coupon_money":10,"av":"1"},)"
                             R"({"cid":9,"coupon_name":"好","pay_money":100,"coupon_money":10,"av":"1"}]})");
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->tableView()->numberOfRows(), 1);
    ASSERT_TRUE(TestDriver::tap(couponCell(picker, 0)->btn()));
    EXPECT_EQ(page->order().cid, std::optional<std::string>("9"));
}

TEST_F(RechargeCentreTest, TheBoxPageOpensOnlyAWebAddressAndClosesThePicker)
{
    open("100", payWays());
    // The picker closes for both addresses, but only the first is opened; the script address must
    // leave no trace in the list of opened URLs.
    for (const char* box : {"https://box.example/wap", "javascript:alert(1)"}) {
        channel::ShareVale::sharedInstance().iosWapBoxUrl = box;
        auto picker = openPicker();
        ASSERT_TRUE(picker);
        picker->goToGameBox();
        EXPECT_FALSE(page->presentedViewController());
    }
    EXPECT_EQ(TestDriver::openedURLs(), (std::vector<std::string> {"https://box.example/wap"}));
}

// The SDK's entry takes role, amount and server in that order, while the page takes role, server
// and amount. The checks on the order's fields would reveal two of them exchanged.
TEST_F(RechargeCentreTest, TheSdkEntryOpensTheRechargeCentreForTheGamesOrder)
{
    channel::CorvaneSDK::setParts(nullptr);
    server->answerJson(kPayWays, payWays());
    std::vector<std::string> refusals;
    // The code is a number at this level and is turned into text to join the other arguments.
    auto faild = [&](const std::string& message, int code, const std::string& money) {
        refusals.push_back(message + "|" + std::to_string(code) + "|" + money);
    };
    channel::CorvaneSDK::loadToPayVCWithroleid("role-1", "6", "server-2", "60钻石", "钻石", "ext-3", nullptr, faild);
    auto navigation = std::dynamic_pointer_cast<channel::CVBaseNav>(root->presentedViewController());
    ASSERT_TRUE(navigation);
    auto opened = std::dynamic_pointer_cast<CVPayVC>(navigation->topViewController());
    ASSERT_TRUE(opened);
    const channel::CVPayOrder& order = opened->order();
    EXPECT_EQ(order.roleid, "role-1");
    EXPECT_EQ(order.ServiceID, "server-2");
    EXPECT_EQ(order.money, "6");
    EXPECT_EQ(order.cpExtend, "ext-3");
    EXPECT_EQ(order.productName, "60钻石");
    EXPECT_EQ(order.productDesc, "钻石");
    // The price depends on the chosen way, so the first selection has to be made before the label
    // is read: 6 x 0.9 = 5.4.
    ASSERT_TRUE(runUntil([&] { return opened->selectedIndex() == 0; }));
    EXPECT_EQ(opened->realMoneyL()->text(), "5.4元");

    root->dismissViewControllerAnimated(false);
    // A unit after the digits already makes the amount no number. The refusal passes through the
    // entry with the code 1 and the amount unchanged.
    channel::CorvaneSDK::loadToPayVCWithroleid("role-1", "6元", "server-2", "n", "d", "e", nullptr, faild);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(refusals, (std::vector<std::string> {"金额格式异常|1|6元"}));
}

// The wide margin of 40 needs three things at once: landscape, a bottom inset above zero and a new
// enough system. Each of the other rows takes one of them away and falls back to 10.
TEST(CouponPickerMarginTest, TheMarginWidensOnlyInLandscapeWithAHomeIndicator)
{
    struct Case {
        bool landscape;
        const char* system;
        double bottomInset;
        double margin;
    };
    const Case cases[] = {
        {false, "12.0", 34, 10},
        {true, "12.0", 21, 40},
        {true, "12.0", 0, 10},
        {true, "10.3", 21, 10},
    };
    for (const auto& c : cases) {
        platform::Application::shared().resetForTesting();
        platform::Screen::main().setBoundsForTesting(c.landscape ? platform::Rect {0, 0, 812, 375}
                                                                 : platform::Rect {0, 0, 375, 812});
        // The inset is still set to 21 for system 10.3, so that row shows the version alone
        // deciding the result.
        platform::Device::setSystemVersionForTesting(c.system);
        // The margin is read by a static function, so it has no view to ask; the key window made
        // here supplies the inset.
        auto window = platform::Window::create();
        window->makeKeyAndVisible();
        window->setSafeAreaInsetsForTesting({0, 0, c.bottomInset, 0});
        EXPECT_EQ(CVCouponsVC::leftMargin(), c.margin) << c.landscape << c.system << c.bottomInset;
    }
    // This test has no fixture to tidy up after it, so it puts the shared screen, device and
    // application back itself.
    platform::Application::shared().resetForTesting();
    platform::Screen::main().resetForTesting();
    platform::Device::resetForTesting();
}

TEST(PayCellTest, IconAndBalanceFollowTheCode)
{
    struct Case {
        int code;
        const char* icon;
        bool balance;
    };
    // Two codes may share an icon, as 5 with 31 and 6 with 32 do. Codes 1, 4 and 10 show a
    // balance, and code 2 gets neither icon nor balance but is still listed with its name.
    const Case cases[] = {
        {1, "crv_pay_ptbIcon.png", true},      {4, "crv_pay_djqIcon.png", true},
        {10, "cv_tabbar_xin.png", true},       {5, "crv_pay_alipayIcon.png", false},
        {31, "crv_pay_alipayIcon.png", false}, {6, "crv_pay_wxIcon.png", false},
        {32, "crv_pay_wxIcon.png", false},     {2, "", false},
    };
    for (const auto& c : cases) {
        auto cell = CVPayCell::make();
        channel::Value entry = channel::Value::dictionary();
        entry.set("z", c.code);
        entry.set("b", "名字");
        cell->setDic(entry);
        EXPECT_EQ(cell->iconName(), c.icon) << c.code;
        EXPECT_EQ(cell->moneyL()->isHidden(), !c.balance) << c.code;
        EXPECT_EQ(cell->nameL()->text(), "名字");
    }
    // The code may come as text.
    auto cell = CVPayCell::make();
    channel::Value entry = channel::Value::dictionary();
    // The text "4" must lead to the same icon as the number 4 in the table above.
    entry.set("z", "4");
    cell->setDic(entry);
    EXPECT_EQ(cell->iconName(), "crv_pay_djqIcon.png");
}

} // namespace
} // namespace ostrel::test
