/*
 * Puts canvas textures on a screen context through its drawing buffer and checks the resulting
 * pixels, the texture filters, the recorded GL state and the draw count. The tests share one path:
 * make a screen, set a rendering context on the root, upload a texture, name it as the source,
 * present, and read the screen image. The picture tests repeat it for each reference picture, in
 * both row orders and with GL state deliberately disturbed. The last test leaves that path and
 * checks shader compilation alone.
 */
#include "runtime/graphics/gl/DrawingBuffer.h"

#include "runtime/graphics/gl/DrawingBufferProgram.h"
#include "runtime/graphics/gl/GlStateShadow.h"

#include "tests/graphics/LogCapture.h"
#include "tests/graphics/ScreenFixture.h"
#include "tests/support/GoldenCases.h"

#include <gtest/gtest.h>

using namespace ostrel;
using ostrel::platform::ScreenImage;

namespace {

class DrawingBufferTest : public ScreenFixture {
protected:
    void presentEveryGoldenPicture(bool webgl);
};

// Margins around the canvas, in screen pixels. A picture 100 wide is expected on a screen 100 + 2
// * 10 = 120 wide, and the crop starts at (10, 6).
constexpr int kOffsetX = 10;
constexpr int kOffsetY = 6;

// What another user of the screen context may leave behind: blending that keeps the
// destination, a one-pixel scissor, front-face culling and no attribute arrays.
void skewState()
{
    GlStateShadow::enable(GL_BLEND);
    GlStateShadow::blendFunc(GL_ZERO, GL_ONE);
    GlStateShadow::enable(GL_SCISSOR_TEST);
    GlStateShadow::scissor(0, 0, 1, 1);
    GlStateShadow::enable(GL_STENCIL_TEST);
    // GL_NEVER rejects every fragment where there is a stencil buffer, so a blit that left the
    // stencil test on would draw nothing there.
    GlStateShadow::stencilFunc(GL_NEVER, 0, 0xFF);
    GlStateShadow::cullFace(GL_FRONT);
    // A clear that used this red would leave non-zero pixels in the margins, which borderIsClear
    // reports.
    GlStateShadow::clearColor(1, 0, 0, 1);
    for (GLint i = 0; i < 4; ++i)
        GlStateShadow::disableVertexAttribArray(GLuint(i));
}

bool borderIsClear(const ScreenImage& screen, int canvasWidth, int canvasHeight)
{
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            // The far edges are exclusive: a canvas 4 wide covers x from 10 to 13, and x = 14
            // already belongs to the border.
            bool inside = x >= kOffsetX && x < kOffsetX + canvasWidth && y >= kOffsetY && y < kOffsetY + canvasHeight;
            if (!inside && screen.pixel(x, y) != 0)
                return false;
        }
    }
    return true;
}

} // namespace

// Every reference picture as a canvas texture on one screen context (the first source
// fixes the flip). Every other case is presented after skewState, so that across the two
// kinds each picture is shown both as the blit leaves GL and as another user left it.
void DrawingBufferTest::presentEveryGoldenPicture(bool webgl)
{
    std::vector<test::GoldenCase> cases = test::goldenCases();
    // Without a minimum, an empty or misplaced directory would let the loop run zero times and the
    // test pass.
    ASSERT_GE(cases.size(), 30u) << "golden cases under " << test::goldenDirectory();
    FakeRenderContext canvas;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const test::GoldenCase& golden = cases[i];
        SCOPED_TRACE(golden.name);
        auto reference = ScreenImage::readPng(golden.referencePng());
        ASSERT_TRUE(reference);
        makeScreen(reference->width(), reference->height(), kOffsetX, kOffsetY);
        root->setRenderContext(&canvas);
        // A 2D canvas stores its top row first; a WebGL one as GL renders, bottom row first.
        GLuint texture = uploadTexture(*reference, webgl);
        // The parity is reversed between the kinds. Case 3 is skewed as a 2D canvas (true !=
        // false) and left alone as a WebGL one (true != true); case 4 is the other way round.
        bool skewed = (i % 2 == 1) != webgl;
        if (skewed)
            skewState();
        // The flip argument is the opposite of webgl, in step with the row order chosen for the
        // upload above. Changing one without the other turns the picture upside down.
        root->setDrawingBufferSource(texture, !webgl, reference->width(), reference->height());
        root->presentDrawingBuffer();
        const ScreenImage& screen = present();
        // Stops here on a wrong width, because the border check and the crop below both assume
        // this layout.
        ASSERT_EQ(screen.width(), reference->width() + 2 * kOffsetX);
        EXPECT_TRUE(borderIsClear(screen, reference->width(), reference->height()));
        test::expectGoldenMatches(crop(kOffsetX, kOffsetY, reference->width(), reference->height()), golden,
                                  std::string(webgl ? ".webgl" : ".2d") + (skewed ? ".skewed" : ""));
        // Texture names belong to the current context's share group, so the root is made current
        // before the delete.
        root->makeCurrent();
        GlStateShadow::deleteTexture(texture);
    }
    // The canvas is local to this function while the root belongs to the fixture, so the root must
    // let go of it first.
    root->setRenderContext(nullptr);
}

TEST_F(DrawingBufferTest, EveryGoldenPictureAsA2DCanvasPresentsUprightInsideTheLetterbox)
{
    presentEveryGoldenPicture(false);
}

TEST_F(DrawingBufferTest, EveryGoldenPictureAsAWebGLCanvasPresentsUprightInsideTheLetterbox)
{
    presentEveryGoldenPicture(true);
}

namespace {

// Black and white texels in a one-pixel checkerboard.
ScreenImage checkerboard(int width, int height)
{
    ScreenImage image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &image.pixels()[std::size_t(y * width + x) * 4];
            // An odd x + y is white: (0, 0) is black, (1, 0) and (0, 1) are white, (1, 1) is
            // black.
            p[0] = p[1] = p[2] = (x + y) % 2 ? 0xFF : 0;
            p[3] = 0xFF;
        }
    }
    return image;
}

} // namespace

TEST_F(DrawingBufferTest, AScaledCanvasIsFilteredAndTheTextureStaysFilteredForOtherUsers)
{
    makeScreen(8, 8);
    FakeRenderContext canvas;
    root->setRenderContext(&canvas);
    for (int side : {8, 4}) {
        SCOPED_TRACE(side == 8 ? "at its own size" : "scaled twice up");
        root->makeCurrent();
        GLuint texture = uploadTexture(checkerboard(side, side), false);
        root->setDrawingBufferSource(texture, true, side, side);
        root->presentDrawingBuffer();
        root->makeCurrent();
        // The parameter queries below read the bound texture, so it is bound again rather than
        // relying on what the present left.
        GlStateShadow::bindTexture(GL_TEXTURE_2D, texture);
        GLint minFilter = 0;
        GLint magFilter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        EXPECT_EQ(minFilter, GL_LINEAR);
        EXPECT_EQ(magFilter, GL_LINEAR);
        const ScreenImage& screen = present();
        if (side == 8) {
            // At equal size linear filtering samples texel centres, so the colours come through
            // exactly. With 8 rows a wrong flip would also show, since row 0 would trade places
            // with row 7 and every colour would be inverted.
            EXPECT_EQ(screen.pixels(), checkerboard(8, 8).pixels());
        } else {
            // Away from the clamped edges every screen pixel blends texels of both colours.
            for (int y = 1; y < 7; ++y) {
                for (int x = 1; x < 7; ++x) {
                    // Red is the top byte. At twice the size, pixel (1, 1) samples a quarter of
                    // the way from texel 0 to texel 1 on both axes, so white weighs 2 * 0.75 *
                    // 0.25 = 0.375 and red is about 96. Nearest filtering would give 0 or 255.
                    std::uint32_t red = screen.pixel(x, y) >> 24;
                    EXPECT_TRUE(red > 0 && red < 0xFF) << x << "," << y << ": " << red;
                }
            }
        }
        root->makeCurrent();
        GlStateShadow::deleteTexture(texture);
    }
    root->setRenderContext(nullptr);
}

TEST_F(DrawingBufferTest, PresentRecordsTheBlitAndCountsOneDraw)
{
    makeScreen(20, 10, 3, 2);
    FakeRenderContext canvas;
    root->setRenderContext(&canvas);
    GLuint texture = uploadTexture(ScreenImage(4, 4), false);
    // A draw of no vertices still counts as a call. It makes the expected total 2, which shows
    // that the blit adds to the frame's count instead of replacing it.
    GlStateShadow::drawArrays(GL_POINTS, 0, 0);
    root->setDrawingBufferSource(texture, true, 4, 4);
    root->presentDrawingBuffer();
    EXPECT_EQ(root->stats().lastFrameDrawCalls, 2) << "the frame's draw and the blit";
    EXPECT_EQ(root->stats().drawCalls, 0);

    const GlStateShadow& s = *GlStateShadow::current();
    // The cast is unchecked, so this test needs the root to hold a real DrawingBufferProgram.
    auto* program = static_cast<DrawingBufferProgram*>(root->getDrawingBufferShader());
    ASSERT_NE(program, nullptr);
    ASSERT_NE(program->program, 0u);
    EXPECT_NE(program->positionLocation, program->coordLocation);
    EXPECT_EQ(s.program, program->program);
    EXPECT_EQ(s.framebuffer, root->getDefaultFramebuffer());
    EXPECT_EQ(s.viewportBox, (GLRect {3, 2, 20, 10}));
    EXPECT_EQ(s.activeUnit, 0u);
    EXPECT_EQ(s.textureUnits[0].texture2D, texture);
    EXPECT_TRUE(s.enabled(GL_CULL_FACE));
    EXPECT_FALSE(s.enabled(GL_BLEND));
    EXPECT_FALSE(s.enabled(GL_SCISSOR_TEST));
    const VertexAttribState& coord = s.vertexAttribs[GLuint(program->coordLocation)];
    EXPECT_TRUE(coord.enabled);
    // Each vertex takes 16 bytes and its texture coordinate starts at byte 8. The pointer is an
    // offset into the attribute's buffer, which is why that buffer must not be 0.
    EXPECT_EQ(coord.stride, 16);
    EXPECT_EQ(coord.pointer, reinterpret_cast<const void*>(8));
    EXPECT_NE(coord.buffer, 0u);
    EXPECT_EQ(s.arrayBuffer, coord.buffer);

    // One program for the tree.
    GLContext child(root.get(), GLContext::KindShared2d);
    EXPECT_EQ(child.getDrawingBufferShader(), program);
    // Making the child moved currency to it, so the root takes it back before the texture goes.
    root->makeCurrent();
    GlStateShadow::deleteTexture(texture);
}

TEST_F(DrawingBufferTest, ShaderFailuresAreLogged)
{
    // Compiling a shader needs a current GL context, which the screen provides.
    makeScreen(4, 4);
    LogCapture log;
    EXPECT_EQ(DrawingBuffer::createShader(GL_FRAGMENT_SHADER, "void main() { nonsense; }"), 0u);
    EXPECT_TRUE(log.contains("DrawingBuffer::createShader fail: ")) << ::testing::PrintToString(log.lines());
    GLuint shader = DrawingBuffer::createShader(GL_VERTEX_SHADER, DrawingBufferProgram::kVertexSource);
    EXPECT_NE(shader, 0u);
    GlStateShadow::deleteShader(shader);
    // The source is compared character for character, so even a change of spacing in the shader
    // fails here.
    EXPECT_STREQ(DrawingBufferProgram::kFragmentSource,
                 "precision mediump float; varying vec2 v_coord; uniform sampler2D texture; void main() { "
                 "gl_FragColor = texture2D(texture, v_coord); }");
}
