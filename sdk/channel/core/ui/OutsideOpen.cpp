#include "sdk/channel/core/ui/OutsideOpen.h"

#include "platform/foundation/AsciiCase.h"
#include "platform/foundation/UrlOpener.h"
#include "sdk/channel/core/ui/UiLog.h"

namespace ostrel::channel {

using platform::UrlOpener;

bool isWebAddress(const std::string& address)
{
    const std::string scheme = UrlOpener::schemeOf(address);
    return scheme == "http" || scheme == "https";
}

bool mayOpenOutside(const std::string& address)
{
    return isWebAddress(address) || platform::equalsIgnoringAsciiCase(UrlOpener::schemeOf(address), "brundelBox");
}

bool openOutside(const std::string& address)
{
    if (!mayOpenOutside(address)) {
        uiLog("拒绝打开地址: " + UrlOpener::schemeOf(address));
        return false;
    }
    return UrlOpener::shared().openURL(address);
}

std::string percentEncode(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

} // namespace ostrel::channel
