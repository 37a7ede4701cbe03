/*
 * Checks font loading, family lookup, line layout and drawing with real font files, then the
 * ranges of composed text. The drawing tests follow one path: TextFont::fromFamily gives a font,
 * layout fills a TextLine, and draw writes RGBA bytes into a buffer the test owns, where the alpha
 * byte tells which pixels have ink. The expected names and measures need the DejaVu, Liberation
 * and WenQuanYi fonts on the machine. Registered fonts are found by name alone, so the test that
 * registers them also unregisters them.
 */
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

// A path that cannot be opened gives an empty vector, not an error, so a missing font shows up as
// a failed ASSERT_TRUE on the created font.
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

// Any alpha above zero counts, so the soft edges of glyphs are included. Rows are packed with no
// padding: pixel i has its alpha at i * 4 + 3 and its column at i % width, so with width 60 pixel
// 130 is column 10 of row 2. A blank buffer leaves left at -1.
Ink inkOf(const std::vector<std::uint8_t>& rgba, int width)
{
    Ink ink;
    for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
        if (rgba[i * 4 + 3] > 0) {
            ++ink.pixels;
            int x = static_cast<int>(i % static_cast<std::size_t>(width));
            // While left is -1 no ink has been seen, and a plain minimum would stay at -1.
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
    // Looked up by the PostScript name, which has no space. An unknown name would fall back to
    // another family, so the familyName check below is what proves the match.
    auto byName = TextFont::fromFamily("DejaVuSerif", 20, false, false);
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->familyName(), "DejaVu Serif");

    // A separate object made from the same bytes, so the refusal comes from the name being taken
    // and not from registering one pointer twice.
    auto twin = GraphicsFont::create(readFile("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"));
    EXPECT_FALSE(registerGraphicsFont(twin, &error));
    EXPECT_NE(error.find("DejaVuSerif"), std::string::npos);

    // Once the first is unregistered the name is free again.
    unregisterGraphicsFont(*font);
    EXPECT_TRUE(registerGraphicsFont(twin, &error)) << error;
    // Leaves no registration behind for tests that run later in the same process.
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
        // Ascent and descent are both positive distances from the baseline, so a height is their
        // sum, not their difference.
        EXPECT_GT(font->ascent(), 0);
        EXPECT_GT(font->descent(), 0);
        // The em box is the size, split at the baseline.
        EXPECT_NEAR(font->emAscent() + font->emDescent(), 16, 1e-9) << c.family;
        EXPECT_GT(font->emAscent(), font->emDescent()) << c.family;
    }
}

TEST(TextFontTest, BoldUsesABoldFaceOrEmboldensAndMeasuresWider)
{
    // One family of each script, since a face without a bold file has to be emboldened instead.
    // The text mixes both scripts, so each family is measured on Latin and Chinese glyphs.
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
    // NaN compares false with everything, so a plain "size <= 0" check would let it through;
    // infinity and 1e9 need an upper bound.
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
    // Rounded up so that a partly covered last column or row still fits. Passing the ascent as the
    // baseline puts the top of the line at row 0.
    int w = static_cast<int>(std::ceil(line.width())), h = static_cast<int>(std::ceil(line.ascent() + line.descent()));
    // The vector starts zeroed, that is fully transparent. The text is drawn in black, so only
    // alpha can show where ink landed.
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
    // The origin at 10 leaves room on the left for the 2 pixels that a stroke of width 4 adds.
    ASSERT_TRUE(line.draw(stroke.data(), w, h, 10, 40, 255, 128, 0, true, 4));
    // In premultiplied pixels no colour exceeds its alpha: 255, 128, 0 at alpha 128 is stored as
    // about 128, 64, 0. The asserts stop at the first bad pixel instead of reporting thousands.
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
    // The skew leans the outline but leaves the advance alone, so italic text wraps like upright
    // text.
    EXPECT_DOUBLE_EQ(a.width(), b.width());
    int w = 40, h = 50;
    std::vector<std::uint8_t> pa(static_cast<std::size_t>(w * h * 4)), pb(pa.size());
    a.draw(pa.data(), w, h, 5, 45, 0, 0, 0, false, 0);
    b.draw(pb.data(), w, h, 5, 45, 0, 0, 0, false, 0);
    // Top rows: the italic stem stands further right.
    auto leftOfRow = [w](const std::vector<std::uint8_t>& p, int row) {
        // Alpha above 128 skips faint edge pixels, so the result is the stem itself; -1 means the
        // row has none.
        for (int x = 0; x < w; ++x)
            if (p[static_cast<std::size_t>((row * w + x) * 4 + 3)] > 128)
                return x;
        return -1;
    };
    // Row 20 is 25 pixels above the baseline. Both lines share one origin, so a shift of 3 columns
    // there means a slant of at least 3 / 25.
    int row = 45 - 25;
    EXPECT_GE(leftOfRow(pb, row) - leftOfRow(pa, row), 3);
}

TEST(TextLineTest, KeptGlyphMasksDrawTheBytesRenderingEachGlyphDraws)
{
    // Lines drawn from kept masks, the first time (masks made) and again (masks used), against
    // the same lines with every glyph rendered where it goes: fills and strokes, emboldened and
    // skewed faces, origins and baselines at every kind of fraction, glyphs cut by each edge.
    struct Case {
        const char* text;
        double size;
        bool bold;
        bool italic;
        bool stroke;
        double lineWidth;
        double originX;
        // Counted down from the top of the buffer. A size of 40 with a baseline of 14.6 therefore
        // pushes the tops of the glyphs past row 0.
        double baseline;
        int width;
        int height;
    };
    const Case cases[] = {
        {"score 1230", 48, false, false, false, 0, 2, 40, 260, 56},
        {"score 1230", 48, false, false, false, 0, 2.37, 40.5, 260, 56},
        {"Wavy jig, AVA", 24, false, false, false, 0, 0.8, 19.25, 200, 30},
        {"Bold 77", 30, true, false, false, 0, 1.1, 28.75, 160, 40},
        {"Italic fj", 30, false, true, false, 0, 3.6, 27.1, 160, 40},
        {"Outline 9", 36, false, false, true, 3, 4.4, 33.3, 220, 48},
        {"Outline 9", 36, true, true, true, 1.5, 4.9, 33.7, 220, 48},
        {"cut left", 40, false, false, false, 0, -13.3, 33.5, 120, 48},
        {"cut right and below", 40, false, false, false, 0, 7.6, 40.2, 150, 44},
        {"cut above", 40, false, false, true, 2, 1.2, 14.6, 200, 30},
        {"中文 mixed", 28, false, false, false, 0, 1.7, 26.4, 200, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.originX) + ", " + std::to_string(c.baseline));
        auto kept = TextFont::fromFamily("Arial", c.size, c.bold, c.italic);
        auto rendered = TextFont::fromFamily("Arial", c.size, c.bold, c.italic);
        ASSERT_TRUE(kept && rendered);
        // Masks are kept unless this is turned off. It is called before any drawing, so the
        // reference font renders every glyph directly.
        rendered->keepGlyphMasks(false);
        TextLine keptLine, renderedLine;
        kept->layout(c.text, keptLine);
        rendered->layout(c.text, renderedLine);
        std::size_t bytes = static_cast<std::size_t>(c.width * c.height * 4);
        // All three buffers start zeroed, so the comparison also covers pixels that no glyph
        // should touch.
        std::vector<std::uint8_t> expected(bytes), first(bytes), again(bytes);
        ASSERT_TRUE(renderedLine.draw(expected.data(), c.width, c.height, c.originX, c.baseline, 250, 120, 30, c.stroke,
                                      c.lineWidth));
        ASSERT_TRUE(
            keptLine.draw(first.data(), c.width, c.height, c.originX, c.baseline, 250, 120, 30, c.stroke, c.lineWidth));
        ASSERT_TRUE(
            keptLine.draw(again.data(), c.width, c.height, c.originX, c.baseline, 250, 120, 30, c.stroke, c.lineWidth));
        // Guards against a hollow pass, since blank buffers would compare equal too.
        EXPECT_GT(inkOf(expected, c.width).pixels, 50);
        EXPECT_TRUE(first == expected);
        EXPECT_TRUE(again == expected);
    }
}

TEST(ComposedTextTest, RangesKeepSurrogatePairsAndCombiningSequencesWhole)
{
    struct Case {
        const char* text;
        std::size_t length;
        std::size_t index;
        // Half-open and counted in UTF-16 units, like length and index, although the text is given
        // in UTF-8.
        std::size_t start, end;
    };
    // In the second case the units are a, two surrogates and b. Index 2 is the second surrogate,
    // so the range widens to 1 to 3. The literal is split before b because b is a hex digit and
    // would be read as part of the \x80 escape.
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
    // The prefix length is in units as well: one for a and two for the emoji make 3, while the
    // result is UTF-8 again.
    EXPECT_EQ(ComposedText("a\xF0\x9F\x98\x80"
                           "b")
                  .prefix(3),
              "a\xF0\x9F\x98\x80");
    EXPECT_EQ(ComposedText("").length(), 0u);
}
