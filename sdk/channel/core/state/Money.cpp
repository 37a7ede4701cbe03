/*
 * Does money arithmetic in decimal, so amounts such as 0.1 carry no binary rounding error. Texts
 * are parsed into a mantissa and a power of ten; calculateMoney() then subtracts or multiplies,
 * rounds to two places and formats, while the other entry points go through wholeUnits() to a
 * whole number. Failure travels as a NaN Decimal, which comes out as the text "NaN" or as an empty
 * optional.
 */
#include "sdk/channel/core/state/URLEncode.h"

#include <optional>

namespace ostrel::channel {

namespace {

// A decimal number as the platform's decimal class holds it: up to 38 digits
// of mantissa and a power of ten.
struct Decimal {
    // A fresh Decimal is NaN, so returning Decimal {} reports failure and a computed result must
    // clear the flag.
    bool nan = true;
    bool negative = false;
    unsigned __int128 mantissa = 0;
    int exponent = 0;
};

constexpr int kMaxDigits = 38;

unsigned __int128 maxMantissa()
{
    // 10^38 still fits in 128 bits, whose limit is about 3.4 * 10^38.
    unsigned __int128 limit = 1;
    for (int i = 0; i < kMaxDigits; ++i)
        limit *= 10;
    return limit - 1;
}

// Leading white space, a sign, digits with one point, an optional exponent; the rest is ignored.
Decimal parseDecimal(std::string_view text)
{
    Decimal number;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n'))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        number.negative = text[i++] == '-';
    int digits = 0;
    int significant = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        ++digits;
        if (significant < kMaxDigits) {
            number.mantissa = number.mantissa * 10 + static_cast<unsigned>(c - '0');
            // Leading zeros do not use up the 38 places. "0.05" ends with mantissa 5 and exponent
            // -2.
            if (number.mantissa != 0)
                ++significant;
            if (point)
                --number.exponent;
        } else if (!point) {
            // Digits past the mantissa's room are dropped, keeping the magnitude.
            ++number.exponent;
        }
    }
    // Without a digit, as in "", "-" or ".", there is no number; this is NaN, not zero.
    if (digits == 0)
        return Decimal {};
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // The exponent is read ahead and counts only if a digit follows, so "12e" is still 12.
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            negativeExponent = text[j++] == '-';
        int exponent = 0;
        bool any = false;
        for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) {
            any = true;
            // Once past 999 further digits are ignored, which caps the exponent at 9999 and keeps
            // the int from overflowing.
            if (exponent < 1000)
                exponent = exponent * 10 + (text[j] - '0');
        }
        if (any)
            number.exponent += negativeExponent ? -exponent : exponent;
    }
    number.nan = false;
    return number;
}

bool scaleUp(unsigned __int128& mantissa, int steps)
{
    for (int i = 0; i < steps; ++i) {
        // The test comes before the multiplication, so the mantissa stays within 38 digits and
        // cannot wrap.
        if (mantissa > maxMantissa() / 10)
            return false;
        mantissa *= 10;
    }
    return true;
}

Decimal subtract(Decimal a, Decimal b)
{
    if (a.nan || b.nan)
        return Decimal {};
    // Bring both to the smaller exponent.
    if (a.exponent > b.exponent) {
        // For 10 - 2.5 the 10 becomes 100 at exponent -1, to stand against 25. If the scaled value
        // needs more than 38 digits the result is NaN.
        if (!scaleUp(a.mantissa, a.exponent - b.exponent))
            return Decimal {};
        a.exponent = b.exponent;
    } else if (b.exponent > a.exponent) {
        if (!scaleUp(b.mantissa, b.exponent - a.exponent))
            return Decimal {};
        b.exponent = a.exponent;
    }
    // Subtraction becomes addition of the negated second number: equal signs add the mantissas,
    // different signs take the smaller from the larger and keep the larger one's sign.
    b.negative = !b.negative;
    Decimal sum;
    sum.nan = false;
    sum.exponent = a.exponent;
    if (a.negative == b.negative) {
        sum.mantissa = a.mantissa + b.mantissa;
        sum.negative = a.negative;
        // Two 38-digit mantissas add up to less than 2 * 10^38, so the sum cannot wrap before this
        // check.
        if (sum.mantissa > maxMantissa())
            return Decimal {};
    } else if (a.mantissa >= b.mantissa) {
        sum.mantissa = a.mantissa - b.mantissa;
        sum.negative = a.negative;
    } else {
        sum.mantissa = b.mantissa - a.mantissa;
        sum.negative = b.negative;
    }
    return sum;
}

Decimal multiply(const Decimal& a, const Decimal& b)
{
    if (a.nan || b.nan)
        return Decimal {};
    Decimal product;
    product.nan = false;
    product.negative = a.negative != b.negative;
    product.exponent = a.exponent + b.exponent;
    // Dividing the limit finds an overflow without causing one; the zero test keeps the division
    // valid.
    if (a.mantissa != 0 && b.mantissa > maxMantissa() / a.mantissa)
        return Decimal {};
    product.mantissa = a.mantissa * b.mantissa;
    return product;
}

// Toward negative infinity, to two decimal places.
Decimal roundDown(Decimal number)
{
    if (number.nan || number.exponent >= -2)
        return number;
    bool dropped = false;
    while (number.exponent < -2) {
        dropped = dropped || number.mantissa % 10 != 0;
        number.mantissa /= 10;
        ++number.exponent;
    }
    // Cutting digits moves a negative number up, so one hundredth is added to its size: -1.001
    // becomes -1.01, while 1.009 becomes 1.
    if (dropped && number.negative)
        number.mantissa += 1;
    return number;
}

std::string format(const Decimal& number)
{
    if (number.nan)
        return "NaN";
    // Returned before the sign is looked at, so a negative zero never shows as "-0".
    if (number.mantissa == 0)
        return "0";
    std::string digits;
    for (unsigned __int128 m = number.mantissa; m != 0; m /= 10)
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    std::string text;
    if (number.exponent >= 0) {
        text = digits + std::string(static_cast<std::size_t>(number.exponent), '0');
    } else {
        auto fraction = static_cast<std::size_t>(-number.exponent);
        // Pads so that a digit stands before the point: mantissa 5 at exponent -2 becomes "005",
        // then "0.05".
        if (digits.size() <= fraction)
            digits.insert(0, fraction - digits.size() + 1, '0');
        text = digits.substr(0, digits.size() - fraction) + "." + digits.substr(digits.size() - fraction);
        // Trailing zeros go first, then a bare point, so 7.50 gives "7.5" and 7.00 gives "7".
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return number.negative ? "-" + text : text;
}

// Up goes toward positive infinity, so negative numbers are merely cut; NearestEven sends an exact
// half to the even neighbour.
enum class Rounding { Up, NearestEven };

// The number times 10^shift, rounded to a whole number; none for NaN or beyond 10^15.
std::optional<long long> wholeUnits(std::string_view text, int shift, Rounding rounding)
{
    Decimal number = parseDecimal(text);
    if (number.nan)
        return std::nullopt;
    unsigned __int128 whole = number.mantissa;
    // The highest digit dropped, and whether any digit below it was not zero.
    unsigned top = 0;
    bool sticky = false;
    int exponent = number.exponent + shift;
    for (; exponent < 0; ++exponent) {
        // The previous top digit joins sticky before it is overwritten. With shift 1, "1.251" ends
        // as whole 12, top 5 and sticky true.
        sticky = sticky || top != 0;
        top = static_cast<unsigned>(whole % 10);
        whole /= 10;
    }
    const unsigned __int128 limit = 1000000000000000ULL;
    // The zero test ends the loop at once for a zero with a large exponent.
    for (; exponent > 0 && whole != 0; --exponent) {
        if (whole > limit)
            return std::nullopt;
        whole *= 10;
    }
    bool away = false;
    if (rounding == Rounding::Up)
        away = !number.negative && (top != 0 || sticky);
    else
        away = top > 5 || (top == 5 && (sticky || whole % 2 == 1));
    if (away)
        whole += 1;
    // Checked again because the last multiplication or the rounding can pass the limit; what
    // remains fits a long long.
    if (whole > limit)
        return std::nullopt;
    long long value = static_cast<long long>(whole);
    return number.negative ? -value : value;
}

} // namespace

// Accepts "-" and "*" only, and another sign gives the text "(null)". 10 and 2.5 with "-" give
// "7.5". A caller must expect "NaN" and "(null)" as well as numbers.
std::string URLEncode::calculateMoney(std::string_view money, std::string_view money1, std::string_view way)
{
    Decimal a = parseDecimal(money);
    Decimal b = parseDecimal(money1);
    if (way == "-")
        return format(roundDown(subtract(a, b)));
    if (way == "*")
        return format(roundDown(multiply(a, b)));
    return "(null)";
}

// Counts tenths of the amount, any remainder going up: "1.25" gives 13.
std::optional<long long> URLEncode::coinsRoundedUp(std::string_view yuan)
{
    return wholeUnits(yuan, 1, Rounding::Up);
}

// Counts tenths as well, but "1.25" gives 12, since the half goes to the even number.
std::optional<long long> URLEncode::coinsRoundedToNearest(std::string_view yuan)
{
    return wholeUnits(yuan, 1, Rounding::NearestEven);
}

// No shift, so the fraction alone decides: "1.25" gives 2 and "1.00" gives 1.
std::optional<long long> URLEncode::wholeYuanRoundedUp(std::string_view yuan)
{
    return wholeUnits(yuan, 0, Rounding::Up);
}

} // namespace ostrel::channel
