#include "platform/text/TextFont.h"
#include "platform/text/ComposedText.h"
#include "platform/text/GraphicsFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

using namespace ostrel::platform;

namespace {

const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opaque pixels and the leftmost inked column of a drawn line.
struct Ink {
    int pixels = 0;
    int left = -1;
};

Ink inkOf(const std::vector<std::uint8_t>& rgba, int width)
{
    Ink ink;
    for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
        if (rgba[i * 4 + 3] > 0) {
            ++ink.pixels;
            int x = static_cast<int>(i % static_cast<std::size_t>(width));
            ink.left = ink.left < 0 ? x : std::min(ink.left, x);
        }
    }
    return ink;
}

} // namespace

TEST(GraphicsFontTest, AFontFileGivesItsPostScriptNameAndOtherBytesGiveNothing)
{
    auto font = GraphicsFont::create(readFile(kDejaVuSans));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->postScriptName(), "DejaVuSans");
    EXPECT_EQ(font->familyName(), "DejaVu Sans");
    EXPECT_FALSE(GraphicsFont::create({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'}));
    EXPECT_FALSE(GraphicsFont::create({}));
}

TEST(GraphicsFontTest, ARegisteredFontIsFoundByItsNamesUntilUnregistered)
{
    // A second copy of the same font stands for a game's own font file.
    auto font = GraphicsFont::create(readFile("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"));
    ASSERT_TRUE(font);
    std::string error;
    ASSERT_TRUE(registerGraphicsFont(font, &error)) << error;
    auto byName = TextFont::fromFamily("DejaVuSerif", 20, false, false);
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->familyName(), "DejaVu Serif");

    auto twin = GraphicsFont::create(readFile("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"));
    EXPECT_FALSE(registerGraphicsFont(twin, &error));
    EXPECT_NE(error.find("DejaVuSerif"), std::string::npos);

    // Once the first is unregistered the name is free again.
    unregisterGraphicsFont(*font);
    EXPECT_TRUE(registerGraphicsFont(twin, &error)) << error;
    unregisterGraphicsFont(*twin);
}

TEST(TextFontTest, FamiliesMapOntoTheInstalledFonts)
{
    struct Case {
        const char* family;
        const char* expected;
    };
    // Latin families draw with the Arial-, Times- and Courier-metric faces a browser uses, so
    // text measures and wraps as it does there.
    const Case cases[] = {
        {"Songti SC", "WenQuanYi Zen Hei"},
        {"Songti TC", "WenQuanYi Zen Hei"},
        {"PingFang SC", "WenQuanYi Zen Hei"},
        {"PingFang TC", "WenQuanYi Zen Hei"},
        {"sans-serif", "Liberation Sans"},
        {"Arial", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},
        {"serif", "Liberation Serif"},
        {"Times New Roman", "Liberation Serif"},
        {"monospace", "Liberation Mono"},
        {"Courier New", "Liberation Mono"},
        {"DejaVu Sans", "DejaVu Sans"},
        {"No Such Family", "Liberation Sans"},
        // A CSS list: the first family there, quoted or not; none there, what the first gets.
        {"\"No Such Family\", monospace", "Liberation Mono"},
        {"'Courier New', serif", "Liberation Mono"},
        {"No Such Family, \"DejaVu Serif\"", "DejaVu Serif"},
        {"No Such Family, Also Missing", "Liberation Sans"},
    };
    for (const Case& c : cases) {
        auto font = TextFont::fromFamily(c.family, 16, false, false);
        ASSERT_TRUE(font) << c.family;
        EXPECT_EQ(font->familyName(), c.expected) << c.family;
        EXPECT_GT(font->ascent(), 0);
        EXPECT_GT(font->descent(), 0);
        // The em box is the size, split at the baseline.
        EXPECT_NEAR(font->emAscent() + font->emDescent(), 16, 1e-9) << c.family;
        EXPECT_GT(font->emAscent(), font->emDescent()) << c.family;
    }
}

TEST(TextFontTest, BoldUsesABoldFaceOrEmboldensAndMeasuresWider)
{
    for (const char* family : {"Arial", "Songti SC"}) {
        auto regular = TextFont::fromFamily(family, 20, false, false);
        auto bold = TextFont::fromFamily(family, 20, true, false);
        ASSERT_TRUE(regular && bold);
        EXPECT_TRUE(bold->isBold());
        EXPECT_GT(bold->measure("Hello 中文"), regular->measure("Hello 中文")) << family;
    }
}

TEST(TextFontTest, InvalidSizesMakeNoFont)
{
    for (double size : {0.0, -3.0, std::nan(""), double(INFINITY), 1e9})
        EXPECT_FALSE(TextFont::fromFamily("Arial", size, false, false)) << size;
}

TEST(TextLineTest, ChineseInALatinFamilyDrawsWithTheChineseFont)
{
    auto font = TextFont::fromFamily("Arial", 24, false, false);
    TextLine line;
    font->layout("中文", line);
    ASSERT_TRUE(line.hasGlyphs());
    EXPECT_NEAR(line.width(), 48, 1); // two full-width characters
    int w = static_cast<int>(std::ceil(line.width())), h = static_cast<int>(std::ceil(line.ascent() + line.descent()));
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h * 4));
    ASSERT_TRUE(line.draw(pixels.data(), w, h, 0, line.ascent(), 0, 0, 0, false, 0));
    EXPECT_GT(inkOf(pixels, w).pixels, 100);
}

TEST(TextLineTest, FilledPixelsArePremultipliedAndAStrokeWidensTheInk)
{
    auto font = TextFont::fromFamily("Arial", 30, false, false);
    TextLine line;
    font->layout("Il", line);
    int w = 60, h = 50;
    std::vector<std::uint8_t> fill(static_cast<std::size_t>(w * h * 4)), stroke(fill.size());
    ASSERT_TRUE(line.draw(fill.data(), w, h, 10, 40, 255, 128, 0, false, 0));
    ASSERT_TRUE(line.draw(stroke.data(), w, h, 10, 40, 255, 128, 0, true, 4));
    for (std::size_t i = 0; i < fill.size(); i += 4) {
        ASSERT_LE(fill[i], fill[i + 3]);
        ASSERT_LE(fill[i + 1], fill[i + 3]);
        ASSERT_EQ(fill[i + 2], 0);
    }
    Ink filled = inkOf(fill, w), stroked = inkOf(stroke, w);
    EXPECT_GT(stroked.pixels, filled.pixels);
    // Round caps reach half the line width past the glyph's edge.
    EXPECT_NEAR(filled.left - stroked.left, 2, 1);
}

TEST(TextLineTest, ItalicSkewsTheGlyphsToTheRightAtTheTop)
{
    auto upright = TextFont::fromFamily("Arial", 40, false, false);
    auto italic = TextFont::fromFamily("Arial", 40, false, true);
    TextLine a, b;
    upright->layout("l", a);
    italic->layout("l", b);
    EXPECT_DOUBLE_EQ(a.width(), b.width());
    int w = 40, h = 50;
    std::vector<std::uint8_t> pa(static_cast<std::size_t>(w * h * 4)), pb(pa.size());
    a.draw(pa.data(), w, h, 5, 45, 0, 0, 0, false, 0);
    b.draw(pb.data(), w, h, 5, 45, 0, 0, 0, false, 0);
    // Top rows: the italic stem stands further right.
    auto leftOfRow = [w](const std::vector<std::uint8_t>& p, int row) {
        for (int x = 0; x < w; ++x)
            if (p[static_cast<std::size_t>((row * w + x) * 4 + 3)] > 128)
                return x;
        return -1;
    };
    int row = 45 - 25;
    EXPECT_GE(leftOfRow(pb, row) - leftOfRow(pa, row), 3);
}

TEST(ComposedTextTest, RangesKeepSurrogatePairsAndCombiningSequencesWhole)
{
    struct Case {
        const char* text;
        std::size_t length;
        std::size_t index;
        std::size_t start, end;
    };
    const Case cases[] = {
        {"abc", 3, 1, 1, 2},
        {"a\xF0\x9F\x98\x80"
         "b",
         4, 2, 1, 3},                             // U+1F600 is two units
        {"e\xCC\x81x", 3, 1, 0, 2},               // e + U+0301
        {"\xE4\xB8\xAD\xE6\x96\x87", 2, 1, 1, 2}, // 中文
        {"ab", 2, 9, 1, 2},                       // past the end: the last character
    };
    for (const Case& c : cases) {
        ComposedText text(c.text);
        EXPECT_EQ(text.length(), c.length) << c.text;
        auto range = text.rangeAt(c.index);
        EXPECT_EQ(range.start, c.start) << c.text;
        EXPECT_EQ(range.end, c.end) << c.text;
    }
    EXPECT_EQ(ComposedText("a\xF0\x9F\x98\x80"
                           "b")
                  .prefix(3),
              "a\xF0\x9F\x98\x80");
    EXPECT_EQ(ComposedText("").length(), 0u);
}
