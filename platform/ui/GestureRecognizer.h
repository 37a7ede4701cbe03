#pragma once

// Stands in for gesture recognisers: a tap and a pan, attached to a view, each
// calling its actions (target and action in one) as its state moves through
// began, changed and ended. There are no touches headless; the test driver
// plays a person's finger through tapForTesting and panForTesting, with
// points in the coordinates of the root of the view's tree (the window's when
// there is one). Main thread only.

#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>
#include <vector>

namespace ostrel::platform {

class View;

class GestureRecognizer {
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer() = default;
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    void addAction(Action action) { m_actions.push_back(std::move(action)); }
    State state() const { return m_state; }
    // The view it is attached to; null before View::addGestureRecognizer or once the view is gone.
    std::shared_ptr<View> view() const { return m_view.lock(); }
    // Where the finger is, in the view's coordinates (the root's for null).
    Point locationInView(const View* view) const;

protected:
    // Moves to `state` with the finger at `location` (root coordinates) and runs the actions.
    void send(State state, Point location);
    Point rootLocation() const { return m_location; }

private:
    friend class View;
    std::vector<Action> m_actions;
    State m_state = State::Possible;
    std::weak_ptr<View> m_view;
    Point m_location;
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    // A tap at the centre of the view; false when it is not attached, not shown, or it or a
    // superview has user interaction off.
    bool tapForTesting();
};

class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    // The finger goes down at the first point (began), moves through the others (changed) and
    // lifts at the last (ended); at least two points. False when the view is not attached or
    // not shown, or with fewer points.
    bool panForTesting(const std::vector<Point>& rootPoints);
    // How far the finger moved since it went down, in the view's coordinates.
    Point translationInView(const View* view) const;

private:
    Point m_start;
};

} // namespace ostrel::platform
