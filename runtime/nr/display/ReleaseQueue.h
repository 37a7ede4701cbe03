#pragma once

// What script objects released while a display list exists, kept until the
// frame that may still draw them has been executed. Main thread.

#include "runtime/nr/display/BitmapData.h"

#include <cstdint>
#include <vector>

namespace ostrel::nr {

class DisplayList;

class ReleaseQueue {
public:
    explicit ReleaseQueue(DisplayList& owner)
        : m_owner(owner)
    {
    }

    void addBitmapData(BitmapDataRef handle) { m_bitmapData.push_back(std::move(handle)); }
    void addNode(std::int32_t id) { m_nodes.push_back(id); }
    void addFilter(std::int32_t id) { m_filters.push_back(id); }
    void addRenderBuffer(std::int32_t id) { m_renderBuffers.push_back(id); }
    bool empty() const
    {
        return m_bitmapData.empty() && m_nodes.empty() && m_filters.empty() && m_renderBuffers.empty();
    }

    // Bitmap data first (its users are still there to be marked), then nodes,
    // filters and render buffers.
    void flush();

private:
    DisplayList& m_owner;
    std::vector<BitmapDataRef> m_bitmapData;
    std::vector<std::int32_t> m_nodes;
    std::vector<std::int32_t> m_filters;
    std::vector<std::int32_t> m_renderBuffers;
};

} // namespace ostrel::nr
