#include "runtime/graphics/canvas/CanvasRenderTarget.h"

#include "runtime/core/Log.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"

#include <algorithm>

namespace ostrel {

CanvasRenderTarget::CanvasRenderTarget(Shared2dContext& shared, std::int32_t canvasId)
    : CanvasRenderTarget(shared, canvasId, kDefaultWidth, kDefaultHeight)
{
}

CanvasRenderTarget::CanvasRenderTarget(Shared2dContext& shared, std::int32_t canvasId, std::int32_t width,
                                       std::int32_t height)
    : m_shared(ObjectRef<Shared2dContext>::retained(&shared))
    , m_glContext(shared.glContext())
    , m_canvasId(canvasId)
    , m_framebuffer(m_glContext->getDefaultFramebuffer())
    , m_stencilBuffer(m_glContext->getDepthStencilBuffer())
{
    // Leased at the size it starts with: a canvas made and sized at once never holds the
    // default size's bytes for a moment, which would count as storage made and let go.
    if (width < 0 || height < 0) {
        width = kDefaultWidth;
        height = kDefaultHeight;
    }
    resize(width, height);
    m_dirty = true;
}

CanvasRenderTarget::~CanvasRenderTarget()
{
    releaseSharedStencil();
    m_glContext->makeCurrent();
    bool bound = m_shared->renderTarget() == this;
    if (m_framebuffer) {
        if (bound)
            GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, 0);
        if (m_framebuffer != m_glContext->getDefaultFramebuffer())
            GlStateShadow::deleteFramebuffer(m_framebuffer);
        if (m_texture)
            GlStateShadow::deleteTexture(m_texture);
        if (m_stencilBuffer && m_stencilBuffer != m_glContext->getDepthStencilBuffer())
            GlStateShadow::deleteRenderbuffer(m_stencilBuffer);
    }
    if (bound)
        m_shared->setRenderTarget(nullptr);
}

void CanvasRenderTarget::resize(std::int32_t width, std::int32_t height)
{
    if (width < 0 || height < 0)
        return;
    // As a browser does, a canvas past the limits keeps no part of its picture: it is not
    // clamped to a smaller one (its element still reports the size the page set).
    const std::int32_t max = m_glContext->maxTextureSize();
    bool refused = true;
    if (!GraphicsMemory::canvasSizeAllowed(width, height, max))
        nativeLog(LogLevel::Warning, "CanvasResize(%d, %d) exceeds the limitted size(%d) of this device.", width,
                  height, static_cast<std::int32_t>(std::min<std::int64_t>(max, GraphicsMemory::kMaxCanvasSide)));
    else if (!m_memory.resize(GraphicsMemory::canvasBytes(width, height)))
        nativeLog(LogLevel::Warning, "CanvasResize(%d, %d) is over the graphics memory budget: no storage", width,
                  height);
    else
        refused = false;
    if (refused) {
        m_memory.resize(GraphicsMemory::canvasBytes(1, 1));
        width = height = 1;
    }
    m_hasStorage = !refused;
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == m_width && height == m_height)
        return;
    releaseSharedStencil();
    m_width = width;
    m_height = height;
    m_dirty = true;
}

bool CanvasRenderTarget::rebuild()
{
    if (!m_dirty)
        return false;
    // Framebuffer names are not shared between GL contexts: these calls belong to the shared one.
    m_glContext->makeCurrent();
    if (m_framebuffer == 0)
        m_framebuffer = GlStateShadow::genFramebuffer();

    GlStateShadow::activeTexture(GL_TEXTURE0);
    if (m_texture == 0) {
        m_texture = GlStateShadow::genTexture();
        GlStateShadow::bindTexture(GL_TEXTURE_2D, m_texture);
        GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        GlStateShadow::bindTexture(GL_TEXTURE_2D, m_texture);
    }

    GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    GlStateShadow::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GlStateShadow::bindTexture(GL_TEXTURE_2D, 0);

    GlStateShadow::framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    if (m_stencilBuffer != 0 && m_stencilBuffer == m_glContext->getDepthStencilBuffer()) {
        // The shared stencil buffer is sized through its context, which keeps its size.
        m_glContext->setViewportSize(m_width, m_height);
        m_glContext->fitStencilBuffer(m_width, m_height);
    } else {
        if (m_stencilBuffer == 0)
            m_stencilBuffer = GlStateShadow::genRenderbuffer();
        GlStateShadow::bindRenderbuffer(GL_RENDERBUFFER, m_stencilBuffer);
        GlStateShadow::renderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, m_width, m_height);
        GlStateShadow::framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_stencilBuffer);
    }
    GlStateShadow::viewport(0, 0, m_width, m_height);

    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        nativeLog(LogLevel::Error, "Failed to make complete framebuffer object 0x%X", status);

    // A resized canvas starts transparent.
    GlStateShadow::clearColor(0, 0, 0, 0);
    GlStateShadow::clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    m_dirty = false;
    return true;
}

void CanvasRenderTarget::bind()
{
    if (rebuild())
        return;
    m_glContext->makeCurrent();
    GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    GlStateShadow::framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    if (m_stencilBuffer == m_glContext->getDepthStencilBuffer()) {
        m_glContext->setViewportSize(m_width, m_height);
        // A stencil of another size would leave the framebuffer incomplete (pixel reads fail):
        // none is attached until a GL draw asks for it.
        if (m_glContext->stencilBufferFits(m_width, m_height))
            m_glContext->fitStencilBuffer(m_width, m_height);
        else
            GlStateShadow::framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    } else {
        GlStateShadow::framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_stencilBuffer);
    }
    GlStateShadow::viewport(0, 0, m_width, m_height);
}

void CanvasRenderTarget::releaseSharedStencil()
{
    // The shared stencil keeps the size of the last canvas a GL draw fitted it to, whichever
    // canvas is bound after. Once a canvas of that size changes size or goes, the storage only
    // holds memory (a dropped world canvas's would stay for good): it goes back to the
    // smallest, and the next GL draw fits it again. The framebuffer it lands on is bound anew,
    // without it, before any other draw.
    if (m_stencilBuffer == 0 || m_stencilBuffer != m_glContext->getDepthStencilBuffer()
        || !m_glContext->stencilBufferFits(m_width, m_height)
        || (m_width <= kSmallestStencil && m_height <= kSmallestStencil))
        return;
    m_glContext->makeCurrent();
    m_glContext->resizeDepthStencilBuffer(kSmallestStencil, kSmallestStencil);
}

void CanvasRenderTarget::bindStencil()
{
    if (m_stencilBuffer != m_glContext->getDepthStencilBuffer())
        return;
    // Clipping starts afresh on every canvas. The painter leaves the stencil as it found it,
    // clearing only what it wrote, so kept storage is clear already; new storage holds
    // whatever the driver left there.
    if (m_glContext->fitStencilBuffer(m_width, m_height))
        GlStateShadow::clear(GL_STENCIL_BUFFER_BIT);
    GlStateShadow::viewport(0, 0, m_width, m_height);
}

} // namespace ostrel
