/*
 * Sets up and tears down the GL objects behind the shared 2D context and hands out one set of
 * painter programs to those who draw on it. The constructor leaves its context current, with a
 * small complete framebuffer bound. The render target is only remembered as a plain pointer,
 * neither owned nor bound here.
 */
#include "runtime/graphics/canvas/Shared2dContext.h"

#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/painter/PainterBackend.h"
#include "runtime/graphics/painter/PainterPrograms.h"

namespace ostrel {

Shared2dContext::Shared2dContext(std::unique_ptr<GLContext> glContext)
    : m_glContext(std::move(glContext))
{
    m_glContext->makeCurrent();
    m_texture = GlStateShadow::genTexture();
    GlStateShadow::activeTexture(GL_TEXTURE0);
    GlStateShadow::bindTexture(GL_TEXTURE_2D, m_texture);
    // Only level 0 is given below, and GL's default minifying filter would want mipmaps.
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GlStateShadow::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GlStateShadow::bindTexture(GL_TEXTURE_2D, 0);

    GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, m_glContext->getDefaultFramebuffer());
    GlStateShadow::framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    m_glContext->setViewportSize(4, 4);
    // The same size as the colour texture, as attachments of one framebuffer should agree.
    m_glContext->resizeDepthStencilBuffer(4, 4);
}

Shared2dContext::~Shared2dContext()
{
    m_glContext->makeCurrent();
    // Dropped while the context is current and still exists; a painter holding its own reference
    // keeps the programs beyond this.
    m_painterPrograms.reset();
    if (m_texture)
        GlStateShadow::deleteTexture(m_texture);
    m_texture = 0;
    m_glContext.reset();
}

std::shared_ptr<PainterPrograms> Shared2dContext::painterPrograms(std::int32_t flags, std::int32_t flipFlag)
{
    const bool antialias = (flags & PainterAntialias) != 0;
    if (m_painterPrograms && m_painterPrograms->antialias() == antialias && m_painterPrograms->flipFlag() == flipFlag)
        return m_painterPrograms;
    // A failed attempt is not remembered, so the next caller tries again.
    std::shared_ptr<PainterPrograms> made = PainterPrograms::create(antialias, flipFlag);
    // The 2D contexts all ask for one configuration; another one is not kept in place of it.
    if (made && !m_painterPrograms)
        m_painterPrograms = made;
    return made;
}

void Shared2dContext::setRenderTarget(CanvasRenderTarget* target)
{
    if (target != m_renderTarget)
        m_renderTarget = target;
}

} // namespace ostrel
