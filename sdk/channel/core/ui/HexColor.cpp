/*
 * Turns hexadecimal text or packed integers into colours with components from 0 to 1. Text is
 * trimmed, upper-cased, stripped of its prefix and checked for length before its digits are read
 * in pairs; the integer forms shift and mask instead.
 */
#include "sdk/channel/core/ui/HexColor.h"

#include <algorithm>
#include <cctype>

namespace ostrel::channel {

namespace {

// Knows capitals only, which is enough because colorWithHexString upper-cases the text first. -1
// marks any other character, and component turns it into 0.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Two digits; a character that is not a hexadecimal digit reads as 0, so every text of the
// accepted length gives a defined colour.
unsigned component(char high, char low)
{
    return static_cast<unsigned>(std::max(hexDigit(high), 0) * 16 + std::max(hexDigit(low), 0));
}

bool isBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

platform::Color colorWithHexString(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    std::string s = text.substr(begin, end - begin);
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (s.size() <= 5)
        return platform::Color::clearColor();
    if (s.rfind("0X", 0) == 0)
        s.erase(0, 2);
    if (s.rfind("#", 0) == 0)
        s.erase(0, 1);
    // Exactly six digits must remain, which keeps the pair reads below inside the string.
    if (s.size() != 6)
        return platform::Color::clearColor();
    // For "6137E7", channel(0) reads "61", which is 97, and gives 97 / 255, about 0.38.
    auto channel = [&](std::size_t at) { return static_cast<float>(component(s[at], s[at + 1])) / 255.0f; };
    return {channel(0), channel(2), channel(4), 1};
}

platform::Color fromHexValue(std::uint32_t value)
{
    // 0x806137E7 has a top byte of 128 and so an alpha of about 0.5. Full transparency needs the
    // overload with an explicit alpha, which ignores the top byte.
    std::uint32_t top = value >> 24;
    return fromHexValue(value, top ? top / 255.0 : 1.0);
}

platform::Color fromHexValue(std::uint32_t value, double alpha)
{
    return {static_cast<float>((value >> 16) & 0xFF) / 255.0f, static_cast<float>((value >> 8) & 0xFF) / 255.0f,
            static_cast<float>(value & 0xFF) / 255.0f, static_cast<float>(alpha)};
}

platform::Color fromShortHexValue(std::uint32_t value, double alpha)
{
    // Dividing by 15 equals doubling the digit: 8 / 15 is the same as 0x88 / 255, about 0.53.
    return {static_cast<float>((value >> 8) & 0xF) / 15.0f, static_cast<float>((value >> 4) & 0xF) / 15.0f,
            static_cast<float>(value & 0xF) / 15.0f, static_cast<float>(alpha)};
}

} // namespace ostrel::channel
