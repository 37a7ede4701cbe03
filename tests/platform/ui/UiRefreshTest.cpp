/*
 * Checks the pull-down header and the load-more footer of a table, and how rows and footers are
 * laid out. A drag to either end starts a refresh and calls the callback, which here only counts.
 * The refresh then stays running until the test ends it, so the answers of the testing calls show
 * when another start is allowed. The layout test changes the row heights behind the table and
 * reloads a single row.
 */
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

namespace ostrel::platform {
namespace {

class Rows : public TableViewDataSource {
public:
    // One entry is one row, so the list gives both the number of rows and their heights.
    std::vector<double> heights;
    int numberOfRows(TableView&) override { return static_cast<int>(heights.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, int) override { return std::make_shared<TableViewCell>(); }
    double heightForRow(TableView&, int row) override { return heights[static_cast<std::size_t>(row)]; }
};

TEST(UiRefreshTest, FooterFiresOnlyWhenIdleAndShowsItsStateTitle)
{
    int loads = 0;
    auto footer = std::make_shared<RefreshFooter>([&] { ++loads; });
    footer->setTitle("all loaded", RefreshFooter::State::NoMoreData);
    TableView table({0, 0, 320, 400});
    table.setRefreshFooter(footer);

    // The table has no data source; an attached footer is enough to start a load.
    EXPECT_TRUE(table.scrollToBottomForTesting());
    EXPECT_FALSE(table.scrollToBottomForTesting()) << "no second load while one runs";
    EXPECT_EQ(loads, 1);
    // This ends the running load and also blocks new ones; the title given for that state is then
    // shown.
    footer->endRefreshingWithNoMoreData();
    EXPECT_EQ(footer->displayedText(), "all loaded");
    footer->endRefreshing();
    EXPECT_EQ(footer->state(), RefreshFooter::State::NoMoreData) << "ending a load does not undo no-more-data";
    EXPECT_FALSE(table.scrollToBottomForTesting());
    // Only this reset opens the footer again, so the next scroll makes the second load.
    footer->resetNoMoreData();
    EXPECT_TRUE(table.scrollToBottomForTesting());
    EXPECT_EQ(loads, 2);
}

TEST(UiRefreshTest, HeaderRefreshesOnceUntilEndedAndCanHideItsText)
{
    int refreshes = 0;
    auto header = std::make_shared<RefreshHeader>([&] { ++refreshes; });
    TableView table({0, 0, 320, 400});
    table.setRefreshHeader(header);
    EXPECT_FALSE(header->displayedText().empty());
    // Hiding the label empties the shown text but does not stop the header from refreshing.
    header->setStateLabelHidden(true);
    EXPECT_TRUE(header->displayedText().empty());
    EXPECT_TRUE(table.pullDownForTesting());
    EXPECT_FALSE(table.pullDownForTesting());
    // The second pull was refused because the first refresh still ran; ending it makes the next
    // pull count.
    header->endRefreshing();
    EXPECT_TRUE(table.pullDownForTesting());
    EXPECT_EQ(refreshes, 2);
    // Null takes the old header out of the table, and there is then nothing left to pull.
    table.setRefreshHeader(nullptr);
    EXPECT_FALSE(header->superview());
    EXPECT_FALSE(table.pullDownForTesting());
}

TEST(UiRefreshTest, RowsStackByTheirHeightsAboveTheFooters)
{
    Rows rows;
    // The row of height 0 keeps its index and its cell but takes no room, so row 2 starts at 110 +
    // 0.
    rows.heights = {110, 0, 110};
    TableView table({0, 0, 320, 400});
    table.setDataSource(&rows);
    auto footerView = std::make_shared<View>(Rect {0, 0, 0, 10});
    table.setTableFooterView(footerView);
    // The footer is here only to be placed, so it is given no callback.
    auto footer = std::make_shared<RefreshFooter>(nullptr);
    table.setRefreshFooter(footer);
    table.reloadData();

    EXPECT_EQ(table.cellForRow(1)->frame().height(), 0);
    EXPECT_EQ(table.cellForRow(2)->frame().y(), 110);
    // The rows end at 110 + 0 + 110 = 220, where the table's own footer view starts. With its
    // height of 10, the refresh footer follows at 230.
    EXPECT_EQ(footerView->frame().y(), 220);
    EXPECT_EQ(footer->frame().y(), 230);

    rows.heights[0] = 0;
    // Reloading one row asks for its height again, so the list has to be changed first.
    table.reloadRow(0);
    EXPECT_EQ(table.cellForRow(2)->frame().y(), 0) << "a reloaded row moves the rows below it";
    // Only the last row still has a height, so the content is its 110, the footer view's 10 and
    // the refresh footer.
    EXPECT_EQ(table.contentHeight(), 110 + 10 + footer->frame().height());
}

} // namespace
} // namespace ostrel::platform
