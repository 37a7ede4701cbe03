#pragma once

// The one EGL display of the process, on which every EAGLContext stand-in lives.
// Headless: Mesa's surfaceless platform with config-less, surface-less contexts;
// where a driver lacks those, the default display with a 1x1 pbuffer to bind.
// Initialised on first use, terminated at exit.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <string>

namespace ostrel::platform {

class EglDisplay {
public:
    // The display, initialised on first call; check isValid() before use.
    static EglDisplay& shared();

    // Where the driver keeps the shaders it compiled, so that a later run links the same
    // programs from disk instead of compiling them again. The driver reads the place once,
    // when the display comes up, so this takes effect only before the first shared(); and
    // only when the environment names no place of its own (MESA_SHADER_CACHE_DIR, or the older
    // MESA_GLSL_CACHE_DIR), for the user's choice wins. Makes the directory; one that cannot
    // be made or written, on a read-only disk or one nearly full, leaves the driver without its
    // cache. Answers whether `path` is the place the driver will use.
    static bool setShaderCacheDirectory(const std::string& path);

    // False when EGL could not be brought up, and again once it was terminated at exit.
    bool isValid() const { return m_display != EGL_NO_DISPLAY && !m_terminated; }

    // An OpenGL ES 2 context sharing objects with shareWith (EGL_NO_CONTEXT for none).
    EGLContext createContext(EGLContext shareWith);
    void destroyContext(EGLContext context);
    // EGL_NO_CONTEXT releases the thread's current context.
    bool makeCurrent(EGLContext context);

    // Whether renderbuffer storage can be shared as EGL images and a renderbuffer
    // pointed at one (EGL_KHR_gl_renderbuffer_image with GL_OES_EGL_image): that is
    // what lets a present swap storage instead of copying pixels.
    bool hasRenderbufferImages();
    // An image of the storage of `renderbuffer` in `context`; EGL_NO_IMAGE_KHR on failure.
    EGLImageKHR createRenderbufferImage(EGLContext context, GLuint renderbuffer);
    void destroyImage(EGLImageKHR image);
    // Points the renderbuffer bound to GL_RENDERBUFFER in the current context at `image`.
    void targetRenderbuffer(EGLImageKHR image);

private:
    EglDisplay();
    void initialise();
    bool tryDisplay(EGLDisplay display);
    static void terminateAtExit();

    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLConfig m_config = nullptr;
    EGLSurface m_pbuffer = EGL_NO_SURFACE;
    bool m_terminated = false;
    // Looked up on the first question, which needs a current context for the GL side.
    bool m_imagesChecked = false;
    PFNEGLCREATEIMAGEKHRPROC m_createImage = nullptr;
    PFNEGLDESTROYIMAGEKHRPROC m_destroyImage = nullptr;
    PFNGLEGLIMAGETARGETRENDERBUFFERSTORAGEOESPROC m_targetRenderbuffer = nullptr;
};

} // namespace ostrel::platform
