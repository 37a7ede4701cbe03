/*
 * Styles its own navigation bar once the view has loaded and passes the orientation questions to
 * the top controller, falling back to the base class when the stack is empty. The wide back swipe
 * is installed on request as a callback that asks this controller, at each gesture, whether a pop
 * may begin.
 */
#include "sdk/channel/core/ui/CVBaseNav.h"

namespace ostrel::channel {

void CVBaseNav::viewDidLoad()
{
    NavigationController::viewDidLoad();
    initView();
}

void CVBaseNav::initView()
{
    // Black item titles on a white bar, for this stack's bar only.
    auto bar = navigationBar();
    bar->titleTextColor = platform::Color::blackColor();
    bar->tintColor = platform::Color::whiteColor();
}

void CVBaseNav::overrideGesture()
{
    if (m_fullScreenSwipe)
        return;
    m_fullScreenSwipe = true;
    // This controller is given the callback, so a strong capture could keep it alive through
    // itself. Once it is gone, the callback answers false.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    setInteractivePopShouldBegin([weak] {
        auto self = std::static_pointer_cast<CVBaseNav>(weak.lock());
        return self && self->gestureRecognizerShouldBegin();
    });
}

bool CVBaseNav::gestureRecognizerShouldBegin() const
{
    // With one controller there is nothing to pop to; a stack of two may pop unless a transition
    // is running.
    if (viewControllers().size() == 1)
        return false;
    return !isTransitioning();
}

bool CVBaseNav::shouldAutorotate() const
{
    auto top = topViewController();
    return top ? top->shouldAutorotate() : NavigationController::shouldAutorotate();
}

std::uint32_t CVBaseNav::supportedInterfaceOrientations() const
{
    auto top = topViewController();
    return top ? top->supportedInterfaceOrientations() : NavigationController::supportedInterfaceOrientations();
}

std::uint32_t CVBaseNav::preferredInterfaceOrientationForPresentation() const
{
    auto top = topViewController();
    return top ? top->preferredInterfaceOrientationForPresentation()
               : NavigationController::preferredInterfaceOrientationForPresentation();
}

} // namespace ostrel::channel
