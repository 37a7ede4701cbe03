#pragma once

// Stands in for touches: one finger on a view, with its phase and its location
// in the coordinates of the root of the view's tree (the window's when there is
// one). There is no touch screen headless; TouchDriver plays a person's finger
// and hands each step to the touched view's touchesBegan/Moved/Ended. Main
// thread only.

#include "platform/ui/Geometry.h"

#include <memory>
#include <vector>

namespace ostrel::platform {

class View;

class Touch {
public:
    enum class Phase { Began, Moved, Stationary, Ended, Cancelled };

    Touch(Phase phase, Point rootLocation, std::weak_ptr<View> view)
        : m_phase(phase)
        , m_rootLocation(rootLocation)
        , m_view(std::move(view))
    {
    }

    Phase phase() const { return m_phase; }
    // The view the finger went down on; it keeps the touch while the finger moves elsewhere.
    std::shared_ptr<View> view() const { return m_view.lock(); }
    // Where the finger is, in that view's coordinates (the root's for null).
    Point locationInView(const View* view) const;

private:
    Phase m_phase;
    Point m_rootLocation;
    std::weak_ptr<View> m_view;
};

class TouchDriver {
public:
    // The finger goes down at the first point, moves through the others and lifts at the
    // last, all on `view` (points in root coordinates; one point is a touch without moving).
    // False when the view is not shown, takes no touches, or no point is given.
    static bool drag(const std::shared_ptr<View>& view, const std::vector<Point>& rootPoints);
    // A finger going down and lifting at the centre of the view.
    static bool tap(const std::shared_ptr<View>& view);
};

} // namespace ostrel::platform
