#pragma once

// The channel SDK's keychain items: generic passwords whose service and
// account are both the key text, over the platform's keychain stand-in (one
// file, mode 0600). The SDK keeps only texts in them (the device UUID and the
// login secrets), so an item holds its text directly.

#include <optional>
#include <string>

namespace ostrel::channel {

class CVKeyChain {
public:
    // Replaces any item of the key. False when it could not be stored.
    static bool save(const std::string& key, const std::string& data);
    static std::optional<std::string> load(const std::string& key);
    static void deleteKeyData(const std::string& key);
};

} // namespace ostrel::channel
