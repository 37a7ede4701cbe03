/*
 * Drives the bill page against recorded requests and checks which request a page kind, tab or menu
 * entry sends and how the replies turn into rows. A test calls open(), which sets the kind flags
 * and shows the page, so the first list request already sits in fake.forms when it returns.
 * Nothing is answered on its own: the test hands a reply to a recorded request with answer() and
 * then reads the table, the toast or the newest request. Later requests are looked up at the end
 * of fake.forms, so the order of steps within a test matters.
 */
#include "sdk/channel/core/ui/ViewFrame.h"
#include "sdk/channel/ucenter/coins/CVSuBillCell.h"
#include "sdk/channel/ucenter/coins/CVSuBillVC.h"
#include "tests/sdk/channel/ucenter/PagedListFixture.h"

namespace ostrel::channel {
namespace {

using platform::TestDriver;

// Page 1 of 2, so the footer still has a page to ask for. The amounts carry no sign; the one seen
// in a row comes from the tab.
constexpr const char* kBillsPage1Of2 = R"({"a":1,"b":"","c":{"lists":[
    {"time":"2026-12-01 10:00","money":"6.00","remark":"充值"},
    {"time":"2026-12-02 11:00","money":"12","remark":"消费"}],"now_page":1,"total_page":2}})";

enum class Kind { Ptb, Stars, Vouchers };

class BillsTest : public test::PagedListFixture {
protected:
    // The flags must be set before show(), because the first request already depends on them.
    // Vouchers is the kind with both flags false.
    std::shared_ptr<CVSuBillVC> open(Kind kind)
    {
        auto page = std::make_shared<CVSuBillVC>(fake.make());
        page->isPtb = kind == Kind::Ptb;
        page->isStars = kind == Kind::Stars;
        return show(page);
    }
    // Reads the newest form request, so one must have been recorded. at() throws on an absent key,
    // so a missing parameter fails the test rather than reading as empty.
    std::string sent(const char* key) { return fake.forms.back().params.at(key); }
    // A menu counts as shown when it is attached and visible; a detached one is settled by the
    // first half of the test.
    bool menuShown(CVSuBillVC& page)
    {
        auto menu = page.menu();
        return menu->superview() && TestDriver::isShown(*menu);
    }
};

TEST_F(BillsTest, KindsNameTheirPageAndFirstLoadSendsScreenZero)
{
    struct Case {
        Kind kind;
        const char* show;
        const char* title;
        const char* path;
        bool menu;
    };
    const Case cases[] = {
        {Kind::Ptb, "平台币", "平台币明细", "Userexpand/getptblog", false},
        {Kind::Stars, "星币", "星币明细", "Sdkhome/getstarcoinlog", true},
        {Kind::Vouchers, "代金券", "代金券明细", "Sdkhome/getdjqlog", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Drops the requests of the previous kind, so that the count of one below covers this
        // opening alone.
        fake.forms.clear();
        auto page = open(c.kind);
        EXPECT_EQ(page->showL()->text(), c.show);
        EXPECT_EQ(page->navTitleL()->text(), c.title);
        ASSERT_EQ(fake.forms.size(), 1u);
        EXPECT_EQ(fake.forms[0].path, c.path);
        // The whole map is compared, so an extra parameter fails as well as a missing one.
        EXPECT_EQ(fake.forms[0].params,
                  (PageServices::Params {{"username", "player01"},
                                         {"appid", "1001"},
                                         {"type", "ios"},
                                         {"screen", "0"},
                                         {"pagecode", "1"}}));
        EXPECT_EQ(menuShown(*page), c.menu);
        if (c.menu) {
            EXPECT_EQ(page->menu()->title(), page->menuArr().front()) << "the menu shows its first entry";
        }
        EXPECT_EQ(page->tableView()->frame().y(), bottom(*page->bgView()) + 5);
        EXPECT_EQ(page->tableView()->frame().x(), 16);
    }
}

TEST_F(BillsTest, PlatformCoinsNeverShowTheMenu)
{
    auto page = open(Kind::Ptb);
    // Goes to the second tab and back, since a tab change is the moment at which a menu could
    // appear.
    ASSERT_TRUE(TestDriver::tap(page->twoBtn()));
    EXPECT_EQ(fake.forms.back().path, "Userexpand/payptblog");
    EXPECT_EQ(sent("screen"), "1");
    EXPECT_FALSE(menuShown(*page));
    ASSERT_TRUE(TestDriver::tap(page->oneBtn()));
    EXPECT_EQ(fake.forms.back().path, "Userexpand/getptblog");
    EXPECT_FALSE(menuShown(*page));
}

TEST_F(BillsTest, VoucherFiltersSendTheirScreen)
{
    auto page = open(Kind::Vouchers);
    page->menu()->toggle();
    ASSERT_EQ(page->menu()->options().size(), 3u);
    EXPECT_EQ(page->menu()->options()[2].title, "渠道代充");
    EXPECT_EQ(page->menu()->options()[2].height, 30);
    // The entry at index 2 sends screen 3, so the screen value is not the index. A new filter
    // starts again at page 1.
    ASSERT_TRUE(page->menu()->selectOptionForTesting(2));
    EXPECT_EQ(fake.forms.size(), 2u);
    EXPECT_EQ(fake.forms.back().path, "Sdkhome/getdjqlog");
    EXPECT_EQ(sent("screen"), "3");
    EXPECT_EQ(sent("pagecode"), "1");

    // Changing the tab drops the chosen filter: screen goes from 3 to 1, and the menu takes the
    // new tab's entries with the first as its title.
    ASSERT_TRUE(TestDriver::tap(page->twoBtn()));
    EXPECT_EQ(fake.forms.back().path, "Sdkhome/paydjqlog");
    EXPECT_EQ(sent("screen"), "1");
    EXPECT_EQ(page->menu()->title(), "游戏充值");
    EXPECT_TRUE(menuShown(*page));
    EXPECT_EQ(page->menuArr(), (std::vector<std::string> {"游戏充值", "代理撤回"}));
    // The count stays at three: the first load, the filter and the tab change.
    TestDriver::tap(page->twoBtn());
    EXPECT_EQ(fake.forms.size(), 3u) << "the selected tab sends nothing";
}

TEST_F(BillsTest, StarExpenseHidesTheMenuAndRowsAreSigned)
{
    auto page = open(Kind::Stars);
    answer(fake.forms[0], kBillsPage1Of2);
    auto row = std::dynamic_pointer_cast<CVSuBillCell>(page->tableView()->cellForRow(0));
    ASSERT_TRUE(row);
    // The reply says 6.00 and the first tab adds the plus; the same reply under the second tab
    // gives -12 for its other row.
    EXPECT_EQ(row->numL()->text(), "+6.00");
    EXPECT_EQ(row->timeL()->text(), "2026-12-01 10:00");
    EXPECT_EQ(row->extL()->text(), "充值");

    ASSERT_TRUE(TestDriver::tap(page->twoBtn()));
    EXPECT_EQ(fake.forms.back().path, "Sdkhome/paystarcoinlog");
    EXPECT_EQ(sent("screen"), "1");
    EXPECT_FALSE(menuShown(*page));
    // The entries change with the tab even though the menu is hidden, so menuArr does not tell
    // whether a menu is visible.
    EXPECT_EQ(page->menuArr(), (std::vector<std::string> {"后台发放", "金币兑换"}));
    answer(fake.forms.back(), kBillsPage1Of2);
    row = std::dynamic_pointer_cast<CVSuBillCell>(page->tableView()->cellForRow(1));
    EXPECT_EQ(row->numL()->text(), "-12");

    // A later layout (a toast, a rotation) keeps the indicator under the selected tab.
    auto frame = page->view()->frame();
    // One point less height is enough to make the frame differ from the old one.
    page->view()->setFrame({frame.x(), frame.y(), frame.width(), frame.height() - 1});
    EXPECT_EQ(page->indicator()->center().x, page->twoBtn()->center().x);
}

TEST_F(BillsTest, PagesReadTheirRowsInsideTheReply)
{
    auto page = open(Kind::Vouchers);
    // The refused reply carries a row on purpose: the status must win, leaving no row and no
    // footer.
    answer(fake.forms[0], R"({"a":0,"b":"请先登录","c":{"lists":[{"money":"1"}],"now_page":1,"total_page":1}})");
    EXPECT_EQ(lastToast(page->view()), "请先登录");
    EXPECT_EQ(page->tableView()->numberOfRows(), 0);
    EXPECT_FALSE(page->tableView()->refreshFooter());

    page->tableViewDidTriggerHeaderRefresh();
    answer(fake.forms.back(), kBillsPage1Of2);
    ASSERT_TRUE(page->tableView()->scrollToBottomForTesting());
    EXPECT_EQ(sent("pagecode"), "2");
    // This reply has neither a status nor a total, yet its row joins the two of page 1 (2 + 1 = 3)
    // and the footer reports the end.
    answer(fake.forms.back(), R"({"c":{"lists":[{"money":"3"}],"now_page":2}})");
    EXPECT_EQ(page->tableView()->numberOfRows(), 3) << "the next page reads no status";
    EXPECT_EQ(page->tableView()->refreshFooter()->displayedText(), "已全部加载完毕");
}

} // namespace
} // namespace ostrel::channel
