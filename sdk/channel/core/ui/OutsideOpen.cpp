/*
 * Sorts addresses by scheme alone and passes the permitted ones to the system's opener. Web
 * addresses form the inner set, and mayOpenOutside widens it by one app scheme, matched in either
 * letter case.
 */
#include "sdk/channel/core/ui/OutsideOpen.h"

#include "platform/foundation/AsciiCase.h"
#include "platform/foundation/PercentCoding.h"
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
        // Only the scheme is logged, which keeps the rest of a refused address out of the log.
        uiLog("拒绝打开地址: " + UrlOpener::schemeOf(address));
        return false;
    }
    return UrlOpener::shared().openURL(address);
}

std::string percentEncode(const std::string& text)
{
    return platform::percentEncodeUnreserved(text);
}

} // namespace ostrel::channel
