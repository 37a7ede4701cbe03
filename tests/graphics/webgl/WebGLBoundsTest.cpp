// What a hostile page hands the WebGL calls: pixel rectangles and offsets at the integer
// limits, and draws that would read past their buffers. Rectangles are cut to the
// framebuffer (outside reads zero), sub-images past their level and bad draws are refused
// with the WebGL error getError answers, and GL is never called with what it would
// overflow on or read past.

#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/script/TypedArrayView.h"
#include "tests/graphics/LogCapture.h"
#include "tests/graphics/ScreenFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <functional>
#include <vector>

using namespace ostrel;

namespace {

constexpr GLint kMax = INT_MAX;

class WebGLBoundsTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        makeScreen(64, 64);
        cache = std::make_unique<ImageCache>(root.get());
        gl = WebGLRenderingContext::create(nullptr, 0, WebGLEnvironment {root.get(), cache.get(), false});
        // The screen reads red; every test below reads it or a red texture.
        gl->clearColor(1, 0, 0, 1);
        gl->clear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override
    {
        gl.reset();
        cache.reset();
        ScreenFixture::TearDown();
    }

    // Every error getError answers now, first one first.
    std::vector<GLenum> errors()
    {
        std::vector<GLenum> all;
        for (GLenum e = gl->getError(); e != GL_NO_ERROR && all.size() < 8; e = gl->getError())
            all.push_back(e);
        return all;
    }

    // A 4 x 4 RGBA texture, bound, filled with one colour.
    ObjectRef<WebGLTexture> texture4x4(std::uint8_t red)
    {
        ObjectRef<WebGLTexture> texture = gl->createTexture();
        gl->bindTexture(GL_TEXTURE_2D, texture.get());
        std::vector<std::uint8_t> pixels(64);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = red;
            pixels[i + 3] = 255;
        }
        gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(), pixels.size());
        return texture;
    }

    // readPixels of (x, y, 4, 4) into bytes that start as 0xAA, so that bytes GL left alone show.
    std::vector<std::uint8_t> read4x4(GLint x, GLint y)
    {
        std::vector<std::uint8_t> bytes(64, 0xAA);
        gl->readPixels(x, y, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data(), bytes.size(), kElementUint8);
        return bytes;
    }

    std::unique_ptr<ImageCache> cache;
    ObjectRef<WebGLRenderingContext> gl;
};

// How many of the 16 pixels read red and how many read zero; the rest is neither.
std::array<int, 2> redAndZero(const std::vector<std::uint8_t>& bytes)
{
    std::array<int, 2> counts {0, 0};
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
        bool zero = !bytes[i] && !bytes[i + 1] && !bytes[i + 2] && !bytes[i + 3];
        counts[0] += bytes[i] == 255 && bytes[i + 1] == 0 && bytes[i + 3] == 255;
        counts[1] += zero;
    }
    return counts;
}

struct ReadCase {
    GLint x, y;
    int red, zero;
};

// On the 64 x 64 screen and on a 4 x 4 texture framebuffer alike.
const ReadCase kReads[] = {
    {kMax, 0, 0, 16},          {0, kMax, 0, 16}, {kMax, kMax, 0, 16}, {kMax - 2, 0, 0, 16},
    {INT_MIN, INT_MIN, 0, 16}, {-2, -2, 4, 12},  {-4, 0, 0, 16},      {0, 0, 16, 0},
};

TEST_F(WebGLBoundsTest, ReadPixelsCutsTheRectangleToTheScreenAndReadsZeroOutside)
{
    for (const ReadCase& c : kReads) {
        std::array<int, 2> counts = redAndZero(read4x4(c.x, c.y));
        EXPECT_EQ(counts[0], c.red) << c.x << "," << c.y;
        EXPECT_EQ(counts[1], c.zero) << c.x << "," << c.y;
        EXPECT_TRUE(errors().empty()) << c.x << "," << c.y;
    }
}

TEST_F(WebGLBoundsTest, ReadPixelsCutsTheRectangleToATextureFramebuffer)
{
    ObjectRef<WebGLTexture> texture = texture4x4(255);
    ObjectRef<WebGLFramebuffer> framebuffer = gl->createFramebuffer();
    gl->bindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
    gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.get(), 0);
    ASSERT_EQ(gl->checkFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    for (const ReadCase& c : kReads) {
        std::array<int, 2> counts = redAndZero(read4x4(c.x, c.y));
        EXPECT_EQ(counts[0], c.red) << c.x << "," << c.y;
        EXPECT_EQ(counts[1], c.zero) << c.x << "," << c.y;
    }
    // One step right of the texture's corner: the texture is 4 wide, not the screen's 64.
    EXPECT_EQ(redAndZero(read4x4(2, 0))[1], 8);

    // The native renderer's read is cut the same way.
    std::vector<std::uint8_t> bytes(64, 0xAA);
    gl->readPixelsToBuffer(kMax, kMax, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data(), bytes.size(), 1);
    EXPECT_EQ(redAndZero(bytes)[1], 16);
    EXPECT_TRUE(errors().empty());
}

TEST_F(WebGLBoundsTest, SubImagesPastTheLevelAreInvalidValue)
{
    ObjectRef<WebGLTexture> texture = texture4x4(0);
    std::uint8_t pixels[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    struct Case {
        GLint x, y;
        GLsizei width, height;
        bool fits;
    } cases[] = {
        {kMax, kMax, 2, 2, false}, {kMax, 0, 2, 2, false}, {0, kMax - 1, 2, 2, false}, {3, 3, 2, 2, false},
        {-1, 0, 2, 2, false},      {0, 0, -2, 2, false},   {2, 2, 2, 2, true},         {0, 0, 2, 2, true},
    };
    for (const Case& c : cases) {
        LogCapture log;
        gl->texSubImage2D(GL_TEXTURE_2D, 0, c.x, c.y, c.width, c.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels,
                          sizeof pixels);
        std::vector<GLenum> seen = errors();
        if (c.fits) {
            EXPECT_TRUE(seen.empty()) << c.x << "," << c.y;
        } else {
            ASSERT_FALSE(seen.empty()) << c.x << "," << c.y;
            EXPECT_EQ(seen[0], GLenum(GL_INVALID_VALUE)) << c.x << "," << c.y;
            EXPECT_TRUE(log.contains("WebGL.texSubImage2D: Error(GL_INVALID_VALUE)")) << c.x << "," << c.y;
        }
    }

    // The copies into a level are held to it the same way, and a source rectangle at the
    // limits reads only what exists.
    for (auto offsets : {std::array<GLint, 2> {kMax, kMax}, std::array<GLint, 2> {3, 0}}) {
        gl->copyTexSubImage2D(GL_TEXTURE_2D, 0, offsets[0], offsets[1], 0, 0, 2, 2);
        std::vector<GLenum> seen = errors();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0], GLenum(GL_INVALID_VALUE));
    }
    gl->copyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kMax, kMax, 4, 4);
    EXPECT_TRUE(errors().empty());
}

TEST_F(WebGLBoundsTest, CopyTexImageOutsideTheFramebufferGivesZeros)
{
    ObjectRef<WebGLTexture> texture = gl->createTexture();
    gl->bindTexture(GL_TEXTURE_2D, texture.get());
    // Two columns and two rows of the 4 x 4 rectangle lie on the 64 x 64 screen.
    gl->copyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 62, 62, 4, 4, 0);
    EXPECT_TRUE(errors().empty());
    gl->copyTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA, kMax, kMax, 2, 2, 0);
    EXPECT_TRUE(errors().empty());

    ObjectRef<WebGLFramebuffer> framebuffer = gl->createFramebuffer();
    gl->bindFramebuffer(GL_FRAMEBUFFER, framebuffer.get());
    gl->framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.get(), 0);
    std::array<int, 2> counts = redAndZero(read4x4(0, 0));
    EXPECT_EQ(counts[0], 4);
    EXPECT_EQ(counts[1], 12);

    // The copied level is 4 x 4: a sub-image checks against it.
    gl->copyTexSubImage2D(GL_TEXTURE_2D, 0, 3, 3, 0, 0, 2, 2);
    ASSERT_FALSE(errors().empty());
}

// A buffer of two vec2 vertices (16 bytes) on attribute 0, and an element buffer of
// UNSIGNED_SHORT indices 0, 1, 1, 0.
class WebGLDrawBoundsTest : public WebGLBoundsTest {
protected:
    void SetUp() override
    {
        WebGLBoundsTest::SetUp();
        program = gl->createProgram();
        const char* sources[2] = {
            "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); gl_PointSize = 1.0; }",
            "void main() { gl_FragColor = vec4(1.0); }"};
        for (int i = 0; i < 2; ++i) {
            ObjectRef<WebGLShader> shader = gl->createShader(i ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
            gl->shaderSource(shader.get(), sources[i]);
            gl->compileShader(shader.get());
            gl->attachShader(program.get(), shader.get());
        }
        gl->bindAttribLocation(program.get(), 0, "p");
        gl->linkProgram(program.get());
        ASSERT_EQ(gl->getProgramParameter(program.get(), GL_LINK_STATUS), GL_TRUE);
        gl->useProgram(program.get());
        vertices = gl->createBuffer();
        gl->bindBuffer(GL_ARRAY_BUFFER, vertices.get());
        const float xy[4] = {0, 0, 1, 1};
        gl->bufferData(GL_ARRAY_BUFFER, sizeof xy, xy, GL_STATIC_DRAW);
        gl->enableVertexAttribArray(0);
        gl->vertexAttribPointer(0, 2, GL_FLOAT, false, 0, 0);
        indices = gl->createBuffer();
        gl->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.get());
        const std::uint16_t list[4] = {0, 1, 1, 0};
        gl->bufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof list, list, GL_STATIC_DRAW);
        ASSERT_TRUE(errors().empty());
    }

    // Whether the draw reached GL, and the first error getError answers after it.
    std::pair<bool, GLenum> drawArrays(GLint first, GLsizei count)
    {
        std::int32_t before = GlStateShadow::drawCallCount();
        if (gl->drawArraysAllowed(first, count))
            gl->drawArrays(GL_POINTS, first, count);
        std::vector<GLenum> seen = errors();
        return {GlStateShadow::drawCallCount() != before, seen.empty() ? GLenum(GL_NO_ERROR) : seen[0]};
    }
    std::pair<bool, GLenum> drawElements(GLsizei count, GLenum type, GLintptr offset)
    {
        std::int32_t before = GlStateShadow::drawCallCount();
        if (gl->drawElementsAllowed(count, type, offset))
            gl->drawElements(GL_POINTS, count, type, offset);
        std::vector<GLenum> seen = errors();
        return {GlStateShadow::drawCallCount() != before, seen.empty() ? GLenum(GL_NO_ERROR) : seen[0]};
    }

    ObjectRef<WebGLProgram> program;
    ObjectRef<WebGLBuffer> vertices;
    ObjectRef<WebGLBuffer> indices;
};

TEST_F(WebGLDrawBoundsTest, DrawsThatReadPastTheirBuffersAreRefused)
{
    struct Case {
        const char* what;
        std::function<std::pair<bool, GLenum>()> draw;
        bool drawn;
        GLenum error;
    } cases[] = {
        {"both vertices", [&] { return drawArrays(0, 2); }, true, GL_NO_ERROR},
        {"nothing", [&] { return drawArrays(0, 0); }, true, GL_NO_ERROR},
        {"2,000,000 vertices from 16 bytes", [&] { return drawArrays(0, 2000000); }, false, GL_INVALID_OPERATION},
        {"first 1e9", [&] { return drawArrays(1000000000, 3); }, false, GL_INVALID_OPERATION},
        {"first at the limit", [&] { return drawArrays(kMax, kMax); }, false, GL_INVALID_OPERATION},
        {"a third vertex", [&] { return drawArrays(1, 2); }, false, GL_INVALID_OPERATION},
        {"negative first", [&] { return drawArrays(-1, 2); }, false, GL_INVALID_VALUE},
        {"all indices", [&] { return drawElements(4, GL_UNSIGNED_SHORT, 0); }, true, GL_NO_ERROR},
        {"indices past the buffer", [&] { return drawElements(5, GL_UNSIGNED_SHORT, 0); }, false, GL_INVALID_OPERATION},
        {"offset past the buffer", [&] { return drawElements(1, GL_UNSIGNED_SHORT, 8); }, false, GL_INVALID_OPERATION},
        {"odd offset", [&] { return drawElements(1, GL_UNSIGNED_SHORT, 1); }, false, GL_INVALID_OPERATION},
        {"UNSIGNED_INT", [&] { return drawElements(2, GL_UNSIGNED_INT, 0); }, false, GL_INVALID_ENUM},
        {"bytes as indices", [&] { return drawElements(8, GL_UNSIGNED_BYTE, 0); }, true, GL_NO_ERROR},
    };
    for (Case& c : cases) {
        auto [drawn, error] = c.draw();
        EXPECT_EQ(drawn, c.drawn) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }

    // An attribute whose offset lies past its buffer.
    gl->vertexAttribPointer(0, 2, GL_FLOAT, false, 0, 16);
    EXPECT_EQ(drawArrays(0, 1), std::make_pair(false, GLenum(GL_INVALID_OPERATION)));
    gl->vertexAttribPointer(0, 2, GL_FLOAT, false, 0, 8);
    EXPECT_EQ(drawArrays(0, 1), std::make_pair(true, GLenum(GL_NO_ERROR)));
}

TEST_F(WebGLDrawBoundsTest, TheLargestIndexFollowsTheElementBufferData)
{
    EXPECT_EQ(drawElements(4, GL_UNSIGNED_SHORT, 0).first, true);
    // Index 7 names a vertex the attribute's buffer does not hold; the cached answer for
    // this range must not survive the new data.
    const std::uint16_t far = 7;
    gl->bufferSubData(GL_ELEMENT_ARRAY_BUFFER, 2, &far, sizeof far);
    EXPECT_EQ(drawElements(4, GL_UNSIGNED_SHORT, 0), std::make_pair(false, GLenum(GL_INVALID_OPERATION)));
    EXPECT_EQ(drawElements(1, GL_UNSIGNED_SHORT, 0).first, true) << "index 0 alone is still fine";
    const std::uint16_t list[2] = {1, 0};
    gl->bufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof list, list, GL_STATIC_DRAW);
    EXPECT_EQ(drawElements(2, GL_UNSIGNED_SHORT, 0).first, true);
    EXPECT_EQ(drawElements(4, GL_UNSIGNED_SHORT, 0).first, false) << "the buffer shrank";

    // Sub-data past the end changes nothing, in GL or in the record.
    gl->bufferSubData(GL_ELEMENT_ARRAY_BUFFER, 2, list, sizeof list);
    std::vector<GLenum> seen = errors();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(drawElements(2, GL_UNSIGNED_SHORT, 0).first, true);
}

TEST_F(WebGLBoundsTest, TheRuntimesOwnRefusalsAreWhatGetErrorAnswers)
{
    std::uint8_t bytes[15] = {};
    gl->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes, sizeof bytes);
    gl->readPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, bytes, sizeof bytes, kElementUint16);
    // The first error is kept until read, then the next query answers GL's own (none).
    EXPECT_EQ(gl->getError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(gl->getError(), GLenum(GL_NO_ERROR));
    gl->renderbufferStorage(GL_RENDERBUFFER, GL_RGBA, 4, 4);
    EXPECT_EQ(gl->getError(), GLenum(GL_INVALID_ENUM));
}

} // namespace
