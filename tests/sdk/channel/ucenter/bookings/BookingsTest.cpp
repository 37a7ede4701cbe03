/*
 * Drives the two booking lists with a fake page service: showing a page leaves its request in
 * fake.forms, the test answers or fails that entry by hand, and rows, footer and page number are
 * read back afterwards. Entries stand in the order of asking, so the tests index them or take the
 * last one. The first page has to be answered before a scroll to the bottom can ask for the next,
 * because that reply brings the page numbers.
 */
#include "sdk/channel/ucenter/bookings/CVSuMyOrderVC.h"
#include "sdk/channel/ucenter/bookings/CVSuOrderCell.h"
#include "sdk/channel/ucenter/bookings/CVSuOrderVC.h"
#include "tests/sdk/channel/ucenter/PagedListFixture.h"

namespace ostrel::channel {
namespace {

using platform::RefreshFooter;
using platform::TestDriver;

// Row 7 has every field and five tags, row 8 lacks the summary fields and has an empty discount,
// so one reply covers both the full and the sparse cell. Page 1 of 2 keeps the footer open for
// another load.
constexpr const char* kPage1Of2 = R"({"lists":[
    {"id":7,"pic1":"https://img.example/7.png","welfare":"首充6折","gamesize":"1.2G","downloadnum":3400,
     "gamename":"剑影","box_discount":"0.1折","fuli":["a","b","c","d","e"]},
    {"id":8,"gamename":"山海","box_discount":"","fuli":["only"]}],
    "now_page":1,"total_page":2})";

class BookingsTest : public test::PagedListFixture {
protected:
    // By the time this returns the first request is already in fake.forms, unanswered, so callers
    // can inspect it before replying.
    std::shared_ptr<CVSuOrderVC> open()
    {
        auto page = show(std::make_shared<CVSuOrderVC>(fake.make()));
        return page;
    }
    // Gives null when the table has no cell of this class at the index.
    std::shared_ptr<CVSuOrderCell> row(CVSuOrderVC& page, int index)
    {
        return std::dynamic_pointer_cast<CVSuOrderCell>(page.tableView()->cellForRow(index));
    }
};

TEST_F(BookingsTest, RowsShowTagsDiscountAndSummary)
{
    auto page = open();
    ASSERT_EQ(fake.forms.size(), 1u);
    answer(fake.forms[0], kPage1Of2);
    ASSERT_EQ(page->tableView()->numberOfRows(), 2);

    auto first = row(*page, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nameL()->text(), "剑影");
    // The summary joins welfare, gamesize and downloadnum with single spaces and puts the suffix
    // straight after the number.
    EXPECT_EQ(first->showL()->text(), "首充6折 1.2G 3400人在玩");
    EXPECT_EQ(first->iconView()->imageURL(), "https://img.example/7.png");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(TestDriver::isShown(*first->welfareLabel(i))) << i;
    }
    EXPECT_EQ(first->welfareLabel(0)->text(), " a ");
    EXPECT_EQ(first->welfareLabel(2)->text(), " c ");
    // Tags are padded with a space on both sides, so a fourth one is looked for in its padded
    // form.
    EXPECT_FALSE(TestDriver::findViewWithText(first, " d ")) << "entries after the third are not shown";
    EXPECT_TRUE(TestDriver::isShown(*first->tagL()));
    EXPECT_EQ(first->tagL()->text(), "  0.1折  ");
    ASSERT_TRUE(first->tagL()->layer().mask);
    EXPECT_EQ(first->tagL()->layer().mask->corners, platform::RectCornerTopRight | platform::RectCornerBottomLeft);

    auto second = row(*page, 1);
    EXPECT_TRUE(TestDriver::isShown(*second->welfareLabel(0)));
    EXPECT_FALSE(TestDriver::isShown(*second->welfareLabel(1)));
    EXPECT_FALSE(TestDriver::isShown(*second->welfareLabel(2)));
    EXPECT_EQ(second->welfareLabel(1)->text(), "");
    EXPECT_FALSE(TestDriver::isShown(*second->tagL())) << "an empty discount hides its tag";
    EXPECT_EQ(second->tagL()->text(), "");
    // Missing fields count as empty text, not as 0, while both separators stay: "" + " " + "" + "
    // " + "" + suffix gives two leading spaces.
    EXPECT_EQ(second->showL()->text(), "  人在玩");
}

TEST_F(BookingsTest, PagesOnFromTheFooterAndAFailedPageIsAskedAgain)
{
    auto page = open();
    ASSERT_EQ(fake.forms.size(), 1u);
    EXPECT_EQ(fake.forms[0].path, "Sdkhome/bookinglist");
    // The whole map is compared, so an extra parameter fails too. The space and ampersand in cpsId
    // are still raw here: the page passes values on unencoded.
    EXPECT_EQ(
        fake.forms[0].params,
        (PageServices::Params {{"username", "player01"}, {"type", "ios"}, {"cpsId", "ch 9&x"}, {"pagecode", "1"}}));
    EXPECT_FALSE(page->tableView()->refreshHeader()) << "no pull-down reload";
    answer(fake.forms[0], kPage1Of2);
    auto table = page->tableView();
    ASSERT_TRUE(table->refreshFooter());
    EXPECT_EQ(table->refreshFooter()->state(), RefreshFooter::State::Idle);

    ASSERT_TRUE(table->scrollToBottomForTesting());
    ASSERT_EQ(fake.forms.size(), 2u);
    EXPECT_EQ(fake.forms[1].params.at("pagecode"), "2");
    fail(fake.forms[1]);
    EXPECT_EQ(page->page(), 1) << "a failed page does not count as loaded";
    EXPECT_EQ(table->numberOfRows(), 2);
    // The footer has to return to Idle after the failure, or the next scroll could not ask again.
    EXPECT_EQ(table->refreshFooter()->state(), RefreshFooter::State::Idle);

    ASSERT_TRUE(table->scrollToBottomForTesting());
    ASSERT_EQ(fake.forms.size(), 3u);
    // The page asked for is the last loaded one plus one: page() stayed 1 after the failure, so
    // this is 1 + 1 = 2 again, not 3.
    EXPECT_EQ(fake.forms[2].params.at("pagecode"), "2") << "the retry asks the same page";
    answer(fake.forms[2], R"({"lists":[{"id":9,"gamename":"归途"}],"now_page":2,"total_page":2})");
    EXPECT_EQ(table->numberOfRows(), 3);
    ASSERT_EQ(page->dataSource().size(), 3u);
    EXPECT_EQ(page->dataSource()[2].gid, "9");
    // now_page 2 equals total_page 2, which closes the footer; the scroll below then starts no
    // load.
    EXPECT_EQ(table->refreshFooter()->state(), RefreshFooter::State::NoMoreData);
    EXPECT_EQ(table->refreshFooter()->displayedText(), "已全部加载完毕");
    EXPECT_FALSE(table->scrollToBottomForTesting());
}

TEST_F(BookingsTest, BadRepliesKeepTheRowsAndEndTheLoad)
{
    auto page = open();
    answer(fake.forms[0], kPage1Of2);
    auto table = page->tableView();
    // In order: lists is an object, now_page is missing, now_page is not a number, and the reply
    // itself is an array.
    const char* bad[] = {
        R"({"lists":{"id":1},"now_page":2,"total_page":2})",
        R"({"lists":[{"id":1}],"total_page":2})",
        R"({"lists":[{"id":1}],"now_page":"x"})",
        R"([1,2])",
    };
    for (const char* reply : bad) {
        SCOPED_TRACE(reply);
        // This also checks the round before: a load left running by a bad reply would keep this
        // scroll from asking.
        ASSERT_TRUE(table->scrollToBottomForTesting());
        answer(fake.forms.back(), reply);
        EXPECT_EQ(table->numberOfRows(), 2);
        EXPECT_EQ(page->page(), 1);
        EXPECT_FALSE(page->isFooterRefreshing());
    }
    // A page-1 reply without page numbers leaves the rows too.
    page->tableViewDidTriggerHeaderRefresh();
    // The reload is called directly because this table has no header to pull. Even an empty list
    // does not clear the two rows, since the reply is dropped whole.
    answer(fake.forms.back(), R"({"lists":[]})");
    EXPECT_EQ(table->numberOfRows(), 2);
}

TEST_F(BookingsTest, MyBookingsOpenFromTheBarAndRowsOpenTheBoxPage)
{
    auto page = open();
    answer(fake.forms[0], kPage1Of2);
    EXPECT_EQ(page->navTitleL()->text(), "游戏预约");
    ASSERT_TRUE(page->navigationItem().rightBarButtonItem);
    auto button = TestDriver::findViewWithText(page->navigationItem().rightBarButtonItem->customView(), "我的预约");
    ASSERT_TRUE(button);
    ASSERT_TRUE(TestDriver::tap(button));

    auto mine = std::dynamic_pointer_cast<CVSuMyOrderVC>(navigation->topViewController());
    ASSERT_TRUE(mine);
    // Makes sure the pushed page is loaded before its title and first request are read.
    mine->view();
    EXPECT_EQ(mine->navTitleL()->text(), "我的预约");
    EXPECT_FALSE(mine->navigationItem().rightBarButtonItem);
    ASSERT_EQ(fake.forms.size(), 2u);
    EXPECT_EQ(fake.forms[1].path, "Sdkhome/mybookinglist");
    EXPECT_EQ(fake.forms[1].params.at("pagecode"), "1");
    answer(fake.forms[1], kPage1Of2);

    ASSERT_TRUE(mine->tableView()->selectRowForTesting(1));
    // The address does not come from the row's data, and comparing the whole list shows that one
    // tap opens one page.
    EXPECT_EQ(TestDriver::openedURLs(), (std::vector<std::string> {"https://box.example/wap"}));
}

TEST_F(BookingsTest, TheTableSitsBelowTheNavigationBar)
{
    for (double inset : {0.0, 34.0}) {
        // The inset is set before the page opens, so the layout sees it from the start.
        window->setSafeAreaInsetsForTesting({0, 0, inset, 0});
        auto page = open();
        const double top = inset > 0 ? 88 : 64;
        EXPECT_EQ(page->tableView()->frame().y(), top);
        // Just the top is taken off, not the 34 inset: a view 812 high leaves 812 - 88 = 724 for
        // the table.
        EXPECT_EQ(page->tableView()->frame().height(), page->view()->bounds().height() - top);
    }
}

} // namespace
} // namespace ostrel::channel
