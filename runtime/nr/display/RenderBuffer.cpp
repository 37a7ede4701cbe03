#include "runtime/nr/display/RenderBuffer.h"

#include "runtime/nr/display/SceneTables.h"

namespace ostrel::nr {

RenderBuffer::RenderBuffer(SceneTables& tables)
    : m_tables(tables)
    , m_id(tables.renderBuffers.add(this))
{
}

RenderBuffer::~RenderBuffer()
{
    m_tables.renderBuffers.remove(m_id);
}

} // namespace ostrel::nr
