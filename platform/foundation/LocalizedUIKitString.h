#pragma once

// The UI framework's localised text for a key ("Cancel", "Done", ...) in the
// user's first preferred language (the standard user defaults' "AppleLanguages"
// list), from the framework bundle's lproj tables; the key itself when there is
// no bundle, no such lproj or no such text.

#include <string>

namespace ostrel::platform {

std::string localizedUIKitString(const std::string& key);

} // namespace ostrel::platform
