/*
 * Formats the log lines of the screens and hands them to channelLog; alerts get a prefix instead
 * of the asterisk frame.
 */
#include "sdk/channel/core/ui/UiLog.h"

#include "sdk/channel/core/state/ChannelLog.h"

namespace ostrel::channel {

void uiLog(const std::string& text)
{
    static constexpr const char* kFrame = "**************************";
    channelLog(kFrame + text + kFrame);
}

void alertLog(const std::string& title, const std::string& message)
{
    // The second colon appears only when there is a message to follow it.
    channelLog("alert: " + title + (message.empty() ? "" : ": " + message));
}

} // namespace ostrel::channel
