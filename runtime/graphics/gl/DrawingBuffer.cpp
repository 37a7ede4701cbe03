#include "runtime/graphics/gl/DrawingBuffer.h"

#include "runtime/core/DisplayMetrics.h"
#include "runtime/core/Log.h"
#include "runtime/graphics/gl/DrawingBufferProgram.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace ostrel {

namespace {

// x, y, u, v per vertex, as a triangle strip whose first triangle winds counter-clockwise.
constexpr GLfloat kQuad[4 * 4] = {
    -1, 1, 0, 1, -1, -1, 0, 0, 1, 1, 1, 1, 1, -1, 1, 0,
};
// The texture's row 0 at the top of the screen.
constexpr GLfloat kFlippedQuad[4 * 4] = {
    -1, 1, 0, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1,
};
constexpr GLsizei kStride = 4 * sizeof(GLfloat);

} // namespace

DrawingBuffer::DrawingBuffer(GLContext& glContext, bool flipY)
    : m_glContext(glContext)
    , m_flipY(flipY)
{
    init();
}

DrawingBuffer::~DrawingBuffer()
{
    if (m_vertexBuffer) {
        m_glContext.makeCurrent();
        GlStateShadow::deleteBuffer(m_vertexBuffer);
    }
}

DrawingBufferProgram* DrawingBuffer::program()
{
    return static_cast<DrawingBufferProgram*>(m_glContext.getDrawingBufferShader());
}

bool DrawingBuffer::init()
{
    m_glContext.makeCurrent();
    DrawingBufferProgram* blit = program();
    // Making the program may have switched nothing, but be sure the buffer lands here.
    m_glContext.makeCurrent();
    m_vertexBuffer = GlStateShadow::genBuffer();
    GlStateShadow::bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    GlStateShadow::bufferData(GL_ARRAY_BUFFER, sizeof kQuad, m_flipY ? kFlippedQuad : kQuad, GL_STATIC_DRAW);
    applyBlitState(blit);
    GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, m_glContext.getDefaultFramebuffer());
    return true;
}

void DrawingBuffer::applyBlitState(const DrawingBufferProgram* blit)
{
    GlStateShadow::clearColor(0, 0, 0, 0);
    GlStateShadow::enable(GL_CULL_FACE);
    GlStateShadow::cullFace(GL_BACK);
    GlStateShadow::disable(GL_DEPTH_TEST);
    GlStateShadow::disable(GL_SCISSOR_TEST);
    GlStateShadow::disable(GL_STENCIL_TEST);
    GlStateShadow::disable(GL_BLEND);
    if (blit && blit->program) {
        GlStateShadow::enableVertexAttribArray(static_cast<GLuint>(blit->positionLocation));
        GlStateShadow::enableVertexAttribArray(static_cast<GLuint>(blit->coordLocation));
    }
}

void DrawingBuffer::present()
{
    m_owed = false;
    // A 2D canvas's texture holds its rows top first, as the screen image does; at its own
    // size over the whole screen the picture is the texture's texels, which the context can
    // show without drawing them (a pass of the software rasteriser over every pixel).
    if (m_defersPresent && m_flipY && m_texture != 0) {
        ScreenBox box = screenBox();
        if (box.coversScreen && box.x == 0 && box.y == 0 && box.width == m_textureWidth && box.height == m_textureHeight
            && box.width == DisplayMetrics::getScreenWidth() && box.height == DisplayMetrics::getScreenHeight()) {
            m_owed = true;
            return;
        }
    }
    draw();
}

void DrawingBuffer::setTexture(GLuint texture, std::int32_t width, std::int32_t height)
{
    const bool another = texture != m_texture || width != m_textureWidth || height != m_textureHeight;
    // A present owed of another texture is drawn before that one is forgotten.
    if (m_owed && another)
        settle();
    // What the screen took of another texture says nothing of this one.
    if (another)
        m_changedKnown = false;
    m_texture = texture;
    m_textureWidth = width;
    m_textureHeight = height;
}

void DrawingBuffer::addChangedArea(bool known, const GLRect& area)
{
    if (!known) {
        m_changedKnown = false;
        return;
    }
    if (!m_changedKnown || area.width <= 0 || area.height <= 0)
        return;
    if (m_changed.width <= 0 || m_changed.height <= 0) {
        m_changed = area;
        return;
    }
    const std::int32_t x0 = std::min(m_changed.x, area.x), y0 = std::min(m_changed.y, area.y);
    const std::int32_t x1 = std::max(m_changed.x + m_changed.width, area.x + area.width);
    const std::int32_t y1 = std::max(m_changed.y + m_changed.height, area.y + area.height);
    m_changed = {x0, y0, x1 - x0, y1 - y0};
}

bool DrawingBuffer::changedArea(GLRect& area) const
{
    if (!m_changedKnown)
        return false;
    area = m_changed;
    return true;
}

void DrawingBuffer::pictureTaken()
{
    m_changedKnown = true;
    m_changed = {};
}

bool DrawingBuffer::owedPresent(GLuint& texture, std::int32_t& width, std::int32_t& height) const
{
    if (!m_owed)
        return false;
    texture = m_texture;
    width = m_textureWidth;
    height = m_textureHeight;
    return true;
}

void DrawingBuffer::settle()
{
    if (!m_owed)
        return;
    m_owed = false;
    GLContext* previous = GLContext::current();
    draw();
    if (previous)
        previous->makeCurrent();
}

void DrawingBuffer::draw()
{
    m_glContext.makeCurrent();
    DrawingBufferProgram* blit = program();
    m_glContext.makeCurrent();
    GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, m_glContext.getDefaultFramebuffer());
    applyBlitState(blit);

    ScreenBox box = screenBox();
    GlStateShadow::viewport(box.x, box.y, box.width, box.height);
    GLsizei width = box.width;
    GLsizei height = box.height;

    GlStateShadow::activeTexture(GL_TEXTURE0);
    GlStateShadow::bindTexture(GL_TEXTURE_2D, m_texture);
    // The viewport starts on a whole pixel, so at the texture's own size every pixel centre
    // falls on a texel centre: unfiltered sampling gives exactly the canvas's pixels, as a
    // browser shows a canvas at its own size, and on a software rasteriser costs a good part
    // less than filtering that would blend nothing. Any scale is filtered.
    bool texelForTexel = width == m_textureWidth && height == m_textureHeight;
    GLint filter = texelForTexel ? GL_NEAREST : GL_LINEAR;
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    GlStateShadow::bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    GlStateShadow::useProgram(blit ? blit->program : 0);
    if (blit && blit->program) {
        GlStateShadow::vertexAttribPointer(static_cast<GLuint>(blit->positionLocation), 2, GL_FLOAT, GL_FALSE, kStride,
                                           nullptr);
        GlStateShadow::vertexAttribPointer(static_cast<GLuint>(blit->coordLocation), 2, GL_FLOAT, GL_FALSE, kStride,
                                           reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
    }
    // The quad writes every pixel of its rectangle without blending, so the clear only matters
    // for the screen around a canvas that does not cover it; on the software rasteriser it
    // costs a full pass.
    if (!box.coversScreen)
        GlStateShadow::clear(GL_COLOR_BUFFER_BIT);
    GlStateShadow::drawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Whoever else samples the texture (drawImage of a WebGL canvas) expects it filtered, as made.
    if (texelForTexel) {
        GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
}

DrawingBuffer::ScreenBox DrawingBuffer::screenBox()
{
    // The main canvas's CSS box on the screen: its place is the offset, its size the design
    // size at the screen scale; y counts from the top as CSS does, GL's from the bottom.
    const GLint screenWidth = DisplayMetrics::getScreenWidth();
    const GLint screenHeight = DisplayMetrics::getScreenHeight();
    ScreenBox box;
    box.x = static_cast<GLint>(DisplayMetrics::getOffsetX());
    GLint top = static_cast<GLint>(DisplayMetrics::getOffsetY());
    box.width = static_cast<GLsizei>(
        std::lround(static_cast<double>(DisplayMetrics::getDesignWidth()) * DisplayMetrics::getScaleX()));
    box.height = static_cast<GLsizei>(
        std::lround(static_cast<double>(DisplayMetrics::getDesignHeight()) * DisplayMetrics::getScaleY()));
    // A box centred on the screen, as far as rounding tells, keeps insets equal on both sides.
    if (std::abs(screenWidth - 2 * box.x - box.width) <= 1)
        box.width = screenWidth - 2 * box.x;
    if (std::abs(screenHeight - 2 * top - box.height) <= 1)
        box.height = screenHeight - 2 * top;
    // No box to place (no main canvas has sized the display): the screen inset by the offset.
    if (box.width <= 0 || box.height <= 0) {
        box.width = screenWidth - 2 * box.x;
        box.height = screenHeight - 2 * top;
    }
    box.y = screenHeight - top - box.height;
    box.coversScreen = box.x <= 0 && box.y <= 0 && box.x + box.width >= screenWidth
        && box.y + box.height >= screenHeight;
    return box;
}

GLuint DrawingBuffer::createShader(GLenum type, const char* source)
{
    GLuint shader = GlStateShadow::createShader(type);
    GlStateShadow::shaderSource(shader, source);
    GlStateShadow::compileShader(shader);
    GLint compiled = GL_FALSE;
    GlStateShadow::getShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return shader;
    char log[200] = {};
    GLsizei length = 0;
    glGetShaderInfoLog(shader, sizeof log, &length, log);
    nativeLog(LogLevel::Warning, "DrawingBuffer::createShader fail: %s", log);
    GlStateShadow::deleteShader(shader);
    return 0;
}

} // namespace ostrel
