/*
 * Draws Graphics and TextField nodes into textures on a real GL context and checks the pixels that
 * come back. Each test fills a node, calls renderGraphicsTexture or renderTextTexture, and where
 * the picture matters reads the node's raster.texture into a Pixels through a temporary
 * framebuffer. Single pixels are checked against values worked out from the geometry, then the
 * whole picture against a stored PNG. Pixels holds premultiplied colours, and its image() undoes
 * that for the comparison.
 */
#include "runtime/nr/raster/NodeRasterizer.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/webgl/WebGLObjects.h"
#include "runtime/nr/display/Graphics.h"
#include "tests/graphics/LogCapture.h"
#include "tests/nr/decode/CommandWriter.h"
#include "tests/nr/display/OffscreenTextFixture.h"
#include "tests/support/PictureCompare.h"

#include <GLES2/gl2.h>

#include <cstring>

using namespace ostrel;
using namespace ostrel::nr;

namespace {

// A texture's pixels as 0xRRGGBBAA, row 0 first (a 2D canvas keeps its top row there).
struct Pixels {
    // A size of 0 means the read failed. at() does no range check, so tests assert the width
    // before looking at pixels.
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgba;
    std::uint32_t at(int x, int y) const { return rgba[static_cast<std::size_t>(y * width + x)]; }
    // The shift picks the channel: 24 for red, 16 for green, 8 for blue, 0 for alpha.
    int channel(int x, int y, int shift) const { return static_cast<int>((at(x, y) >> shift) & 0xFF); }

    // As getImageData gives it: colours not premultiplied.
    platform::ScreenImage image() const
    {
        platform::ScreenImage out(width, height);
        for (std::size_t i = 0; i < rgba.size(); ++i) {
            std::uint32_t a = rgba[i] & 0xFF;
            for (int c = 0; c < 3; ++c) {
                std::uint32_t v = (rgba[i] >> (24 - 8 * c)) & 0xFF;
                // Divides by alpha, rounding to nearest: a stored 64 under alpha 128 gives (64 *
                // 255 + 64) / 128 = 128. The cap covers a colour slightly above its alpha, and
                // alpha 0 gives black instead of a division by zero.
                out.pixels()[i * 4 + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(
                    a ? std::min(255u, (v * 255 + a / 2) / a) : 0);
            }
            out.pixels()[i * 4 + 3] = static_cast<std::uint8_t>(a);
        }
        return out;
    }
};

// Without the environment variable the path is relative to the working directory; a null pointer
// must not reach std::string.
std::string expected(const std::string& name)
{
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/nr/expected/" + name + ".png";
}

class NodeRasterizerTest : public nr::test::OffscreenTextFixture {
protected:
    // Returns an empty Pixels for a null texture or an incomplete framebuffer. The size comes from
    // the caller and is not compared with the texture's. Framebuffer 0 is left bound afterwards,
    // so whatever draws next has to bind its own target.
    Pixels read(const WebGLTexture* texture, int width, int height)
    {
        Pixels out;
        if (!texture)
            return out;
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->glName(), 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
            // Four bytes a pixel keep each row a multiple of 4, so GL's default pack alignment
            // adds no padding between rows.
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width * height * 4));
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
            out.width = width;
            out.height = height;
            for (std::size_t i = 0; i < bytes.size(); i += 4)
                out.rgba.push_back(std::uint32_t(bytes[i]) << 24 | std::uint32_t(bytes[i + 1]) << 16
                                   | std::uint32_t(bytes[i + 2]) << 8 | bytes[i + 3]);
        }
        GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        return out;
    }
};

TEST_F(NodeRasterizerTest, FillInsideStrokeOnTheEdge)
{
    Graphics g(tables);
    g.beginFill(0xFF0000, 1);
    g.lineStyle(2, 0x0000FF, 1);
    // A stroke 2 wide reaches 1 beyond the outline on each side, which turns the 20 x 20 rectangle
    // at 4 into bounds of 22 x 22 at 3.
    g.drawRect(4, 4, 20, 20);
    // Marks the node as needing a redraw; the renderer must bring it back to 0.
    g.changed = 1;
    ASSERT_TRUE(renderGraphicsTexture(*m_context, g, 1, 1));
    EXPECT_EQ(g.changed, 0);
    // Bounds (3, 3, 22, 22): the picture starts at the bounds' corner.
    ASSERT_FLOAT_EQ(g.contentBounds.x, 3);
    ASSERT_FLOAT_EQ(g.contentBounds.width, 22);
    Pixels p = read(g.raster.texture.get(), 22, 22);
    ASSERT_EQ(p.width, 22);
    EXPECT_EQ(p.at(11, 11), 0xFF0000FFu) << "fill inside";
    // Field x = 3 is texture column 0, so the stroke fills columns 0 and 1 on the left and 20 and
    // 21 on the right, with the fill between.
    EXPECT_EQ(p.at(1, 11), 0x0000FFFFu) << "stroke on the left edge";
    EXPECT_EQ(p.at(11, 1), 0x0000FFFFu) << "stroke on the top edge";
    EXPECT_EQ(p.at(21, 11), 0x0000FFFFu) << "stroke on the right edge";
    ostrel::test::expectPictureMatches(p.image(), expected("graphics-fill-stroke"), "graphics-fill-stroke");

    // The same texture object is drawn into again when the graphics changes.
    const WebGLTexture* first = g.raster.texture.get();
    g.clear();
    g.beginFill(0x00FF00, 1);
    // The outline is now 20 x 20 with no stroke; (11, 11) is well inside it at either size.
    g.drawRect(4, 4, 20, 20);
    ASSERT_TRUE(renderGraphicsTexture(*m_context, g, 1, 1));
    EXPECT_EQ(g.raster.texture.get(), first);
    EXPECT_EQ(read(g.raster.texture.get(), 22, 22).at(11, 11), 0x00FF00FFu);
}

TEST_F(NodeRasterizerTest, AGradientRisesAlongItsAxisAndReplaysAlike)
{
    Graphics g(tables);
    // The unit gradient spread over x = 0..100: a, d = half the box, tx, ty = its centre.
    nr::test::CommandWriter data;
    // The unit axis from -1 to 1 maps through 50 * x + 50 to 0..100. The stops are opaque black at
    // 0 and opaque white at 1.
    data.f(50).f(0).f(0).f(50).f(50).f(10).f(0).i(0x000000FF).f(1).i(0xFFFFFFFF);
    auto bytes = data.bytes();
    // The payload starts after the writer's first 8 bytes.
    g.beginGradientFill(0, std::vector<std::uint8_t>(bytes.begin() + 8, bytes.end()));
    g.drawRect(0, 0, 100, 20);
    // A copy, not a reference: it is compared after drawing to show that rendering did not alter
    // the stored gradient.
    const std::vector<std::uint8_t> stored = static_cast<GradientFillPath&>(*g.paths()[0]).data;
    ASSERT_TRUE(renderGraphicsTexture(*m_context, g, 1, 1));
    Pixels p = read(g.raster.texture.get(), 100, 20);
    ASSERT_EQ(p.width, 100);
    // Starts below 0 so that a first sample of pure black would still count as rising.
    int previous = -1;
    for (int x = 5; x < 100; x += 10) {
        int red = p.channel(x, 10, 24);
        EXPECT_GT(red, previous) << x;
        previous = red;
    }
    // Pixel 2 has its centre at 2.5 of 100, about 6 of 255; pixel 97 is near 249. The limits leave
    // room for rounding in the rasteriser.
    EXPECT_LT(p.channel(2, 10, 24), 16);
    ostrel::test::expectPictureMatches(p.image(), expected("graphics-gradient"), "graphics-gradient");
    EXPECT_GT(p.channel(97, 10, 24), 240);
    EXPECT_EQ(static_cast<GradientFillPath&>(*g.paths()[0]).data, stored) << "the stored data stays as it was";
    ASSERT_TRUE(renderGraphicsTexture(*m_context, g, 1, 1));
    // Drawing from unchanged data must give the same pixels exactly, with no tolerance.
    EXPECT_EQ(read(g.raster.texture.get(), 100, 20).rgba, p.rgba);
}

TEST_F(NodeRasterizerTest, HugeAndBrokenBoundsStayWithinTheLargestTexture)
{
    const int maxSize = m_context->getMaxTextureSize();
    Graphics far(tables);
    far.beginFill(0xFF0000, 1);
    // Near 1e9 neighbouring floats are 64 apart, so adding a width of 10 is lost in rounding. The
    // check is on the size of the target, not on what is drawn.
    far.drawRect(1e9f, 1e9f, 10, 10);
    ASSERT_TRUE(renderGraphicsTexture(*m_context, far, 1, 1));
    EXPECT_LE(m_context->renderTarget().width(), maxSize);
    EXPECT_LE(m_context->renderTarget().height(), maxSize);

    // Capturing starts before the call that is expected to log.
    LogCapture log;
    Graphics broken(tables);
    broken.beginFill(0xFF0000, 1);
    broken.drawRect(0, 0, std::numeric_limits<float>::infinity(), 10);
    // An infinite width cannot be clamped to a size, so the call reports failure and says why.
    EXPECT_FALSE(renderGraphicsTexture(*m_context, broken, 1, 1));
    EXPECT_TRUE(log.contains("bounds are not finite"));

    TextField field(tables);
    std::uint32_t width;
    float value = 100000;
    // Properties travel as 32-bit words, so the float's bit pattern is copied rather than its
    // value converted.
    std::memcpy(&width, &value, 4);
    field.setProperty(FieldWidth, &width, 1);
    std::uint32_t text[2] = {};
    // Five characters take two words; the remaining three bytes stay zero from the initialiser.
    std::memcpy(text, "Hello", 5);
    field.setProperty(Text, text, 2);
    // Comes before rendering, once all the properties are set, as in the bordered field's test
    // below.
    field.prepareDrawing();
    ASSERT_TRUE(renderTextTexture(*m_context, field, 2, 2));
    EXPECT_LE(m_context->renderTarget().width(), maxSize);
    EXPECT_EQ(field.textDirty, 0);
    EXPECT_TRUE(field.raster.texture);
}

TEST_F(NodeRasterizerTest, ABorderedUnderlinedHello)
{
    m_context->nativeSetTextBaseline("middle");
    m_context->nativeSetTextAlign("left");
    TextField field(tables);
    // Sends one integer property as a single word; the cast to unsigned keeps the bits of a
    // negative value.
    auto set = [&](std::int32_t id, std::int32_t value) {
        auto word = static_cast<std::uint32_t>(value);
        field.setProperty(id, &word, 1);
    };
    set(Border, 1);
    set(BorderColor, 0xFF0000);
    set(TextColor, 0x000000);
    nr::test::CommandWriter flow;
    flow.i(1).i(1).i(-1).i(-1).f(-1).f(-1).i(-1).i(-1).i(1).s("").s("Hello");
    auto bytes = flow.bytes();
    // Drops the writer's first 8 bytes and repacks the rest, since setProperty takes a count of
    // words, not bytes.
    std::vector<std::uint32_t> words((bytes.size() - 8) / 4);
    std::memcpy(words.data(), bytes.data() + 8, words.size() * 4);
    field.setProperty(TextFlow, words.data(), words.size());
    field.prepareDrawing();
    ASSERT_TRUE(renderTextTexture(*m_context, field, 1, 1));

    const Rect& r = field.textureRect;
    // The rectangle's width and height hold its right and bottom edges here, so the size is a
    // difference: a left of -2 and a right of 60 would give 62 columns.
    const int w = static_cast<int>(r.width - r.x);
    const int h = static_cast<int>(r.height - r.y);
    Pixels p = read(field.raster.texture.get(), w, h);
    ASSERT_EQ(p.width, w);
    // The texture starts at (-2, -2) in the field: the border's left column is x = 2.
    const int textWidth = static_cast<int>(field.floatProperty(TextWidth));
    // The one-pixel border lies on x = 0 of the field, the boundary between texture columns 1
    // and 2: each holds half of it, red and nothing else.
    for (int x : {1, 2}) {
        // The line spans -0.5 to 0.5 in the field, 1.5 to 2.5 in the texture, so each column is
        // half covered. Premultiplied, that is about 128 in both red and alpha, with green and
        // blue at 0.
        EXPECT_EQ(p.at(x, 10) & 0x00FFFF00u, 0u) << x;
        EXPECT_NEAR(p.channel(x, 10, 24), 128, 8) << x;
        EXPECT_NEAR(p.channel(x, 10, 0), 128, 8) << x;
    }
    // The columns on either side stay fully transparent: the border neither spreads further nor
    // brings a background with it.
    EXPECT_EQ(p.at(0, 10), 0u);
    EXPECT_EQ(p.at(3, 10), 0u);
    // The underline: two pixels across the text's width at the line's bottom, in the text colour.
    const UnderlineSegment& underline = field.underlines().at(0);
    // Adds the 2 rows by which the texture starts above the field.
    int underlineRow = static_cast<int>(underline.y) + 2;
    int dark = 0;
    for (int x = 4; x < 2 + textWidth; ++x) {
        // A transparent pixel also has zero colour, so alpha is what tells black underline from
        // empty background.
        if ((p.at(x, underlineRow) & 0xFFFFFF00u) == 0 && p.channel(x, underlineRow, 0) > 128)
            ++dark;
    }
    // Less than the full width is accepted, as the scan skips the first columns beside the border:
    // for a text 60 wide it visits 58 and needs more than 45.
    EXPECT_GT(dark, textWidth * 3 / 4);
    // Glyphs: opaque pixels inside the text's box, above the underline.
    int ink = 0;
    // Starts below the top border and stops short of the underline, so that neither is counted as
    // glyphs.
    for (int y = 6; y < underlineRow - 3; ++y) {
        for (int x = 4; x < 2 + textWidth; ++x)
            ink += p.channel(x, y, 0) > 128 ? 1 : 0;
    }
    // A low floor rather than an exact count, as the number of opaque pixels depends on how the
    // font is rasterised.
    EXPECT_GT(ink, 50);
    ostrel::test::expectPictureMatches(p.image(), expected("text-bordered-underlined"), "text-bordered-underlined",
                                       ostrel::test::PictureMode::Text);
}

} // namespace
