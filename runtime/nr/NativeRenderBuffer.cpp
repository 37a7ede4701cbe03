/*
 * Pairs a script object with a render buffer record in the scene tables. The record is made only
 * if a display list exists, and it points back at the object through owner. On destruction that
 * pointer is cleared and the record goes to the release queue, or is released directly if the list
 * has gone by then.
 */
#include "runtime/nr/NativeRenderBuffer.h"

#include "runtime/nr/NativeRendererLibrary.h"
#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/RenderBuffer.h"
#include "runtime/nr/render/OpenGLRenderer.h"

namespace ostrel::nr {

NativeRenderBuffer::NativeRenderBuffer(NativeRendererLibrary& library)
    : m_library(library)
{
}

ObjectRef<NativeRenderBuffer> NativeRenderBuffer::create(NativeRendererLibrary& library)
{
    ObjectRef<NativeRenderBuffer> made(new NativeRenderBuffer(library));
    // Its target lives on the renderer's context: nothing to draw into before nrInit.
    if (library.displayList()) {
        nr::OpenGLRenderer* renderer = library.renderer();
        SceneTables& tables = library.sceneTables();
        // A display list without a renderer still gets a record, made with a null context.
        made->m_renderBuffer = tables.renderBuffers.make<RenderBuffer>(tables, renderer ? renderer->webgl() : nullptr);
        if (made->m_renderBuffer)
            made->m_renderBuffer->owner = made.get();
    }
    return made;
}

NativeRenderBuffer::~NativeRenderBuffer()
{
    RenderBuffer* buffer = std::exchange(m_renderBuffer, nullptr);
    if (!buffer)
        return;
    buffer->owner = nullptr;
    SceneTables& tables = m_library.sceneTables();
    if (DisplayList* list = tables.displayList)
        list->releaseQueue().addRenderBuffer(buffer->id());
    else
        tables.releaseRenderBuffer(buffer->id());
}

std::int32_t NativeRenderBuffer::nativeId() const
{
    return m_renderBuffer ? m_renderBuffer->id() : -1;
}

} // namespace ostrel::nr
