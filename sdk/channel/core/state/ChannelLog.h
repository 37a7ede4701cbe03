#pragma once

// The channel SDK's log lines. The SDK stands on the platform alone, so it has
// a sink of its own: the host points it at its log, tests capture it. Without
// a sink, lines go to standard error. Secrets never reach this function.

#include <functional>
#include <string>
#include <string_view>

namespace ostrel::channel {

using ChannelLogSink = std::function<void(std::string_view line)>;

void channelLog(std::string_view line);
// An empty sink goes back to standard error. Set it before the SDK's first call.
void setChannelLogSink(ChannelLogSink sink);

} // namespace ostrel::channel
