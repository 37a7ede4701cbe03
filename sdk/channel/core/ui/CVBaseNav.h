#pragma once

// The stack of the recharge centre: a white bar, orientation questions answered by the top
// controller, and an opt-in back swipe from anywhere on the screen that never starts on the
// root controller or while a transition runs.

#include "platform/ui/NavigationController.h"

namespace ostrel::channel {

class CVBaseNav : public platform::NavigationController {
public:
    // Turns the full-screen back swipe on; a second call changes nothing.
    void overrideGesture();
    bool isFullScreenSwipeOn() const { return m_fullScreenSwipe; }
    bool gestureRecognizerShouldBegin() const;

    bool shouldAutorotate() const override;
    std::uint32_t supportedInterfaceOrientations() const override;
    std::uint32_t preferredInterfaceOrientationForPresentation() const override;

protected:
    void viewDidLoad() override;

private:
    void initView();
    bool m_fullScreenSwipe = false;
};

} // namespace ostrel::channel
