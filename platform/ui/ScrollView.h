#pragma once

// Stands in for a scroll view: a content size, a content offset (the origin of
// the view's bounds), paging and bouncing switches, and the callbacks its owner
// listens to while it moves. Nothing is drawn headless, so an animated offset
// change lands at once and its end is told later on the main run loop's clock,
// as a finished animation would be; a person's swipe is played by
// swipeForTesting. Main thread only.

#include "platform/ui/View.h"

#include <cstdint>
#include <functional>

namespace ostrel::platform {

class ScrollView : public View {
public:
    using Callback = std::function<void(ScrollView&)>;
    // How long an animated setContentOffset takes before its end is told.
    static constexpr double ScrollAnimationDuration = 0.3;

    explicit ScrollView(const Rect& frame = {});

    Size contentSize() const { return m_contentSize; }
    void setContentSize(const Size& size) { m_contentSize = size; }
    Point contentOffset() const { return bounds().origin; }
    // Without animation the offset is set and any running scroll animation ends untold. With
    // animation the offset is set too, and didEndScrollingAnimation runs once the animation's
    // time has passed, unless a later offset change replaced it.
    void setContentOffset(const Point& offset, bool animated = false);
    bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool enabled) { m_pagingEnabled = enabled; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    // Whether an animated setContentOffset has not yet ended.
    bool isScrollAnimating() const { return m_animating; }

    // The owner's callbacks (the delegate's methods).
    Callback didScroll;
    Callback willBeginDragging;
    std::function<void(ScrollView&, bool willDecelerate)> didEndDragging;
    Callback didEndDecelerating;
    Callback didEndScrollingAnimation;

    // A person's swipe: the finger moves the content by `translation` (a leftward swipe is a
    // negative x) and lifts; the content glides on and comes to rest inside its size. With
    // paging it rests on a page boundary, at most one page from where the swipe began: the
    // page nearest to where the finger left it. The callbacks run in the phone's order:
    // willBeginDragging, didScroll, didEndDragging (decelerating), didScroll, didEndDecelerating
    // (didScroll only when the offset changed). False
    // when scrolling is off or the view is not shown.
    bool swipeForTesting(const Point& translation);

private:
    Point clamped(const Point& offset) const;
    void moveTo(const Point& offset);

    Size m_contentSize;
    bool m_pagingEnabled = false;
    bool m_bounces = true;
    bool m_scrollEnabled = true;
    bool m_animating = false;
    std::uint64_t m_animationId = 0;
};

} // namespace ostrel::platform
