#pragma once

// Stands in for view animations. Nothing is drawn headless, so the changes are
// applied at once; the duration asked for is kept so tests can tell an animated
// change from an immediate one. An animation ends on the main run loop's clock:
// its completion runs with finished true once the duration has passed, or with
// finished false (on the main queue) as soon as it is interrupted: by a newer
// animation of the same property of the same view, by the view's removal from
// its superview, or by a test. Main thread only.

#include <functional>

namespace ostrel::platform {

class View;

class Animation {
public:
    enum class Property { Alpha, Frame };
    using Completion = std::function<void(bool finished)>;
    // A start delay, a spring (damping ratio above 0 with an initial velocity) and whether
    // the views take touches while animating; only recorded, as nothing moves headless.
    struct Options {
        double delay = 0;
        double springDamping = 0;
        double springVelocity = 0;
        bool allowUserInteraction = false;
    };

    // Runs `changes` now, records the duration and ends the animation later.
    static void animateWithDuration(double duration, const std::function<void()>& changes, Completion completion = {});
    // The same, ending after the delay and the duration.
    static void animateWithDuration(double duration, const Options& options, const std::function<void()>& changes,
                                    Completion completion = {});
    // The duration and options of the last animation, and how many ran since the reset.
    static double lastDuration();
    static Options lastOptions();
    static int count();
    // Animations whose completion has not yet been decided.
    static int runningCount();
    // Whether a running animation changes the property of the view: headless the new value is
    // already set, while on the phone the change is still under way (a view fading out is seen).
    static bool isAnimating(const View& view, Property property);

    // Views call this from their setters: inside an animation block the property joins the
    // animation, and an older running animation of it is interrupted.
    static void noteChange(const View& view, Property property);
    // Ends the running animations of the view's properties unfinished.
    static void interrupt(const View& view);
    static void interruptAllForTesting();
    static void resetForTesting();
};

} // namespace ostrel::platform
