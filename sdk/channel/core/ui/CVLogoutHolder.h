#pragma once

// A screen in which the user can end the login (the user centre's tab bar): whoever
// presents it hands it the logout handling. The core's helper ball presents such screens
// by scene identifier only, so this is all it knows of them.

#include <functional>

namespace ostrel::channel {

class CVLogoutHolder {
public:
    virtual ~CVLogoutHolder() = default;
    std::function<void()> logoutBlock;
};

} // namespace ostrel::channel
