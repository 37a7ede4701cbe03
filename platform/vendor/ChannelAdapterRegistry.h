#pragma once

// The channel-aggregation SDK finds its channel adapter by class name: the
// application registers the adapter's class under its name, and the SDK asks
// for it by the name its configuration gives. A class is its singleton
// accessor (the adapter's defaultChannel). Any thread.

#include "platform/vendor/ChannelAdapterInterface.h"

#include <functional>
#include <string>

namespace ostrel::platform {

class ChannelAdapterRegistry {
public:
    using DefaultChannel = std::function<ChannelAdapterInterface&()>;

    // A later registration under the same name replaces the earlier one.
    static void registerClass(const std::string& name, DefaultChannel defaultChannel);
    // Null when no class of that name was registered.
    static ChannelAdapterInterface* adapterNamed(const std::string& name);
    static void unregisterClass(const std::string& name);
};

} // namespace ostrel::platform
