/*
 * Checks a table view that reuses its cells and a countdown shown on a button. The table asks its
 * data source for rows, and the source takes cells back from the table, which makes new ones
 * through a registered factory. The countdown runs on the manual clock, so seconds pass only when
 * advanced.
 */
#include "platform/loop/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/CountDown.h"
#include "platform/ui/TableView.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

namespace ostrel::platform {
namespace {

using namespace std::chrono_literals;

class TableRows : public TableViewDataSource {
public:
    std::vector<std::string> texts;
    int made = 0;
    std::vector<int> selected;
    int numberOfRows(TableView&) override { return static_cast<int>(texts.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, int row) override
    {
        // This relies on "row" being registered with a factory whose cells have a label as first
        // subview; without either, the lines below would dereference null or an empty list's
        // front.
        auto cell = table.dequeueReusableCell("row");
        auto label = std::dynamic_pointer_cast<Label>(cell->subviews().front());
        label->setText(texts[static_cast<std::size_t>(row)]);
        return cell;
    }
    void didSelectRow(TableView&, int row) override { selected.push_back(row); }
};

TEST(UiTableViewTest, ReloadsAllOrOneRowReusingCells)
{
    auto table = std::make_shared<TableView>(Rect {0, 0, 300, 400});
    TableRows rows;
    rows.texts = {"a", "b"};
    table->registerCell("row", [&] {
        ++rows.made;
        auto cell = std::make_shared<TableViewCell>();
        cell->addSubview(std::make_shared<Label>());
        return cell;
    });
    table->setRowHeight(55);
    table->setDataSource(&rows);
    EXPECT_FALSE(table->dequeueReusableCell("unknown"));
    table->reloadData();
    ASSERT_EQ(table->numberOfRows(), 2);
    // Rows are stacked by the fixed height, so row 1 starts at 1 * 55.
    EXPECT_EQ(table->cellForRow(1)->frame(), (Rect {0, 55, 300, 55}));
    rows.texts = {"c", "d", "e"};
    // The source now has three texts, but reloading one row refreshes that row only: the count
    // stays 2 and row 0 still shows "a".
    table->reloadRow(1);
    EXPECT_EQ(rows.made, 2) << "one row again, in its own reused cell";
    EXPECT_EQ(table->numberOfRows(), 2);
    EXPECT_EQ(table->cellForRow(1)->subviews().front()->displayedText(), "d");
    EXPECT_EQ(table->cellForRow(0)->subviews().front()->displayedText(), "a");
    table->reloadData();
    EXPECT_EQ(rows.made, 3) << "two reused cells and one new one";
    EXPECT_EQ(table->numberOfRows(), 3);
    EXPECT_EQ(table->subviews().size(), 3u);
    EXPECT_TRUE(table->selectRowForTesting(2));
    EXPECT_FALSE(table->selectRowForTesting(3));
    EXPECT_EQ(rows.selected, std::vector<int> {2});
}

TEST(UiCountDownTest, RestartReplacesTheRunningCount)
{
    test::SteppedLoop loop;
    RunLoop::main().useManualClockForTesting();
    auto button = std::make_shared<Button>();
    int finished = 0;
    auto title = [](int left) { return std::to_string(left); };
    CountDown::start(button, 3, title, [&](Button&) { ++finished; });
    RunLoop::main().advanceClockForTesting(1s);
    EXPECT_EQ(button->titleForState(Button::State::Normal), "2");
    CountDown::start(button, 3, title, [&](Button&) { finished += 10; });
    RunLoop::main().advanceClockForTesting(2s);
    // Three seconds have passed since the first start, so the replaced count would have finished
    // here and added 1. The final total of 10, not 11, shows that it did not.
    EXPECT_EQ(button->titleForState(Button::State::Normal), "1");
    EXPECT_TRUE(CountDown::isCounting(*button));
    RunLoop::main().advanceClockForTesting(1s);
    EXPECT_EQ(finished, 10) << "only the newer count finishes";
    EXPECT_FALSE(CountDown::isCounting(*button));
    std::weak_ptr<Button> weak = button;
    button.reset();
    EXPECT_FALSE(weak.lock()) << "a finished count lets go of its button";
}

} // namespace
} // namespace ostrel::platform
