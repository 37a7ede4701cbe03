#include "sdk/channel/core/state/URLEncode.h"

#include "platform/text/TextLayout.h"
#include "sdk/channel/core/state/CVKeyChain.h"
#include "sdk/channel/core/state/ChannelSettings.h"
#include "sdk/channel/core/state/ShareVale.h"
#include "sdk/channel/core/state/Value.h"

#include <nettle/md5.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <regex>

namespace ostrel::channel {

namespace {

const char* kUuidService = "com.corvanesdk.app.game";

double secondsNow()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// A decimal number as the platform's decimal class holds it: up to 38 digits
// of mantissa and a power of ten.
struct Decimal {
    bool nan = true;
    bool negative = false;
    unsigned __int128 mantissa = 0;
    int exponent = 0;
};

constexpr int kMaxDigits = 38;

unsigned __int128 maxMantissa()
{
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
            if (number.mantissa != 0)
                ++significant;
            if (point)
                --number.exponent;
        } else if (!point) {
            // Digits past the mantissa's room are dropped, keeping the magnitude.
            ++number.exponent;
        }
    }
    if (digits == 0)
        return Decimal {};
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            negativeExponent = text[j++] == '-';
        int exponent = 0;
        bool any = false;
        for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) {
            any = true;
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
        if (!scaleUp(a.mantissa, a.exponent - b.exponent))
            return Decimal {};
        a.exponent = b.exponent;
    } else if (b.exponent > a.exponent) {
        if (!scaleUp(b.mantissa, b.exponent - a.exponent))
            return Decimal {};
        b.exponent = a.exponent;
    }
    b.negative = !b.negative;
    Decimal sum;
    sum.nan = false;
    sum.exponent = a.exponent;
    if (a.negative == b.negative) {
        sum.mantissa = a.mantissa + b.mantissa;
        sum.negative = a.negative;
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
    if (dropped && number.negative)
        number.mantissa += 1;
    return number;
}

std::string format(const Decimal& number)
{
    if (number.nan)
        return "NaN";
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
        if (digits.size() <= fraction)
            digits.insert(0, fraction - digits.size() + 1, '0');
        text = digits.substr(0, digits.size() - fraction) + "." + digits.substr(digits.size() - fraction);
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return number.negative ? "-" + text : text;
}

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
        sticky = sticky || top != 0;
        top = static_cast<unsigned>(whole % 10);
        whole /= 10;
    }
    const unsigned __int128 limit = 1000000000000000ULL;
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
    if (whole > limit)
        return std::nullopt;
    long long value = static_cast<long long>(whole);
    return number.negative ? -value : value;
}

} // namespace

std::string URLEncode::md5String(std::string_view text)
{
    auto end = text.find('\0');
    if (end != std::string_view::npos)
        text = text.substr(0, end);
    md5_ctx context;
    md5_init(&context);
    md5_update(&context, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
    unsigned char digest[MD5_DIGEST_SIZE];
    md5_digest(&context, MD5_DIGEST_SIZE, digest);
    return stringFromBytes(digest, MD5_DIGEST_SIZE);
}

std::string URLEncode::stringFromBytes(const unsigned char* bytes, int length)
{
    std::string text;
    char pair[3];
    for (int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

bool URLEncode::isNumber(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return false;
    return text->find_first_not_of("0123456789.") == std::string::npos;
}

bool URLEncode::isURL(std::string_view text)
{
    // "A-z" is kept as written: it also lets [ \ ] ^ _ and ` into the scheme.
    static const std::regex pattern("[a-zA-z]+://[^\\s]*");
    return std::regex_match(text.begin(), text.end(), pattern);
}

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

std::optional<long long> URLEncode::coinsRoundedUp(std::string_view yuan)
{
    return wholeUnits(yuan, 1, Rounding::Up);
}

std::optional<long long> URLEncode::coinsRoundedToNearest(std::string_view yuan)
{
    return wholeUnits(yuan, 1, Rounding::NearestEven);
}

std::optional<long long> URLEncode::wholeYuanRoundedUp(std::string_view yuan)
{
    return wholeUnits(yuan, 0, Rounding::Up);
}

std::string URLEncode::getOrderNumber()
{
    double milliseconds = std::round(secondsNow() * 1000);
    std::random_device device;
    std::uint32_t random = static_cast<std::uint32_t>(device()) + 1000u;
    char text[64];
    std::snprintf(text, sizeof text, "%.f%ld", milliseconds, static_cast<long>(random % 10000));
    return text;
}

std::string URLEncode::getNowTimeTimestamp()
{
    char text[32];
    std::snprintf(text, sizeof text, "%0.f", secondsNow());
    return text;
}

std::string URLEncode::createUUID()
{
    auto stored = CVKeyChain::load(kUuidService);
    if (stored && !stored->empty())
        return *stored;
    std::random_device device;
    unsigned char bytes[16];
    for (auto& b : bytes)
        b = static_cast<unsigned char>(device());
    bytes[6] = (bytes[6] & 0x0F) | 0x40;
    bytes[8] = (bytes[8] & 0x3F) | 0x80;
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    // A failed save is not reported: the next call makes another one.
    CVKeyChain::save(kUuidService, text);
    return text;
}

double URLEncode::getHeightWithText(const std::optional<std::string>& text, double width, double fontSize)
{
    std::string measured = text && !text->empty() ? *text : std::string("无");
    if (width < 0)
        width = 0;
    if (fontSize <= 0)
        fontSize = 13;
    platform::Size size = platform::TextLayout::measure(measured, fontSize,
                                                        {width, double(std::numeric_limits<float>::max())});
    return std::ceil(static_cast<float>(size.height));
}

std::string URLEncode::getWebViewURLArgument(ShareVale& share, const ChannelSettings& settings)
{
    return getWebViewURLArgument(share, settings, secondsNow());
}

std::string URLEncode::getWebViewURLArgument(ShareVale& share, const ChannelSettings& settings, double t)
{
    std::string userName = describe(share.userName());
    char time[64];
    std::snprintf(time, sizeof time, "%.0f", t);
    std::string sign = md5String("username=" + userName + "&appkey=" + settings.webSigningKey + "&logintime=" + time);
    std::string gameID = describe(share.gameID());
    return "?gid=" + gameID + "&gameid=" + gameID + "&sid=" + describe(share.sid()) + "&username=" + userName
        + "&logintime=" + time + "&sign=" + sign + "&device=ios";
}

platform::AttributedString URLEncode::getPriceAttribute(const std::string& text, double firstFont)
{
    platform::AttributedString attributed(text);
    if (text.empty())
        return attributed;
    // One character: a UTF-8 lead byte and its continuation bytes.
    std::size_t length = 1;
    while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        ++length;
    attributed.setFontSize(0, length, firstFont);
    return attributed;
}

} // namespace ostrel::channel
