#pragma once

// Stands in for the keychain's generic-password items: text values kept by
// service and account in one property-list file, <Library>/Keychain/items.plist,
// created with mode 0600 and replaced through a temporary file and a rename, so
// a crash leaves either the old or the new items. Every call reads the file
// anew, so two objects never hold different views of it. Sits on libplist.
//
// Values are secrets: nothing here logs them.

#include <optional>
#include <string>

namespace ostrel::platform {

class Keychain {
public:
    // None when there is no such item.
    static std::optional<std::string> get(const std::string& service, const std::string& account);
    // Replaces any item of the same service and account; false when the file could not be written.
    static bool set(const std::string& service, const std::string& account, const std::string& value);
    // True when the item is gone afterwards (also when there was none).
    static bool remove(const std::string& service, const std::string& account);

    static std::string path();
};

} // namespace ostrel::platform
