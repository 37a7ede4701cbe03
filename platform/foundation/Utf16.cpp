/*
 * Converts UTF-8 to UTF-16, or measures it in UTF-16 units, through ICU. utf16Of refuses malformed
 * bytes, while utf16Length and utf8OffsetOfUnit decode them as U+FFFD, one unit each time, so
 * those two agree on positions in any text.
 */
#include "platform/foundation/Utf16.h"

#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <limits>

namespace ostrel::platform {

std::optional<std::u16string> utf16Of(std::string_view utf8)
{
    if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    const auto length = static_cast<std::int32_t>(utf8.size());
    std::int32_t units = 0;
    UErrorCode status = U_ZERO_ERROR;
    // With no buffer this only measures, so the overflow status is the expected answer and not a
    // failure.
    u_strFromUTF8(nullptr, 0, &units, utf8.data(), length, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return std::nullopt;
    std::u16string text(static_cast<std::size_t>(units), u'\0');
    // ICU does nothing when handed a failed status, so the overflow must be cleared first.
    status = U_ZERO_ERROR;
    u_strFromUTF8(text.data(), units, nullptr, utf8.data(), length, &status);
    // Filling the string exactly leaves no room for a terminator, which it does not need.
    if (U_FAILURE(status))
        return std::nullopt;
    return text;
}

std::size_t utf16Length(std::string_view utf8)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        UChar32 c = 0;
        U8_NEXT_OR_FFFD(utf8.data(), i, utf8.size(), c);
        units += U16_LENGTH(c);
    }
    return units;
}

std::size_t utf8OffsetOfUnit(std::string_view utf8, std::size_t index)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        // An index inside a surrogate pair moves past it: for a four-byte character, index 1 gives
        // offset 4.
        if (units >= index)
            return i;
        UChar32 c = 0;
        U8_NEXT_OR_FFFD(utf8.data(), i, utf8.size(), c);
        units += U16_LENGTH(c);
    }
    return utf8.size();
}

void appendUtf8(std::string& out, char32_t codePoint)
{
    const auto c = static_cast<UChar32>(codePoint);
    if (codePoint > 0x10FFFF || U_IS_SURROGATE(c))
        return;
    char bytes[U8_MAX_LENGTH];
    std::size_t length = 0;
    // This macro checks nothing, hence the range test above.
    U8_APPEND_UNSAFE(bytes, length, c);
    out.append(bytes, length);
}

} // namespace ostrel::platform
