#pragma once

// Saves this thread's current EAGLContext, optionally switches to another, and puts
// the saved one back when it goes out of scope, so a host's GL work never sees ours.

#include "platform/gl/EAGLContext.h"

#include <memory>

namespace ostrel::platform {

class ScopedCurrentContext {
public:
    ScopedCurrentContext()
        : m_saved(EAGLContext::currentContext())
    {
    }
    explicit ScopedCurrentContext(std::shared_ptr<EAGLContext> context)
        : m_saved(EAGLContext::currentContext())
    {
        if (context != m_saved)
            EAGLContext::setCurrentContext(std::move(context));
    }
    ~ScopedCurrentContext()
    {
        if (EAGLContext::currentContext() != m_saved)
            EAGLContext::setCurrentContext(m_saved);
    }

    ScopedCurrentContext(const ScopedCurrentContext&) = delete;
    ScopedCurrentContext& operator=(const ScopedCurrentContext&) = delete;

private:
    std::shared_ptr<EAGLContext> m_saved;
};

} // namespace ostrel::platform
