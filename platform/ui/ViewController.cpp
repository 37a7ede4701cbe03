#include "platform/ui/ViewController.h"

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
        viewDidLoad();
    }
    return m_view;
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
