/*
 * Checks a list page with pull-to-refresh: its switches for header and footer, and how finishing a
 * load updates the table. A pull or a scroll to the bottom starts a load on the page, which the
 * test then ends by calling the finish method itself. The finish only queues its work, so table
 * and refresh views change when the run loop next turns. Page number and total must be set before
 * the finish, because they decide whether the footer goes idle or reports the end. Neither the
 * queued work nor the refresh views may keep the page alive.
 */
#include "sdk/channel/core/ui/CVRefreshViewController.h"

#include "tests/sdk/channel/core/ScreenKitFixture.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

namespace ostrel::channel {
namespace {

using platform::RefreshFooter;

// A list of texts whose loads the test answers by hand.
class TextList : public CVRefreshViewController<std::string> {
public:
    // The counters stand in for real loads. Nothing ends a load by itself, so a refresh view stays
    // in its refreshing state until the test finishes it.
    int headerLoads = 0;
    int footerLoads = 0;
    int rowsMade = 0;

    void tableViewDidTriggerHeaderRefresh() override { ++headerLoads; }
    void tableViewDidTriggerFooterRefresh() override { ++footerLoads; }
    // Rows come straight from the data source, but the table's own count changes only on a reload;
    // the tests use that gap to see whether one happened.
    int numberOfRows(platform::TableView&) override { return static_cast<int>(dataSource().size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, int) override
    {
        ++rowsMade;
        return std::make_shared<platform::TableViewCell>();
    }
};

class CVRefreshViewControllerTest : public test::ScreenKitFixture {
protected:
    void SetUp() override
    {
        ScreenKitFixture::SetUp();
        m_list = std::make_shared<TextList>();
        // Asking for the view loads it, and the table and title are then ready for each test.
        m_list->view();
    }
    std::shared_ptr<TextList> m_list;
};

TEST_F(CVRefreshViewControllerTest, StartsWithATitleATableAndNeitherSwitch)
{
    ASSERT_TRUE(m_list->navTitleL());
    EXPECT_EQ(m_list->navigationItem().titleView, m_list->navTitleL());
    EXPECT_EQ(m_list->navTitleL()->fontSize(), 18);
    auto table = m_list->tableView();
    EXPECT_EQ(table->superview(), m_list->view());
    EXPECT_EQ(table->dataSource(), m_list.get());
    EXPECT_EQ(table->tableFooterView(), m_list->defaultFooterView());
    EXPECT_FALSE(table->showsSeparators());
    EXPECT_FALSE(table->showsVerticalScrollIndicator());
    EXPECT_EQ(m_list->page(), 0);
    EXPECT_FALSE(m_list->showRefreshHeader());
    EXPECT_FALSE(m_list->showRefreshFooter());
    EXPECT_FALSE(table->refreshHeader());
    EXPECT_FALSE(table->refreshFooter());
    // With the switches off there is no refresh view to trigger, so both gestures report false.
    EXPECT_FALSE(table->pullDownForTesting());
    EXPECT_FALSE(table->scrollToBottomForTesting());
    EXPECT_FALSE(m_list->isHeaderRefreshing());
    EXPECT_FALSE(m_list->isFooterRefreshing());
}

TEST_F(CVRefreshViewControllerTest, SwitchesInstallOnceAndRemove)
{
    auto table = m_list->tableView();
    m_list->autoTriggerHeaderRefresh();
    EXPECT_EQ(m_list->headerLoads, 0) << "the header is off";

    m_list->setShowRefreshHeader(true);
    auto header = table->refreshHeader();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->accessibilityIdentifier(), "refresh_header");
    EXPECT_TRUE(header->isStateLabelHidden());
    m_list->setShowRefreshHeader(true);
    EXPECT_EQ(table->refreshHeader(), header) << "an unchanged switch makes no second header";

    m_list->autoTriggerHeaderRefresh();
    // The automatic trigger calls the load directly and leaves the header ready, which is why the
    // pull on the next line is still accepted.
    EXPECT_EQ(m_list->headerLoads, 1);
    EXPECT_TRUE(table->pullDownForTesting());
    EXPECT_EQ(m_list->headerLoads, 2);
    EXPECT_TRUE(m_list->isHeaderRefreshing());
    EXPECT_FALSE(table->pullDownForTesting()) << "a refreshing header is not pulled again";

    m_list->setShowRefreshFooter(true);
    auto footer = table->refreshFooter();
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->accessibilityIdentifier(), "refresh_footer");
    EXPECT_EQ(footer->title(RefreshFooter::State::NoMoreData), "已全部加载完毕");
    m_list->setShowRefreshFooter(true);
    EXPECT_EQ(table->refreshFooter(), footer);
    EXPECT_TRUE(table->scrollToBottomForTesting());
    EXPECT_EQ(m_list->footerLoads, 1);
    EXPECT_TRUE(m_list->isFooterRefreshing());

    // The local pointers keep the removed header and footer alive, so the checks below can see
    // that they left the view tree.
    m_list->setShowRefreshHeader(false);
    m_list->setShowRefreshFooter(false);
    EXPECT_FALSE(table->refreshHeader());
    EXPECT_FALSE(table->refreshFooter());
    EXPECT_FALSE(header->superview());
    EXPECT_FALSE(footer->superview());
    EXPECT_FALSE(m_list->isHeaderRefreshing()) << "off reads as not refreshing";
    m_list->setShowRefreshFooter(true);
    EXPECT_NE(table->refreshFooter(), footer) << "switching on again makes a new footer";
}

// How a finish leaves the footer, for both kinds of load.
TEST_F(CVRefreshViewControllerTest, FinishSetsTheFooterFromThePageCounters)
{
    using State = RefreshFooter::State;
    // One finish: which kind of load ends, whether to reload the rows, the page counters, whether
    // the footer is switched on, and the footer's state before and after.
    struct Case {
        bool isHeader;
        bool reload;
        int page;
        int total;
        bool footerOn;
        State footerBefore;
        State footerAfter;
    };
    // The footer reports the end once the page has reached the total: 1 of 3 goes idle, while 4 of
    // 3 and 0 of 0 both count as the end. A header finish can also take the footer back from the
    // end to idle. With the footer off its state is left alone, so 1 of 1 stays idle there.
    const Case cases[] = {
        {true, true, 1, 3, true, State::NoMoreData, State::Idle},
        {true, true, 1, 1, true, State::Idle, State::NoMoreData},
        {true, false, 4, 3, true, State::Idle, State::NoMoreData},
        {true, true, 1, 1, false, State::Idle, State::Idle},
        {false, true, 2, 3, true, State::Refreshing, State::Idle},
        {false, false, 3, 3, true, State::Refreshing, State::NoMoreData},
        {false, true, 0, 0, true, State::Refreshing, State::NoMoreData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "header " << c.isHeader << " reload " << c.reload << " page " << c.page
                                        << "/" << c.total << " footer " << c.footerOn);
        auto list = std::make_shared<TextList>();
        list->view();
        auto table = list->tableView();
        list->setShowRefreshHeader(true);
        list->setShowRefreshFooter(true);
        auto footer = table->refreshFooter();
        // Brings the footer into its starting state by the means a page would use: an explicit end
        // of data, or a scroll that starts a load.
        if (c.footerBefore == State::NoMoreData)
            footer->endRefreshingWithNoMoreData();
        else if (c.footerBefore == State::Refreshing)
            table->scrollToBottomForTesting();
        // The header is refreshing in every case, so a footer finish can be shown to leave it
        // running.
        table->pullDownForTesting();
        // Switched off only after its state was set. The local pointer still holds the removed
        // footer for the check at the end.
        if (!c.footerOn)
            list->setShowRefreshFooter(false);
        list->dataSource() = {"a", "b"};
        list->setPage(c.page);
        list->setTotalPage(c.total);

        list->tableViewDidFinishTriggerHeader(c.isHeader, c.reload);
        EXPECT_EQ(table->numberOfRows(), 0) << "deferred to a later turn";
        EXPECT_TRUE(table->refreshHeader()->isRefreshing());
        m_loop.runOnce();

        // Without a reload the table still counts 0 rows although the data source already holds
        // two.
        EXPECT_EQ(table->numberOfRows(), c.reload ? 2 : 0);
        EXPECT_EQ(table->refreshHeader()->isRefreshing(), !c.isHeader) << "only a header finish ends the header";
        EXPECT_EQ(footer->state(), c.footerAfter);
        if (c.footerAfter == State::NoMoreData) {
            EXPECT_EQ(footer->displayedText(), "已全部加载完毕");
        }
    }
}

TEST_F(CVRefreshViewControllerTest, AFinishAfterThePageIsGoneDoesNothing)
{
    // Holds the table beyond the page's life, so that the effects of the queued finish, or their
    // absence, can still be read.
    auto table = m_list->tableView();
    m_list->setShowRefreshFooter(true);
    table->scrollToBottomForTesting();
    m_list->dataSource() = {"a"};
    m_list->tableViewDidFinishTriggerHeader(false, true);
    std::weak_ptr<TextList> weak = m_list;
    m_list.reset();
    EXPECT_TRUE(weak.expired()) << "the pending finish holds the page weakly";
    m_loop.runOnce();
    EXPECT_EQ(table->numberOfRows(), 0);
    // The finish would have ended this refresh; it is still running because the queued work found
    // no page.
    EXPECT_TRUE(table->refreshFooter()->isRefreshing());
}

// Header and footer call back into the page. Since the page is expected to own the table, a strong
// pointer back would form a cycle and the page would never be freed.
TEST_F(CVRefreshViewControllerTest, TheRefreshViewsDoNotKeepThePage)
{
    m_list->setShowRefreshHeader(true);
    m_list->setShowRefreshFooter(true);
    auto table = m_list->tableView();
    std::weak_ptr<TextList> weak = m_list;
    m_list.reset();
    EXPECT_TRUE(weak.expired());
    // True only says that the gesture was accepted; the load behind it has no page left to run on.
    EXPECT_TRUE(table->pullDownForTesting()) << "a pull on an orphaned table runs nothing and does not crash";
    EXPECT_TRUE(table->scrollToBottomForTesting());
}

} // namespace
} // namespace ostrel::channel
