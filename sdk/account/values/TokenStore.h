#pragma once

// Where the maker's login token lives: the keychain item "VTTOKEN" of the
// SDK's service, never the user defaults. A token an earlier build left in the
// standard defaults under "VTTOKEN" moves to the keychain (unless the keychain
// already holds a newer one) and leaves the defaults. Main thread.

#include <optional>
#include <string>

namespace ostrel {

class TokenStore {
public:
    static constexpr const char* kService = "VIZeriVUR";
    static constexpr const char* kAccount = "VTTOKEN";

    static std::optional<std::string> token();
    // None removes the item.
    static void setToken(const std::optional<std::string>& token);
    static void migrateFromDefaults();
};

} // namespace ostrel
