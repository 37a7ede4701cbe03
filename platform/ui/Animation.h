#pragma once

// Stands in for view animations. Nothing is drawn headless, so the changes are
// applied at once; the duration asked for is kept so tests can tell an animated
// change from an immediate one. Main thread only.

#include <functional>

namespace ostrel::platform {

class Animation {
public:
    // Runs `changes` now and records the duration.
    static void animateWithDuration(double duration, const std::function<void()>& changes);
    // The duration of the last animation, and how many ran since the reset.
    static double lastDuration();
    static int count();
    static void resetForTesting();
};

} // namespace ostrel::platform
