#pragma once

// Stands in for EAGLContext: an OpenGL ES 2 context, alone or in the share group of
// another, made current per thread. Sits on EGL (see EglDisplay) with Mesa's llvmpipe,
// so it runs headless. Colour storage for the screen comes from a GLLayer, and
// presenting hands that renderbuffer's picture to the layer, which reads it back
// only when asked.

#include "platform/gl/EAGLSharegroup.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <memory>

namespace ostrel::platform {

class GLLayer;
class ScreenImage;

enum class EAGLRenderingAPI {
    OpenGLES2 = 2,
};

class EAGLContext : public std::enable_shared_from_this<EAGLContext> {
public:
    // Null when no context can be made (no EGL, or the driver refuses); callers keep
    // the null and carry on, as with a nil context.
    static std::shared_ptr<EAGLContext> create(EAGLRenderingAPI api,
                                               std::shared_ptr<EAGLSharegroup> sharegroup = nullptr);
    ~EAGLContext();

    EAGLContext(const EAGLContext&) = delete;
    EAGLContext& operator=(const EAGLContext&) = delete;

    EAGLRenderingAPI api() const { return m_api; }
    const std::shared_ptr<EAGLSharegroup>& sharegroup() const { return m_sharegroup; }

    // This thread's current context; the thread keeps it alive while it is current.
    static std::shared_ptr<EAGLContext> currentContext();
    // Null clears the current context. False when EGL refuses; the current context is then unchanged.
    static bool setCurrentContext(std::shared_ptr<EAGLContext> context);
    // Makes no context current, as setCurrentContext(nullptr), but leaves the thread's GL
    // context bound underneath until another context is made current or it is destroyed.
    // Unbinding makes the driver flush the context (llvmpipe wakes every rasteriser
    // thread) and binding it again costs as much: for a caller that leaves its context
    // around every frame and issues no GL while none is current.
    static void parkCurrentContext();

    // Gives the renderbuffer bound to target (GL_RENDERBUFFER) RGBA8 storage of the
    // layer's pixel size, and ties it to the layer for present. False when nothing is
    // bound, the layer has no area, or GL refuses the size.
    bool renderbufferStorageFromLayer(GLenum target, const std::shared_ptr<GLLayer>& layer);
    // Shows the renderbuffer bound to target on its layer and counts the present. The
    // caller's framebuffer binding is kept. False for a renderbuffer that no layer backs.
    // As on the phone without retained backing, what the renderbuffer holds after a
    // present is not defined: here it is an earlier picture.
    bool presentRenderbuffer(GLenum target);
    // Presents, on the layer of the renderbuffer bound to target, the picture `texture` holds
    // now (a texture of the share group with RGBA8 texels of the renderbuffer's size, top row
    // first) in place of what the renderbuffer holds, and counts the present. The texels are
    // copied as they are, which a software driver does with a memory copy where drawing them
    // as a quad would run a fragment program per pixel. The caller's bindings are kept. False
    // when the renderbuffer has no layer or another size, or the texture cannot be read: the
    // caller then draws the picture and presents the renderbuffer.
    bool presentTexture(GLenum target, GLuint texture, int width, int height);
    // The same, where the caller knows that only the texels of `changed` (x, y, width, height,
    // rows top first) differ from what `texture` held at its last present: then only they are
    // copied, when that picture is still the one kept.
    bool presentTexture(GLenum target, GLuint texture, int width, int height, const int changed[4]);

    // glDiscardFramebufferEXT, or null where the driver lacks it.
    static PFNGLDISCARDFRAMEBUFFEREXTPROC discardFramebufferFunction();

private:
    friend class GLLayer;
    EAGLContext(EAGLRenderingAPI api, std::shared_ptr<EAGLSharegroup> sharegroup, EGLContext context);

    // Reads a renderbuffer of the share group into `image`, top row first; alpha 255
    // when opaque. False when it cannot be read.
    // A texture source holds its rows top first already.
    bool readPicture(GLuint source, bool isTexture, int width, int height, bool opaque, ScreenImage& image);
    bool readPictureWithCurrentContext(GLuint source, bool isTexture, int width, int height, bool opaque,
                                       ScreenImage& image);

    // The renderbuffer bound to GL_RENDERBUFFER with the layer that backs it and its size (this
    // context current); no layer when it has none or no storage.
    struct BoundLayer {
        EAGLSharegroup::LayerStorage* storage = nullptr;
        std::shared_ptr<GLLayer> layer;
        GLuint name = 0;
        GLint width = 0;
        GLint height = 0;
    };
    BoundLayer boundLayer();

    EAGLRenderingAPI m_api;
    std::shared_ptr<EAGLSharegroup> m_sharegroup;
    EGLContext m_context;
    // Framebuffers are not shared, so each context reads the presented renderbuffer through its own.
    GLuint m_readFramebuffer = 0;
};

} // namespace ostrel::platform
