#pragma once

// One log line of the SDK's screens, framed by 26 asterisks on each side as every SDK
// step logs, through the SDK's log sink.

#include <string>

namespace ostrel::channel {

void uiLog(const std::string& text);
// An alert the SDK puts up, with its title and message: headless the log is the screen.
void alertLog(const std::string& title, const std::string& message);

} // namespace ostrel::channel
