#pragma once

// The marketing name of the device's hardware id ("iPhone7,2" is "iPhone 6").

#include <string>

namespace ostrel::channel {

class DeveicePlatform {
public:
    // From the machine field of uname.
    static std::string platform();
    // The same mapping for a given machine id.
    static std::string platform(const std::string& machine);
};

} // namespace ostrel::channel
