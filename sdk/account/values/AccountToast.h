#pragma once

// Shows a message the user should see as a toast on the window of the
// application's delegate, where every toast of the account SDK goes. Without a
// delegate or window the message is only logged.

#include <optional>
#include <string>

namespace ostrel {

void showAccountToast(const std::optional<std::string>& text);

} // namespace ostrel
