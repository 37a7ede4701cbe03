#pragma once

// Stands in for the main screen: its bounds in points and its scale. There is
// no display behind it; the host and tests set the values.

#include "platform/ui/Geometry.h"

namespace ostrel::platform {

class Screen {
public:
    static Screen& main();

    Rect bounds() const { return m_bounds; }
    double scale() const { return m_scale; }
    // The phone distinguishes the two on zoomed displays; here they are the same.
    double nativeScale() const { return m_scale; }

    void setBoundsForTesting(const Rect& bounds) { m_bounds = bounds; }
    void setScaleForTesting(double scale) { m_scale = scale > 0 ? scale : 1; }
    // 375 x 667 points at scale 2.
    void resetForTesting();

private:
    Screen() { resetForTesting(); }

    Rect m_bounds;
    double m_scale = 2;
};

} // namespace ostrel::platform
