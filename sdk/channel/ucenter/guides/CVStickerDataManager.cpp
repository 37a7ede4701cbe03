#include "sdk/channel/ucenter/guides/CVStickerDataManager.h"

#include "platform/foundation/PercentCoding.h"
#include "platform/foundation/Utf16.h"

#include <cstdint>
#include <cstdio>

namespace ostrel::channel {

namespace {

// The low halves of the faces' surrogate pairs (the high half is D83D for all of them).
constexpr std::uint16_t kLowSurrogates[] = {
    0xDE20, 0xDE29, 0xDE32, 0xDE1E, 0xDE35, 0xDE30, 0xDE0B, 0xDE1D, 0xDE1C, 0xDE24, 0xDE0D, 0xDE12, 0xDE18,
    0xDE1A, 0xDE37, 0xDE33, 0xDE03, 0xDE05, 0xDE22, 0xDE04, 0xDE0A, 0xDE01, 0xDE06, 0xDE2D, 0xDE28, 0xDE23,
    0xDE21, 0xDE0C, 0xDE16, 0xDE25, 0xDE13, 0xDE0F, 0xDE2A, 0xDE31, 0xDE14, 0xDE2B, 0xDE09,
};

bool isHigh(std::uint16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLow(std::uint16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

CVStickerDataManager& CVStickerDataManager::sharedInstance()
{
    // Made once even when first asked from two threads at the same time.
    static CVStickerDataManager instance;
    return instance;
}

CVStickerDataManager::CVStickerDataManager()
{
    initEmojis();
}

const std::vector<std::string>& CVStickerDataManager::dataSource()
{
    if (m_dataSource.empty()) {
        for (std::uint16_t low : kLowSurrogates) {
            char escape[13];
            std::snprintf(escape, sizeof escape, "\\uD83D\\u%04X", low);
            m_dataSource.emplace_back(escape);
        }
    }
    return m_dataSource;
}

void CVStickerDataManager::initEmojis()
{
    std::vector<platform::EmojiItem> items;
    for (const std::string& escape : dataSource())
        items.push_back({escape, decodeEscapes(escape)});
    m_allEmojis = std::move(items);
}

std::string CVStickerDataManager::decodeEscapes(std::string_view text)
{
    std::string out;
    // The high surrogate waiting for its low half; 0 while none waits.
    std::uint16_t pendingHigh = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '\\' || i + 1 >= text.size() || text[i + 1] != 'u') {
            pendingHigh = 0;
            out += text[i++];
            continue;
        }
        // "\u" and up to four hex digits, never reading past the end.
        std::size_t at = i + 2;
        std::uint32_t unit = 0;
        int digits = 0;
        while (digits < 4 && at < text.size() && platform::hexDigitValue(text[at]) >= 0) {
            unit = unit * 16 + static_cast<std::uint32_t>(platform::hexDigitValue(text[at]));
            ++at;
            ++digits;
        }
        i = at;
        if (digits < 4) {
            pendingHigh = 0;
            continue;
        }
        const auto code = static_cast<std::uint16_t>(unit);
        if (isHigh(code)) {
            pendingHigh = code;
        } else if (isLow(code)) {
            if (pendingHigh != 0)
                platform::appendUtf8(out,
                                     0x10000 + ((char32_t(pendingHigh) - 0xD800) << 10) + (char32_t(code) - 0xDC00));
            pendingHigh = 0;
        } else {
            pendingHigh = 0;
            platform::appendUtf8(out, code);
        }
    }
    return out;
}

} // namespace ostrel::channel
