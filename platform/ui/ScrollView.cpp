/*
 * Moves the content by changing the origin of the view's bounds and tells the owner through
 * callbacks. Both programmed changes and swipes go through moveTo, which reports didScroll only
 * for a real change. A counter shared by the two marks the latest movement, so a delayed animation
 * end can tell that it has been overtaken.
 */
#include "platform/ui/ScrollView.h"

#include "platform/loop/Dispatch.h"

#include <algorithm>
#include <cmath>

namespace ostrel::platform {

ScrollView::ScrollView(const Rect& frame)
    : View(frame)
{
}

void ScrollView::moveTo(const Point& offset)
{
    if (offset == contentOffset())
        return;
    setBounds({offset, bounds().size});
    if (didScroll)
        didScroll(*this);
}

void ScrollView::setContentOffset(const Point& offset, bool animated)
{
    // Either way a running animation is replaced and must not report its end.
    ++m_animationId;
    m_animating = false;
    if (!animated || offset == contentOffset()) {
        moveTo(offset);
        return;
    }
    m_animating = true;
    moveTo(offset);
    std::uint64_t id = m_animationId;
    // A weak reference lets the view be destroyed before the delay is over; the block then does
    // nothing.
    std::weak_ptr<View> weak = weak_from_this();
    dispatchAfter(dispatchSeconds(ScrollAnimationDuration), [weak, id] {
        auto view = std::static_pointer_cast<ScrollView>(weak.lock());
        // A changed id means a later offset change or swipe took over, so this end stays untold.
        if (!view || view->m_animationId != id || !view->m_animating)
            return;
        view->m_animating = false;
        if (view->didEndScrollingAnimation)
            view->didEndScrollingAnimation(*view);
    });
}

Point ScrollView::clamped(const Point& offset) const
{
    Size size = bounds().size;
    // Content smaller than the view gives a range of 0 to 0, which pins it to the origin and keeps
    // the bounds valid for std::clamp.
    double maxX = std::max(0.0, m_contentSize.width - size.width);
    double maxY = std::max(0.0, m_contentSize.height - size.height);
    return {std::clamp(offset.x, 0.0, maxX), std::clamp(offset.y, 0.0, maxY)};
}

bool ScrollView::swipeForTesting(const Point& translation)
{
    if (!m_scrollEnabled || !isShown())
        return false;
    // Keeps the view alive while the owner's callbacks run, since one of them may release it.
    auto keep = weak_from_this().lock();
    ++m_animationId;
    m_animating = false;
    Point start = contentOffset();
    if (willBeginDragging)
        willBeginDragging(*this);
    // The content follows the finger, so the offset moves the opposite way: a translation of -100
    // in x raises the offset by 100.
    Point released {start.x - translation.x, start.y - translation.y};
    // Without bouncing the finger cannot pull the content past its edges.
    if (!m_bounces)
        released = clamped(released);
    moveTo(released);
    Point rest = clamped(released);
    if (m_pagingEnabled) {
        Size page = bounds().size;
        auto settle = [](double from, double to, double pageLength) {
            if (pageLength <= 0)
                return from;
            double startPage = std::round(from / pageLength);
            double nearest = std::round(to / pageLength);
            // With pages of 375, a swipe from 375 to 1000 starts on page 1 and is nearest to page
            // 3, but is limited to page 2 and rests at 750.
            return std::clamp(nearest, startPage - 1, startPage + 1) * pageLength;
        };
        rest = clamped({settle(start.x, released.x, page.width), settle(start.y, released.y, page.height)});
    }
    // A swipe leaves the finger with speed, so the content always glides on after the lift.
    if (didEndDragging)
        didEndDragging(*this, true);
    moveTo(rest);
    if (didEndDecelerating)
        didEndDecelerating(*this);
    return true;
}

} // namespace ostrel::platform
