#pragma once

// Switches between the host application's current EAGL context and the runtime's
// around every host entry into the runtime. The runtime's context is captured the
// first time the runtime leaves (before that, entering leaves no context current
// until the runtime makes its own); the host's is restored on every exit.

#include "platform/gl/EAGLContext.h"

#include <memory>

namespace ostrel {

class EAGLContextScope {
public:
    EAGLContextScope()
        : m_otherContext(platform::EAGLContext::currentContext())
    {
    }

    void enterNativeContext()
    {
        m_otherContext = platform::EAGLContext::currentContext();
        if (m_otherContext != m_myContext)
            platform::EAGLContext::setCurrentContext(m_myContext);
    }

    void exitNativeContext()
    {
        m_myContext = platform::EAGLContext::currentContext();
        // A host without a context of its own gets none, and the runtime's stays bound
        // underneath: the next entry, a frame later, then costs no flush and no rebind.
        if (m_otherContext)
            platform::EAGLContext::setCurrentContext(m_otherContext);
        else
            platform::EAGLContext::parkCurrentContext();
    }

private:
    std::shared_ptr<platform::EAGLContext> m_otherContext;
    std::shared_ptr<platform::EAGLContext> m_myContext;
};

} // namespace ostrel
