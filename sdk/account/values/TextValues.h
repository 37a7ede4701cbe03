#pragma once

// The lenient reading of numbers from texts that every flow of the account SDK
// uses on server replies and notification values, as the phone's text classes
// read them: leading blanks, an optional sign, then digits up to the first
// character that is not one. A missing text or one without digits reads as 0;
// a value past the type's range reads as the nearest end of the range.

#include <optional>
#include <string_view>

namespace ostrel {

int intValueOf(std::optional<std::string_view> text);
// Also a fraction after '.' and an exponent after 'e' or 'E'.
float floatValueOf(std::optional<std::string_view> text);

} // namespace ostrel
