#include "platform/ui/View.h"

#include "platform/ui/Animation.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ostrel::platform {

View::View(const Rect& frame)
    : m_frame(frame)
    , m_contentScaleFactor(Screen::main().scale())
{
}

void View::setAlpha(double alpha)
{
    m_alpha = alpha;
    Animation::noteChange(*this, Animation::Property::Alpha);
}

void View::setFrame(const Rect& frame)
{
    Animation::noteChange(*this, Animation::Property::Frame);
    if (frame.size != m_frame.size)
        m_needsLayout = true;
    m_frame = frame;
}

void View::setBounds(const Rect& bounds)
{
    Point c = center();
    m_boundsOrigin = bounds.origin;
    setFrame({c.x - bounds.width() / 2, c.y - bounds.height() / 2, bounds.width(), bounds.height()});
}

void View::setCenter(const Point& center)
{
    setFrame({center.x - m_frame.width() / 2, center.y - m_frame.height() / 2, m_frame.width(), m_frame.height()});
}

bool View::isDescendantOf(const View& view) const
{
    for (const View* v = this; v; v = v->m_superview.lock().get()) {
        if (v == &view)
            return true;
    }
    return false;
}

std::shared_ptr<View> View::viewWithTag(int tag)
{
    if (m_tag == tag)
        return weak_from_this().lock();
    for (const auto& child : m_subviews) {
        if (auto found = child->viewWithTag(tag))
            return found;
    }
    return nullptr;
}

bool View::isShown() const
{
    for (const View* v = this; v; v = v->m_superview.lock().get()) {
        if (v->m_hidden || v->m_alpha <= 0)
            return false;
    }
    return true;
}

void View::detach(View& child)
{
    std::erase_if(m_subviews, [&](const std::shared_ptr<View>& v) { return v.get() == &child; });
    child.m_superview.reset();
}

bool View::insertSubview(const std::shared_ptr<View>& view, std::size_t index)
{
    // A view inside its own subtree would make the tree a cycle of shared owners.
    if (!view || isDescendantOf(*view))
        return false;
    // Hold the view while it moves: its old superview may own the last reference.
    std::shared_ptr<View> keep = view;
    // Moving within this view: the index counts the subviews without it, as on the phone.
    auto old = view->superview();
    if (old)
        old->detach(*view);
    index = std::min(index, m_subviews.size());
    m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->m_superview = weak_from_this();
    keep->m_needsLayout = true;
    if (old.get() != this)
        keep->didMoveToSuperview();
    return true;
}

bool View::addSubview(const std::shared_ptr<View>& view)
{
    return insertSubview(view, m_subviews.size());
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view)
{
    if (view && view->superview().get() == this)
        insertSubview(view, m_subviews.size());
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view)
{
    if (view && view->superview().get() == this)
        insertSubview(view, 0);
}

void View::removeFromSuperview()
{
    if (auto parent = superview()) {
        // The superview may hold the last reference to this view.
        auto keep = shared_from_this();
        parent->detach(*this);
        Keyboard::shared().resignInside(*this);
        Animation::interrupt(*this);
        didMoveToSuperview();
    }
}

std::shared_ptr<Window> View::window() const
{
    const View* root = this;
    while (auto parent = root->superview())
        root = parent.get(); // still owned by its own superview or holder
    // A view not held by a shared_ptr (a stack object in a test) has no window.
    return std::dynamic_pointer_cast<Window>(std::const_pointer_cast<View>(root->weak_from_this().lock()));
}

Point View::offsetInRoot() const
{
    // A point p in this view's bounds sits at p + offset in the root's bounds.
    Point offset {-m_boundsOrigin.x, -m_boundsOrigin.y};
    const View* v = this;
    for (auto parent = v->superview(); parent; v = parent.get(), parent = parent->superview()) {
        offset.x += v->m_frame.x() - parent->m_boundsOrigin.x;
        offset.y += v->m_frame.y() - parent->m_boundsOrigin.y;
    }
    if (v == this)
        return {}; // the root's own bounds are the window coordinates
    return offset;
}

Rect View::convertRectToWindow(const Rect& rect) const
{
    Point offset = offsetInRoot();
    return rect.offsetBy(offset.x, offset.y);
}

Rect View::convertRectFromWindow(const Rect& rect) const
{
    Point offset = offsetInRoot();
    return rect.offsetBy(-offset.x, -offset.y);
}

void View::layoutIfNeeded()
{
    if (m_needsLayout) {
        m_needsLayout = false;
        layoutSubviews();
    }
    // A copy: layout may add or remove subviews.
    auto children = m_subviews;
    for (const auto& child : children)
        child->layoutIfNeeded();
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    if (!recognizer)
        return;
    if (auto previous = recognizer->view())
        previous->removeGestureRecognizer(recognizer);
    recognizer->m_view = weak_from_this();
    m_gestureRecognizers.push_back(recognizer);
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    auto it = std::find(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), recognizer);
    if (it == m_gestureRecognizers.end())
        return;
    (*it)->m_view.reset();
    m_gestureRecognizers.erase(it);
}

void View::touchesBegan(const Touch& touch)
{
    if (auto parent = superview())
        parent->touchesBegan(touch);
}

void View::touchesMoved(const Touch& touch)
{
    if (auto parent = superview())
        parent->touchesMoved(touch);
}

void View::touchesEnded(const Touch& touch)
{
    if (auto parent = superview())
        parent->touchesEnded(touch);
}

void View::touchesCancelled(const Touch& touch)
{
    if (auto parent = superview())
        parent->touchesCancelled(touch);
}

} // namespace ostrel::platform
