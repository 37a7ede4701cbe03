#include "runtime/web/dom/CanvasContext.h"

#include "runtime/web/dom/HTMLCanvasElement.h"

#include <atomic>

namespace ostrel {

namespace {

// Ids are only compared, never reused; the counter is the one datum contexts share.
std::atomic<std::uint32_t> s_nextId {0};

} // namespace

CanvasContext::CanvasContext(HTMLCanvasElement* canvas, std::int32_t kind, NativeContext* engine)
    : m_engine(engine)
    , m_canvas(canvas)
    , m_kind(kind)
    , m_id(s_nextId.fetch_add(1))
{
    // A reference, not a protection: the canvas's script object and the context's reach each
    // other through script properties, a cycle the collector can take whole once nothing else
    // reaches either. A protection would root the pair for ever.
    if (m_canvas)
        m_canvas->retain();
}

CanvasContext::~CanvasContext()
{
    if (!m_canvas)
        return;
    m_canvas->contextDestroyed(this);
    m_canvas->release();
}

} // namespace ostrel
