#include "sdk/account/values/TextValues.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace ostrel {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Skips the blanks and reads the sign; answers whether it is negative.
bool skipBlanksAndSign(std::string_view text, std::size_t& at)
{
    while (at < text.size() && isBlank(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    return negative;
}

} // namespace

int intValueOf(std::optional<std::string_view> text)
{
    if (!text)
        return 0;
    std::size_t at = 0;
    bool negative = skipBlanksAndSign(*text, at);
    // Counted in 64 bits and stopped as soon as the int range is left, so no digit count overflows.
    constexpr std::int64_t limit = static_cast<std::int64_t>(std::numeric_limits<int>::max()) + 1;
    std::int64_t value = 0;
    for (; at < text->size() && isDigit((*text)[at]); ++at) {
        value = value * 10 + ((*text)[at] - '0');
        if (value > limit) {
            value = limit;
            break;
        }
    }
    if (negative)
        return static_cast<int>(-value);
    return value >= limit ? std::numeric_limits<int>::max() : static_cast<int>(value);
}

float floatValueOf(std::optional<std::string_view> text)
{
    if (!text)
        return 0;
    std::string_view t = *text;
    std::size_t at = 0;
    bool negative = skipBlanksAndSign(t, at);

    std::size_t start = at;
    std::size_t digits = 0;
    while (at < t.size() && isDigit(t[at])) {
        ++at;
        ++digits;
    }
    if (at < t.size() && t[at] == '.') {
        ++at;
        while (at < t.size() && isDigit(t[at])) {
            ++at;
            ++digits;
        }
    }
    if (!digits)
        return 0;
    bool negativeExponent = false;
    if (at < t.size() && (t[at] == 'e' || t[at] == 'E')) {
        std::size_t exponent = at + 1;
        if (exponent < t.size() && (t[exponent] == '+' || t[exponent] == '-')) {
            negativeExponent = t[exponent] == '-';
            ++exponent;
        }
        // An 'e' without digits after it is not part of the number.
        if (exponent < t.size() && isDigit(t[exponent])) {
            at = exponent;
            while (at < t.size() && isDigit(t[at]))
                ++at;
        }
    }

    // Only the characters checked above reach the conversion, so "inf" or "nan" never read as numbers.
    double value = 0;
    auto [end, error] = std::from_chars(t.data() + start, t.data() + at, value, std::chars_format::general);
    (void)end;
    if (error == std::errc::result_out_of_range)
        value = negativeExponent ? 0 : std::numeric_limits<double>::max();
    else if (error != std::errc())
        value = 0;
    constexpr double largest = std::numeric_limits<float>::max();
    if (value > largest)
        value = largest;
    return static_cast<float>(negative ? -value : value);
}

} // namespace ostrel
