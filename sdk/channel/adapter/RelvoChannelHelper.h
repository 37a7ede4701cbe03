#pragma once

// The adapter's login flag and real-name status: hasShowLogin is YES from the
// moment a login window is requested until that login ends.

#include <optional>
#include <string>

namespace ostrel::channel {

class RelvoChannelHelper {
public:
    static RelvoChannelHelper& sharedInstance()
    {
        static RelvoChannelHelper helper;
        return helper;
    }

    std::optional<std::string> rzStatus;
    bool hasShowLogin = false;

private:
    RelvoChannelHelper() = default;
};

} // namespace ostrel::channel
