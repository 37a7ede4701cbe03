/*
 * Takes the message list from its first request through paging to marking a message as read, with
 * replies given by hand to entries of fake.forms. A tap on an unread row sends a mark, and the
 * dot, the stored status and refreshBlock change once that mark is accepted, not at the tap. The
 * "a" field decides whether page 1 and a mark are taken, but later pages are added without regard
 * to it. One entry may be answered several times, which lets a single request go through different
 * outcomes.
 */
#include "sdk/channel/ucenter/bookings/CVUserMsgCell.h"
#include "sdk/channel/ucenter/bookings/CVUserMsgVC.h"
#include "sdk/channel/ucenter/tabbar/CVSuWebVC.h"
#include "tests/sdk/channel/ucenter/PagedListFixture.h"

namespace ostrel::channel {
namespace {

using platform::RefreshFooter;
using platform::TestDriver;

// Message pages point at a closed loopback port: opening one loads nothing.
constexpr const char* kTwoMessages = R"({"a":1,"b":"","c":[
    {"id":41,"status":"0","title":"维护公告","content":"今晚维护","addtime":"12-14","url":"http://127.0.0.1:1/m41"},
    {"id":42,"status":"1","title":"活动","content":"双倍","addtime":"12-13","url":"http://127.0.0.1:1/m42"}],
    "nowpage":1,"allnum":3})";

class MessagesTest : public test::PagedListFixture {
protected:
    // The block is set before the page is shown, so a call made during loading would be counted as
    // well. It captures the fixture itself, which therefore has to outlive any call from the page.
    std::shared_ptr<CVUserMsgVC> open()
    {
        auto page = std::make_shared<CVUserMsgVC>(fake.make());
        page->refreshBlock = [this] { ++m_refreshes; };
        show(page);
        EXPECT_EQ(fake.forms.size(), 1u);
        return page;
    }
    // Asks the table afresh on every call, so a check made after a reply sees the row's current
    // cell.
    std::shared_ptr<CVUserMsgCell> row(CVUserMsgVC& page, int index)
    {
        return std::dynamic_pointer_cast<CVUserMsgCell>(page.tableView()->cellForRow(index));
    }
    // Counts refreshBlock calls; it stays 0 through loading, a refused mark and a failed one.
    int m_refreshes = 0;
};

TEST_F(MessagesTest, AnUnreadTapMarksItReadAndARefusalOrAReadOneChangesNothing)
{
    auto page = open();
    EXPECT_EQ(page->navTitleL()->text(), "消息中心");
    EXPECT_EQ(fake.forms[0].path, "Mynews/listnews");
    EXPECT_EQ(fake.forms[0].params,
              (PageServices::Params {{"username", "player01"}, {"channel", "ch 9&x"}, {"pagecode", "1"}}));
    answer(fake.forms[0], kTwoMessages);
    ASSERT_EQ(page->tableView()->numberOfRows(), 2);
    EXPECT_EQ(row(*page, 0)->nameL()->text(), "维护公告");
    EXPECT_EQ(row(*page, 0)->timeL()->text(), "12-14");
    EXPECT_EQ(row(*page, 0)->showL()->text(), "今晚维护");
    EXPECT_TRUE(TestDriver::isShown(*row(*page, 0)->pointView()));
    EXPECT_FALSE(TestDriver::isShown(*row(*page, 1)->pointView()));

    // The read row goes first, while the list request is the sole entry, so a mark sent by mistake
    // would show in the count.
    ASSERT_TRUE(page->tableView()->selectRowForTesting(1));
    auto web = std::dynamic_pointer_cast<CVSuWebVC>(navigation->topViewController());
    ASSERT_TRUE(web) << "a read message still opens";
    EXPECT_EQ(web->name, "活动");
    EXPECT_EQ(web->url, "http://127.0.0.1:1/m42");
    EXPECT_TRUE(web->isShowSuperVc);
    EXPECT_EQ(fake.forms.size(), 1u) << "a read message sends nothing";
    // Brings the list back on top, without animation, before the next row is tapped.
    navigation->popViewControllerAnimated(false);

    ASSERT_TRUE(page->tableView()->selectRowForTesting(0));
    ASSERT_EQ(fake.forms.size(), 2u);
    EXPECT_EQ(fake.forms[1].path, "Mynews/news");
    EXPECT_EQ(fake.forms[1].params, (PageServices::Params {{"id", "41"}, {"username", "player01"}}));
    // The same mark is refused, then failed, then accepted, so all three outcomes follow from one
    // tap.
    answer(fake.forms[1], R"({"a":0,"b":"失败"})");
    EXPECT_TRUE(TestDriver::isShown(*row(*page, 0)->pointView())) << "a refused mark keeps the dot";
    EXPECT_EQ(m_refreshes, 0);
    // A refused mark stays silent, unlike a refused first page, which shows the server's text.
    EXPECT_TRUE(TestDriver::toastTexts(page->view()).empty());
    fail(fake.forms[1]);
    EXPECT_EQ(m_refreshes, 0);

    answer(fake.forms[1], R"({"a":1})");
    EXPECT_FALSE(TestDriver::isShown(*row(*page, 0)->pointView()));
    // The stored row changes along with the dot, from "0" to "1", without the list being loaded
    // again.
    EXPECT_EQ(page->dataSource()[0].status, "1");
    EXPECT_EQ(m_refreshes, 1);
}

TEST_F(MessagesTest, PageOneRefusedToastsAndTheLastPageEndsTheFooter)
{
    auto page = open();
    // The refusal carries a row and valid page numbers on purpose: "a":0 outweighs them, so the
    // row is not added.
    answer(fake.forms[0], R"({"a":0,"b":"账号异常","c":[{"id":1}],"nowpage":1,"allnum":1})");
    EXPECT_EQ(lastToast(page->view()), "账号异常");
    EXPECT_EQ(page->tableView()->numberOfRows(), 0);
    EXPECT_FALSE(page->tableView()->refreshFooter()) << "no footer after a refusal";

    page->tableViewDidTriggerHeaderRefresh();
    // A reload after the refusal recovers the page; nowpage 1 equals allnum 1, so the footer
    // appears already closed.
    answer(fake.forms.back(), R"({"a":1,"c":[{"id":1,"status":"1"}],"nowpage":1,"allnum":1})");
    ASSERT_TRUE(page->tableView()->refreshFooter());
    EXPECT_EQ(page->tableView()->refreshFooter()->state(), RefreshFooter::State::NoMoreData);
    EXPECT_EQ(page->tableView()->refreshFooter()->displayedText(), "已全部加载完毕");
}

TEST_F(MessagesTest, NextPagesAppendWhateverTheStatusAndRetryAfterAFailure)
{
    auto page = open();
    ASSERT_EQ(fake.forms.size(), 1u);
    answer(fake.forms[0], kTwoMessages);
    auto table = page->tableView();
    ASSERT_TRUE(table->scrollToBottomForTesting());
    EXPECT_EQ(fake.forms.back().params.at("pagecode"), "2");
    fail(fake.forms.back());
    ASSERT_TRUE(table->scrollToBottomForTesting());
    EXPECT_EQ(fake.forms.back().params.at("pagecode"), "2");
    // Neither the 0 status nor the missing allnum stops this page: its one row joins the two
    // loaded, making 3.
    answer(fake.forms.back(), R"({"a":0,"c":[{"id":43}],"nowpage":2})");
    EXPECT_EQ(table->numberOfRows(), 3);
    ASSERT_EQ(page->dataSource().size(), 3u);
    EXPECT_EQ(page->dataSource()[2].msgId, "43");
    answer(fake.forms.back(), R"({"a":1,"c":"none","nowpage":3})");
    EXPECT_EQ(table->numberOfRows(), 3) << "a list that is no array adds nothing";
    // The reply named page 3, but without a usable list its number is not taken over either.
    EXPECT_EQ(page->page(), 2);
}

} // namespace
} // namespace ostrel::channel
