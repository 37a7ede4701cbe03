/*
 * Checks texts for a number or URL shape, builds the signed arguments for web pages and styles the
 * first character of a price. The argument builder takes login values from the shared store and
 * the key from the settings; the overload without a time just supplies the current one.
 */
#include "sdk/channel/core/state/URLEncode.h"

#include "sdk/channel/core/state/ChannelSettings.h"
#include "sdk/channel/core/state/ShareVale.h"
#include "sdk/channel/core/state/Value.h"
#include "sdk/channel/core/state/WallClock.h"

#include <cstdio>
#include <regex>

namespace ostrel::channel {

bool URLEncode::isNumber(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return false;
    // The characters are checked but not their arrangement, so "1.2.3" and "." pass too.
    return text->find_first_not_of("0123456789.") == std::string::npos;
}

bool URLEncode::isURL(std::string_view text)
{
    // "A-z" is kept as written: it also lets [ \ ] ^ _ and ` into the scheme.
    static const std::regex pattern("[a-zA-z]+://[^\\s]*");
    return std::regex_match(text.begin(), text.end(), pattern);
}

std::string URLEncode::getWebViewURLArgument(ShareVale& share, const ChannelSettings& settings)
{
    return getWebViewURLArgument(share, settings, secondsSince1970());
}

std::string URLEncode::getWebViewURLArgument(ShareVale& share, const ChannelSettings& settings, double t)
{
    std::string userName = describe(share.userName());
    char time[64];
    std::snprintf(time, sizeof time, "%.0f", t);
    // The digest covers the very userName and time texts placed in the URL below; formatting
    // either one differently there would make the signature disagree.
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
    // Continuation bytes look like 10xxxxxx: "¥" is C2 A5, so its length is 2.
    while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        ++length;
    attributed.setFontSize(0, length, firstFont);
    return attributed;
}

} // namespace ostrel::channel
