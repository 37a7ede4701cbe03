/*
 * Makes the settings on first use and returns that object.
 */
#include "sdk/channel/core/ChannelSettings.h"

namespace ostrel::channel {

ChannelSettings& ChannelSettings::shared()
{
    static ChannelSettings settings;
    return settings;
}

} // namespace ostrel::channel
