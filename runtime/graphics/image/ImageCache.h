#pragma once

// The texture memory manager. For now it only keeps the low-memory answer the
// frame loop hands it; eviction and restoring come with the texture classes.

#include "runtime/core/GraphicsServices.h"

namespace ostrel {

class ImageCache : public IImageCache {
public:
    ImageCache() = default;

    void setLowMemory(bool low) override { m_lowMemory = low; }
    bool lowMemory() const { return m_lowMemory; }

private:
    bool m_lowMemory = false;
};

} // namespace ostrel
