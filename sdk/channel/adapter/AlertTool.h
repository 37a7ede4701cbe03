#pragma once

// The alert presenter of the aggregation plugin: an alert with a title, a message and one
// button per title whose press hands the button's index to the action; and the account
// error texts by code.

#include "platform/ui/ViewController.h"
#include "sdk/channel/core/state/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::channel {

class AlertTool {
public:
    // Presents the alert on the controller, animated; nothing without a controller. An empty
    // title list gives an alert without buttons.
    static void showAlertArrayWith(const std::shared_ptr<platform::ViewController>& controller,
                                   const std::string& title, const std::string& message,
                                   std::function<void(int index)> action,
                                   const std::vector<std::string>& buttonTitleArray);
    // The text for the dictionary's "code" (a number or a text); for another code the
    // dictionary's "message", none when it has none.
    static std::optional<std::string> showAlertStringWihtCode(const Value& dictionary);
};

} // namespace ostrel::channel
