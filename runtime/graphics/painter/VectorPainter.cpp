#include "runtime/graphics/painter/VectorPainter.h"

namespace ostrel {

std::unique_ptr<VectorPainter> VectorPainter::create(const PainterBackend& backend)
{
    std::unique_ptr<PainterContext> context = PainterContext::create(backend);
    if (!context)
        return nullptr;
    return std::unique_ptr<VectorPainter>(new VectorPainter(std::move(context)));
}

} // namespace ostrel
