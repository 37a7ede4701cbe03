#pragma once

// The adapter's fixed values that a build may replace: the channel's type
// code (used when no configuration names one) and the DES key of the
// enciphered "relvoChannel.cfg". The key must match the one the file was
// enciphered with; it is a secret and never logged. The adapter's entry holds
// them (RelvoChannel::settings).

#include <string>

namespace ostrel::channel {

struct RelvoChannelSettings {
    std::string fixedTypeCode = "1089";
    std::string configKey = "Rv8#qL2m";
};

} // namespace ostrel::channel
