#include "runtime/nr/display/ReleaseQueue.h"

#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/SceneTables.h"

namespace ostrel::nr {

void ReleaseQueue::flush()
{
    // Each pass takes its list first: a release may queue more (a node's
    // cached render buffer), which waits for the next flush.
    std::vector<BitmapDataRef> handles = std::move(m_bitmapData);
    m_bitmapData.clear();
    for (BitmapDataRef& handle : handles) {
        if (BitmapDataEntry* entry = handle.entry())
            m_owner.dispose(entry->id());
        handle.reset();
    }
    SceneTables& tables = m_owner.tables();
    std::vector<std::int32_t> ids = std::move(m_nodes);
    m_nodes.clear();
    for (std::int32_t id : ids)
        tables.releaseNode(id);
    ids = std::move(m_filters);
    m_filters.clear();
    for (std::int32_t id : ids)
        tables.releaseFilter(id);
    ids = std::move(m_renderBuffers);
    m_renderBuffers.clear();
    for (std::int32_t id : ids)
        tables.releaseRenderBuffer(id);
}

} // namespace ostrel::nr
