#pragma once

// One log line of the SDK's screens, framed by 26 asterisks on each side as every SDK
// step logs, through the SDK's log sink.

#include <string>

namespace ostrel::channel {

void uiLog(const std::string& text);

} // namespace ostrel::channel
