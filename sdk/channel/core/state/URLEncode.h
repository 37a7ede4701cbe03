#pragma once

// The channel SDK's small text utilities: MD5 digests (MD5.cpp), validators,
// decimal money arithmetic (Money.cpp), order numbers and timestamps
// (OrderNumber.cpp), the keychain-backed device UUID (DeviceUUID.cpp), text
// height (TextHeight.cpp) and the signed web-page URL arguments. Plain
// functions; only the UUID keeps state, in the keychain.

#include "platform/ui/AttributedString.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::channel {

struct ChannelSettings;
class ShareVale;

struct URLEncode {
    // 32 lower-case hex digits of the MD5 of the UTF-8 bytes up to the first zero byte.
    static std::string md5String(std::string_view text);
    // Each byte as two lower-case hex digits; a length of 0 or less gives "".
    static std::string stringFromBytes(const unsigned char* bytes, int length);

    // NO for none or ""; otherwise YES when every character is one of "0123456789.".
    static bool isNumber(const std::optional<std::string>& text);
    // The whole text matches "[a-zA-z]+://[^\s]*".
    static bool isURL(std::string_view text);

    // Both texts read as decimals; "-" subtracts, "*" multiplies, the result
    // rounded down to 2 decimal places and written without trailing zeros
    // ("NaN" when a text is no number); any other way gives "(null)".
    static std::string calculateMoney(std::string_view money, std::string_view money1, std::string_view way);
    // A decimal amount in yuan as whole platform coins (10 to the yuan) or whole
    // yuan, from the text exactly: never through a binary fraction, where "0.10"
    // times 10 can come out above 1 and round up to 2. Rounded up, or for the
    // struck list price to the nearest (a tie to the even neighbour, as the
    // display prints it). None when the text is no number or out of range.
    static std::optional<long long> coinsRoundedUp(std::string_view yuan);
    static std::optional<long long> coinsRoundedToNearest(std::string_view yuan);
    static std::optional<long long> wholeYuanRoundedUp(std::string_view yuan);

    // Milliseconds since 1970, then a random number below 10000, both in decimal.
    static std::string getOrderNumber();
    // Seconds since 1970, to the nearest second.
    static std::string getNowTimeTimestamp();

    // The device UUID kept in the keychain under "com.corvanesdk.app.game",
    // made on first need.
    static std::string createUUID();

    // Height of the text in the system font at the given width, rounded up;
    // none or "" is measured as "无", a negative width as 0, a size of 0 or less as 13.
    static double getHeightWithText(const std::optional<std::string>& text, double width, double fontSize);

    // "?gid=..&gameid=..&sid=..&username=..&logintime=..&sign=..&device=ios",
    // signed with the web signing key of the settings. Holds the login sid:
    // a URL argument for the operator's pages, never a log line.
    static std::string getWebViewURLArgument(ShareVale& share, const ChannelSettings& settings);
    // The same at a given time, for tests.
    static std::string getWebViewURLArgument(ShareVale& share, const ChannelSettings& settings,
                                             double secondsSince1970);

    // The text with its first character in the system font of that size (a price's currency
    // sign or leading digit); an empty text has nothing to set.
    static platform::AttributedString getPriceAttribute(const std::string& text, double firstFont);
};

} // namespace ostrel::channel
