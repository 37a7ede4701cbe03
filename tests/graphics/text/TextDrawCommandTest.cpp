#include "runtime/core/SystemLog.h"
#include "runtime/graphics/painter/GradientStops.h"
#include "runtime/graphics/text/FontFace.h"
#include "runtime/graphics/text/TextGradient.h"
#include "tests/graphics/text/TextCanvas.h"
#include "tests/support/GlFixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace ostrel;
using ostrel::test::TextCanvas;

namespace {

// Keeps what a command hands the painter: the uploaded bitmap and the quad.
struct RecordingTarget final : TextDrawTarget {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    TextQuad quad {};
    int draws = 0;
    unsigned uploaded = 0;
    unsigned drawn = 0;

    void uploadGlyphBitmap(unsigned texture, std::int32_t w, std::int32_t h, const std::uint8_t* data) override
    {
        uploaded = texture;
        width = w;
        height = h;
        pixels.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    }
    void drawGlyphQuad(unsigned texture, const TextQuad& q) override
    {
        drawn = texture;
        quad = q;
        ++draws;
    }

    int leftmostInk() const
    {
        int left = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixels[static_cast<std::size_t>((y * width + x) * 4 + 3)] > 0 && (left < 0 || x < left))
                    left = x;
        return left;
    }
};

struct InkRows {
    int top = -1;
    int bottom = -1;
};

InkRows inkRows(const platform::ScreenImage& image)
{
    InkRows rows;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFF) > 128) {
                if (rows.top < 0)
                    rows.top = y;
                rows.bottom = y;
            }
    return rows;
}

class TextDrawCommandTest : public GlFixture {
protected:
    void SetUp() override
    {
        GlFixture::SetUp();
        m_previousSink = setSystemLogSink([](std::string_view line) { s_lines.emplace_back(line); });
        s_lines.clear();
    }
    void TearDown() override
    {
        setSystemLogSink(m_previousSink);
        GlFixture::TearDown();
    }

    std::unique_ptr<TextDrawCommand> command(TextCanvas& canvas, const std::string& text, float lineWidth,
                                             bool stroke = false, std::int32_t baseline = 0, float size = 20)
    {
        float identity[6] = {1, 0, 0, 1, 0, 0};
        return stroke ? TextDrawCommand::createStroke(canvas.renderer(), text, 0x000000FF, false, false, baseline, 0,
                                                      identity, 10, 40, size, lineWidth)
                      : TextDrawCommand::createFill(canvas.renderer(), text, 0x000000FF, false, false, baseline, 0,
                                                    identity, 10, 40, size, lineWidth);
    }

    inline static std::vector<std::string> s_lines;
    SystemLogSink m_previousSink = nullptr;
};

TEST_F(TextDrawCommandTest, ALineWidthWidensTheBitmapButMovesNoFilledGlyph)
{
    TextCanvas canvas(64, 64);
    canvas.setFont("Arial", 20);
    for (bool stroke : {false, true}) {
        SCOPED_TRACE(stroke ? "stroke" : "fill");
        RecordingTarget thin, wide;
        auto plain = command(canvas, "Hl", stroke ? 1 : 0, stroke);
        float thinOffset = 0;
        ASSERT_TRUE(plain);
        plain->execute(thin);
        thinOffset = canvas.cache().bitmap().baselineOffset();
        auto widened = command(canvas, "Hl", stroke ? 5 : 4, stroke);
        ASSERT_TRUE(widened);
        widened->execute(wide);
        float wideOffset = canvas.cache().bitmap().baselineOffset();
        ASSERT_EQ(thin.draws, 1);
        ASSERT_EQ(wide.draws, 1);
        // A margin of half the line width, in whole pixels, on every side.
        EXPECT_EQ(wide.width - thin.width, 4);
        EXPECT_EQ(wide.height - thin.height, 4);
        EXPECT_FLOAT_EQ(thin.quad[0], 10 - (stroke ? 1 : 0));
        EXPECT_FLOAT_EQ(wide.quad[0], 10 - (stroke ? 3 : 2));
        // Filled glyphs land where they do at any line width; a stroke's outer edge moves out
        // by the half of the line width that grew.
        int thinInk = static_cast<int>(thin.quad[0]) + thin.leftmostInk();
        int wideInk = static_cast<int>(wide.quad[0]) + wide.leftmostInk();
        if (stroke)
            EXPECT_NEAR(wideInk - thinInk, -2, 1);
        else
            EXPECT_EQ(wideInk, thinInk);
        // The baseline stays on y: the quad's top is the bitmap's baseline offset above it.
        EXPECT_FLOAT_EQ(thin.quad[5], 40 - thinOffset);
        EXPECT_FLOAT_EQ(wide.quad[5], 40 - wideOffset);
        EXPECT_FLOAT_EQ(wideOffset - thinOffset, 2);
    }
}

TEST_F(TextDrawCommandTest, BaselinesPlaceTheEmBoxTopBottomAndMiddleOnY)
{
    TextCanvas canvas(120, 120);
    canvas.setFont("Arial", 30);
    canvas.setLineWidth(0);
    auto rowsFor = [&](std::int32_t baseline) {
        TextCanvas drawn(120, 120);
        drawn.setFont("Arial", 30);
        drawn.setLineWidth(0);
        drawn.setBaseline(baseline);
        EXPECT_TRUE(drawn.fillText("H", 10, 60));
        return inkRows(drawn.read());
    };
    auto face = canvas.renderer().face(false, false, 30, 0);
    // The em box: the two add up to the size, and it is not the taller line box.
    float ascent = face->emAscent();
    float descent = face->emDescent();
    EXPECT_NEAR(ascent + descent, 30, 1e-3);
    EXPECT_LT(ascent, face->ascent());
    InkRows alphabetic = rowsFor(TextDrawCommand::Alphabetic);
    ASSERT_GE(alphabetic.top, 0);
    // "H" stands on the baseline.
    EXPECT_EQ(alphabetic.bottom, 59);
    struct Case {
        std::int32_t baseline;
        float shift; // how far the ink moves down from the alphabetic placement
    };
    const Case cases[] = {
        {TextDrawCommand::Top, ascent},
        {TextDrawCommand::Hanging, ascent},
        {TextDrawCommand::Bottom, -descent},
        {TextDrawCommand::Ideographic, -descent},
        {TextDrawCommand::Middle, (ascent - descent) / 2},
    };
    for (const Case& c : cases) {
        InkRows rows = rowsFor(c.baseline);
        // The baseline goes to the nearest whole row.
        EXPECT_EQ(rows.top - alphabetic.top, std::floor(c.shift + 0.5f)) << c.baseline;
        EXPECT_EQ(rows.bottom - alphabetic.bottom, std::floor(c.shift + 0.5f)) << c.baseline;
    }
}

TEST_F(TextDrawCommandTest, AlignmentPlacesThePenByTheAdvanceOnWholeDevicePixels)
{
    TextCanvas canvas(64, 64);
    canvas.setFont("Arial", 20);
    float advance = canvas.renderer().measureText("Ag", false, false, 20);
    struct Case {
        std::int32_t align;
        float penShift; // of the pen from x, in advances
    };
    const Case cases[] = {{TextDrawCommand::Left, 0},
                          {TextDrawCommand::Center, -0.5f},
                          {TextDrawCommand::Right, -1},
                          {7, 0}};
    // Scaled by the face's own scale: the bitmap's pixels are device pixels, the quad sits on
    // whole ones, the baseline on the nearest whole row and the pen's fraction in the glyphs.
    float scaled[6] = {2, 0, 0, 2, 5, 7};
    for (const Case& c : cases) {
        auto made = TextDrawCommand::createFill(canvas.renderer(), "Ag", 0x000000FF, false, false, 0, c.align, scaled,
                                                10.3f, 40.2f, 20, 0);
        ASSERT_TRUE(made);
        EXPECT_FLOAT_EQ(made->scale(), 2);
        EXPECT_FLOAT_EQ(made->face()->size(), 40);
        RecordingTarget target;
        made->execute(target);
        const TextBitmap& bitmap = canvas.cache().bitmap();
        for (int i = 0; i < 16; i += 4) {
            EXPECT_FLOAT_EQ(target.quad[static_cast<std::size_t>(i)],
                            std::round(target.quad[static_cast<std::size_t>(i)]));
            EXPECT_FLOAT_EQ(target.quad[static_cast<std::size_t>(i + 1)],
                            std::round(target.quad[static_cast<std::size_t>(i + 1)]));
        }
        EXPECT_FLOAT_EQ(target.quad[8] - target.quad[0], static_cast<float>(target.width)) << c.align;
        EXPECT_FLOAT_EQ(target.quad[1] - target.quad[5], static_cast<float>(target.height)) << c.align;
        float pen = 2 * (10.3f + c.penShift * advance) + 5;
        EXPECT_NEAR(target.quad[0] + bitmap.penOffset(), pen, 1e-3) << c.align;
        EXPECT_FLOAT_EQ(target.quad[5] + bitmap.baselineOffset(), 87) << c.align; // 2 x 40.2 + 7, rounded
    }
    // Rotated, the quad is the bitmap's box turned about the canvas point, unrounded.
    float turned[6] = {0, 1, -1, 0, 50, 0};
    auto made = TextDrawCommand::createFill(canvas.renderer(), "Ag", 0x000000FF, false, false, 0,
                                            TextDrawCommand::Right, turned, 10.3f, 40.2f, 20, 0);
    ASSERT_TRUE(made);
    EXPECT_FLOAT_EQ(made->scale(), 1);
    RecordingTarget target;
    made->execute(target);
    const TextBitmap& bitmap = canvas.cache().bitmap();
    float left = 10.3f - canvas.renderer().measureText("Ag", false, false, 20) - bitmap.penOffset();
    float top = 40.2f - bitmap.baselineOffset();
    // (left, top) goes to (50 - top, left).
    EXPECT_NEAR(target.quad[4], 50 - top, 1e-3);
    EXPECT_NEAR(target.quad[5], left, 1e-3);
    EXPECT_NEAR(target.quad[12], 50 - top, 1e-3);
    EXPECT_NEAR(target.quad[13], left + target.width, 1e-3);
}

// A gradient buffer as the 2D context keeps it: the header floats, then (offset, RGBA) stops.
std::vector<std::uint8_t> gradientBuffer(std::vector<float> header, std::vector<std::pair<float, std::uint32_t>> stops)
{
    std::vector<std::uint8_t> bytes((header.size() + stops.size() * 2) * 4);
    std::memcpy(bytes.data(), header.data(), header.size() * 4);
    for (std::size_t i = 0; i < stops.size(); ++i) {
        std::memcpy(bytes.data() + (header.size() + i * 2) * 4, &stops[i].first, 4);
        std::memcpy(bytes.data() + (header.size() + i * 2 + 1) * 4, &stops[i].second, 4);
    }
    return bytes;
}

// The text gradient of a buffer, decoded and baked as the 2D context does for fillText.
std::shared_ptr<const TextGradient> textGradientOf(std::int32_t type, const std::vector<std::uint8_t>& bytes)
{
    std::array<float, 6> header;
    std::vector<std::uint8_t> texels(std::size_t(gradientRampTexels) * 4);
    if (!decodeGradient(type, bytes.data(), bytes.size(), header, texels.data()))
        return nullptr;
    return TextGradient::create(type, header, std::move(texels));
}

TEST_F(TextDrawCommandTest, AGradientPaintsTheGlyphsByTheirPlaceInUserSpace)
{
    TextCanvas canvas(64, 64);
    canvas.setFont("Arial", 20);
    // Red at x = 10 to blue at x = 90, across "HHHHHH" drawn from x = 10, filled and stroked;
    // under a transform that doubles the scale the gradient keeps its place on the text.
    auto bytes = gradientBuffer({10, 0, 90, 0}, {{0, 0xFF0000FF}, {1, 0x0000FFFF}});
    auto linear = textGradientOf(0, bytes);
    ASSERT_TRUE(linear);
    for (float scale : {1.0f, 2.0f}) {
        for (bool stroke : {false, true}) {
            SCOPED_TRACE(std::string(stroke ? "stroke" : "fill") + " at scale " + std::to_string(scale));
            float transform[6] = {scale, 0, 0, scale, 0, 0};
            auto made = stroke ? TextDrawCommand::createStroke(canvas.renderer(), "HHHHHH", 0x000000FF, false, false, 0,
                                                               0, transform, 10, 40, 20, 2)
                               : TextDrawCommand::createFill(canvas.renderer(), "HHHHHH", 0x000000FF, false, false, 0,
                                                             0, transform, 10, 40, 20, 0);
            ASSERT_TRUE(made);
            made->setGradient(linear);
            RecordingTarget target;
            made->execute(target);
            ASSERT_GT(target.width, 0);
            // The most opaque pixel of the first and of the last tenth of the columns.
            auto strongest = [&](int from, int to) {
                std::array<std::uint8_t, 4> best {};
                for (int y = 0; y < target.height; ++y)
                    for (int x = from; x < to; ++x) {
                        const std::uint8_t* p = &target.pixels[static_cast<std::size_t>((y * target.width + x) * 4)];
                        if (p[3] > best[3])
                            best = {p[0], p[1], p[2], p[3]};
                    }
                return best;
            };
            auto left = strongest(0, target.width / 10);
            auto right = strongest(target.width * 9 / 10, target.width);
            EXPECT_EQ(left[3], 255);
            EXPECT_EQ(right[3], 255);
            EXPECT_GT(left[0], 200) << "red where the gradient starts";
            EXPECT_LT(left[2], 60);
            EXPECT_GT(right[2], 150) << "blue towards its end";
            EXPECT_LT(right[0], 110);
        }
    }
    // Where the gradient has no extent nothing is painted, as in a browser; colours outside the
    // stops hold the end colours; a header with a number that is not finite makes no gradient.
    auto flat = gradientBuffer({5, 5, 5, 5}, {{0, 0xFF0000FF}});
    EXPECT_EQ(textGradientOf(0, flat)->colourAt(5, 5), (std::array<std::uint8_t, 4> {}));
    EXPECT_EQ(linear->colourAt(-100, 0), (std::array<std::uint8_t, 4> {255, 0, 0, 255}));
    // The last texel of the ramp, as shapes get it: one step short of the end colour.
    EXPECT_EQ(linear->colourAt(500, 0), (std::array<std::uint8_t, 4> {0, 0, 254, 255}));
    auto half = gradientBuffer({0, 0, 10, 0}, {{0, 0xFF000080}});
    EXPECT_EQ(textGradientOf(0, half)->colourAt(3, 0), (std::array<std::uint8_t, 4> {128, 0, 0, 128}))
        << "premultiplied";
    auto nan = gradientBuffer({0, 0, std::nanf(""), 0}, {{0, 0xFF0000FF}});
    EXPECT_FALSE(textGradientOf(0, nan));
    // Radial: the start colour inside the start circle, the end colour past the end circle.
    auto radial = gradientBuffer({50, 50, 5, 50, 50, 25}, {{0, 0xFFFFFFFF}, {1, 0x006600FF}});
    auto circles = textGradientOf(1, radial);
    ASSERT_TRUE(circles);
    EXPECT_EQ(circles->colourAt(52, 50), (std::array<std::uint8_t, 4> {255, 255, 255, 255}));
    EXPECT_EQ(circles->colourAt(90, 50), (std::array<std::uint8_t, 4> {0, 102, 0, 255}));
}

TEST_F(TextDrawCommandTest, ChineseInALatinFamilyDrawsInk)
{
    TextCanvas canvas(80, 40);
    canvas.setFont("Arial", 24);
    ASSERT_TRUE(canvas.fillText("中文", 4, 30));
    platform::ScreenImage picture = canvas.read();
    int ink = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ink += (picture.pixel(x, y) & 0xFF) > 128;
    EXPECT_GT(ink, 80);
}

TEST_F(TextDrawCommandTest, ALineLongerThanTheLargestTextureIsCutWithOneWarning)
{
    TextCanvas canvas(16, 16);
    canvas.setFont("Arial", 20);
    std::string line(5000, 'W'); // about 100,000 px
    auto made = command(canvas, line, 0);
    ASSERT_TRUE(made);
    RecordingTarget target;
    made->execute(target);
    std::int32_t largest = canvas.cache().maxTextureSize();
    ASSERT_GT(largest, 0);
    EXPECT_EQ(target.width, largest);
    EXPECT_LT(target.height, 40);
    EXPECT_EQ(target.draws, 1);
    EXPECT_GT(canvas.renderer().measureText(line, false, false, 20), 90000);
    std::size_t warnings = std::count_if(s_lines.begin(), s_lines.end(), [](const std::string& l) {
        return l.find("WARNING") != std::string::npos && l.find("cut to the largest texture") != std::string::npos;
    });
    EXPECT_EQ(warnings, 1u);
}

// A line must not be uploaded into a texture that a line drawn just before it still reads:
// on a software rasteriser that upload waits until everything queued so far is drawn.
TEST_F(TextDrawCommandTest, LinesTakeTheGlyphTexturesInTurnAndALargeLineItsOwn)
{
    TextCanvas canvas(16, 16);
    canvas.setFont("Arial", 20);
    std::vector<unsigned> ring;
    for (std::size_t i = 0; i <= FontCache::kGlyphTextures; ++i) {
        RecordingTarget target;
        auto line = command(canvas, "Score " + std::to_string(i), 0);
        ASSERT_TRUE(line);
        line->execute(target);
        ASSERT_NE(target.uploaded, 0u);
        ASSERT_EQ(target.drawn, target.uploaded);
        ring.push_back(target.uploaded);
    }
    std::vector<unsigned> distinct(ring.begin(), ring.end() - 1);
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(ring.back(), ring.front());

    // Past the ring's share of memory a line goes to one texture kept for large lines.
    std::vector<unsigned> large;
    for (int i = 0; i < 2; ++i) {
        RecordingTarget target;
        auto line = command(canvas, std::string(400, 'W'), 0, false, 0, 60);
        ASSERT_TRUE(line);
        line->execute(target);
        ASSERT_GT(std::size_t(target.width) * std::size_t(target.height) * 4, FontCache::kGlyphTextureBytes);
        EXPECT_EQ(std::count(ring.begin(), ring.end(), target.uploaded), 0);
        large.push_back(target.uploaded);
    }
    EXPECT_EQ(large[0], large[1]);
}

TEST_F(TextDrawCommandTest, EmptyOrGlyphlessTextDrawsNothing)
{
    TextCanvas canvas(16, 16);
    canvas.setFont("Arial", 20);
    RecordingTarget target;
    auto spaces = command(canvas, "\xE2\x80\x8B", 0); // a zero-width space: no visible glyph box
    ASSERT_TRUE(spaces);
    spaces->execute(target);
    auto blank = command(canvas, " ", 0);
    ASSERT_TRUE(blank);
    blank->execute(target);
    // A blank still has a line box: its bitmap is uploaded and holds no ink.
    for (std::size_t i = 3; i < target.pixels.size(); i += 4)
        EXPECT_EQ(target.pixels[i], 0);
}

} // namespace
