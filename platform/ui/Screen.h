#pragma once

// Stands in for the main screen: its bounds in points, its scale and its
// current mode (the display's size in pixels, the bounds times the scale unless
// set). There is no display behind it; the host and tests set the values.

#include "platform/ui/Geometry.h"

namespace ostrel::platform {

class Screen {
public:
    static Screen& main();

    Rect bounds() const { return m_bounds; }
    double scale() const { return m_scale; }
    // The phone distinguishes the two on zoomed displays; here they are the same.
    double nativeScale() const { return m_scale; }
    // The current mode's size in pixels.
    Size currentModeSize() const;

    void setBoundsForTesting(const Rect& bounds) { m_bounds = bounds; }
    void setScaleForTesting(double scale) { m_scale = scale > 0 ? scale : 1; }
    // An empty size goes back to the bounds times the scale.
    void setCurrentModeSizeForTesting(const Size& pixels) { m_modeSize = pixels; }
    // 375 x 667 points at scale 2, the mode following them.
    void resetForTesting();

private:
    Screen() { resetForTesting(); }

    Rect m_bounds;
    double m_scale = 2;
    Size m_modeSize;
};

} // namespace ostrel::platform
