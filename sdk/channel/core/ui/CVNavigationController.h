#pragma once

// The stack of the login window and of each user-centre tab: a white bar with a thin grey
// shadow line, and a back button on every controller pushed above the root. Pushes always
// animate.

#include "platform/ui/NavigationController.h"

namespace ostrel::channel {

class CVNavigationController : public platform::NavigationController {
public:
    void pushViewController(const std::shared_ptr<platform::ViewController>& controller, bool animated) override;
    void addbackBtn(const std::shared_ptr<platform::ViewController>& controller);
    void backBtnClick();

protected:
    void viewDidLoad() override;

private:
    void _initUI();
};

} // namespace ostrel::channel
