/*
 * Styles the bar when the view loads and gives each controller pushed onto a non-empty stack a
 * back button and a hidden bottom bar. The button calls back into this controller, which pops one
 * level. The root gets neither, as it has nothing to go back to.
 */
#include "sdk/channel/core/ui/CVNavigationController.h"

#include "platform/ui/Button.h"
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/core/ui/SdkImages.h"

namespace ostrel::channel {

void CVNavigationController::viewDidLoad()
{
    NavigationController::viewDidLoad();
    _initUI();
}

void CVNavigationController::_initUI()
{
    auto bar = navigationBar();
    bar->titleTextColor = platform::Color::blackColor();
    bar->shadowImage = imageWithColor(colorWithHexString("#f0f0f0"));
    bar->barTintColor = platform::Color::whiteColor();
    // The back swipe keeps the system's own rules: the controller answers none of its questions.
    setInteractivePopShouldBegin({});
}

void CVNavigationController::pushViewController(const std::shared_ptr<platform::ViewController>& controller,
                                                bool /*animated*/)
{
    if (!controller)
        return;
    // The count is taken before the push: the first controller finds an empty stack and stays as
    // it is, the second finds one entry and is prepared.
    if (!viewControllers().empty()) {
        addbackBtn(controller);
        controller->setHidesBottomBarWhenPushed(true);
    }
    // The caller's animation flag is ignored, so even a push with false is animated.
    NavigationController::pushViewController(controller, true);
}

void CVNavigationController::addbackBtn(const std::shared_ptr<platform::ViewController>& controller)
{
    auto back = std::make_shared<platform::Button>(platform::Rect {0, 0, 25, 25});
    back->setImage(sdkImageNamed("CV_nav_back.png"));
    // The pushed controller holds the button, and this stack holds that controller; a weak capture
    // keeps the button from closing the circle.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    back->addTouchUpInside([weak] {
        if (auto self = std::static_pointer_cast<CVNavigationController>(weak.lock()))
            self->backBtnClick();
    });
    // This replaces a left item the controller already had. One set later, as CVBaseVC does when
    // its view loads, takes its place in turn.
    controller->navigationItem().leftBarButtonItem = std::make_shared<platform::BarButtonItem>(back);
}

void CVNavigationController::backBtnClick()
{
    popViewControllerAnimated(true);
}

} // namespace ostrel::channel
