/*
 * Drives the welfare container and its child pages the way a user would, then checks the views,
 * requests and toasts that result. A test opens the container, picks a page by position (0
 * welfare, 1 activities, 2 gifts, 3 servers), feeds it canned replies through the fixture's answer
 * and fail, and reads the page's views. A page sends its first request when it is first shown, so
 * tests of pages 1 to 3 call tapSegment before they look for a request or answer one. Recorded
 * requests add up within a test, so later counts include what earlier steps sent.
 */
#include "platform/foundation/Pasteboard.h"
#include "platform/text/TextLayout.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/ucenter/tabbar/CVSuWebVC.h"
#include "sdk/channel/ucenter/welfare/CVActivityCell.h"
#include "sdk/channel/ucenter/welfare/CVActivityVC.h"
#include "sdk/channel/ucenter/welfare/CVGiftCell.h"
#include "sdk/channel/ucenter/welfare/CVGiftVC.h"
#include "sdk/channel/ucenter/welfare/CVServerCell.h"
#include "sdk/channel/ucenter/welfare/CVServerVC.h"
#include "sdk/channel/ucenter/welfare/CVSuWelfareVC.h"
#include "sdk/channel/ucenter/welfare/CVWelfareVC.h"
#include "sdk/channel/ucenter/welfare/CVWelfareVipCell.h"
#include "tests/sdk/channel/ucenter/PagedPagesFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel::channel {
namespace {

using platform::TestDriver;

constexpr std::size_t kWelfareTab = 1;

// Builds a good welfare reply with the given number of VIP levels; 0 gives an empty list. The text
// is pasted into the JSON as it is, so the caller must pass it already escaped: a raw string
// holding \n carries a backslash and an n, which the JSON parser turns into a line break.
std::string vipReply(int levels, const std::string& text)
{
    std::string list;
    // For two levels the list becomes {"item1":"V1","item2":"100"},{"item1":"V2","item2":"200"}.
    // The comma goes before an entry, from the second one on, so no trailing comma breaks the
    // JSON.
    for (int i = 1; i <= levels; ++i)
        list += (i > 1 ? "," : "") + std::string(R"({"item1":"V)") + std::to_string(i) + R"(","item2":")"
            + std::to_string(i * 100) + R"("})";
    return R"({"a":1,"b":"ok","c":{"fanli":"单日充值满100返10%","vipList":[)" + list + R"(],"box_content":")" + text
        + R"("}})";
}

class WelfareTest : public test::PagedPagesFixture {
protected:
    // A function that returns a value cannot use ASSERT, so a failure is recorded here and the
    // null pointer still reaches the caller, which has to check before it dereferences.
    std::shared_ptr<CVSuWelfareVC> openWelfare()
    {
        auto container = openTab<CVSuWelfareVC>(kWelfareTab);
        EXPECT_TRUE(container);
        return container;
    }
    // Gives null when the child at that position has another type, and at() throws when there is
    // no such child. The children exist before their views do, so a page can be fetched without
    // loading it.
    template<typename Page>
    std::shared_ptr<Page> page(const std::shared_ptr<CVSuWelfareVC>& container, std::size_t index)
    {
        return std::dynamic_pointer_cast<Page>(container->childViewControllers().at(index));
    }
};

TEST_F(WelfareTest, VipTableHeightAndButtonFollowTheNumberOfLevels)
{
    auto container = openWelfare();
    auto welfare = page<CVWelfareVC>(container, 0);
    ASSERT_TRUE(welfare && welfare->isViewLoaded());
    auto* request = lastForm(CVWelfareVC::kPath);
    ASSERT_TRUE(request);
    // The whole map is compared, so an extra parameter fails as well as a missing one. The cpsId
    // holds a space and an ampersand and is expected unescaped, because these are the values
    // before any form encoding.
    EXPECT_EQ(request->params,
              (PageServices::Params {{"username", "player01"}, {"gid", "77"}, {"cpsId", "ch 9&x"}, {"appid", "1001"}}));
    EXPECT_EQ(welfare->tableView->numberOfRows(), 0) << "no rows before the first good reply";

    answer(CVWelfareVC::kPath, vipReply(2, "一").c_str());
    EXPECT_EQ(welfare->fanliL->text(), "单日充值满100返10%");
    // A row is 44 high and the header counts as one: two levels make 3 rows, 3 * 44 = 132. That is
    // below the folded height of four rows, so there is nothing to fold and the button stays
    // hidden.
    EXPECT_EQ(welfare->tableViewH.constant, 132);
    EXPECT_EQ(welfare->tableView->frame().height(), 132);
    EXPECT_EQ(welfare->tableViewBottom.constant, 0);
    EXPECT_FALSE(TestDriver::isShown(*welfare->vipBtn));
    ASSERT_EQ(welfare->tableView->numberOfRows(), 3);
    // Row 0 is the header, so level n sits in row n and row 2 shows V2.
    auto header = std::dynamic_pointer_cast<CVWelfareVipCell>(welfare->tableView->cellForRow(0));
    auto row = std::dynamic_pointer_cast<CVWelfareVipCell>(welfare->tableView->cellForRow(2));
    ASSERT_TRUE(header && row);
    EXPECT_EQ(header->levelLabel()->text(), "等级");
    EXPECT_EQ(header->topUpLabel()->text(), "充值");
    EXPECT_TRUE(header->levelLabel()->isBold());
    EXPECT_EQ(header->levelLabel()->textColor(), colorWithHexString("#4816CA"));
    EXPECT_EQ(row->levelLabel()->text(), "V2");
    EXPECT_EQ(row->topUpLabel()->text(), "200");
    EXPECT_FALSE(row->levelLabel()->isBold());
    EXPECT_EQ(row->topUpLabel()->backgroundColor(), colorWithHexString("#F2F3F1"));

    // The same page is loaded again, so the height, the rows and the button must all follow the
    // new reply instead of staying at the values of the first one.
    welfare->loadData();
    answer(CVWelfareVC::kPath, vipReply(10, "一").c_str());
    // Ten levels and the header make 11 rows, 11 * 44 = 484.
    EXPECT_EQ(welfare->tableViewH.constant, 484);
    EXPECT_EQ(welfare->tableView->numberOfRows(), 11);
    ASSERT_TRUE(TestDriver::isShown(*welfare->vipBtn));
    EXPECT_TRUE(welfare->vipBtn->isSelected()) << "the table starts open";
    // The first tap folds the table to four rows, 4 * 44 = 176, and the second brings back the
    // full 484.
    ASSERT_TRUE(TestDriver::tap(welfare->vipBtn));
    EXPECT_EQ(welfare->tableView->frame().height(), 176);
    ASSERT_TRUE(TestDriver::tap(welfare->vipBtn));
    EXPECT_EQ(welfare->tableView->frame().height(), 484);
}

TEST_F(WelfareTest, LongWelfareTextFoldsToThreeLines)
{
    auto welfare = page<CVWelfareVC>(openWelfare(), 0);
    ASSERT_TRUE(welfare);
    // Expected heights are worked out from the label's own font size, so the test holds when the
    // font or its metrics change.
    const double lineHeight = platform::TextLayout::lineHeight(welfare->fuliL->fontSize());

    answer(CVWelfareVC::kPath, vipReply(0, R"(\n  一\n二\n三 \n)").c_str());
    EXPECT_EQ(welfare->fuliL->text(), "一\n二\n三") << "blank lines and spaces around the text go";
    // Three rows are exactly the limit, which does not count as too long: the label gets its full
    // height and no button appears.
    EXPECT_EQ(welfare->fuliL->rows, 3);
    EXPECT_EQ(welfare->fuliH.constant, welfare->fuliL->maxHeight);
    EXPECT_EQ(welfare->fuliBottom.constant, 16);
    EXPECT_FALSE(TestDriver::isShown(*welfare->fuliBtn));

    welfare->loadData();
    answer(CVWelfareVC::kPath, vipReply(0, R"(一\n二\n三\n四\n五)").c_str());
    EXPECT_EQ(welfare->fuliL->rows, 5);
    // Five rows go past the limit, so the label is cut to three lines, rounded up to a whole unit
    // so that the third line is not clipped. The row count still reports all five.
    EXPECT_EQ(welfare->fuliL->frame().height(), std::ceil(lineHeight * 3));
    ASSERT_TRUE(TestDriver::isShown(*welfare->fuliBtn));
    EXPECT_FALSE(welfare->fuliBtn->isSelected());
    ASSERT_TRUE(TestDriver::tap(welfare->fuliBtn));
    EXPECT_EQ(welfare->fuliL->frame().height(), welfare->fuliL->maxHeight);
    // A lower bound is enough here: it proves that the full height has room for five lines without
    // fixing how the layout rounds it.
    EXPECT_GE(welfare->fuliL->maxHeight, std::floor(lineHeight * 5));
    ASSERT_TRUE(TestDriver::tap(welfare->fuliBtn));
    EXPECT_EQ(welfare->fuliL->frame().height(), std::ceil(lineHeight * 3));
}

TEST_F(WelfareTest, RefusalsAndFailuresToastAndTheRebateButtonOpensCustomerService)
{
    auto welfare = page<CVWelfareVC>(openWelfare(), 0);
    ASSERT_TRUE(welfare);
    // With a = 0 the text in b goes to the toast, and the table stays as empty as before the
    // reply.
    answer(CVWelfareVC::kPath, R"({"a":0,"b":"活动未开始"})");
    EXPECT_EQ(TestDriver::toastTexts(welfare->view()), std::vector<std::string> {"活动未开始"});
    EXPECT_EQ(welfare->tableView->numberOfRows(), 0);
    welfare->loadData();
    fail(CVWelfareVC::kPath);
    // A failed request has no message of its own, so a fixed text is shown. back() reads the
    // newest toast, since the refusal above may still be listed.
    EXPECT_EQ(TestDriver::toastTexts(welfare->view()).back(), "服务器错误");

    // The rebate button does not open a page of its own; it moves the surrounding tab bar to the
    // service tab.
    ASSERT_TRUE(TestDriver::tap(welfare->fanliBtn));
    EXPECT_EQ(m_tabs->selectedIndex(), CVWelfareVC::kServiceTabIndex);
}

TEST_F(WelfareTest, PagesLoadOnceOnFirstShowAndTheBarFollowsTapsAndSwipes)
{
    auto container = openWelfare();
    ASSERT_TRUE(container);
    auto scroll = container->scrollView();
    const double width = scroll->bounds().width();
    EXPECT_EQ(container->navigationItem().title, "福利");
    EXPECT_EQ(container->topView()->frame().width(), container->view()->bounds().width() - 64);
    EXPECT_EQ(container->nowBtn(), container->segmentButton(0));
    // Opening the container loads page 0 alone. The loop below checks that the other three have
    // not even built their views.
    EXPECT_EQ(formsTo(CVWelfareVC::kPath), 1u);
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_FALSE(container->childViewControllers()[i]->isViewLoaded()) << i;

    // Tapping the shown segment does nothing.
    ASSERT_TRUE(TestDriver::tap(container->segmentButton(0)));
    EXPECT_FALSE(scroll->isScrollAnimating());

    tapSegment(container, 3);
    auto servers = page<CVServerVC>(container, 3);
    ASSERT_TRUE(servers && servers->isViewLoaded());
    // Pages lie side by side in the scroll view, each placed at its position times the page width,
    // so page 3 starts at three widths.
    EXPECT_EQ(servers->view()->frame().x(), 3 * width);
    EXPECT_EQ(servers->view()->superview(), scroll);
    EXPECT_EQ(formsTo(CVServerVC::kPath), 1u);
    EXPECT_FALSE(page<CVGiftVC>(container, 2)->isViewLoaded()) << "pages passed on the way are not loaded";

    tapSegment(container, 0);
    tapSegment(container, 3);
    EXPECT_EQ(formsTo(CVServerVC::kPath), 1u) << "a page loads once per opening";
    EXPECT_EQ(formsTo(CVWelfareVC::kPath), 1u);

    // A swipe from page 0 to page 1 selects "活动" and loads the activities.
    tapSegment(container, 0);
    // The drag covers 0.6 of a width to the left, past the halfway point, and paging then settles
    // on the next page at an offset of exactly one width.
    ASSERT_TRUE(scroll->swipeForTesting({-width * 0.6, 0}));
    EXPECT_EQ(scroll->contentOffset().x, width);
    EXPECT_EQ(container->nowBtn(), container->segmentButton(1));
    EXPECT_EQ(container->nowBtn()->displayedText(), "活动");
    EXPECT_TRUE(container->segmentButton(1)->isSelected());
    EXPECT_FALSE(container->segmentButton(0)->isSelected());
    // The four taps between segments 0 and 3 above all went past this page. A count of 1 shows
    // that none of them loaded it and that the swipe did.
    EXPECT_EQ(formsTo(CVActivityVC::kPath), 1u);
}

TEST_F(WelfareTest, BackClosesTheUserCentreAndBringsTheBallBackUnlessSwitchedOff)
{
    // Both rounds use the same fakes, so the counter is set back to zero before each opening;
    // otherwise the ball shown in the first round would be counted in the second.
    for (bool hidden : {false, true}) {
        m_fake.hideSuspend = hidden;
        m_fake.ballShown = 0;
        auto container = openWelfare();
        ASSERT_TRUE(container);
        ASSERT_TRUE(TestDriver::tap(container->backBtn()));
        EXPECT_FALSE(m_presenter->presentedViewController()) << hidden;
        EXPECT_EQ(m_fake.ballShown, hidden ? 0 : 1);
    }
}

TEST_F(WelfareTest, ActivitiesPageWithEmptyViewFooterAndRowPages)
{
    auto container = openWelfare();
    tapSegment(container, 1);
    auto activities = page<CVActivityVC>(container, 1);
    ASSERT_TRUE(activities);
    auto* first = lastForm(CVActivityVC::kPath);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->params.at("pagecode"), "1");
    EXPECT_EQ(first->params.at("type"), "ios");
    // at() above checks single values; the size makes sure nothing else is sent along.
    EXPECT_EQ(first->params.size(), 6u);
    EXPECT_TRUE(activities->showRefreshHeader());

    // Page 1 of 1 is also the last page, so an empty list shows the empty view and closes the
    // footer at the same time.
    answer(CVActivityVC::kPath, R"({"lists":[],"now_page":1,"total_page":1})");
    ASSERT_TRUE(activities->tempView()->superview());
    EXPECT_TRUE(TestDriver::findViewWithText(activities->view(), CVActivityVC::kEmptyText));
    EXPECT_EQ(activities->tempView()->center(), activities->tableView()->center());
    EXPECT_EQ(activities->tableView()->refreshFooter()->displayedText(), "已全部加载完毕");

    const char* three = R"({"lists":[{"flag":"热","flag_color":"#FF0000","post_title":"双倍","post_date":"12-01",
        "pic1":"http://img/1.png","openurl":"https://act.example/1"}],"now_page":1,"total_page":3})";
    // Pulling down asks for the first page again. Its reply says page 1 of 3, so the footer has to
    // open again after it was closed by the reply above.
    ASSERT_TRUE(activities->tableView()->pullDownForTesting());
    answer(CVActivityVC::kPath, three);
    EXPECT_FALSE(activities->tempView()->superview()) << "a non-empty first page removes the empty view";
    ASSERT_EQ(activities->tableView()->numberOfRows(), 1);
    auto cell = std::dynamic_pointer_cast<CVActivityCell>(activities->tableView()->cellForRow(0));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->timeL->text(), "发布时间：12-01");
    // The colour arrives as hex and is expected as components from 0 to 1: FF gives 1 and 00 gives
    // 0.
    EXPECT_EQ(cell->tagL->backgroundColor(), (platform::Color {1, 0, 0, 1}));
    EXPECT_EQ(cell->picView->imageURL(), "http://img/1.png");

    // Reaching the bottom asks for the next page, 2 and then 3. These replies leave out
    // total_page, so the page has to remember the 3 from the first reply to know that page 3 is
    // the last.
    for (int next = 2; next <= 3; ++next) {
        ASSERT_TRUE(activities->tableView()->scrollToBottomForTesting()) << next;
        EXPECT_EQ(lastForm(CVActivityVC::kPath)->params.at("pagecode"), std::to_string(next));
        answer(CVActivityVC::kPath,
               (R"({"lists":[{"post_title":"p)" + std::to_string(next) + R"("}],"now_page":)" + std::to_string(next)
                + "}")
                   .c_str());
    }
    // One row from each of the three replies: later pages are added to the list, they do not
    // replace it.
    EXPECT_EQ(activities->tableView()->numberOfRows(), 3);
    EXPECT_EQ(activities->tableView()->refreshFooter()->displayedText(), "已全部加载完毕");
    // After the last page, reaching the bottom must not start another load.
    EXPECT_FALSE(activities->tableView()->scrollToBottomForTesting());

    // A first page without page numbers keeps the rows and ends the pull.
    ASSERT_TRUE(activities->tableView()->pullDownForTesting());
    answer(CVActivityVC::kPath, R"({"lists":[]})");
    EXPECT_EQ(activities->tableView()->numberOfRows(), 3);
    EXPECT_FALSE(activities->isHeaderRefreshing());

    // Row 0 still comes from the first reply, the one with an openurl; the rows added by pages 2
    // and 3 carry a title alone.
    ASSERT_TRUE(activities->tableView()->selectRowForTesting(0));
    auto navigation = container->navigationController();
    auto web = std::dynamic_pointer_cast<CVSuWebVC>(navigation->topViewController());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->url, "https://act.example/1");
    EXPECT_EQ(web->name, "");
    EXPECT_TRUE(web->isShowSuperVc);
}

TEST_F(WelfareTest, ServerNoteFollowsAutoAndRowsShowTheirState)
{
    auto container = openWelfare();
    tapSegment(container, 3);
    auto servers = page<CVServerVC>(container, 3);
    ASSERT_TRUE(servers);
    // The server list is asked for by game and page, with no user name among the parameters.
    EXPECT_EQ(lastForm(CVServerVC::kPath)->params, (PageServices::Params {{"gid", "77"}, {"pagecode", "1"}}));
    EXPECT_FALSE(servers->showRefreshHeader());

    answer(CVServerVC::kPath, R"({"auto":true,"lists":[{"servername":"S1","day":"12-01","hour":"10:00","status":true},
        {"servername":"S2","day":"12-02","hour":"10:00","status":false}],"now_page":1,"total_page":1})");
    // With auto true the note becomes the table header. It is 80 high, so the first row starts at
    // y = 80 instead of 0.
    ASSERT_EQ(servers->tableView()->tableHeaderView(), servers->headView());
    EXPECT_EQ(servers->headView()->frame().height(), 80);
    EXPECT_EQ(servers->tableView()->cellForRow(0)->frame().y(), 80);
    auto open = std::dynamic_pointer_cast<CVServerCell>(servers->tableView()->cellForRow(0));
    auto closed = std::dynamic_pointer_cast<CVServerCell>(servers->tableView()->cellForRow(1));
    ASSERT_TRUE(open && closed);
    EXPECT_EQ(open->statusL->text(), "已开服");
    EXPECT_EQ(open->timeL->text(), "12-01 10:00");
    EXPECT_EQ(closed->statusL->text(), "未开服");
    EXPECT_EQ(closed->statusL->backgroundColor(), colorWithHexString("#6137E7"));
    EXPECT_EQ(open->pointIcon->shownTint(), colorWithHexString("#6137E7"));

    // The page keeps its refresh header off, so the refresh callback is called directly rather
    // than through a simulated pull.
    servers->tableViewDidTriggerHeaderRefresh();
    answer(CVServerVC::kPath, R"({"auto":false,"lists":[],"now_page":1,"total_page":1})");
    // With auto false the header set by the first reply has to go again, even though the view
    // itself still exists.
    EXPECT_FALSE(servers->tableView()->tableHeaderView());
}

TEST_F(WelfareTest, GiftTypesClaimsAndCopies)
{
    auto container = openWelfare();
    tapSegment(container, 2);
    auto gifts = page<CVGiftVC>(container, 2);
    ASSERT_TRUE(gifts);
    auto* first = lastForm(CVGiftVC::kPath);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->params,
              (PageServices::Params {
                  {"appid", "1001"}, {"gid", "77"}, {"username", "player01"}, {"xiaohao_id", "55"}, {"lx", "0"}}));
    // This reply is a bare array, not an object with lists and page numbers as on the other pages.
    // Four gifts at 120 each give the table height of 480.
    answer(CVGiftVC::kPath, R"([{"id":11,"name":"新手礼包","status":true,"code":"AB-12","card_context":"登录领取"},
        {"id":12,"name":"VIP礼包","status":false,"end_time":"2027-01-01","excerpt":"钻石x100"},
        {"id":13,"name":"c","status":false},{"id":14,"name":"d","status":false}])");
    EXPECT_EQ(gifts->tableView->numberOfRows(), 4);
    EXPECT_EQ(gifts->tableViewH.constant, 480);
    EXPECT_EQ(gifts->tableView->frame().height(), 480);

    // A reply that is no list of gifts leaves the page as it was.
    gifts->loadData();
    answer(CVGiftVC::kPath, R"({"a":0})");
    EXPECT_EQ(gifts->tableView->numberOfRows(), 4);

    // The two cells stand for the two states: a gift with status true shows its code and its
    // button copies it, one with status false shows the end date and its button claims the gift.
    auto claimed = std::dynamic_pointer_cast<CVGiftCell>(gifts->tableView->cellForRow(0));
    auto open = std::dynamic_pointer_cast<CVGiftCell>(gifts->tableView->cellForRow(1));
    ASSERT_TRUE(claimed && open);
    EXPECT_EQ(claimed->showL->text(), "礼包码：AB-12");
    EXPECT_EQ(open->timeL->text(), "有效期至：2027-01-01");
    EXPECT_EQ(open->btn->displayedText(), "领取");

    // The pasteboard is shared by the whole process, so it is cleared first; the code found below
    // must come from this tap.
    platform::Pasteboard::general().resetForTesting();
    ASSERT_TRUE(TestDriver::tap(claimed->btn));
    EXPECT_EQ(platform::Pasteboard::general().string(), "AB-12");
    EXPECT_TRUE(TestDriver::toastTexts(m_window).empty()) << "the toast comes a moment later";
    // Steps just past the delay, so that the toast is due.
    advanceSeconds(CVGiftCell::kCopyToastDelay + 0.01);
    EXPECT_EQ(TestDriver::toastTexts(m_window), std::vector<std::string> {"复制成功"});

    // Several list requests have been sent by now, so the checks below compare with this count
    // instead of fixed numbers.
    const std::size_t listsBefore = formsTo(CVGiftVC::kPath);
    // A claim is recorded in the fake's posts, apart from the list requests. Nothing answers it
    // until the test calls its success or failure callback by hand.
    ASSERT_TRUE(TestDriver::tap(open->btn));
    ASSERT_FALSE(m_fake.posts.empty());
    EXPECT_EQ(m_fake.posts.back().path, CVGiftCell::kClaimPath);
    EXPECT_EQ(m_fake.posts.back().params,
              (PageServices::Params {{"cardid", "12"}, {"username", "player01"}, {"xiaohao_id", "55"}}));
    auto refused = test::jsonReply(R"({"a":0,"b":"已领完"})");
    m_fake.posts.back().success(refused);
    EXPECT_EQ(formsTo(CVGiftVC::kPath), listsBefore) << "a = 0: no reload";
    EXPECT_EQ(TestDriver::toastTexts(m_window).back(), "已领完");
    ASSERT_TRUE(TestDriver::tap(open->btn));
    auto granted = test::jsonReply(R"({"a":1,"b":"领取成功"})");
    m_fake.posts.back().success(granted);
    EXPECT_EQ(formsTo(CVGiftVC::kPath), listsBefore + 1) << "a claim answered with a non-zero a reloads the type";
    // Failure is called on the claim that has just succeeded, without a third tap, to reach the
    // error toast.
    m_fake.posts.back().failure();
    EXPECT_EQ(TestDriver::toastTexts(m_window).back(), "服务器错误");

    // Types: the chosen one sends nothing, another sends its own "lx" and takes the accent.
    ASSERT_TRUE(TestDriver::tap(gifts->oneBtn));
    // Still one more than before, which covers two things: neither the failed claim nor a tap on
    // the type already chosen reloads the list.
    EXPECT_EQ(formsTo(CVGiftVC::kPath), listsBefore + 1);
    // A type button's tag is its lx plus 10, so tag 12 sends "2" and tag 11 sends "1". Going from
    // 0 to 2 to 1 makes both taps a real change of type.
    for (int tag : {12, 11}) {
        auto button = std::dynamic_pointer_cast<platform::Button>(TestDriver::findViewWithTag(gifts->btnsView, tag));
        ASSERT_TRUE(button);
        ASSERT_TRUE(TestDriver::tap(button));
        EXPECT_EQ(lastForm(CVGiftVC::kPath)->params.at("lx"), std::to_string(tag - 10));
        EXPECT_EQ(button->backgroundColor(), colorWithHexString("#6137E7"));
        EXPECT_EQ(gifts->nowBtn(), button);
    }
    // The button that was chosen first must lose its accent and its selected state once another
    // type is taken.
    EXPECT_EQ(gifts->oneBtn->backgroundColor(), platform::Color::clearColor());
    EXPECT_FALSE(gifts->oneBtn->isSelected());
}

} // namespace
} // namespace ostrel::channel
