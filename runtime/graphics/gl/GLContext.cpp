#include "runtime/graphics/gl/GLContext.h"

#include "runtime/graphics/gl/GlStateShadow.h"

#include "runtime/core/DisplayMetrics.h"
#include "runtime/core/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace ostrel {

namespace {

using platform::EAGLContext;
using platform::EAGLRenderingAPI;

GLContext* s_current = nullptr;
// The keepers alive now, innermost first.
GLContext::CurrentKeeper* s_keepers = nullptr;
std::atomic<std::int32_t> s_nextId {0};

std::unique_ptr<IGlStateShadow> makeStateShadow(const GLContextServices& services)
{
    std::unique_ptr<IGlStateShadow> shadow;
    if (services.makeStateShadow)
        shadow = services.makeStateShadow();
    return shadow ? std::move(shadow) : GLContextServices::makeDefaultStateShadow();
}

} // namespace

GLContext::GLContext(GLContext* parent, std::int32_t kind, std::shared_ptr<const GLContextServices> services)
    : m_kind(kind)
    , m_parent(parent)
    , m_id(s_nextId.fetch_add(1))
{
    // A child works with what its root was lent.
    m_services = parent ? parent->m_services : std::move(services);
    if (!m_services)
        m_services = std::make_shared<const GLContextServices>();
    if (parent) {
        std::shared_ptr<platform::EAGLSharegroup> sharegroup;
        if (parent->m_eaglContext)
            sharegroup = parent->m_eaglContext->sharegroup();
        m_eaglContext = EAGLContext::create(EAGLRenderingAPI::OpenGLES2, std::move(sharegroup));
    } else {
        m_eaglContext = EAGLContext::create(EAGLRenderingAPI::OpenGLES2);
    }
    // makeCurrent switches the platform to the new EAGL context only after it has
    // finished the previous context's work on that context's own GL context.
    makeCurrent();
    // The record reads GL's limits, so it is made once the new GL context is current;
    // it becomes current without replaying anything.
    m_stateShadow = makeStateShadow(*m_services);
    m_stateShadow->setStats(&root().m_stats);
    m_stateShadow->makeCurrent(false);

    if (parent) {
        ++parent->m_childCount;
        m_maxTextureSize = parent->m_maxTextureSize;
        m_packedDepthStencil = parent->m_packedDepthStencil;
    } else {
        GLint maxTextureSize = 0;
        GlStateShadow::getIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
        m_maxTextureSize = maxTextureSize;
        m_packedDepthStencil = hasExtension(reinterpret_cast<const char*>(GlStateShadow::getString(GL_EXTENSIONS)),
                                            "GL_OES_packed_depth_stencil");
    }

    m_defaultFramebuffer = GlStateShadow::genFramebuffer();
    if (m_defaultFramebuffer == 0)
        nativeLog(LogLevel::Error, "create default framebuffer failed");
    GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, m_defaultFramebuffer);
    if (!parent)
        m_stateShadow->setScreenFramebuffer(m_defaultFramebuffer);
    if (parent) {
        m_depthStencilBuffer = GlStateShadow::genRenderbuffer();
        m_ownsDepthStencilBuffer = true;
        GlStateShadow::bindRenderbuffer(GL_RENDERBUFFER, m_depthStencilBuffer);
        GlStateShadow::activeTexture(GL_TEXTURE0);
        GlStateShadow::disable(GL_SCISSOR_TEST);
        GlStateShadow::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    m_stateShadow->initVertexAttribs();
}

GLContext::~GLContext()
{
    m_destroying = true;
    makeCurrent();

    if (m_defaultFramebuffer) {
        GlStateShadow::deleteFramebuffer(m_defaultFramebuffer);
        m_defaultFramebuffer = 0;
    }
    if (m_ownsDepthStencilBuffer && m_depthStencilBuffer)
        GlStateShadow::deleteRenderbuffer(m_depthStencilBuffer);
    m_depthStencilBuffer = 0;
    if (m_ownsPlatformRenderbuffer && m_platformRenderbuffer)
        GlStateShadow::deleteRenderbuffer(m_platformRenderbuffer);
    m_platformRenderbuffer = 0;
    // The drawing buffer's GL objects live in this context, so it goes while it is current.
    m_drawingBuffer.reset();
    m_drawingBufferProgram.reset();

    // Counted apart from the current-context test: a child that another context
    // made current again during its teardown is still gone from its parent.
    if (m_parent)
        --m_parent->m_childCount;
    for (CurrentKeeper* keeper = s_keepers; keeper; keeper = keeper->m_outer) {
        if (keeper->m_context == this)
            keeper->m_context = nullptr;
    }
    if (s_current == this) {
        if (m_parent) {
            m_parent->makeCurrent();
        } else {
            EAGLContext::setCurrentContext(nullptr);
            s_current = nullptr;
        }
    }
    m_stateShadow.reset();
    m_eaglContext.reset();
}

namespace {

// Bytes of a renderbuffer of that many bytes a pixel; a negative side counts as 0.
std::uint64_t depthStencilBytes(std::int32_t width, std::int32_t height, std::uint64_t bytesPerPixel)
{
    return static_cast<std::uint64_t>(std::max(width, 0)) * static_cast<std::uint64_t>(std::max(height, 0))
        * bytesPerPixel;
}

} // namespace

GLContext* GLContext::current()
{
    return s_current;
}

GLContext::CurrentKeeper::CurrentKeeper()
    : m_context(s_current)
    , m_outer(s_keepers)
{
    s_keepers = this;
}

GLContext::CurrentKeeper::~CurrentKeeper()
{
    s_keepers = m_outer;
    if (m_context && s_current != m_context)
        m_context->makeCurrent();
}

void GLContext::makeCurrent()
{
    GLContext* previous = s_current;
    if (previous == this)
        return;
    // What a child drew must be complete before another context uses the shared objects.
    if (previous && previous->m_parent && previous->m_stateShadow)
        previous->m_stateShadow->finishBeforeSwitch();
    // Contexts with EAGL contexts of their own keep their GL state apart; only one
    // that borrows an ancestor's GL context must have its state replayed.
    bool apply = !m_eaglContext || (previous && !previous->m_eaglContext);
    s_current = this;

    // With no EAGL context anywhere up the chain, none is current rather than the
    // host's, whose state our GL calls would otherwise change.
    std::shared_ptr<EAGLContext> platformContext;
    for (GLContext* context = this; context && !platformContext; context = context->m_parent)
        platformContext = context->m_eaglContext;
    if (EAGLContext::currentContext() != platformContext)
        EAGLContext::setCurrentContext(platformContext);
    if (m_stateShadow)
        m_stateShadow->makeCurrent(apply);
}

GLuint GLContext::getDepthStencilBuffer()
{
    if (!m_parent && m_depthStencilBuffer == 0) {
        m_depthStencilBuffer = GlStateShadow::genRenderbuffer();
        m_ownsDepthStencilBuffer = true;
        GlStateShadow::bindRenderbuffer(GL_RENDERBUFFER, m_depthStencilBuffer);
        GlStateShadow::renderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, DisplayMetrics::getScreenWidth(),
                                           DisplayMetrics::getScreenHeight());
        m_depthStencilMemory.hold(
            depthStencilBytes(DisplayMetrics::getScreenWidth(), DisplayMetrics::getScreenHeight(), 1));
    }
    return m_depthStencilBuffer;
}

void GLContext::setViewportSize(std::int32_t width, std::int32_t height)
{
    if (width == m_viewportWidth && height == m_viewportHeight)
        return;
    m_viewportWidth = width;
    m_viewportHeight = height;
    m_viewportDirty = true;
}

void GLContext::resizeDepthStencilBuffer(std::int32_t width, std::int32_t height)
{
    if (m_viewportDirty) {
        GlStateShadow::viewport(0, 0, m_viewportWidth, m_viewportHeight);
        m_viewportDirty = false;
    }
    GlStateShadow::bindRenderbuffer(GL_RENDERBUFFER, m_depthStencilBuffer);
    // An off-screen WebGL canvas that asked for depth gets it, as a browser's does: with only a
    // stencil buffer its depth test would pass everything.
    if (m_parent && (m_kind & kDepthAttribute) && m_packedDepthStencil) {
        GlStateShadow::renderbufferStorage(GL_RENDERBUFFER, kDepth24Stencil8, width, height);
        GlStateShadow::framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                               m_depthStencilBuffer);
        m_depthStencilMemory.hold(depthStencilBytes(width, height, 4));
    } else {
        GlStateShadow::renderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
        m_depthStencilMemory.hold(depthStencilBytes(width, height, 1));
    }
    m_stencilStorageWidth = width;
    m_stencilStorageHeight = height;
    GlStateShadow::framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                           m_depthStencilBuffer);
}

bool GLContext::stencilBufferFits(std::int32_t width, std::int32_t height) const
{
    // Only a stencil alone is kept: a packed depth-stencil follows resizeDepthStencilBuffer.
    return width == m_stencilStorageWidth && height == m_stencilStorageHeight
        && !(m_parent && (m_kind & kDepthAttribute) && m_packedDepthStencil);
}

bool GLContext::fitStencilBuffer(std::int32_t width, std::int32_t height)
{
    if (!stencilBufferFits(width, height)) {
        resizeDepthStencilBuffer(width, height);
        return true;
    }
    if (m_viewportDirty) {
        GlStateShadow::viewport(0, 0, m_viewportWidth, m_viewportHeight);
        m_viewportDirty = false;
    }
    GlStateShadow::framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                           m_depthStencilBuffer);
    return false;
}

void GLContext::applyViewportAndScissor(bool force)
{
    if (!m_renderContext)
        return;
    makeCurrent();
    // A rendering context that cannot say its rectangles leaves GL's as they are.
    auto* source = dynamic_cast<const IViewportSource*>(m_renderContext);
    if (!source)
        return;

    bool offScreen = m_parent || m_stateShadow->boundFramebuffer() != m_defaultFramebuffer;
    if (offScreen) {
        if (m_viewportMapped || force) {
            GLRect r = source->viewportRect();
            GlStateShadow::viewport(r.x, r.y, r.width, r.height);
            m_viewportMapped = false;
        }
        if (m_scissorMapped || force) {
            GLRect r = source->scissorRect();
            GlStateShadow::scissor(r.x, r.y, r.width, r.height);
            m_scissorMapped = false;
        }
        return;
    }
    if (!m_viewportMapped || force) {
        GLRect r = mapToScreen(source->viewportRect());
        GlStateShadow::viewport(r.x, r.y, r.width, r.height);
        m_viewportMapped = true;
    }
    if (!m_scissorMapped || force) {
        GLRect r = mapToScreen(source->scissorRect());
        GlStateShadow::scissor(r.x, r.y, r.width, r.height);
        m_scissorMapped = true;
    }
}

GLRect GLContext::mapToScreen(const GLRect& rect)
{
    float scaleX = DisplayMetrics::getScaleX();
    float scaleY = DisplayMetrics::getScaleY();
    return {
        static_cast<std::int32_t>(scaleX * static_cast<float>(rect.x) + DisplayMetrics::getOffsetX()),
        static_cast<std::int32_t>(scaleY * static_cast<float>(rect.y) + DisplayMetrics::getOffsetY()),
        static_cast<std::int32_t>(scaleX * static_cast<float>(rect.width)),
        static_cast<std::int32_t>(scaleY * static_cast<float>(rect.height)),
    };
}

void GLContext::setDrawingBufferSource(std::uint32_t texture, bool flip, std::int32_t width, std::int32_t height)
{
    if (!m_drawingBuffer && m_services->makeDrawingBuffer) {
        m_drawingBuffer = m_services->makeDrawingBuffer(*this, flip);
        // OSTREL_DRAW_PRESENT=1 draws every present, to compare the two ways.
        const char* draw = std::getenv("OSTREL_DRAW_PRESENT");
        if (m_drawingBuffer)
            m_drawingBuffer->setDefersPresent(presentsTextures() && !(draw && std::strcmp(draw, "1") == 0));
    }
    m_frameSubmitted = true;
    m_drawingBufferTexture = texture;
    if (m_drawingBuffer) {
        m_drawingBuffer->setTexture(texture, width, height);
        m_drawingBuffer->addChangedArea(m_sourceChangeKnown, m_sourceChange);
    }
    m_sourceChangeKnown = false;
}

void GLContext::setDrawingBufferChange(bool known, const std::int32_t area[4])
{
    m_sourceChangeKnown = known;
    m_sourceChange = {area[0], area[1], area[2], area[3]};
}

void GLContext::setRenderContext(ICanvasContext* context)
{
    if (context != m_renderContext)
        settleScreenClear();
    m_renderContext = context;
}

void GLContext::forgetDrawingBufferSource(std::uint32_t texture)
{
    if (!m_drawingBuffer || texture == 0 || m_drawingBufferTexture != texture)
        return;
    settleScreenClear();
    // The texture is about to go: a present owed of it is drawn while it is there.
    m_drawingBuffer->settle();
    m_drawingBuffer->setTexture(0, 0, 0);
    m_drawingBufferTexture = 0;
    m_frameSubmitted = false;
}

void GLContext::presentDrawingBuffer()
{
    if (!m_renderContext || !m_frameSubmitted)
        return;
    if (m_drawingBuffer) {
        makeCurrent();
        m_drawingBuffer->present();
        m_drawingBufferPresented = true;
        m_screenClearOwed = false;
        // The source may clear its own buffer on its own GL context; the screen is current after.
        m_renderContext->presented();
        makeCurrent();
    }
    stats().finishFrame();
}

void GLContext::settleDrawingBuffer()
{
    if (m_drawingBuffer)
        m_drawingBuffer->settle();
}

void GLContext::settleScreenClear()
{
    if (m_screenClearOwed)
        clearScreen();
}

void GLContext::clearScreen()
{
    m_screenClearOwed = false;
    // A present still owed would have been drawn before this clear, which wipes it.
    if (m_drawingBuffer)
        m_drawingBuffer->dropOwedPresent();
    if (m_destroying)
        return;
    GLContext* previous = s_current;
    makeCurrent();
    clearScreenStorage();
    if (previous && previous != this)
        previous->makeCurrent();
}

IDrawingBufferProgram* GLContext::getDrawingBufferShader()
{
    GLContext& root = this->root();
    if (!root.m_drawingBufferProgram && m_services->makeDrawingBufferProgram)
        root.m_drawingBufferProgram = m_services->makeDrawingBufferProgram();
    return root.m_drawingBufferProgram.get();
}

GLContext& GLContext::root()
{
    GLContext* root = this;
    while (root->m_parent)
        root = root->m_parent;
    return *root;
}

bool GLContext::hasExtension(const char* extensions, const char* name)
{
    if (!extensions || !name || !*name)
        return false;
    std::size_t length = std::strlen(name);
    for (const char* found = std::strstr(extensions, name); found; found = std::strstr(found + 1, name)) {
        bool startsWord = found == extensions || found[-1] == ' ';
        char after = found[length];
        if (startsWord && (after == ' ' || after == '\0'))
            return true;
    }
    return false;
}

void GLContext::adoptPlatformRenderbuffer(GLuint renderbuffer)
{
    m_platformRenderbuffer = renderbuffer;
    m_depthStencilBuffer = renderbuffer;
    m_ownsPlatformRenderbuffer = true;
}

} // namespace ostrel
