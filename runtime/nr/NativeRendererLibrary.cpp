#include "runtime/nr/NativeRendererLibrary.h"

#include "runtime/core/NativeContext.h"
#include "runtime/nr/display/DisplayList.h"

namespace ostrel {

NativeRendererLibrary::NativeRendererLibrary(NativeContext& context)
    : m_context(context)
{
}

NativeRendererLibrary::~NativeRendererLibrary() = default;

void NativeRendererLibrary::createRenderer()
{
    m_displayList.reset();
    m_displayList = std::make_unique<nr::DisplayList>(m_tables);
    m_context.setNativeRendererActive(true);
}

void NativeRendererLibrary::destroyRenderer()
{
    m_displayList.reset();
}

} // namespace ostrel
