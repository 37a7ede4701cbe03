/*
 * Checks coloured text from the string up to the label and its measured size. An attributed string
 * is edited step by step, each edit starting from the text and runs the last one left. Label
 * colours come from a run where there is one and from the text colour elsewhere. Sizes are
 * compared as multiples of the measured line height, so no font metrics are written into the
 * expectations.
 */
#include "platform/text/TextLayout.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

using namespace ostrel::platform;

namespace {

using TextRun = AttributedString::Run;
const Color labelWhite = Color::whiteColor();
const Color labelYellow = Color::yellowColor();
const Color labelRed = Color::redColor();

TEST(UiLabelTest, AttributedTextRunsAppendDeleteAndRecolour)
{
    AttributedString log;
    log.append(AttributedString("info\n", labelWhite));
    log.append(AttributedString("warn\n", labelYellow));
    log.append(AttributedString("plain"));
    log.append(AttributedString("err\n", labelRed));
    EXPECT_EQ(log.text(), "info\nwarn\nplainerr\n");
    // A run is start, length, colour. The uncoloured "plain" fills positions 10 to 14 and gets no
    // run, which leaves a gap before 15.
    EXPECT_EQ(log.runs(), (std::vector<TextRun> {{0, 5, labelWhite}, {5, 5, labelYellow}, {15, 4, labelRed}}));
    EXPECT_EQ(log.colorAt(12), std::nullopt);

    // Expiring the oldest line cuts its length from the front and shifts the rest.
    log.deleteCharacters(0, 5);
    EXPECT_EQ(log.text(), "warn\nplainerr\n");
    // Both remaining runs move forward by the 5 characters cut: 5 becomes 0 and 15 becomes 10.
    EXPECT_EQ(log.runs(), (std::vector<TextRun> {{0, 5, labelYellow}, {10, 4, labelRed}}));

    // A cut through the middle of runs keeps what is left of each.
    log.deleteCharacters(3, 9);
    EXPECT_EQ(log.text(), "warr\n");
    // Positions 3 to 11 go. Yellow keeps its first 3 characters; red, which covered 10 to 13,
    // keeps 12 and 13, now at 3 and 4.
    EXPECT_EQ(log.runs(), (std::vector<TextRun> {{0, 3, labelYellow}, {3, 2, labelRed}}));

    // The range takes the last yellow and the first red character, so both neighbours shrink by
    // one.
    log.setColor(2, 2, labelWhite);
    EXPECT_EQ(log.runs(), (std::vector<TextRun> {{0, 2, labelYellow}, {2, 2, labelWhite}, {4, 1, labelRed}}));
    // The length is cut to the 5 characters there are, and the covered runs merge into one.
    log.setColor(0, 100, labelRed);
    EXPECT_EQ(log.runs(), (std::vector<TextRun> {{0, 5, labelRed}}));
    log.deleteCharacters(4, 100);
    // A start behind the end of the text, here 10 of 4, deletes nothing.
    log.deleteCharacters(10, 1);
    EXPECT_EQ(log.text(), "warr");
    log.deleteCharacters(0, 4);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(log.runs().empty());
}

TEST(UiLabelTest, LabelTextColoursAndLines)
{
    Label label({0, 0, 130, 26});
    EXPECT_EQ(label.numberOfLines(), 1);
    label.setTextColor(labelWhite);
    label.setFontSize(9.75);
    label.setNumberOfLines(2);
    label.setText("FPS: 60 / 59\nDraw: 12");
    EXPECT_EQ(label.displayedText(), "FPS: 60 / 59\nDraw: 12");
    // Plain text carries no runs, so each position falls back to the label's text colour, and a
    // later change of that colour shows at once.
    EXPECT_TRUE(label.attributedText().runs().empty());
    EXPECT_EQ(label.colorAt(0), labelWhite);
    label.setTextColor(Color::orangeColor());
    EXPECT_EQ(label.colorAt(3), Color::orangeColor());

    AttributedString shown("a\n", labelYellow);
    shown.append(AttributedString("b\n"));
    label.setAttributedText(shown);
    EXPECT_EQ(label.text(), "a\nb\n");
    EXPECT_EQ(label.colorAt(0), labelYellow);
    // Position 2 is the "b", appended without a colour, so the label's orange shows through.
    EXPECT_EQ(label.colorAt(2), Color::orangeColor());
    // Plain text drops the runs.
    label.setText("x");
    EXPECT_EQ(label.colorAt(0), Color::orangeColor());
}

TEST(UiLabelTest, MeasuredSizes)
{
    double line = TextLayout::lineHeight(12);
    // A maxWidth of 0 means no width limit and lines of 0 no line limit; expectedLines is counted
    // in line heights.
    struct Case {
        const char* text;
        double maxWidth;
        int lines;
        double expectedLines;
    };
    // A break at the very end adds no line, so "two\nlines\n" counts 2, while an empty line in the
    // middle counts, so "a\n\nb" makes 3. A word without blanks is broken to fit the width, and a
    // line limit cuts the five wrapped lines to 2.
    const Case cases[] = {
        {"", 0, 0, 0},
        {"one line", 0, 0, 1},
        {"ends with a break\n", 0, 0, 1},
        {"two\nlines\n", 0, 0, 2},
        {"a\n\nb", 0, 0, 3},
        {"wraps at the blanks between words", 60, 0, 5},
        {"wraps at the blanks between words", 60, 2, 2},
        {"averyveryverylongwordwithoutblanks", 60, 0, 4},
    };
    for (const Case& c : cases) {
        Size s = TextLayout::measure(c.text, 12, {c.maxWidth, 0}, c.lines);
        EXPECT_EQ(s.height, c.expectedLines * line) << c.text;
        if (c.maxWidth > 0) {
            EXPECT_LE(s.width, c.maxWidth) << c.text;
        }
    }
    // Wider characters, wider text; whole lines only under a height limit.
    EXPECT_GT(TextLayout::measure("日本語", 12, {}).width, TextLayout::measure("abc", 12, {}).width);
    // Room for 2.5 lines holds two whole ones; the third is left out rather than cut.
    EXPECT_EQ(TextLayout::measure("a\nb\nc", 12, {0, line * 2.5}).height, line * 2);
    // The largest float stands for an unlimited height.
    EXPECT_EQ(TextLayout::measure("a\nb\nc", 12, {0, 3.4028234663852886e38}).height, line * 3);

    Label label({5, 6, 0, 0});
    label.setFontSize(12);
    label.setNumberOfLines(0);
    label.setText("x\ny");
    // The label starts with no size at all; fitting sets width and height and leaves the origin
    // alone.
    label.sizeToFit();
    EXPECT_EQ(label.frame().origin, (Point {5, 6}));
    EXPECT_EQ(label.frame().height(), 2 * line);
    EXPECT_GT(label.frame().width(), 0);
}

} // namespace
