#pragma once

// The adapter's login flag and real-name status: hasShowLogin is YES from the
// moment a login window is requested until that login ends. The adapter's entry
// (RelvoChannel) holds the one helper and works on it.

#include "sdk/channel/adapter/RelvoChannel.h"

#include <optional>
#include <string>

namespace ostrel::channel {

class RelvoChannelHelper {
public:
    // The helper of the adapter's entry, made once with it.
    static RelvoChannelHelper& sharedInstance() { return RelvoChannel::defaultChannel().helper(); }

    std::optional<std::string> rzStatus;
    bool hasShowLogin = false;

private:
    friend class RelvoChannel;
    RelvoChannelHelper() = default;
};

} // namespace ostrel::channel
