/*
 * Copies a platform touch batch into parallel arrays, scaling the positions on the way. The public
 * pointers lead either to the arrays inside the object or to heap blocks, which is why a
 * member-wise copy would point into the wrong set.
 */
#include "runtime/core/TouchSet.h"

namespace ostrel {

TouchSet::TouchSet(std::span<const Touch> touches, double scale)
    : count(static_cast<std::int32_t>(touches.size()))
    , keys(m_inlineKeys)
    , ids(m_inlineIds)
    , xs(m_inlineXs)
    , ys(m_inlineYs)
    , timestamps(m_inlineTimestamps)
{
    // All five arrays move to the heap together: 10 touches stay inline, 11 allocate.
    if (count > kInlineCount) {
        m_keys = std::make_unique<const void*[]>(count);
        m_ids = std::make_unique<std::int64_t[]>(count);
        m_xs = std::make_unique<float[]>(count);
        m_ys = std::make_unique<float[]>(count);
        m_timestamps = std::make_unique<double[]>(count);
        keys = m_keys.get();
        ids = m_ids.get();
        xs = m_xs.get();
        ys = m_ys.get();
        timestamps = m_timestamps.get();
    }
    for (std::int32_t i = 0; i < count; ++i) {
        keys[i] = touches[i].key;
        // No id yet; the touch system fills it in when it delivers the touch.
        ids[i] = -1;
        xs[i] = static_cast<float>(touches[i].x * scale);
        ys[i] = static_cast<float>(touches[i].y * scale);
        timestamps[i] = touches[i].timestamp;
    }
}

} // namespace ostrel
