/*
 * Drives a collection view, a dropdown menu, an image and a table view directly, without a window
 * or touches. The lists pull their content from small data sources defined here, whose public
 * fields a test edits between calls to see when the view asks again. Picks come back through the
 * same objects, so the recorded indexes show which selections were reported and which were
 * refused. A data source stays on the test's stack and is declared before the view that is given
 * its address.
 */
#include "platform/ui/CollectionView.h"
#include "platform/ui/DropdownMenu.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

namespace ostrel::platform {
namespace {

class Items : public CollectionViewDataSource {
public:
    // Read through numberOfItems, so a change shows in the collection only after reloadData.
    int count = 0;
    std::vector<int> picked;
    int numberOfItems(CollectionView&) override { return count; }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& collection, int) override
    {
        // Cells come from the factory registered under this same name, so registerCell has to run
        // before the first reload.
        return collection.dequeueReusableCell("item");
    }
    void didSelectItem(CollectionView&, int item) override { picked.push_back(item); }
};

TEST(UiCollectionViewTest, FlowLayoutWrapsLinesAndSelectsOneItem)
{
    Items items;
    items.count = 5;
    CollectionView collection({0, 0, 300, 400});
    // Items are 125 x 50 with 20 between neighbours and 10 between lines: the second item starts
    // at 125 + 20 = 145, the second line at 50 + 10 = 60.
    collection.setLayout({{125, 50}, 20, 10});
    collection.registerCell("item", [] { return std::make_shared<CollectionViewCell>(); });
    collection.setDataSource(&items);
    collection.reloadData();

    ASSERT_EQ(collection.numberOfItems(), 5);
    // Two items of 125 with 20 between fit in 300; the third starts the next line.
    EXPECT_EQ(collection.cellForItem(1)->frame(), (Rect {145, 0, 125, 50}));
    EXPECT_EQ(collection.cellForItem(2)->frame(), (Rect {0, 60, 125, 50}));
    // Item 4 is alone on the third line, at 2 * (50 + 10) = 120.
    EXPECT_EQ(collection.cellForItem(4)->frame().y(), 120);

    EXPECT_TRUE(collection.selectItemForTesting(3));
    EXPECT_TRUE(collection.selectItemForTesting(1));
    // Five items have the indexes 0 to 4, so 5 is refused and must leave no entry in picked.
    EXPECT_FALSE(collection.selectItemForTesting(5));
    EXPECT_EQ(items.picked, (std::vector<int> {3, 1}));
    // Only one item is selected at a time: picking 1 took the selection from 3.
    EXPECT_FALSE(collection.cellForItem(3)->isSelected());
    EXPECT_TRUE(collection.cellForItem(1)->isSelected());

    // Holding the cell keeps the object alive over the reload, so the check below looks at the
    // very cell that was selected.
    auto reused = collection.cellForItem(1);
    items.count = 2;
    collection.reloadData();
    EXPECT_EQ(collection.selectedItem(), -1);
    EXPECT_FALSE(reused->isSelected()) << "a reload clears the selection";
    EXPECT_EQ(collection.numberOfItems(), 2);
}

class Options : public DropdownMenuDataSource, public DropdownMenuDelegate {
public:
    std::vector<std::string> titles;
    std::vector<int> picked;
    int numberOfOptionsInDropdownMenu(DropdownMenu&) override { return static_cast<int>(titles.size()); }
    // The index is not checked here; it has to be below the count given by
    // numberOfOptionsInDropdownMenu.
    std::string titleForOption(DropdownMenu&, int index) override { return titles[static_cast<std::size_t>(index)]; }
    void dropdownMenuDidSelectOption(DropdownMenu&, int index) override { picked.push_back(index); }
};

TEST(UiDropdownMenuTest, OpensWithTheCurrentOptionsAndReportsThePick)
{
    Options options;
    options.titles = {"a", "b"};
    DropdownMenu menu({0, 0, 100, 30});
    menu.setDataSource(&options);
    menu.setDelegate(&options);
    menu.setTitle("a");

    menu.toggle();
    ASSERT_EQ(menu.options().size(), 2u);
    EXPECT_EQ(menu.options()[1].title, "b");
    // An option is as high as the menu's own frame, here 30.
    EXPECT_EQ(menu.options()[1].height, 30);
    menu.toggle();
    EXPECT_FALSE(menu.isOpen());

    // The menu is closed and is not told of the new titles. The old list had only two entries, so
    // picking index 2 works only if opening asks the data source again.
    options.titles = {"x", "y", "z"};
    EXPECT_TRUE(menu.selectOptionForTesting(2)) << "opens with the options asked afresh";
    EXPECT_FALSE(menu.isOpen());
    // Three titles end at index 2; the refused pick must not reach the delegate, which is why
    // picked holds a single entry.
    EXPECT_FALSE(menu.selectOptionForTesting(3));
    EXPECT_EQ(options.picked, (std::vector<int> {2}));
    EXPECT_EQ(menu.displayedText(), "z") << "the title shows the pick";
}

TEST(UiImageTest, ResizableCopyKeepsThePictureAndTakesTheCaps)
{
    // Two pixels of four bytes each make the 8 bytes.
    auto image = Image::imageWithPixels(2, 1, 1, std::vector<std::uint8_t>(8, 255));
    ASSERT_TRUE(image);
    auto resizable = image->resizableImageWithCapInsets({0, 36, 0, 179}, Image::ResizingMode::Stretch);
    // The caps go to a copy; the picture it was made from stays as it was.
    EXPECT_FALSE(image->isResizable());
    EXPECT_TRUE(resizable->isResizable());
    // The caps are far larger than the 2 x 1 picture and still come back unchanged, neither
    // clamped nor scaled.
    EXPECT_EQ(resizable->capInsets(), (EdgeInsets {0, 36, 0, 179}));
    EXPECT_EQ(resizable->resizingMode(), Image::ResizingMode::Stretch);
    EXPECT_EQ(resizable->size(), image->size());
    EXPECT_EQ(resizable->pixelAt(1, 0), image->pixelAt(1, 0));
}

class TextRows : public TableViewDataSource {
public:
    std::vector<std::string> texts;
    int numberOfRows(TableView&) override { return static_cast<int>(texts.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, int row) override
    {
        auto cell = std::make_shared<TableViewCell>();
        auto label = std::make_shared<Label>(Rect {10, 8, 100, 20});
        // Zero lifts the limit on lines. A label starts with one line, and then the long text
        // could not make its row taller.
        label->setNumberOfLines(0);
        label->setText(texts[static_cast<std::size_t>(row)]);
        cell->addSubview(label);
        return cell;
    }
};

TEST(UiTableViewTest, AutomaticRowsTakeTheHeightOfTheirText)
{
    TextRows rows;
    // Two words of 40 letters; built in place, as GCC 12 misreads the bounds of a concatenation.
    std::string twoWords(81, 'w');
    // Turning the letter at index 40 into a blank leaves 40 + 1 + 40 characters, and so one place
    // to wrap.
    twoWords[40] = ' ';
    rows.texts = {"short", twoWords};
    TableView table({0, 0, 320, 400});
    table.setRowHeight(TableView::kAutomaticDimension);
    table.setDataSource(&rows);
    table.reloadData();
    const double one = table.cellForRow(0)->frame().height();
    const double two = table.cellForRow(1)->frame().height();
    // The label starts 8 below the top of its cell, so a row that counts the text has to be higher
    // than that.
    EXPECT_GT(one, 8);
    EXPECT_GT(two, one) << "a wrapped text makes a taller row";
    // Rows stack without a gap, so the second starts exactly where the first ends.
    EXPECT_EQ(table.cellForRow(1)->frame().y(), one);
}

} // namespace
} // namespace ostrel::platform
