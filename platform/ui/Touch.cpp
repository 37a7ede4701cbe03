/*
 * Plays a finger on a view by calling its touch methods in turn with root coordinates, a tap being
 * a one-point drag that passes the same checks.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/View.h"

namespace ostrel::platform {

Point Touch::locationInView(const View* view) const
{
    if (!view)
        return m_rootLocation;
    return view->convertRectFromWindow({m_rootLocation, {}}).origin;
}

bool TouchDriver::drag(const std::shared_ptr<View>& view, const std::vector<Point>& rootPoints)
{
    if (!view || rootPoints.empty() || !view->isShown() || !view->isUserInteractionEnabled())
        return false;
    view->touchesBegan(Touch(Touch::Phase::Began, rootPoints.front(), view));
    // Three points give Began, Moved, Moved and Ended, the last two at the same place; one point
    // skips the loop.
    for (std::size_t i = 1; i < rootPoints.size(); ++i)
        view->touchesMoved(Touch(Touch::Phase::Moved, rootPoints[i], view));
    view->touchesEnded(Touch(Touch::Phase::Ended, rootPoints.back(), view));
    return true;
}

bool TouchDriver::tap(const std::shared_ptr<View>& view)
{
    if (!view)
        return false;
    Point centre = view->convertRectToWindow({view->bounds().center(), {}}).origin;
    return drag(view, {centre});
}

} // namespace ostrel::platform
