/*
 * Keeps a stack of pages and shows the top one's view under a navigation bar. Push and pop both
 * change the stack, call beginTransition to record whether the step is animated, and then call
 * show, which swaps the views, lays out the page, notifies it and refills the bar. An animated
 * step only raises a flag that a run loop timer lowers after the transition's duration; the views
 * themselves change at once.
 */
#include "platform/ui/NavigationController.h"

#include "platform/loop/RunLoopTimer.h"

#include <algorithm>
#include <chrono>

namespace ostrel::platform {

void NavigationBar::showItem(const NavigationItem& item)
{
    for (const auto& placed : m_itemViews) {
        // An item view that is gone, or has since moved to another parent, is left alone; removing
        // it would pull it out of its new place.
        if (auto view = placed.lock(); view && view->superview().get() == this)
            view->removeFromSuperview();
    }
    m_itemViews.clear();
    m_leftItemView.reset();
    auto place = [this](const std::shared_ptr<View>& view) {
        if (!view)
            return;
        addSubview(view);
        m_itemViews.push_back(view);
    };
    if (item.leftBarButtonItem) {
        place(item.leftBarButtonItem->customView());
        m_leftItemView = item.leftBarButtonItem->customView();
    }
    place(item.titleView);
    if (item.rightBarButtonItem)
        place(item.rightBarButtonItem->customView());
}

NavigationController::~NavigationController()
{
    // The callback holds only a weak reference, so this merely stops a timer that has nothing left
    // to do.
    if (m_transitionTimer)
        m_transitionTimer->invalidate();
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar()
{
    // Built on first use, because it needs the content view's width; a hidden setting made earlier
    // is applied then.
    if (!m_bar) {
        auto content = view();
        m_bar = std::make_shared<NavigationBar>(Rect {0, 0, content->bounds().width(), NavigationBar::kHeight});
        m_bar->setHidden(m_barHidden);
        content->addSubview(m_bar);
    }
    return m_bar;
}

void NavigationController::setRootViewController(const std::shared_ptr<ViewController>& root)
{
    pushViewController(root, false);
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool animated)
{
    // A controller belongs to one stack, once: null, this controller itself, and one already in a
    // stack are ignored.
    if (!controller || controller.get() == this || controller->navigationController()
        || std::find(m_stack.begin(), m_stack.end(), controller) != m_stack.end())
        return;
    // shared_from_this needs a shared pointer to own this controller already, so pages can't be
    // pushed from its constructor.
    controller->m_navigationController = std::static_pointer_cast<NavigationController>(shared_from_this());
    // The covered page is told it goes, as it is on the phone (a page that hid the bar shows
    // it again for the next one).
    if (!m_stack.empty())
        m_stack.back()->viewWillDisappear(animated);
    m_stack.push_back(controller);
    // The size counts the page just pushed, so the root page is never animated: there is nothing
    // for it to cover.
    beginTransition(animated && m_stack.size() > 1);
    show(controller);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated)
{
    // The root page can't be popped.
    if (m_stack.size() < 2)
        return nullptr;
    // This reference keeps the page alive after it leaves the stack, until the caller has it.
    std::shared_ptr<ViewController> popped = m_stack.back();
    popped->viewWillDisappear(animated);
    m_stack.pop_back();
    beginTransition(animated);
    if (popped->isViewLoaded())
        popped->view()->removeFromSuperview();
    // Unlinked only after viewWillDisappear and the removal of its view, so the page can still
    // reach this controller during both.
    popped->m_navigationController.reset();
    show(m_stack.back());
    return popped;
}

void NavigationController::show(const std::shared_ptr<ViewController>& controller)
{
    auto content = view();
    for (const auto& other : m_stack) {
        if (other != controller && other->isViewLoaded() && other->view()->superview() == content)
            other->view()->removeFromSuperview();
    }
    auto shown = controller->view();
    // Index 0 puts the page below the bar when the bar already exists.
    content->insertSubview(shown, 0);
    navigationBar(); // the bar stays above the content
    layoutContent();
    // Reads what beginTransition stored, which is why that call has to come before show.
    controller->notifyWillAppear(m_lastStepAnimated);
    // Refilled after the page is notified, so changes it makes to its navigation item while
    // appearing are picked up.
    updateNavigationBar();
}

void NavigationController::updateNavigationBar()
{
    if (!m_stack.empty())
        navigationBar()->showItem(m_stack.back()->navigationItem());
}

void NavigationController::layoutContent()
{
    if (m_stack.empty() || !m_stack.back()->isViewLoaded())
        return;
    Rect bounds = view()->bounds();
    // With the bar hidden the page takes the full height; otherwise it starts below the bar and is
    // shorter by the bar's height.
    double top = m_barHidden ? 0 : NavigationBar::kHeight;
    m_stack.back()->view()->setFrame({0, top, bounds.width(), bounds.height() - top});
}

void NavigationController::beginTransition(bool animated)
{
    m_lastStepAnimated = animated;
    // A step without animation leaves a transition already under way, and its timer, to run out.
    if (!animated)
        return;
    m_transitioning = true;
    // A new animated step restarts the full duration; the older timer would otherwise lower the
    // flag too early.
    if (m_transitionTimer)
        m_transitionTimer->invalidate();
    // A strong reference in the callback would keep the controller alive until the timer fired.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto duration = std::chrono::duration_cast<RunLoopTimer::Duration>(
        std::chrono::duration<double>(kTransitionDuration));
    m_transitionTimer = RunLoopTimer::schedule(duration, false, [weak](RunLoopTimer&) {
        if (auto self = std::static_pointer_cast<NavigationController>(weak.lock()))
            self->m_transitioning = false;
    });
}

void NavigationController::setNavigationBarHidden(bool hidden, bool /*animated*/)
{
    // Stored before navigationBar() is called, since that may create the bar from this value.
    m_barHidden = hidden;
    navigationBar()->setHidden(hidden);
    layoutContent();
}

bool NavigationController::swipeBackForTesting()
{
    if (!m_interactivePopEnabled || m_stack.size() < 2)
        return false;
    // With no callback set, the swipe goes ahead; a callback that returns false stops it before
    // the stack is touched.
    if (m_popShouldBegin && !m_popShouldBegin())
        return false;
    return popViewControllerAnimated(true) != nullptr;
}

} // namespace ostrel::platform
