/*
 * Decides whether a text may serve as a base URL. After the scheme, the bytes and a non-empty host
 * have been checked, https is accepted with any host, while http is accepted only for a host that
 * names this machine: "localhost", "[::1]" or a 127.x.x.x address.
 */
#include "sdk/account/values/AccountSettings.h"

#include "platform/foundation/AsciiCase.h"

namespace ostrel {

namespace {

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && platform::equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// 127.0.0.0/8 written as four decimal parts.
bool isLoopbackIPv4(std::string_view host)
{
    int parts = 0;
    std::size_t at = 0;
    // The bound includes host.size(), so a trailing dot yields one more, empty part and
    // "127.0.0.1." is refused. Short forms such as "127.1" fail the final count of four.
    while (at <= host.size()) {
        std::size_t end = host.find('.', at);
        if (end == std::string_view::npos)
            end = host.size();
        std::string_view part = host.substr(at, end - at);
        // At most three digits keeps the value under 1000, so the sum below cannot overflow.
        if (part.empty() || part.size() > 3)
            return false;
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255 || (parts == 0 && value != 127))
            return false;
        ++parts;
        at = end + 1;
    }
    return parts == 4;
}

// The host of an authority: without user information and port.
std::string_view hostOf(std::string_view authority)
{
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    // An IPv6 literal contains colons, so it is taken up to its bracket before the port is cut at
    // a colon: "[::1]:8080" gives "[::1]".
    if (!authority.empty() && authority.front() == '[') {
        std::size_t close = authority.find(']');
        return close == std::string_view::npos ? std::string_view() : authority.substr(0, close + 1);
    }
    return authority.substr(0, authority.find(':'));
}

} // namespace

bool AccountSettings::isAcceptableBaseUrl(std::string_view url)
{
    bool secure = startsWithIgnoringAsciiCase(url, "https://");
    if (!secure && !startsWithIgnoringAsciiCase(url, "http://"))
        return false;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and count
    // as control bytes.
    for (char c : url) {
        // Blanks and control bytes would let a base say something else to the HTTP layer.
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            return false;
    }
    std::string_view rest = url.substr(secure ? 8 : 7);
    std::string_view host = hostOf(rest.substr(0, rest.find_first_of("/?#")));
    if (host.empty())
        return false;
    if (secure)
        return true;
    return platform::equalsIgnoringAsciiCase(host, "localhost") || host == "[::1]" || isLoopbackIPv4(host);
}

} // namespace ostrel
