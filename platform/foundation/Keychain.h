#pragma once

// Stands in for the keychain's generic-password items: a text per service and
// account, kept in one property-list file under Library that only the user can
// read or write (mode 0600). The file is read at each call and replaced
// through a temporary file of the same mode and a rename, so a crash leaves
// the old or the new items, never half of each, and never a readable copy.
// Secrets live here and nowhere else. Sits on libplist. Any thread.

#include <optional>
#include <string>

namespace ostrel::platform {

class Keychain {
public:
    // None when there is no such item.
    static std::optional<std::string> item(const std::string& service, const std::string& account);
    // False when the file could not be written.
    static bool setItem(const std::string& service, const std::string& account, const std::string& text);
    // True when no such item is left.
    static bool removeItem(const std::string& service, const std::string& account);

    // <Library>/Keychain/items.plist.
    static std::string path();
};

} // namespace ostrel::platform
