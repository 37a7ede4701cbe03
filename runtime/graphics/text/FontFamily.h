#pragma once

// The family a CSS-style font family text draws with: the Chinese family names
// Windows games use become the phone's Chinese system families; anything else
// is kept as given.

#include <string>
#include <string_view>

namespace ostrel {

std::string mapCssFontFamily(std::string_view family);

} // namespace ostrel
