#include "runtime/ios/input/InputTextLimit.h"

#include "runtime/core/PlatformUtils.h"
#include "runtime/core/Utf8.h"

namespace ostrel {

std::string limitToUtf16Length(const std::string& utf8, std::size_t limit)
{
    // Every UTF-16 unit takes at least one UTF-8 byte, so a text of no more bytes fits.
    if (utf8.size() <= limit)
        return utf8;
    std::size_t count = 0;
    std::unique_ptr<std::uint16_t[]> units = utf8ToUtf16Buffer(utf8.data(), static_cast<std::int64_t>(utf8.size()),
                                                               &count);
    if (!units || count <= limit)
        return utf8;
    std::u16string_view text(reinterpret_cast<const char16_t*>(units.get()), count);
    return cfStringToUtf8(truncateToCharacterIndex(text, limit));
}

} // namespace ostrel
