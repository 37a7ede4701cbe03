#include "runtime/web/dom/CanvasContext.h"

#include "runtime/web/dom/HTMLCanvasElement.h"

namespace ostrel {

CanvasContext::CanvasContext(HTMLCanvasElement* canvas)
    : m_canvas(canvas)
{
    if (m_canvas)
        m_canvas->protect();
}

CanvasContext::~CanvasContext()
{
    if (!m_canvas)
        return;
    m_canvas->contextDestroyed(this);
    m_canvas->unprotect();
}

} // namespace ostrel
