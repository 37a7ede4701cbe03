#include "platform/gl/EAGLContext.h"

#include "platform/gl/EglDisplay.h"
#include "platform/gl/GLLayer.h"
#include "platform/gl/ScopedCurrentContext.h"
#include "platform/gl/ScreenImage.h"

#include <algorithm>
#include <cstdint>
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

// GL counts rows from the bottom and the screen image starts at the top: one pass that
// swaps rows in place and, for an opaque layer, sets alpha on the way.
void flipRows(ScreenImage& image, bool opaque)
{
    const size_t width = static_cast<size_t>(image.width());
    const int height = image.height();
    const uint8_t opaqueBytes[4] = {0, 0, 0, 255};
    uint32_t alpha = 0;
    if (opaque)
        std::memcpy(&alpha, opaqueBytes, 4);
    uint8_t* pixels = image.pixels().data();
    for (int top = 0, bottom = height - 1; top <= bottom; ++top, --bottom) {
        uint8_t* a = pixels + top * width * 4;
        uint8_t* b = pixels + bottom * width * 4;
        for (size_t x = 0; x < width * 4; x += 4) {
            uint32_t upper;
            uint32_t lower;
            std::memcpy(&upper, a + x, 4);
            std::memcpy(&lower, b + x, 4);
            upper |= alpha;
            lower |= alpha;
            std::memcpy(a + x, &lower, 4);
            std::memcpy(b + x, &upper, 4);
        }
    }
}

// A picture already top row first: only an opaque layer's alpha to set.
void setOpaque(ScreenImage& image, bool opaque)
{
    if (!opaque)
        return;
    uint8_t* pixels = image.pixels().data();
    for (size_t i = 3, end = image.pixels().size(); i < end; i += 4)
        pixels[i] = 255;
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
    // Pictures this context presented and nobody read yet are read now, while their
    // storage can still be reached; no shared_ptr to this exists any more, so the
    // context is made current by hand.
    std::vector<std::shared_ptr<GLLayer>> waiting;
    for (auto& [name, storage] : m_sharegroup->m_layers) {
        auto layer = storage.layer.lock();
        if (layer && layer->isWaitingOn(this))
            waiting.push_back(std::move(layer));
    }
    if (!waiting.empty() && EglDisplay::shared().makeCurrent(m_context)) {
        for (const auto& layer : waiting)
            layer->resolveWithCurrentContext(*this);
        EglDisplay::shared().makeCurrent(t_current ? t_current->m_context : EGL_NO_CONTEXT);
    }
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

void EAGLContext::parkCurrentContext()
{
    t_current.reset();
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

    EAGLSharegroup::LayerStorage storage;
    storage.layer = layer;
    EglDisplay& display = EglDisplay::shared();
    if (display.hasRenderbufferImages()) {
        glGenRenderbuffers(2, storage.buffers);
        for (int i = 0; i < 2; ++i) {
            glBindRenderbuffer(GL_RENDERBUFFER, storage.buffers[i]);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
            storage.images[i] = display.createRenderbufferImage(m_context, storage.buffers[i]);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, name);
        if (storage.images[0] != EGL_NO_IMAGE_KHR && storage.images[1] != EGL_NO_IMAGE_KHR) {
            display.targetRenderbuffer(storage.images[0]);
        } else {
            // No images after all: fall back to storage of the renderbuffer's own.
            EAGLSharegroup::LayerStorage unused = std::move(storage);
            m_sharegroup->release(unused);
            storage = {};
            storage.layer = layer;
        }
    }
    if (!storage.swaps())
        glRenderbufferStorage(target, GL_RGBA8_OES, width, height);

    // Read back instead of asking glGetError, which would also report the caller's errors.
    GLint storedWidth = 0;
    GLint storedHeight = 0;
    glGetRenderbufferParameteriv(target, GL_RENDERBUFFER_WIDTH, &storedWidth);
    glGetRenderbufferParameteriv(target, GL_RENDERBUFFER_HEIGHT, &storedHeight);
    if (storedWidth != width || storedHeight != height) {
        m_sharegroup->release(storage);
        m_sharegroup->detachRenderbuffer(name);
        return false;
    }
    m_sharegroup->attachLayer(name, std::move(storage));
    return true;
}

EAGLContext::BoundLayer EAGLContext::boundLayer()
{
    BoundLayer bound;
    bound.name = boundRenderbuffer(this);
    if (bound.name == 0)
        return bound;
    bound.storage = m_sharegroup->storageFor(bound.name);
    bound.layer = bound.storage ? bound.storage->layer.lock() : nullptr;
    if (!bound.layer)
        return bound;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &bound.width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &bound.height);
    return bound;
}

bool EAGLContext::presentRenderbuffer(GLenum target)
{
    if (target != GL_RENDERBUFFER)
        return false;
    ScopedCurrentContext scope(shared_from_this());
    auto [storage, layer, name, width, height] = boundLayer();
    if (!layer || width <= 0 || height <= 0)
        return false;

    if (storage->swaps()) {
        // The picture stays where it was drawn; the renderbuffer moves on to the other
        // storage, whose contents (an earlier picture) the next frame clears or covers.
        layer->present(shared_from_this(), storage->buffers[storage->back], width, height);
        storage->back ^= 1;
        EglDisplay::shared().targetRenderbuffer(storage->images[storage->back]);
        return true;
    }
    // One storage only: the next frame draws over it, so the picture is read now.
    layer->present(shared_from_this(), name, width, height);
    layer->resolve();
    return !layer->screenImage().isEmpty();
}

bool EAGLContext::presentTexture(GLenum target, GLuint texture, int width, int height)
{
    return presentTexture(target, texture, width, height, nullptr);
}

bool EAGLContext::presentTexture(GLenum target, GLuint texture, int width, int height, const int changed[4])
{
    if (target != GL_RENDERBUFFER || texture == 0 || width <= 0 || height <= 0)
        return false;
    ScopedCurrentContext scope(shared_from_this());
    auto [storage, layer, name, storedWidth, storedHeight] = boundLayer();
    if (!layer || storedWidth != width || storedHeight != height)
        return false;

    GLint previousFramebuffer = 0;
    GLint previousTexture = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    if (storage->pictureTexture == 0 || storage->pictureWidth != width || storage->pictureHeight != height) {
        if (storage->pictureTexture == 0)
            glGenTextures(1, &storage->pictureTexture);
        glBindTexture(GL_TEXTURE_2D, storage->pictureTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        storage->pictureWidth = width;
        storage->pictureHeight = height;
        storage->pictureSource = 0;
    }
    // The kept picture is this texture's of its last present unless another was copied since.
    int x = 0, y = 0, copyWidth = width, copyHeight = height;
    if (changed && storage->pictureSource == texture) {
        x = std::clamp(changed[0], 0, width);
        y = std::clamp(changed[1], 0, height);
        copyWidth = std::clamp(changed[0] + std::max(changed[2], 0), x, width) - x;
        copyHeight = std::clamp(changed[1] + std::max(changed[3], 0), y, height) - y;
    }
    if (m_readFramebuffer == 0)
        glGenFramebuffers(1, &m_readFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_readFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete && copyWidth > 0 && copyHeight > 0) {
        glBindTexture(GL_TEXTURE_2D, storage->pictureTexture);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, x, y, x, y, copyWidth, copyHeight);
    }
    storage->pictureSource = complete ? texture : 0;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    if (!complete)
        return false;
    layer->presentTexture(shared_from_this(), storage->pictureTexture, width, height);
    return true;
}

bool EAGLContext::readPicture(GLuint source, bool isTexture, int width, int height, bool opaque, ScreenImage& image)
{
    ScopedCurrentContext scope(shared_from_this());
    if (t_current.get() != this)
        return false;
    return readPictureWithCurrentContext(source, isTexture, width, height, opaque, image);
}

bool EAGLContext::readPictureWithCurrentContext(GLuint source, bool isTexture, int width, int height, bool opaque,
                                                ScreenImage& image)
{
    GLint previousFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    if (m_readFramebuffer == 0)
        glGenFramebuffers(1, &m_readFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_readFramebuffer);
    if (isTexture)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source, 0);
    else
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, source);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        image.reset(width, height);
        // Whole RGBA8 rows are always 4-byte aligned, so the pack alignment cannot pad them.
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels().data());
    }
    if (isTexture)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    else
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    if (!complete)
        return false;
    if (isTexture)
        setOpaque(image, opaque);
    else
        flipRows(image, opaque);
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
