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

void AlertController::addTextField(const std::function<void(TextField&)>& configure)
{
    auto field = std::make_shared<TextField>(Rect {0, 0, 240, 30});
    if (configure)
        configure(*field);
    // In the dialog's view, so it can take the keyboard while the dialog shows.
    view()->addSubview(field);
    m_textFields.push_back(field);
}

} // namespace ostrel::platform
