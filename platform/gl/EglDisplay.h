#pragma once

// The one EGL display of the process, on which every EAGLContext stand-in lives.
// Headless: Mesa's surfaceless platform with config-less, surface-less contexts;
// where a driver lacks those, the default display with a 1x1 pbuffer to bind.
// Initialised on first use, terminated at exit.

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace ostrel::platform {

class EglDisplay {
public:
    // The display, initialised on first call; check isValid() before use.
    static EglDisplay& shared();

    // False when EGL could not be brought up, and again once it was terminated at exit.
    bool isValid() const { return m_display != EGL_NO_DISPLAY && !m_terminated; }

    // An OpenGL ES 2 context sharing objects with shareWith (EGL_NO_CONTEXT for none).
    EGLContext createContext(EGLContext shareWith);
    void destroyContext(EGLContext context);
    // EGL_NO_CONTEXT releases the thread's current context.
    bool makeCurrent(EGLContext context);

private:
    EglDisplay();
    void initialise();
    bool tryDisplay(EGLDisplay display);
    static void terminateAtExit();

    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLConfig m_config = nullptr;
    EGLSurface m_pbuffer = EGL_NO_SURFACE;
    bool m_terminated = false;
};

} // namespace ostrel::platform
