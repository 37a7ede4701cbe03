#pragma once

// The length limit shared by the one-line edit box and the keyboard bar: texts
// are counted in UTF-16 units, as the page's maxLength counts them, and cut
// before the character that holds the unit at the limit, so a character made
// of several units (a surrogate pair, a base with its marks) is never split.

#include <cstddef>
#include <string>

namespace ostrel {

// The text itself when it has no more than `limit` UTF-16 units.
std::string limitToUtf16Length(const std::string& utf8, std::size_t limit);

} // namespace ostrel
