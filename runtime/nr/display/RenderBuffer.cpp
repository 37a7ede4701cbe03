/*
 * Owns an offscreen render target: a texture, the framebuffer it is attached to, and a stencil
 * buffer made on demand. The first successful resize creates the texture and framebuffer, and
 * later ones only give the texture new storage. ensureStencil does nothing until that has
 * happened. Without a WebGL context the record still holds an id but gets no GL objects.
 */
#include "runtime/nr/display/RenderBuffer.h"

#include "runtime/core/Log.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/nr/display/SceneTables.h"

#include <algorithm>

namespace ostrel::nr {

namespace {

constexpr GLenum kUnpackPremultiplyAlpha = 0x9241;

} // namespace

RenderBuffer::RenderBuffer(SceneTables& tables, WebGLRenderingContext* webgl)
    : m_tables(tables)
    , m_id(tables.renderBuffers.enter(this))
    , m_webgl(ObjectRef<WebGLRenderingContext>::retained(webgl))
{
}

RenderBuffer::~RenderBuffer()
{
    // The GL objects are deleted through the context, so its reference has to be dropped last.
    if (m_webgl) {
        if (m_texture)
            m_webgl->deleteTexture(m_texture.get());
        if (m_framebuffer)
            m_webgl->deleteFramebuffer(m_framebuffer.get());
        if (m_stencil)
            m_webgl->deleteRenderbuffer(m_stencil.get());
    }
    m_texture.reset();
    m_framebuffer.reset();
    m_stencil.reset();
    m_webgl.reset();
    m_tables.renderBuffers.leave(m_id);
}

bool RenderBuffer::resize(std::int32_t width, std::int32_t height)
{
    if (!m_webgl)
        return false;
    // Non-positive sizes become 3, and the limit never falls below 3, so that substitute always
    // fits.
    std::int32_t limit = std::max(m_webgl->maxTextureSize(), 3);
    width = width <= 0 ? 3 : std::min(width, limit);
    height = height <= 0 ? 3 : std::min(height, limit);
    // Widened first, because 65536 x 65536 would overflow 32 bits. A refused size leaves the
    // existing storage and dimensions untouched.
    if (static_cast<std::int64_t>(width) * height > kMaxPixels) {
        nativeLog(LogLevel::Error, "RenderBuffer::resize: %d x %d is too large, kept %d x %d", width, height, m_width,
                  m_height);
        return false;
    }
    WebGLRenderingContext& gl = *m_webgl;
    if (!m_texture) {
        m_width = width;
        m_height = height;
        m_texture = gl.createTexture();
        gl.bindTexture(GL_TEXTURE_2D, m_texture.get());
        gl.pixelStorei(kUnpackPremultiplyAlpha, 1);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The default minifying filter expects mipmaps, which are never made here; without this
        // the texture would be incomplete.
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.texImage2DChecked(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        m_framebuffer = gl.createFramebuffer();
        gl.bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer.get());
        gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture.get(), 0);
        return true;
    }
    // An unchanged size keeps the storage, and with it the pixels already drawn.
    if (width == m_width && height == m_height)
        return true;
    m_width = width;
    m_height = height;
    gl.bindTexture(GL_TEXTURE_2D, m_texture.get());
    // The texture object stays the same, so its framebuffer attachment still holds.
    gl.texImage2DChecked(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (m_stencil) {
        // Made again at the new size by the next stencilOn.
        gl.deleteRenderbuffer(m_stencil.get());
        m_stencil.reset();
    }
    return true;
}

void RenderBuffer::ensureStencil()
{
    if (!m_webgl || !m_framebuffer || m_stencil)
        return;
    WebGLRenderingContext& gl = *m_webgl;
    gl.bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer.get());
    m_stencil = gl.createRenderbuffer();
    gl.bindRenderbuffer(GL_RENDERBUFFER, m_stencil.get());
    // Takes the size from the last resize, so that stencil and colour attachments match. The
    // framebuffer is left bound on return.
    gl.renderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, m_width, m_height);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_stencil.get());
}

} // namespace ostrel::nr
