/*
 * Holds the adapter's single settings object, built on the first call.
 */
#include "sdk/channel/adapter/RelvoChannelSettings.h"

namespace ostrel::channel {

RelvoChannelSettings& RelvoChannelSettings::shared()
{
    static RelvoChannelSettings settings;
    return settings;
}

} // namespace ostrel::channel
