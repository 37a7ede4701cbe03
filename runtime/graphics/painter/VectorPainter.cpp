/*
 * Builds a painter in two steps: a context is made from a back end's table, then wrapped in the
 * painter. The GL overload makes that back end itself, sets its hook first and then takes the same
 * path.
 */
#include "runtime/graphics/painter/VectorPainter.h"

#include "runtime/graphics/painter/PainterGLBackend.h"

namespace ostrel {

std::unique_ptr<VectorPainter> VectorPainter::create(const PainterBackend& backend)
{
    std::unique_ptr<PainterContext> context = PainterContext::create(backend);
    if (!context)
        return nullptr;
    return std::unique_ptr<VectorPainter>(new VectorPainter(std::move(context)));
}

std::unique_ptr<VectorPainter> VectorPainter::create(std::int32_t flags, std::int32_t flipFlag,
                                                     std::uint32_t framebuffer, std::uint32_t stencilBuffer,
                                                     std::shared_ptr<PainterPrograms> programs,
                                                     std::function<void()> beforeGLDrawing)
{
    auto backend = std::make_unique<PainterGLBackend>(flags, flipFlag, framebuffer, stencilBuffer, std::move(programs));
    backend->setBeforeGLDrawing(std::move(beforeGLDrawing));
    // Until the release below, the unique_ptr still holds the back end, so a null painter leaves
    // it to be deleted on return.
    std::unique_ptr<VectorPainter> painter = create(backend->table());
    // From here the painter owns the back end: its destroy call deletes it.
    if (painter)
        backend.release();
    return painter;
}

} // namespace ostrel
