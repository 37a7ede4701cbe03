/*
 * Creates the settings on first use; callers share one mutable object.
 */
#include "sdk/channel/core/state/ChannelSettings.h"

namespace ostrel::channel {

ChannelSettings& ChannelSettings::shared()
{
    static ChannelSettings settings;
    return settings;
}

} // namespace ostrel::channel
