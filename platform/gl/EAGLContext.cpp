#include "platform/gl/EAGLContext.h"

#include "platform/gl/EglDisplay.h"
#include "platform/gl/GLLayer.h"
#include "platform/gl/ScopedCurrentContext.h"

#include <cstring>
#include <utility>
#include <vector>

namespace ostrel::platform {

namespace {

// Current per thread, as EGL's own; the strong reference keeps it alive while current.
thread_local std::shared_ptr<EAGLContext> t_current;

// The renderbuffer bound in `context` once a scope has tried to make it
// current; 0 when it did not become current or nothing is bound.
GLuint boundRenderbuffer(const EAGLContext* context)
{
    if (t_current.get() != context)
        return 0;
    GLint renderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    return static_cast<GLuint>(renderbuffer);
}

} // namespace

std::shared_ptr<EAGLContext> EAGLContext::create(EAGLRenderingAPI api, std::shared_ptr<EAGLSharegroup> sharegroup)
{
    if (api != EAGLRenderingAPI::OpenGLES2)
        return nullptr;
    if (!sharegroup)
        sharegroup = std::make_shared<EAGLSharegroup>();
    EGLContext context = EglDisplay::shared().createContext(sharegroup->anyMember());
    if (context == EGL_NO_CONTEXT)
        return nullptr;
    sharegroup->addMember(context);
    return std::shared_ptr<EAGLContext>(new EAGLContext(api, std::move(sharegroup), context));
}

EAGLContext::EAGLContext(EAGLRenderingAPI api, std::shared_ptr<EAGLSharegroup> sharegroup, EGLContext context)
    : m_api(api)
    , m_sharegroup(std::move(sharegroup))
    , m_context(context)
{
}

EAGLContext::~EAGLContext()
{
    // The read framebuffer dies with the context; shared objects live on in the other members.
    m_sharegroup->removeMember(m_context);
    EglDisplay::shared().destroyContext(m_context);
}

std::shared_ptr<EAGLContext> EAGLContext::currentContext()
{
    return t_current;
}

bool EAGLContext::setCurrentContext(std::shared_ptr<EAGLContext> context)
{
    if (!EglDisplay::shared().makeCurrent(context ? context->m_context : EGL_NO_CONTEXT))
        return false;
    t_current = std::move(context);
    return true;
}

bool EAGLContext::renderbufferStorageFromLayer(GLenum target, const std::shared_ptr<GLLayer>& layer)
{
    if (target != GL_RENDERBUFFER || !layer)
        return false;
    ScopedCurrentContext scope(shared_from_this());
    GLuint name = boundRenderbuffer(this);
    if (name == 0)
        return false;
    int width = layer->pixelWidth();
    int height = layer->pixelHeight();
    if (width == 0 || height == 0) {
        m_sharegroup->detachRenderbuffer(name);
        return false;
    }

    glRenderbufferStorage(target, GL_RGBA8_OES, width, height);
    // Read back instead of asking glGetError, which would also report the caller's errors.
    GLint storedWidth = 0;
    GLint storedHeight = 0;
    glGetRenderbufferParameteriv(target, GL_RENDERBUFFER_WIDTH, &storedWidth);
    glGetRenderbufferParameteriv(target, GL_RENDERBUFFER_HEIGHT, &storedHeight);
    if (storedWidth != width || storedHeight != height) {
        m_sharegroup->detachRenderbuffer(name);
        return false;
    }
    m_sharegroup->attachLayer(name, layer);
    return true;
}

bool EAGLContext::presentRenderbuffer(GLenum target)
{
    if (target != GL_RENDERBUFFER)
        return false;
    ScopedCurrentContext scope(shared_from_this());
    GLuint name = boundRenderbuffer(this);
    if (name == 0)
        return false;
    auto layer = m_sharegroup->layerFor(name);
    if (!layer)
        return false;
    GLint width = 0;
    GLint height = 0;
    glGetRenderbufferParameteriv(target, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(target, GL_RENDERBUFFER_HEIGHT, &height);
    if (width <= 0 || height <= 0)
        return false;

    GLint previousFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    if (m_readFramebuffer == 0)
        glGenFramebuffers(1, &m_readFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_readFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, name);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> bottomUp;
    if (complete) {
        // Whole RGBA8 rows are always 4-byte aligned, so the pack alignment cannot pad them.
        bottomUp.resize(rowBytes * height);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    if (!complete)
        return false;

    // GL counts rows from the bottom; the screen image starts at the top.
    std::vector<uint8_t> topDown(bottomUp.size());
    for (GLint row = 0; row < height; ++row)
        std::memcpy(&topDown[row * rowBytes], &bottomUp[(height - 1 - row) * rowBytes], rowBytes);
    layer->present(ScreenImage(width, height, std::move(topDown)));
    return true;
}

PFNGLDISCARDFRAMEBUFFEREXTPROC EAGLContext::discardFramebufferFunction()
{
    // Resolved once the display exists, since some EGLs answer only after initialisation.
    static PFNGLDISCARDFRAMEBUFFEREXTPROC function = [] {
        if (!EglDisplay::shared().isValid())
            return PFNGLDISCARDFRAMEBUFFEREXTPROC(nullptr);
        return reinterpret_cast<PFNGLDISCARDFRAMEBUFFEREXTPROC>(eglGetProcAddress("glDiscardFramebufferEXT"));
    }();
    return function;
}

} // namespace ostrel::platform
