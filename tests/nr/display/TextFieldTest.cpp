/*
 * Checks text fields from raw property words to finished lines, draw items and decoration.
 * Properties go in as 32-bit words, the form in which commands carry them; setting one marks the
 * text as changed, layout() splits it into lines, and prepareDrawing() adds placement, underlines,
 * background and border. Tests declared with TEST need no graphics context, while those on the
 * fixture compare the layout with widths from the context that the field itself measures with. The
 * long paragraph tests hold the layout to a stored result and to a limit on measuring work.
 */
#include "runtime/nr/display/TextField.h"
#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"
#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/SceneTables.h"
#include "tests/graphics/LogCapture.h"
#include "tests/nr/decode/CommandWriter.h"
#include "tests/nr/display/OffscreenTextFixture.h"
#include "tests/nr/display/TextParagraphs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

using namespace ostrel;
using namespace ostrel::nr;

namespace {

// Works for integer properties and for flags, which are passed as 0 or 1; setFloat() is for the
// others.
void set(TextField& field, std::int32_t id, std::int32_t value)
{
    auto word = static_cast<std::uint32_t>(value);
    field.setProperty(id, &word, 1);
}

// Copies the bits of the float. A conversion would store another number, 30 instead of the bit
// pattern of 30.0f.
void setFloat(TextField& field, std::int32_t id, float value)
{
    std::uint32_t word;
    std::memcpy(&word, &value, 4);
    field.setProperty(id, &word, 1);
}

void setText(TextField& field, const std::string& text)
{
    // One word more than the full ones, filled with zeros, so that the text ends in at least one
    // zero byte: "abc" takes one word and "abcd" two.
    std::vector<std::uint32_t> words(text.size() / 4 + 1, 0);
    std::memcpy(words.data(), text.data(), text.size());
    field.setProperty(Text, words.data(), words.size());
}

using TextFieldTest = test::OffscreenTextFixture;

TEST(TextFieldPropertiesTest, DefaultsColoursTextAndFlow)
{
    SceneTables tables;
    std::map<std::string, std::string> fonts {{"Custom", "fonts/custom.ttf"}};
    tables.customFonts = &fonts;
    TextField field(tables);
    // A new field starts at -1, which differs from the 1 that a property change leaves.
    EXPECT_EQ(field.textDirty, -1);
    EXPECT_FLOAT_EQ(field.floatProperty(FontSize), 30);
    EXPECT_FLOAT_EQ(field.floatProperty(FieldWidth), -1);
    EXPECT_EQ(static_cast<std::uint32_t>(field.intProperty(TextColor)), 0xFFFFFFFFu);
    // Stored as sent, without alpha, unlike the text colour above.
    EXPECT_EQ(field.intProperty(BackgroundColor), 0xFFFFFF);
    EXPECT_EQ(field.family(), "Arial");
    ASSERT_EQ(field.runs().size(), 1u);

    struct Colour {
        std::int32_t sent;
        std::uint32_t stored;
    };
    // Colours arrive as RGB and are stored as RGBA with full alpha: 0x00FF00 becomes 0x00FF00FF. A
    // -1 means no colour and is stored as 0, whereas 0 is opaque black, 0xFF. Bits above the low
    // 24 are dropped.
    for (Colour c :
         {Colour {0x00FF00, 0x00FF00FFu}, Colour {-1, 0}, Colour {0x1FFFFFF, 0xFFFFFFFFu}, Colour {0, 0xFFu}}) {
        auto word = static_cast<std::uint32_t>(c.sent);
        field.setProperty(TextColor, &word, 1);
        field.setProperty(StrokeColor, &word, 1);
        EXPECT_EQ(static_cast<std::uint32_t>(field.intProperty(TextColor)), c.stored) << c.sent;
        EXPECT_EQ(static_cast<std::uint32_t>(field.intProperty(StrokeColor)), c.stored) << c.sent;
    }
    EXPECT_EQ(field.textDirty, 1);
    EXPECT_EQ(field.intProperty(LinesStale), 1);

    // Twelve zero bytes for a name of six, so the name is followed by its terminator.
    std::uint32_t family[3] = {};
    std::memcpy(family, "Custom", 6);
    field.setProperty(FontFamily, family, 3);
    EXPECT_EQ(field.family(), "fonts/custom.ttf");
    // Out-of-range ids store nothing.
    std::uint32_t word = 7;
    // LinesStale can be read as a property but not set from outside; the 1 from the earlier
    // changes must survive the 7.
    field.setProperty(LinesStale, &word, 1);
    field.setProperty(400, &word, 1);
    field.setProperty(-1, &word, 1);
    EXPECT_EQ(field.intProperty(LinesStale), 1);

    // A flow of a styled run (inheriting stroke, bold, italic and family) and a plain one.
    test::CommandWriter flow;
    // A run count, then the runs. A styled run is 1, text colour, stroke colour, size, stroke,
    // bold, italic, underline, family, text; a plain one is 0 and its text. A -1 or an empty
    // family means not given.
    flow.i(2).i(1).i(0xFF0000).i(-1).f(20).f(-1).i(-1).i(1).i(1).s("").s("red").i(0).s("plain");
    auto flowBytes = flow.bytes();
    // The writer's output has 8 bytes ahead of the first value; they aren't part of the property
    // and are skipped.
    std::vector<std::uint32_t> words((flowBytes.size() - 8) / 4);
    std::memcpy(words.data(), flowBytes.data() + 8, words.size() * 4);
    set(field, Bold, 1);
    field.setProperty(TextFlow, words.data(), words.size());
    ASSERT_EQ(field.runs().size(), 2u);
    const TextStyle& style = *field.runs()[0].style;
    EXPECT_EQ(field.runs()[0].text, "red");
    EXPECT_EQ(static_cast<std::uint32_t>(style.textColor), 0xFF0000FFu);
    // An absent stroke colour stays -1 in the style, while the absent stroke and bold are filled
    // in from the field as 0 and 1.
    EXPECT_EQ(style.strokeColor, -1);
    EXPECT_FLOAT_EQ(style.size, 20);
    EXPECT_FLOAT_EQ(style.stroke, 0);
    EXPECT_EQ(style.bold, 1);
    EXPECT_EQ(style.italic, 1);
    EXPECT_EQ(style.underline, 1);
    EXPECT_EQ(style.family, "fonts/custom.ttf");
    EXPECT_EQ(field.runs()[1].text, "plain");
    // A null style marks a run drawn with the field's own settings.
    EXPECT_EQ(field.runs()[1].style, nullptr);

    // A run count the words cannot hold stops at their end.
    for (std::size_t cut = 1; cut < words.size(); ++cut) {
        // Tries each shorter prefix, so the data ends once inside every part of a run. The count
        // of 1000 makes the parser rely on the number of words.
        std::vector<std::uint32_t> truncated(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(cut));
        truncated[0] = 1000;
        field.setProperty(TextFlow, truncated.data(), truncated.size());
        EXPECT_LE(field.runs().size(), 2u);
    }
}

TEST(TextFieldPropertiesTest, BreakPositionsKeepClosingPunctuationOnItsLine)
{
    struct Case {
        const char* text;
        // A byte offset, so a three-byte character after "ab" still starts at 2.
        std::int32_t position;
        bool breaks;
    };
    const Case cases[] = {
        {"ab cd", 2, true},
        {"ab.", 2, false},
        {"ab, cd", 2, false},
        {"ab?", 2, false},
        {"ab\xE3\x80\x82", 2, false},            // ideographic full stop
        {"ab\xEF\xBC\x8C", 2, false},            // fullwidth comma
        {"ab\xE3\x81\x8B\xE3\x81\xAA", 2, true}, // Kana shares the full stop's first byte
        {"ab\xE6\xBC\xA2", 2, true},             // a CJK ideograph
    };
    for (const Case& c : cases) {
        std::deque<std::int32_t> positions = textBreakPositions(c.text);
        bool found = std::find(positions.begin(), positions.end(), c.position) != positions.end();
        EXPECT_EQ(found, c.breaks) << c.text;
        // The start and the end of the text are positions too, which gives the layout a first and
        // a last place to cut.
        EXPECT_EQ(positions.front(), 0);
        EXPECT_EQ(positions.back(), static_cast<std::int32_t>(std::string(c.text).size()));
    }
}

TEST(TextFieldPropertiesTest, WithoutARendererTextMeasuresTenAndTheFunctionsLog)
{
    SceneTables tables;
    TextField field(tables);
    LogCapture log;
    setText(field, "abc");
    // The tables have no text context here, so measuring falls back to a width of 10 and a log
    // line.
    field.layout();
    EXPECT_FLOAT_EQ(field.floatProperty(TextWidth), 10);
    EXPECT_TRUE(log.contains("sys_measureTextWidth: renderer is null"));
    // The fallback cuts one character, not zero, so a caller that loops over the rest of the text
    // still moves on.
    EXPECT_EQ(field.cut("abc", field.defaultStyle(), 5), 1);
    EXPECT_TRUE(log.contains("sys_cutTextWithWidth: renderer is null"));
}

TEST_F(TextFieldTest, LineBreaksAndWrapping)
{
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // A pair of different break characters is one break in either order; two equal ones are two
    // breaks with an empty line between.
    const Case breaks[] = {
        {"a\nb", {"a", "b"}},       {"a\r\nb", {"a", "b"}},     {"a\n\rb", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}}, {"a\r\rb", {"a", "", "b"}},
    };
    for (const Case& c : breaks) {
        TextField field(tables);
        setText(field, c.text);
        field.layout();
        EXPECT_EQ(lineTexts(field), c.lines) << c.text;
        EXPECT_EQ(field.intProperty(NumLines), static_cast<std::int32_t>(c.lines.size()));
    }

    // Words wrap at spaces whose prefix fits; closing punctuation never starts a line.
    {
        TextField field(tables);
        // Narrow enough at the default size of 30 to need at least three lines.
        setFloat(field, FieldWidth, 120);
        set(field, WordWrap, 1);
        const std::string text = "one two three, four five. six seven eight";
        setText(field, text);
        field.layout();
        std::vector<std::string> lines = lineTexts(field);
        ASSERT_GE(lines.size(), 3u);
        std::string joined;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            joined += lines[i];
            EXPECT_LE(field.lines()[i].width, 120) << lines[i];
            // Measures the line again as one string, in the same font and size, so the stored
            // width has to match the text actually on the line.
            EXPECT_FLOAT_EQ(field.lines()[i].width, width(lines[i])) << lines[i];
            ASSERT_FALSE(lines[i].empty());
            EXPECT_TRUE(lines[i][0] != '.' && lines[i][0] != ',') << lines[i];
            if (i + 1 < lines.size()) {
                // The space at a break may stay at the end of one line or open the next; either
                // way it isn't lost, as the joined text below confirms.
                EXPECT_TRUE(lines[i].back() == ' ' || lines[i + 1][0] == ' ') << lines[i];
            }
        }
        EXPECT_EQ(joined, text);
        EXPECT_FLOAT_EQ(field.floatProperty(LineHeightSum), 30.0f * static_cast<float>(lines.size()));
    }
    // Without word wrap a long word is cut where the context's cut says.
    {
        TextField field(tables);
        setFloat(field, FieldWidth, 100);
        setText(field, "abcdefghijklmnop");
        field.layout();
        std::vector<std::string> lines = lineTexts(field);
        ASSERT_GE(lines.size(), 2u);
        // The cut depends on the font set in the context, so the field's font and size are set
        // again before asking it directly.
        m_context->nativeSetFontPath(m_fonts["Arial"]);
        m_context->nativeSetFontInfo(30, false, false);
        EXPECT_EQ(lines[0].size(), static_cast<std::size_t>(m_context->cutTextWithWidth("abcdefghijklmnop", 100)));
    }
    // Kana and CJK text wraps between characters.
    {
        TextField field(tables);
        setFloat(field, FieldWidth, 70);
        set(field, WordWrap, 1);
        const std::string text = "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x81\xAA\xE3\x82\xAB\xE3\x83\x8A\xE6\xBC"
                                 "\xA2\xE5\xAD\x97";
        setText(field, text);
        field.layout();
        std::vector<std::string> lines = lineTexts(field);
        ASSERT_GE(lines.size(), 2u);
        std::string joined;
        for (const std::string& line : lines) {
            // The characters in this text take three bytes each, so another remainder would mean a
            // cut inside one.
            EXPECT_EQ(line.size() % 3, 0u) << "whole characters";
            joined += line;
        }
        EXPECT_EQ(joined, text);
    }
}

TEST_F(TextFieldTest, HeightsScrollingAndPlacement)
{
    // A single-line input field is as high as its font.
    {
        TextField field(tables);
        set(field, InputKind, 1);
        setText(field, "a\nb\nc");
        // Multiline is not set, so the two breaks in the text don't add height.
        EXPECT_FLOAT_EQ(field.textHeight(), 30);
    }
    // Two lines with spacing; scrollV 3 on a field that overflows starts at the last line.
    {
        TextField field(tables);
        set(field, Multiline, 1);
        set(field, LineSpacing, 4);
        setFloat(field, FieldHeight, 40);
        set(field, ScrollV, 3);
        setText(field, "top\nbottom");
        // Two lines of 30 and a spacing of 4 between them give 64, more than the field height of
        // 40, so the field can scroll.
        EXPECT_FLOAT_EQ(field.textHeight(), 64);
        field.prepareDrawing();
        ASSERT_FALSE(field.drawItems().empty());
        // Scroll lines count from 1 and there are two, so the 3 is limited to the last line.
        EXPECT_EQ(field.drawItems().front().piece->text, "bottom");
    }
    // Centred text in a wider field; a field of width 0 has no lines.
    {
        TextField field(tables);
        setFloat(field, FieldWidth, 200);
        set(field, TextAlign, 2);
        setText(field, "Hi");
        field.prepareDrawing();
        ASSERT_EQ(field.drawItems().size(), 1u);
        // Half of the space left over, rounded to a whole pixel.
        EXPECT_FLOAT_EQ(field.drawItems()[0].x, std::round((200 - width("Hi")) / 2));
        setFloat(field, FieldWidth, 0);
        field.layout();
        EXPECT_EQ(field.intProperty(NumLines), 0);
    }
}

TEST_F(TextFieldTest, BorderedUnderlinedTextAndItsDecoration)
{
    TextField field(tables);
    set(field, Border, 1);
    set(field, BorderColor, 0x0000FF);
    set(field, Background, 1);
    test::CommandWriter flow;
    // One styled run: green, underlined, with size, stroke, bold, italic and family not given.
    flow.i(1).i(1).i(0x00FF00).i(-1).f(-1).f(-1).i(-1).i(-1).i(1).s("").s("Hello");
    auto bytes = flow.bytes();
    std::vector<std::uint32_t> words((bytes.size() - 8) / 4);
    std::memcpy(words.data(), bytes.data() + 8, words.size() * 4);
    field.setProperty(TextFlow, words.data(), words.size());
    field.prepareDrawing();

    const float textWidth = width("Hello");
    EXPECT_FLOAT_EQ(field.floatProperty(TextWidth), textWidth);
    // Measured size plus the border, then four pixels of margin.
    EXPECT_FLOAT_EQ(field.textureRect.x, -2);
    // The border adds 2 to the measured width, the sum is rounded up, and the margin of 4 is
    // split, which puts x at -2. The height works the same way: 30 + 2 + 4 = 36.
    EXPECT_FLOAT_EQ(field.textureRect.width, std::ceil(textWidth + 2) + 4);
    EXPECT_FLOAT_EQ(field.textureRect.height, std::ceil(30.0f + 2) + 4);
    ASSERT_EQ(field.underlines().size(), 1u);
    // The underline takes the colour of its run, not that of the field.
    EXPECT_EQ(field.underlines()[0].colour, 0x00FF00FFu);
    EXPECT_FLOAT_EQ(field.underlines()[0].width, textWidth);

    Graphics* decoration = field.decoration();
    ASSERT_NE(decoration, nullptr);
    EXPECT_EQ(decoration->drawId, field.id());
    // Fatal on failure, because the lines below index the paths and cast them to types that depend
    // on this order.
    ASSERT_EQ(decoration->paths().size(), 3u) << "background, border, underline";
    EXPECT_EQ(static_cast<SolidFillPath&>(*decoration->paths()[0]).colour, 0xFFFFFFFFu);
    // The background covers the measured width: the field's width is automatic.
    EXPECT_EQ(decoration->paths()[0]->commands,
              (std::vector<float> {MoveTo, 0, 0, LineTo, textWidth, 0, LineTo, textWidth, 30, LineTo, 0, 30, LineTo, 0,
                                   0}));
    EXPECT_EQ(static_cast<StrokePath&>(*decoration->paths()[1]).colour, 0x0000FFFFu);
    EXPECT_EQ(static_cast<StrokePath&>(*decoration->paths()[2]).colour, 0x00FF00FFu);
    EXPECT_EQ(static_cast<StrokePath&>(*decoration->paths()[2]).thickness, 2);
    Rect bounds;
    decoration->measureContentBounds(bounds);
    // The decoration must cover the same width as the field's texture, or the two would not line
    // up.
    EXPECT_FLOAT_EQ(bounds.width, field.textureRect.width);

    // While typing an input field shows only its background and border.
    set(field, InputKind, 1);
    // Text and underline disappear while the user types, so the three paths become two. The
    // decoration pointer from before is still the field's decoration.
    field.setTyping(true);
    field.prepareDrawing();
    EXPECT_TRUE(field.drawItems().empty());
    EXPECT_EQ(decoration->paths().size(), 2u);
}

// Every line as "width height count: [piece width]...", one per row.
std::string dumpLines(const TextField& field)
{
    std::string out;
    char number[64];
    for (const TextLine& line : field.lines()) {
        // The stored file was written in this format, so a change to the precision or the spacing
        // makes the comparison fail.
        std::snprintf(number, sizeof number, "%.3f %.1f %d:", line.width, line.height, line.count);
        out += number;
        for (const TextPiece& piece : line.pieces) {
            std::snprintf(number, sizeof number, "%.3f", piece.width);
            out += " [" + piece.text + " " + number + "]";
        }
        out += "\n";
    }
    return out;
}

// A text flow of three runs cut from `text`: plain, large and bold, small.
std::vector<std::uint32_t> flowOf(const std::string& text)
{
    // Three parts of about equal length in bytes; the last takes the remainder.
    const std::size_t third = text.size() / 3;
    // Whole UTF-8 characters on each side of a cut.
    auto boundary = [&text](std::size_t at) {
        // Bytes of the form 10xxxxxx continue a character, so the cut moves forward to the next
        // first byte. A cut at byte 1 of a three-byte character moves to byte 3.
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
        return at;
    };
    // Moving forward keeps the order, so a is not greater than b and the subtraction below can't
    // wrap around.
    const std::size_t a = boundary(third), b = boundary(2 * third);
    test::CommandWriter flow;
    flow.i(3).i(0).s(text.substr(0, a));
    // Size 44 and bold in red, so lines that mix this run with its neighbours have pieces of
    // different heights and widths.
    flow.i(1).i(0xFF0000).i(-1).f(44).f(-1).i(1).i(-1).i(0).s("").s(text.substr(a, b - a));
    flow.i(1).i(-1).i(-1).f(16).f(-1).i(-1).i(-1).i(1).s("").s(text.substr(b));
    auto bytes = flow.bytes();
    std::vector<std::uint32_t> words((bytes.size() - 8) / 4);
    std::memcpy(words.data(), bytes.data() + 8, words.size() * 4);
    return words;
}

// Lines of long paragraphs, against what the layout gave before it was made linear
// (tests/nr/expected/text-layout-lines.txt): wrapping at breaks, cutting without word wrap,
// a column narrower than some characters, a flow of styles, and no width at all.
TEST_F(TextFieldTest, LongParagraphsKeepTheirLines)
{
    struct Case {
        const char* name;
        // A width of -1 means automatic: the field grows with its text and lines end at the breaks
        // in the text.
        float width;
        std::int32_t wrap;
        std::size_t bytes;
        bool flow;
    };
    const Case cases[] = {
        {"wrap-300", 300, 1, 4000, false}, {"cut-200", 200, 0, 3000, false},  {"wrap-25", 25, 1, 1200, false},
        {"flow-250", 250, 1, 3000, true},  {"automatic", -1, 1, 1500, false},
    };
    std::string actual;
    for (const Case& c : cases) {
        TextField field(tables);
        setFloat(field, FieldWidth, c.width);
        set(field, WordWrap, c.wrap);
        // The stored lines belong to exactly these arguments; changing the size or the numbers
        // gives another text and needs a new expected file.
        const std::string text = test::textParagraphs(c.bytes, static_cast<std::uint32_t>(c.bytes), 60);
        if (c.flow) {
            std::vector<std::uint32_t> words = flowOf(text);
            field.setProperty(TextFlow, words.data(), words.size());
        } else {
            setText(field, text);
        }
        field.layout();
        actual += std::string("# ") + c.name + "\n" + dumpLines(field);
    }
    // Without the variable the path is relative to the working directory, so the test then has to
    // be started from the source root.
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    const std::string path = std::string(source ? source : ".") + "/tests/nr/expected/text-layout-lines.txt";
    std::string expected;
    // Read in binary mode so that the bytes compare exactly. A file that can't be opened leaves
    // expected empty.
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            expected.append(buffer, n);
        std::fclose(file);
    }
    if (actual != expected) {
        // Kept on a mismatch so that the two files can be compared line by line.
        if (FILE* file = std::fopen("text-layout-lines.actual.txt", "wb")) {
            std::fwrite(actual.data(), 1, actual.size(), file);
            std::fclose(file);
        }
    }
    // Tells a missing or empty file apart from a changed layout and names the path that was tried.
    ASSERT_FALSE(expected.empty()) << path;
    // Compares with EXPECT_TRUE because EXPECT_EQ would print both long texts on failure.
    EXPECT_TRUE(actual == expected) << "see text-layout-lines.actual.txt in the test's directory";
}

// Each wrapped line is measured on its own, not with the rest of the paragraph: twice the
// paragraph costs about twice the bytes measured.
TEST_F(TextFieldTest, LayoutWorkGrowsWithTheTextNotItsSquare)
{
    std::size_t work[2] = {};
    const std::size_t sizes[2] = {6000, 12000};
    for (int i = 0; i < 2; ++i) {
        TextField field(tables);
        setFloat(field, FieldWidth, 300);
        set(field, WordWrap, 1);
        setText(field, test::textParagraphs(sizes[i], 7, 0));
        field.layout();
        // Makes sure that there are enough wrapped lines for repeated measuring of the rest to
        // show up.
        ASSERT_GT(field.intProperty(NumLines), 100);
        work[i] = field.layoutMeasuredBytes();
        // An upper limit for one size: 6000 bytes of text may cost fewer than 240000 measured
        // bytes.
        EXPECT_LT(work[i], 40 * sizes[i]) << sizes[i] << " bytes of text";
    }
    // Linear work gives a ratio near 2 and quadratic work one near 4, so 2.5 separates them.
    // Counting bytes instead of time keeps the result independent of the machine.
    EXPECT_LT(static_cast<double>(work[1]) / static_cast<double>(work[0]), 2.5);
}

TEST_F(TextFieldTest, TextCommandsThroughTheDecoder)
{
    DisplayList list(tables);
    TextField field(tables);
    test::CommandWriter w;
    // The number after the field id counts the words of the value that follows the property id:
    // the five letters here need two, a float needs one.
    w.i(151).i(field.id()).i(2).i(Text).s("Hello");
    w.i(151).i(field.id()).i(1).i(FieldWidth).f(300);
    w.i(151).i(field.id()).i(2).i(FontFamily).s("Fixed");
    w.i(137).i(field.id()).i(1);
    auto bytes = w.bytes();
    list.applyCommandBuffer(bytes.data(), bytes.size());
    EXPECT_EQ(field.text(), "Hello");
    EXPECT_FLOAT_EQ(field.getWidth(), 300);
    // The family sent is a name; the field looks it up in the custom fonts and answers with the
    // file's path.
    EXPECT_EQ(field.family(), m_fonts["Fixed"]);
    EXPECT_TRUE(field.typing);
    EXPECT_EQ(field.textDirty, 1);

    // Cleared so that the 1 below can only come from the next command.
    field.textDirty = 0;
    test::CommandWriter dispose;
    // Command 149 marks the text for drawing and its lines for a new layout; the field itself
    // remains and can still be read.
    dispose.i(149).i(field.id());
    bytes = dispose.bytes();
    list.applyCommandBuffer(bytes.data(), bytes.size());
    EXPECT_EQ(field.textDirty, 1);
    EXPECT_EQ(field.intProperty(LinesStale), 1);
}

} // namespace
