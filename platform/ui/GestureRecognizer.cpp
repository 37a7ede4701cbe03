/*
 * Keeps a list of actions per recogniser and runs them whenever the state changes. The test hooks
 * check that the view is attached and shown, then pass points in root coordinates to send, which
 * stores state and location before calling out. Actions read the finger back through
 * locationInView or translationInView, which convert it on demand.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/ui/View.h"

namespace ostrel::platform {

GestureRecognizer::GestureRecognizer(Action action)
{
    if (action)
        m_actions.push_back(std::move(action));
}

Point GestureRecognizer::locationInView(const View* view) const
{
    if (!view)
        return m_location;
    // The point travels as the origin of an empty rectangle, since the conversion takes a Rect.
    return view->convertRectFromWindow({m_location, {}}).origin;
}

void GestureRecognizer::send(State state, Point location)
{
    m_state = state;
    m_location = location;
    // An action may detach or replace the actions; run the ones present when the state changed.
    std::vector<Action> actions = m_actions;
    for (const Action& action : actions)
        action(*this);
}

bool TapGestureRecognizer::tapForTesting()
{
    auto attached = view();
    if (!attached || !attached->isShown())
        return false;
    // A view that takes no touches, or sits in one that takes none, never sees the finger.
    for (auto v = attached; v; v = v->superview()) {
        if (!v->isUserInteractionEnabled())
            return false;
    }
    Rect bounds = attached->bounds();
    Point centre = attached->convertRectToWindow({bounds.center(), {}}).origin;
    send(State::Ended, centre);
    // The actions run a second time here, now with Possible, so one that should act once per tap
    // has to check for Ended.
    send(State::Possible, centre);
    return true;
}

bool PanGestureRecognizer::panForTesting(const std::vector<Point>& rootPoints)
{
    auto attached = view();
    if (rootPoints.size() < 2 || !attached || !attached->isShown())
        return false;
    m_start = rootPoints.front();
    send(State::Began, rootPoints.front());
    // The end points belong to Began and Ended: four points give two Changed steps, two points
    // give none.
    for (std::size_t i = 1; i + 1 < rootPoints.size(); ++i)
        send(State::Changed, rootPoints[i]);
    send(State::Ended, rootPoints.back());
    return true;
}

Point PanGestureRecognizer::translationInView(const View* view) const
{
    // Start and current point are both converted before subtracting, so the view's own offset
    // cancels out.
    Point start = view ? view->convertRectFromWindow({m_start, {}}).origin : m_start;
    Point now = locationInView(view);
    return {now.x - start.x, now.y - start.y};
}

} // namespace ostrel::platform
