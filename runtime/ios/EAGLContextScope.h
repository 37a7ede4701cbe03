#pragma once

// Switches between the host application's current EAGL context and the runtime's
// around every host entry into the runtime. The runtime's context is captured the
// first time the runtime leaves (before that, entering leaves no context current
// until the runtime makes its own); the host's is restored on every exit. None of
// the runtime's own contexts is ever taken for the host's: runtime work done
// outside an entry may leave one current, and restoring it on exit would keep it
// current, and alive, after the runtime is gone, under the next runtime of the
// process.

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
        std::shared_ptr<platform::EAGLContext> current = platform::EAGLContext::currentContext();
        m_otherContext = isRuntimes(current) ? nullptr : current;
        if (current != m_myContext)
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
    // The runtime's contexts (the screen's and its children's) all share its screen context's group.
    bool isRuntimes(const std::shared_ptr<platform::EAGLContext>& context) const
    {
        return context && m_myContext && context->sharegroup() == m_myContext->sharegroup();
    }

    std::shared_ptr<platform::EAGLContext> m_otherContext;
    std::shared_ptr<platform::EAGLContext> m_myContext;
};

} // namespace ostrel
