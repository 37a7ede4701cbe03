/*
 * Loads a controller's view on first use and keeps two separate links between controllers: parent
 * to children, and presenter to presented. In both, the upper side owns the lower through a
 * shared_ptr and the lower points back weakly, so a change has to update both ends. A dismissal
 * travels to whichever controller holds the presented one, through the presenter or the parent's
 * presenter, and unwinds there from the top of the chain down.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace ostrel::platform {

std::shared_ptr<View> ViewController::view()
{
    if (!m_view) {
        loadView();
        // A loadView that forgot its job still leaves a usable view behind.
        if (!m_view)
            ViewController::loadView();
        // m_view is set by now, so a viewDidLoad that calls view() gets it back instead of loading
        // again.
        viewDidLoad();
    }
    return m_view;
}

std::shared_ptr<NavigationController> ViewController::navigationController() const
{
    if (std::shared_ptr<NavigationController> own = m_navigationController.lock())
        return own;
    // A page inside a container pushes on the container's stack, as on the phone.
    if (std::shared_ptr<ViewController> parent = m_parent.lock())
        return parent->navigationController();
    return nullptr;
}

bool ViewController::addChildViewController(const std::shared_ptr<ViewController>& child)
{
    if (!child)
        return false;
    // The walk starts at this controller, so adding it to itself is refused too; either would make
    // a cycle of shared owners.
    for (const ViewController* up = this; up; up = up->m_parent.lock().get()) {
        if (up == child.get())
            return false;
    }
    if (child->parentViewController().get() == this)
        return true;
    // Leaves the old parent first, as this call also clears m_parent, which is set again below.
    child->removeFromParentViewController();
    m_children.push_back(child);
    child->m_parent = weak_from_this();
    return true;
}

void ViewController::removeFromParentViewController()
{
    std::shared_ptr<ViewController> parent = m_parent.lock();
    m_parent.reset();
    if (!parent)
        return;
    // The list may hold the last reference to this controller, so no member is used after the
    // erase.
    std::erase_if(parent->m_children,
                  [this](const std::shared_ptr<ViewController>& child) { return child.get() == this; });
}

void ViewController::loadView()
{
    m_view = std::make_shared<View>(Screen::main().bounds());
}

bool ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           std::function<void()> completion)
{
    if (!controller || m_presented || controller->presentingViewController() || controller.get() == this)
        return false;
    m_presented = controller;
    controller->m_presenting = weak_from_this();
    controller->m_lastAnimated = animated;
    m_lastAnimated = animated;
    controller->viewWillAppear(animated);
    if (completion)
        completion();
    return true;
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    if (!m_presented) {
        if (std::shared_ptr<ViewController> presenter = presentingViewController()) {
            presenter->dismissViewControllerAnimated(animated, std::move(completion));
            return;
        }
        // The container's presenter takes the container away, past any filter the container
        // puts on dismissals sent to itself.
        if (std::shared_ptr<ViewController> parent = parentViewController()) {
            if (std::shared_ptr<ViewController> presenter = parent->presentingViewController()) {
                presenter->dismissViewControllerAnimated(animated, std::move(completion));
                return;
            }
        }
        if (completion)
            completion();
        return;
    }
    // Whatever the presented controller presents goes with it.
    std::shared_ptr<ViewController> presented = std::move(m_presented);
    m_presented.reset();
    // With A presenting B and B presenting C, dismissing from A sends C away before B. The inner
    // call gets no completion, so the caller's runs once, at the end.
    if (presented->m_presented)
        presented->dismissViewControllerAnimated(animated);
    presented->m_beingDismissed = true;
    presented->viewWillDisappear(animated);
    presented->m_beingDismissed = false;
    presented->m_presenting.reset();
    presented->m_lastAnimated = animated;
    m_lastAnimated = animated;
    if (completion)
        completion();
}

} // namespace ostrel::platform
