#include "platform/ui/AlertController.h"

namespace ostrel::platform {

std::shared_ptr<AlertController> AlertController::make(std::string title, std::string message, Style style)
{
    return std::shared_ptr<AlertController>(new AlertController(std::move(title), std::move(message), style));
}

bool AlertController::pressAction(const std::string& title)
{
    if (!presentingViewController())
        return false;
    for (const AlertAction& action : m_actions) {
        if (action.title() != title)
            continue;
        // Held: the handler may drop the last reference to this dialog.
        std::shared_ptr<ViewController> self = shared_from_this();
        AlertAction pressed = action;
        dismissViewControllerAnimated(true);
        if (pressed.handler())
            pressed.handler()(pressed);
        return true;
    }
    return false;
}

} // namespace ostrel::platform
