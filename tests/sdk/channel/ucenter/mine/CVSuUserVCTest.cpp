/*
 * Drives the user centre's first page the way a player would: a test answers the recorded overview
 * request with JSON, taps buttons or calls the page's handlers, then reads labels, the navigation
 * stack, toasts and the fake's flags. SetUp opens the whole centre, so the page has already
 * appeared and sent its first request before a test body starts, and that is the request answer()
 * completes. The fake, the presenter and the logout counter come from the base fixture. Steps
 * inside a test build on each other, because the page keeps its state from one reply or panel to
 * the next.
 */
#include "sdk/channel/ucenter/mine/CVSuUserVC.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "sdk/channel/core/login/CVLoginRzView.h"
#include "sdk/channel/core/state/ChannelLog.h"
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/ucenter/bookings/CVSuOrderVC.h"
#include "sdk/channel/ucenter/bookings/CVUserMsgVC.h"
#include "sdk/channel/ucenter/coins/CVSuBillVC.h"
#include "sdk/channel/ucenter/coupon/CVSuSubNameVC.h"
#include "sdk/channel/ucenter/mine/CVSuBangView.h"
#include "sdk/channel/ucenter/mine/CVSuJieView.h"
#include "sdk/channel/ucenter/tabbar/CVSuWebVC.h"
#include "tests/sdk/channel/ucenter/UserCentreFixture.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

namespace ostrel::channel {
namespace {

using platform::TestDriver;

// The values mix JSON types: money is a string, djq an integer, starcoin a fraction and ismobile a
// quoted 1, so filling the page from it also covers turning each into text or a flag. The empty
// nicename reaches the placeholder, and weidu 3 is the count that must survive the bad replies
// further down.
constexpr const char* kOverview = R"({"a":1,"b":"ok","c":{
  "uinfo":{"avatar":"https://img.example/a.png","vippic":"https://img.example/v.png","paypic":"https://img.example/p.png",
           "nicename":"","user_login":"player01","money":"12.50","djq":3,"starcoin":7.5,"ismobile":"1",
           "mobile":"138****5678","id_card":0,"weidu":3},
  "coupon":{"money":"20","count":2}}})";

// The three members belong to one tree: the tab bar's first tab is the stack, and the first
// controller on that stack is the page. Taking the page from there means appearing, pushing and
// closing go through the real containers.
class CVSuUserVCTest : public test::UserCentreFixture {
protected:
    void SetUp() override
    {
        UserCentreFixture::SetUp();
        // The pasteboard is reached through a global accessor, so text copied by an earlier test
        // could otherwise still be on it.
        platform::Pasteboard::general().resetForTesting();
        m_tabs = openUserCentre();
        ASSERT_TRUE(m_tabs);
        // The cast gives null if the first tab is no navigation stack. A fatal failure in SetUp
        // keeps the test body from running, so tests may use all three members without checking
        // them.
        m_navigation = std::dynamic_pointer_cast<platform::NavigationController>(m_tabs->viewControllers()[0]);
        ASSERT_TRUE(m_navigation);
        m_page = std::dynamic_pointer_cast<CVSuUserVC>(m_navigation->viewControllers().front());
        ASSERT_TRUE(m_page);
    }

    // Answers the latest overview request.
    void answer(const char* json)
    {
        // A fatal assertion ends only this helper, not the calling test. What it prevents is
        // calling back() on an empty list.
        ASSERT_FALSE(m_fake.posts.empty());
        EXPECT_EQ(m_fake.posts.back().path, "sdkhomexiao/index");
        // Nothing here removes the record, so a test can answer the same request several times,
        // each time running the page's success handler again.
        m_fake.posts.back().success(test::jsonReply(json));
    }
    std::string lastToast()
    {
        // Searches the page's own view. An empty result means no toast, or one without text; the
        // two cannot be told apart here.
        auto toasts = TestDriver::toastTexts(m_page->view());
        return toasts.empty() ? std::string() : toasts.back();
    }
    std::shared_ptr<platform::Button> shortcut(int tag)
    {
        // Gives null when the tagged view is not a button.
        return std::dynamic_pointer_cast<platform::Button>(TestDriver::findViewWithTag(m_page->btnsView, tag));
    }
    // The page now on top of the mine page's stack.
    std::shared_ptr<platform::ViewController> top() { return m_navigation->topViewController(); }

    std::shared_ptr<CVSuTabBarVC> m_tabs;
    std::shared_ptr<platform::NavigationController> m_navigation;
    std::shared_ptr<CVSuUserVC> m_page;
};

// The number of requests stands for the number of appearances: one from opening, a second after
// leaving for another tab and returning, a third after a pushed page is popped. The counts add up,
// so the steps cannot be reordered.
TEST_F(CVSuUserVCTest, FirstAppearanceSendsOneRequestAndLaterOnesReload)
{
    ASSERT_EQ(m_fake.posts.size(), 1u);
    // Parameters are compared as handed to the service, so the channel id still has its blank and
    // "&" unescaped.
    EXPECT_EQ(m_fake.posts[0].params,
              (PageServices::Params {{"username", "player01"},
                                     {"appid", "1001"},
                                     {"gid", "77"},
                                     {"xiaohao_id", "55"},
                                     {"cpsId", "ch 9&x"}}));
    EXPECT_TRUE(m_navigation->isNavigationBarHidden());
    EXPECT_EQ(m_page->versionL->text(), "4");
    EXPECT_TRUE(m_page->autoLoginBtn->isSelected());

    ASSERT_TRUE(TestDriver::tap(m_tabs->tabBar()->itemButtons()[1]));
    ASSERT_TRUE(TestDriver::tap(m_tabs->tabBar()->itemButtons()[0]));
    EXPECT_EQ(m_fake.posts.size(), 2u) << "switching back to the tab reloads";

    m_page->goToCouponVc();
    EXPECT_FALSE(m_navigation->isNavigationBarHidden()) << "the pushed page has its bar";
    m_navigation->popViewControllerAnimated(false);
    EXPECT_EQ(m_fake.posts.size(), 3u) << "coming back from a pushed page reloads";
    EXPECT_TRUE(m_navigation->isNavigationBarHidden());
}

TEST_F(CVSuUserVCTest, OverviewFillsThePage)
{
    answer(kOverview);
    EXPECT_EQ(m_page->nickL->text(), "昵称") << "an empty nickname";
    EXPECT_EQ(m_page->nameL->text(), "账号：player01");
    EXPECT_EQ(m_page->xiaohao_nickL->text(), "小号名：小号一");
    EXPECT_EQ(m_page->ptbL->text(), "12.50") << "the server's text unchanged";
    EXPECT_EQ(m_page->djqL->text(), "3");
    EXPECT_EQ(m_page->xinL->text(), "7.5");
    EXPECT_EQ(m_page->iconView->imageURL(), "https://img.example/a.png");
    EXPECT_EQ(m_page->payPic->imageURL(), "https://img.example/p.png");
    EXPECT_FALSE(m_page->vipPic->isHidden());
    // The offset depends on vippic: 60 here, where that picture shows, and 5 in the cases below,
    // where it is hidden.
    EXPECT_EQ(m_page->payPicLeft, 60);
    EXPECT_EQ(m_page->couponMoneyL->text(), "￥20");
    // The run is measured in bytes, not characters: the sign takes 3 bytes in UTF-8, so the run
    // {0, 3, 14} covers it alone and leaves "20" outside.
    EXPECT_EQ(m_page->couponMoneyL->attributedText().fontRuns(),
              (std::vector<platform::AttributedString::FontRun> {{0, std::string("￥").size(), 14}}))
        << "the sign in its own size";
    EXPECT_EQ(m_page->couponNumL->text(), "共2张");
    EXPECT_EQ(m_page->mobileTitleL->text(), "更换手机号");
    EXPECT_EQ(m_page->mobileL->text(), "138****5678");
    EXPECT_EQ(m_page->rzL->text(), "未认证");
    EXPECT_EQ(m_page->rzL->textColor(), colorWithHexString("#999999"));
    EXPECT_FALSE(m_page->msgNumL->isHidden());
    EXPECT_EQ(m_page->msgNumL->text(), "3");
    EXPECT_EQ(m_page->onePic->image()->pixelAt(0, 0), 0x6036E7FFu);

    // Without a VIP picture, and with no unread messages and a phone not bound.
    struct Case {
        // The first case sends vippic empty and weidu and ismobile as 0; the second leaves all
        // three keys out. Both must look the same on the page. id_card arrives as the string "1"
        // and as true, and either counts as verified.
        const char* uinfo;
    } cases[] = {{R"({"vippic":"","weidu":0,"ismobile":0,"id_card":"1","nicename":"Nick"})"},
                 {R"({"nicename":"Nick","id_card":true})"}};
    for (const Case& c : cases) {
        // The status is the string "1" here but the number 1 in kOverview; the page accepts both.
        const std::string json = std::string(R"({"a":"1","c":{"uinfo":)") + c.uinfo + "}}";
        // On the first turn the page still shows kOverview, so the hidden picture and badge prove
        // that a later reply replaces what an earlier one set.
        answer(json.c_str());
        EXPECT_TRUE(m_page->vipPic->isHidden()) << c.uinfo;
        EXPECT_EQ(m_page->payPicLeft, 5) << c.uinfo;
        EXPECT_TRUE(m_page->msgNumL->isHidden()) << c.uinfo;
        EXPECT_EQ(m_page->nickL->text(), "Nick");
        EXPECT_EQ(m_page->mobileTitleL->text(), "手机绑定");
        EXPECT_EQ(m_page->mobileL->text(), "去绑定");
        EXPECT_EQ(m_page->rzL->text(), "已认证");
        // The 2 from kOverview is not kept: the text is built again with nothing between its two
        // fixed characters.
        EXPECT_EQ(m_page->couponNumL->text(), "共张") << "no coupon dictionary: nothing indexed past it";
    }
}

// A status of 1 is not enough for a reply to be used: "c" must be an object holding a "uinfo"
// object. Otherwise the reply's own "b" text becomes the toast and the labels stay. The array at
// the end has no "b", so its expected text is empty.
TEST_F(CVSuUserVCTest, RefusedFailedAndUnreadableRepliesKeepThePage)
{
    // Fills the page first, so that there is something the bad replies could damage.
    answer(kOverview);
    struct Case {
        const char* reply;
        const char* toast;
    } cases[] = {
        {R"({"a":0,"b":"请重新登录"})", "请重新登录"},
        {R"({"a":1,"b":"坏数据","c":[1,2]})", "坏数据"},
        {R"({"a":1,"b":"坏数据2","c":{"uinfo":"x"}})", "坏数据2"},
        {R"({"a":1,"b":"坏数据3","c":{"coupon":{}}})", "坏数据3"},
        {R"({"a":1,"b":"无数据"})", "无数据"},
        {R"([1])", ""},
    };
    for (const Case& c : cases) {
        // Sends a new request, so each case answers a record of its own.
        m_page->loadData();
        answer(c.reply);
        EXPECT_EQ(lastToast(), c.toast) << c.reply;
        EXPECT_EQ(m_page->nameL->text(), "账号：player01") << c.reply;
        EXPECT_EQ(m_page->msgNumL->text(), "3") << c.reply;
        // Matters most before the last case, which expects no text: a leftover toast could be what
        // lastToast() finds.
        advanceSeconds(3); // the toast goes
    }
    m_page->loadData();
    // A failed request brings no server text, so the page shows a message of its own.
    m_fake.posts.back().failure();
    EXPECT_EQ(lastToast(), "服务器错误");
    EXPECT_EQ(m_page->nameL->text(), "账号：player01");
}

// The badge is counted down on the spot, without waiting for a new overview. Each call of the
// callback that the message page holds takes one off: 3 becomes "2" and stays visible, while 1
// becomes "0" and hides the badge.
TEST_F(CVSuUserVCTest, ReadingMessagesLowersTheBadge)
{
    struct Case {
        int unread;
        bool hiddenAfter;
        const char* textAfter;
    } cases[] = {{1, true, "0"}, {3, false, "2"}};
    for (const Case& c : cases) {
        const std::string json = R"({"a":1,"c":{"uinfo":{"weidu":)" + std::to_string(c.unread) + "}}}";
        answer(json.c_str());
        ASSERT_TRUE(TestDriver::tap(shortcut(CVSuUserVC::MessagesTag)));
        auto messages = std::dynamic_pointer_cast<CVUserMsgVC>(top());
        ASSERT_TRUE(messages);
        ASSERT_TRUE(messages->refreshBlock);
        messages->refreshBlock();
        EXPECT_EQ(m_page->msgNumL->isHidden(), c.hiddenAfter) << c.unread;
        EXPECT_EQ(m_page->msgNumL->text(), c.textAfter) << c.unread;
        // Popping makes the page reload, so the next turn's answer() completes a fresh request.
        m_navigation->popViewControllerAnimated(false);
    }
}

// Some targets are handed to the system, others are pushed on the stack. Between steps the pushed
// page is popped, so top() cannot report one left over from the step before.
TEST_F(CVSuUserVCTest, ShortcutsOpenTheirPagesAndOnlySafeAddresses)
{
    ASSERT_TRUE(TestDriver::tap(shortcut(CVSuUserVC::BoxTag)));
    EXPECT_EQ(TestDriver::openedURLs(), (std::vector<std::string> {"https://box.example/wap"}));
    // The address changes between two taps, so the page has to ask for it on each tap; a
    // remembered first answer would open a second time and break the count below.
    m_fake.boxPage = "file:///etc/passwd";
    ASSERT_TRUE(TestDriver::tap(shortcut(CVSuUserVC::BoxTag)));
    EXPECT_EQ(TestDriver::openedURLs().size(), 1u) << "a box page that is no web or box address stays shut";

    ASSERT_TRUE(TestDriver::tap(shortcut(CVSuUserVC::ChatTag)));
    auto chat = std::dynamic_pointer_cast<CVSuWebVC>(top());
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->name, "智能客服");
    EXPECT_EQ(chat->url, "https://chat.example/kefu");
    // True marks a pushed page, whose back button pops it from the stack instead of closing the
    // centre.
    EXPECT_TRUE(chat->isShowSuperVc);
    m_navigation->popViewControllerAnimated(false);

    ASSERT_TRUE(TestDriver::tap(shortcut(CVSuUserVC::BookingsTag)));
    EXPECT_TRUE(std::dynamic_pointer_cast<CVSuOrderVC>(top())) << "the tag outside 10 to 12 opens the bookings";
    m_navigation->popViewControllerAnimated(false);

    // Bills in their three modes.
    struct Bill {
        // A pointer to a member function lets three handlers share one set of checks. Both flags
        // false is a mode of its own, the one goToBillVc opens.
        void (CVSuUserVC::*open)();
        bool isPtb, isStars;
    } bills[] = {{&CVSuUserVC::goToPtbVc, true, false},
                 {&CVSuUserVC::goToBillVc, false, false},
                 {&CVSuUserVC::goToStarsVc, false, true}};
    for (const Bill& bill : bills) {
        ((*m_page).*bill.open)();
        auto page = std::dynamic_pointer_cast<CVSuBillVC>(top());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->isPtb, bill.isPtb);
        EXPECT_EQ(page->isStars, bill.isStars);
        m_navigation->popViewControllerAnimated(false);
    }

    // The title picture opens the title description once its view takes touches.
    auto tap = std::dynamic_pointer_cast<platform::TapGestureRecognizer>(m_page->payPic->gestureRecognizers().at(0));
    // The null check comes first, so a recogniser of another kind fails the assertion instead of
    // being dereferenced.
    ASSERT_TRUE(tap && tap->tapForTesting());
    auto titles = std::dynamic_pointer_cast<CVSuWebVC>(top());
    ASSERT_TRUE(titles);
    EXPECT_EQ(titles->name, "用户头衔等级说明");
    EXPECT_EQ(titles->url, "http://api.example/sdkapicoupon2/Agreement/tx");
}

// Takes one page from unbound to bound, back to unbound and then to verified. Each success
// callback changes the state that decides what the next step may open, so the order matters.
TEST_F(CVSuUserVCTest, PanelsOpenOnTheCoverAndTheirSuccessUpdatesTheRows)
{
    // Puts the page in the unbound and unverified state the first steps depend on.
    answer(R"({"a":1,"c":{"uinfo":{"ismobile":0,"id_card":0}}})");
    m_page->showForgetView();
    EXPECT_EQ(lastToast(), "请先绑定手机号");
    EXPECT_FALSE(m_page->coverView()->superview()) << "no panel without a phone";

    m_page->showBangView();
    auto bang = m_page->bangView();
    ASSERT_TRUE(bang);
    EXPECT_EQ(bang->superview(), m_page->coverView());
    EXPECT_EQ(m_page->coverView()->superview(), m_page->view());
    EXPECT_EQ(m_page->coverView()->backgroundColor(), (platform::Color {0, 0, 0, 0.2f}));
    // Runs the success callback directly, in place of a finished exchange with the server. The
    // number passed in goes to the row as it stands.
    bang->backBlock("139****0000");
    EXPECT_EQ(lastToast(), "绑定成功");
    EXPECT_TRUE(m_page->isBang());
    EXPECT_EQ(m_page->mobileTitleL->text(), "更换手机号");
    EXPECT_EQ(m_page->mobileL->text(), "139****0000");
    // The callback was run by hand, so the panel is closed by hand too before the next one opens
    // on the same cover.
    bang->doClose();

    // The same call as before now leads to the other panel, because the binding state chooses
    // between them.
    m_page->showBangView();
    auto jie = m_page->jieView();
    ASSERT_TRUE(jie);
    EXPECT_EQ(jie->superview(), m_page->coverView()) << "a bound phone opens the unbind panel";
    jie->backBlock();
    EXPECT_EQ(lastToast(), "解绑成功");
    EXPECT_EQ(m_page->mobileL->text(), "去绑定");
    jie->doClose();

    m_page->goToRz();
    auto rz = m_page->rzView();
    EXPECT_EQ(rz->superview(), m_page->coverView());
    ASSERT_TRUE(TestDriver::type(rz->nameF(), "张三"));
    ASSERT_TRUE(TestDriver::type(rz->codeF(), "110101199003074514"));
    rz->doCommit();
    // This panel runs in full: committing the form records a request in the fake, and completing
    // that request below brings the toast, the new row text and the removal of the cover.
    ASSERT_EQ(m_fake.realNames.size(), 1u);
    m_fake.realNames[0].success({"1", false, ""});
    EXPECT_EQ(lastToast(), "认证成功");
    EXPECT_EQ(m_page->rzL->text(), "已认证");
    EXPECT_FALSE(m_page->coverView()->superview()) << "the panel took its cover down";

    m_page->goToRz();
    // The pointer is the panel from the earlier call. The check on the cover also catches a newly
    // made panel.
    EXPECT_FALSE(rz->superview()) << "verified: nothing opens";
    EXPECT_FALSE(m_page->coverView()->superview());
}

// The copied text is the account label as displayed, prefix included, then a line break and the
// bare sub-account name without the prefix its own label has.
TEST_F(CVSuUserVCTest, CopyPutsAccountAndSubAccountOnThePasteboardAndToastsLater)
{
    answer(kOverview);
    ASSERT_TRUE(TestDriver::tapButtonWithText(m_page->view(), "复制"));
    EXPECT_EQ(platform::Pasteboard::general().string(), "账号：player01\n小号一");
    EXPECT_EQ(lastToast(), "") << "the toast waits a tenth of a second";
    advanceSeconds(0.1);
    EXPECT_EQ(lastToast(), "账号复制成功");
}

// The two switches act differently: auto login flips at once, while turning the ball off waits for
// the answer to an alert.
TEST_F(CVSuUserVCTest, SwitchesForAutoLoginAndTheBall)
{
    ASSERT_TRUE(TestDriver::tap(m_page->autoLoginBtn));
    EXPECT_FALSE(m_page->autoLoginBtn->isSelected());
    // The flag is the inverse of the button, so a deselected button means true here.
    EXPECT_TRUE(m_fake.notAutoLogin);

    ASSERT_TRUE(m_page->suspendStatusBtn->isSelected());
    // Headless the log is the screen: the alert shows there with its text.
    std::vector<std::string> logged;
    // The sink refers to the local vector, so it has to be removed before the test can return.
    // That is why the tap's result is kept in a variable and asserted after the reset: a fatal
    // assertion in between would leave a sink pointing at a dead vector.
    channel::setChannelLogSink([&logged](std::string_view line) { logged.emplace_back(line); });
    const bool tapped = TestDriver::tap(m_page->suspendStatusBtn);
    channel::setChannelLogSink(nullptr);
    ASSERT_TRUE(tapped);
    // The whole list is compared, so one extra line logged during the tap fails this as well.
    EXPECT_EQ(logged,
              (std::vector<std::string> {"alert: 温馨提示: 确定关闭悬浮窗？关闭后需要重新启动游戏才能显示悬浮窗"}));
    auto alerts = TestDriver::shownAlerts(m_page);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "温馨提示");
    EXPECT_EQ(alerts[0]->message(), "确定关闭悬浮窗？关闭后需要重新启动游戏才能显示悬浮窗");
    // Cancelling leaves button and flag as they were, so the same tap can be repeated for the
    // confirming path.
    ASSERT_TRUE(TestDriver::tapAlertAction(m_page, "取消"));
    EXPECT_TRUE(m_page->suspendStatusBtn->isSelected());
    EXPECT_FALSE(m_fake.hideSuspend);

    ASSERT_TRUE(TestDriver::tap(m_page->suspendStatusBtn));
    ASSERT_TRUE(TestDriver::tapAlertAction(m_page, "确定"));
    EXPECT_FALSE(m_page->suspendStatusBtn->isSelected());
    EXPECT_TRUE(m_fake.hideSuspend);
    ASSERT_TRUE(TestDriver::tap(m_page->suspendStatusBtn));
    EXPECT_TRUE(m_page->suspendStatusBtn->isSelected());
    EXPECT_TRUE(TestDriver::shownAlerts(m_page).empty()) << "turning on asks nothing";
    EXPECT_TRUE(m_fake.hideSuspend) << "the ball stays off for this run";

    ASSERT_TRUE(TestDriver::tapButtonWithText(m_page->view(), "返回"));
    EXPECT_FALSE(m_presenter->presentedViewController()) << "back closes the user centre";
    // Leaving shows no ball while hideSuspend is still true.
    EXPECT_EQ(m_fake.ballShown, 0);
}

// The overview is answered first because the avatar address given to the sub-account page comes
// from that reply. Logging out from the pushed page closes the whole centre, not just that page.
TEST_F(CVSuUserVCTest, SubAccountPageGetsTheAvatarAndLogsOutThroughThePage)
{
    answer(kOverview);
    ASSERT_TRUE(TestDriver::tapButtonWithText(m_page->view(), "小号管理"));
    auto sub = std::dynamic_pointer_cast<CVSuSubNameVC>(top());
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->iconUrl, "https://img.example/a.png");
    ASSERT_TRUE(sub->logoutBlock);
    sub->logoutBlock();
    EXPECT_EQ(m_logouts, 1);
    EXPECT_FALSE(m_presenter->presentedViewController());
}

} // namespace
} // namespace ostrel::channel
