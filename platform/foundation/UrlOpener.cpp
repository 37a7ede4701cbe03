/*
 * Decides by scheme alone whether an address can be opened, and records the accepted ones in
 * order, repeats included. openURL asks canOpenURL first, so a refused address leaves no record.
 */
#include "platform/foundation/UrlOpener.h"

#include "platform/foundation/AsciiCase.h"

namespace ostrel::platform {

UrlOpener& UrlOpener::shared()
{
    static UrlOpener opener;
    return opener;
}

std::string UrlOpener::schemeOf(const std::string& url)
{
    // A scheme is a letter followed by letters, digits, "+", "-" or ".", then ":".
    std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return {};
    for (std::size_t i = 0; i < colon; ++i) {
        char c = url[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        // A digit or sign may not come first: "1a:x" has no scheme, "a1:x" has "a1". A host with a
        // port passes too: "localhost:80" gives "localhost".
        if (!letter && (i == 0 || !other))
            return {};
    }
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme)
        c = toLowerAscii(c);
    return scheme;
}

bool UrlOpener::canOpenURL(const std::string& url) const
{
    std::string scheme = schemeOf(url);
    if (scheme.empty())
        return false;
    if (scheme == "http" || scheme == "https")
        return true;
    for (const auto& installed : m_installed) {
        // Installed schemes are kept as they were given, so their case is ignored here.
        if (equalsIgnoringAsciiCase(installed, scheme))
            return true;
    }
    return false;
}

bool UrlOpener::openURL(const std::string& url)
{
    if (!canOpenURL(url))
        return false;
    m_opened.push_back(url);
    return true;
}

void UrlOpener::setInstalledSchemesForTesting(std::set<std::string> schemes)
{
    m_installed = std::move(schemes);
}

void UrlOpener::resetForTesting()
{
    m_installed.clear();
    m_opened.clear();
}

} // namespace ostrel::platform
