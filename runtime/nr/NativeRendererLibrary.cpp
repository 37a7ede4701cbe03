#include "runtime/nr/NativeRendererLibrary.h"

#include "runtime/core/NativeContext.h"

namespace ostrel {

NativeRendererLibrary::NativeRendererLibrary(NativeContext& context)
    : m_context(context)
{
}

void NativeRendererLibrary::createRenderer()
{
    m_rendererExists = true;
    m_context.setNativeRendererActive(true);
}

} // namespace ostrel
