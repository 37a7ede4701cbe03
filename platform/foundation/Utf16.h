#pragma once

// UTF-8 text as the phone's strings see it: in UTF-16 code units, where a character beyond
// the basic plane is two. Over ICU.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::platform {

// The UTF-16 code units of the text; none when the bytes are no UTF-8 (a bad or cut-off
// sequence, an overlong form, a surrogate or a code point past U+10FFFF).
std::optional<std::u16string> utf16Of(std::string_view utf8);
// The number of UTF-16 code units of the text (a text's length); a byte that starts no
// character counts as one.
std::size_t utf16Length(std::string_view utf8);
// The byte offset of the character that starts at UTF-16 unit `index`, or the text's end.
std::size_t utf8OffsetOfUnit(std::string_view utf8, std::size_t index);
// The code point as UTF-8 at the end of `out`; a surrogate or a value past U+10FFFF adds
// nothing.
void appendUtf8(std::string& out, char32_t codePoint);

} // namespace ostrel::platform
