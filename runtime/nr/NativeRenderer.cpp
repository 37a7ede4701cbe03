/*
 * Keeps one process-wide flag for whether a renderer was created; creation also marks the current
 * context, and does nothing when there is none.
 */
#include "runtime/nr/NativeRenderer.h"

#include "runtime/core/NativeContext.h"

namespace ostrel {

namespace {
bool s_rendererExists = false;
}

void createRenderer()
{
    NativeContext* context = NativeContext::current();
    if (!context)
        return;
    s_rendererExists = true;
    context->setNativeRendererActive(true);
}

void destroyRenderer()
{
    s_rendererExists = false;
}

bool rendererExistsForTesting()
{
    return s_rendererExists;
}

} // namespace ostrel
