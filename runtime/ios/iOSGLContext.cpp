/*
 * Creates the screen's two renderbuffers, gives them storage that fits a layer and puts finished
 * frames on that layer. The constructor makes only the names and the colour attachment, so
 * allocateScreenStorage has to run before there are pixels to draw into. swapBuffers then takes
 * one of two paths: a canvas texture handed straight to the layer, or the colour renderbuffer
 * presented. Binding goes through GlStateShadow except in clearScreenStorage, which calls GL
 * directly and restores the state by hand.
 */
#include "runtime/ios/iOSGLContext.h"

#include "runtime/core/Log.h"
#include "runtime/graphics/gl/GlStateShadow.h"

#include <array>

namespace ostrel {

iOSGLContext::iOSGLContext(std::shared_ptr<const GLContextServices> services)
    : GLContext(nullptr, KindScreen, std::move(services))
{
    glGenRenderbuffers(1, &m_colorRenderbuffer);
    if (m_colorRenderbuffer == 0)
        nativeLog(LogLevel::Error, "create color buffer failed");
    GLuint depthStencil = 0;
    glGenRenderbuffers(1, &depthStencil);
    if (depthStencil == 0)
        nativeLog(LogLevel::Error, "create depth buffer failed");
    // Later code reads this name back through platformRenderbuffer(); the destructor below deletes
    // only the colour renderbuffer.
    adoptPlatformRenderbuffer(depthStencil);

    // A generated name becomes a renderbuffer object at its first bind, so the bind has to come
    // before the attachment.
    GlStateShadow::bindRenderbuffer(GL_RENDERBUFFER, m_colorRenderbuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorRenderbuffer);
}

iOSGLContext::~iOSGLContext()
{
    if (m_colorRenderbuffer) {
        makeCurrent();
        GlStateShadow::deleteRenderbuffer(m_colorRenderbuffer);
        m_colorRenderbuffer = 0;
    }
}

void iOSGLContext::swapBuffers()
{
    // Whatever drew last, the present belongs to the screen's GL context.
    makeCurrent();
    // Without the extension the depth contents are merely kept, which costs only bandwidth.
    if (auto discard = platform::EAGLContext::discardFramebufferFunction()) {
        const GLenum attachments[] = {GL_DEPTH_ATTACHMENT};
        discard(GL_FRAMEBUFFER, 1, attachments);
    }
    GlStateShadow::bindRenderbuffer(GL_RENDERBUFFER, m_colorRenderbuffer);
    // A canvas picture owed to the screen is shown from its texture, copied as it is, unless
    // the layer refuses it: then it is drawn and the screen presented as usual.
    GLuint texture = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The debt is dropped before either path presents, so one owed picture is not shown again by
    // the next swap.
    if (IDrawingBuffer* buffer = drawingBuffer(); buffer && buffer->owedPresent(texture, width, height)) {
        buffer->dropOwedPresent();
        // Only the texels changed since the screen last took the texture's picture are copied.
        GLRect changed;
        const bool known = buffer->changedArea(changed);
        const int area[4] = {changed.x, changed.y, changed.width, changed.height};
        // Without a known area a null pointer goes to the layer and the rectangle's values are not
        // used.
        if (eaglContext()
            && eaglContext()->presentTexture(GL_RENDERBUFFER, texture, width, height, known ? area : nullptr)) {
            // Reported only after the layer took the texture; a refused picture does not count as
            // taken.
            buffer->pictureTaken();
            return;
        }
        // With deferring off, present() draws now instead of owing the picture again. It may leave
        // another context or renderbuffer bound, so both are set again before the final present.
        buffer->setDefersPresent(false);
        buffer->present();
        makeCurrent();
        GlStateShadow::bindRenderbuffer(GL_RENDERBUFFER, m_colorRenderbuffer);
    }
    if (!eaglContext() || !eaglContext()->presentRenderbuffer(GL_RENDERBUFFER))
        nativeLog(LogLevel::Debug, "GLContext: swap buffer failed");
}

void iOSGLContext::clearScreenStorage()
{
    GlStateShadow* shadow = GlStateShadow::current();
    GLuint screen = getDefaultFramebuffer();
    GLuint bound = shadow ? shadow->boundFramebuffer() : 0;
    // glClear obeys the scissor box and the colour mask, so either one left on would keep old
    // pixels in part of the screen or in some channels.
    bool scissor = shadow && shadow->enabled(GL_SCISSOR_TEST);
    const std::array<bool, 4> allColors {true, true, true, true};
    bool masked = shadow && shadow->colorWriteMask != allColors;
    if (bound != screen)
        glBindFramebuffer(GL_FRAMEBUFFER, screen);
    if (scissor)
        glDisable(GL_SCISSOR_TEST);
    if (masked)
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    if (shadow) {
        const auto& c = shadow->clearColorValue;
        glClearColor(c[0], c[1], c[2], c[3]);
    }
    if (masked) {
        const auto& m = shadow->colorWriteMask;
        glColorMask(m[0], m[1], m[2], m[3]);
    }
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    if (bound != screen)
        glBindFramebuffer(GL_FRAMEBUFFER, bound);
}

void iOSGLContext::allocateScreenStorage(const std::shared_ptr<platform::GLLayer>& layer)
{
    makeCurrent();
    GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, getDefaultFramebuffer());
    GlStateShadow::bindRenderbuffer(GL_RENDERBUFFER, m_colorRenderbuffer);
    if (!eaglContext() || !eaglContext()->renderbufferStorageFromLayer(GL_RENDERBUFFER, layer))
        nativeLog(LogLevel::Error, "set render buffer failed");
    // Set even when the layer refused the storage, and stays set until takeStorageChanged reads
    // it.
    m_storageChanged = true;
    GLint width = 0;
    GLint height = 0;
    // The layer decides the size, so it is read back from GL: a colour buffer of 800 by 600 gets a
    // depth-stencil buffer of 800 by 600.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);

    GlStateShadow::bindRenderbuffer(GL_RENDERBUFFER, platformRenderbuffer());
    if (packedDepthStencil()) {
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, platformRenderbuffer());
    } else {
        // A driver without packed depth-stencil still gets the stencil the 2D
        // canvas clips with; the screen then draws without a depth buffer.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
        // Renderbuffer zero detaches any depth attachment, since a stencil-only format cannot
        // serve as one.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    }
    // Shared by both branches; with the packed format the same renderbuffer is now attached twice,
    // as depth and as stencil.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, platformRenderbuffer());

    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        nativeLog(LogLevel::Error, "Failed to make complete framebuffer object 0x%X", status);
}

} // namespace ostrel
