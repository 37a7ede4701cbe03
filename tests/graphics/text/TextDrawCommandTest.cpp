#include "runtime/core/SystemLog.h"
#include "runtime/graphics/text/FontFace.h"
#include "tests/graphics/text/TextCanvas.h"
#include "tests/support/GlFixture.h"

#include <algorithm>
#include <string>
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

    void uploadGlyphBitmap(unsigned, std::int32_t w, std::int32_t h, const std::uint8_t* data) override
    {
        width = w;
        height = h;
        pixels.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    }
    void drawGlyphQuad(unsigned, const TextQuad& q) override
    {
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

TEST_F(TextDrawCommandTest, ALineWidthWidensTheBitmapAndMovesTheGlyphsRightOfX)
{
    TextCanvas canvas(64, 64);
    canvas.setFont("Arial", 20);
    for (bool stroke : {false, true}) {
        SCOPED_TRACE(stroke ? "stroke" : "fill");
        RecordingTarget thin, wide;
        auto plain = command(canvas, "Hl", stroke ? 1 : 0, stroke);
        auto widened = command(canvas, "Hl", stroke ? 5 : 4, stroke);
        ASSERT_TRUE(plain && widened);
        plain->execute(thin);
        widened->execute(wide);
        ASSERT_EQ(thin.draws, 1);
        ASSERT_EQ(wide.draws, 1);
        EXPECT_EQ(wide.width - thin.width, 4);
        EXPECT_EQ(wide.height - thin.height, 4);
        // Left-aligned at x = 10: the bitmap starts at x, the pen half the line width right of it.
        EXPECT_FLOAT_EQ(wide.quad[0], 10);
        // A fill's ink moves with the pen; a stroke's outer edge stays, the outline having moved
        // right by as much as the stroke grew to its left.
        EXPECT_NEAR(wide.leftmostInk() - thin.leftmostInk(), stroke ? 0 : 2, 1);
        // The baseline stays at y: the quad's top is the bitmap's baseline offset above it.
        float ascent = plain->face()->ascent();
        EXPECT_NEAR(thin.quad[5], 40 - ascent - (stroke ? 0.5f : 0), 1e-3);
        EXPECT_NEAR(wide.quad[5], 40 - ascent - (stroke ? 2.5f : 2), 1e-3);
    }
}

TEST_F(TextDrawCommandTest, BaselinesPlaceTheTextBoxTopBottomAndMiddleOnY)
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
    float ascent = face->ascent();
    float descent = face->descent();
    InkRows alphabetic = rowsFor(TextDrawCommand::Alphabetic);
    ASSERT_GE(alphabetic.top, 0);
    // "H" stands on the baseline.
    EXPECT_NEAR(alphabetic.bottom, 59, 1);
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
        EXPECT_NEAR(rows.top - alphabetic.top, c.shift, 1.01) << c.baseline;
        EXPECT_NEAR(rows.bottom - alphabetic.bottom, c.shift, 1.01) << c.baseline;
    }
}

TEST_F(TextDrawCommandTest, AlignmentAndTransformPlaceTheQuad)
{
    TextCanvas canvas(64, 64);
    canvas.setFont("Arial", 20);
    float transform[6] = {2, 0, 0, 2, 5, 7};
    struct Case {
        std::int32_t align;
        float leftInCanvasUnits; // relative to x, in bitmap widths
    };
    for (const Case& c : {Case {TextDrawCommand::Left, 0}, Case {TextDrawCommand::Center, -0.5f},
                          Case {TextDrawCommand::Right, -1}, Case {7, 0}}) {
        auto made = TextDrawCommand::createFill(canvas.renderer(), "Ag", 0x000000FF, false, false, 0, c.align,
                                                transform, 10, 40, 20, 0);
        ASSERT_TRUE(made);
        EXPECT_FLOAT_EQ(made->scale(), 2);
        EXPECT_FLOAT_EQ(made->face()->size(), 40);
        RecordingTarget target;
        made->execute(target);
        float w = target.width / 2.0f;
        float off = canvas.cache().bitmap().baselineOffset() / 2.0f;
        // (left, bottom), (left, top), (right, bottom), (right, top) through (2, 0, 0, 2, 5, 7).
        float left = 10 + c.leftInCanvasUnits * w;
        float top = 40 - off;
        float bottom = top + target.height / 2.0f;
        const float expected[16] = {2 * left + 5,       2 * bottom + 7, 0, 1, 2 * left + 5,       2 * top + 7, 0, 0,
                                    2 * (left + w) + 5, 2 * bottom + 7, 1, 1, 2 * (left + w) + 5, 2 * top + 7, 1, 0};
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(target.quad[static_cast<std::size_t>(i)], expected[i], 1e-3) << c.align << " " << i;
    }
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
