#pragma once

// Computes the part of the main screen a game view may use: the screen less
// the sensor housing ("notch") on devices with a home indicator, unless the
// game asked to use the notch area. The first computation also records the
// screen's portrait size, and using the notch records its inset; the device
// information functions read those process-wide values. Main thread only.

#include "platform/ui/Geometry.h"

namespace ostrel {

class ScreenAdapter {
public:
    // The safe rectangle starts as the whole main screen.
    ScreenAdapter();

    // Reads the screen, the status-bar orientation and the key window's safe
    // area; true when the safe rectangle changed.
    bool update(bool useNotch);
    // The part of rect inside the safe rectangle; rect itself when they do not meet.
    platform::Rect clipToSafeRect(const platform::Rect& rect) const;
    platform::Rect safeRect() const { return m_safeRect; }

    // Process-wide, in points.
    static float portraitWidth();
    static float portraitHeight();
    static bool notchUsed();
    static float notchInset();
    static void resetForTesting();

private:
    platform::Rect m_safeRect;
};

} // namespace ostrel
