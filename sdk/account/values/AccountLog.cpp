/*
 * Turns dictionaries and texts into log lines. Both describeDictionary overloads reduce their
 * input to a list of pairs for describePairs, which asks isSecretKey about the key first and sends
 * other values holding "://" through maskedUrl. The log functions write the text they are given
 * and mask nothing themselves, so a caller must format a dictionary or URL before passing it on.
 */
#include "sdk/account/values/AccountLog.h"

#include "platform/foundation/AsciiCase.h"
#include "runtime/core/Log.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

namespace {

constexpr std::string_view kFrame = "**************************";
static_assert(kFrame.size() == 26);

// Tries each start position in turn. The bound adds to i instead of subtracting sizes, so the
// unsigned arithmetic cannot wrap below zero.
bool containsIgnoringAsciiCase(std::string_view text, std::string_view part)
{
    if (part.size() > text.size())
        return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (platform::equalsIgnoringAsciiCase(text.substr(i, part.size()), part))
            return true;
    }
    return false;
}

// The pay-notify router names its values by path segments ("/h/TOKEN/m/pay/..."): "h" holds
// the game server's token there.
bool isSecretUrlKey(std::string_view key)
{
    return key == "h" || isSecretKey(key);
}

std::string lengthOf(std::string_view value)
{
    return "(" + std::to_string(value.size()) + " bytes)";
}

using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;

std::string describePairs(const Pairs& pairs)
{
    std::string text = "{";
    bool first = true;
    for (const auto& [key, value] : pairs) {
        if (!first)
            text += "; ";
        first = false;
        text += key;
        text += " = ";
        // The key is tested before the value, so a URL stored under a secret key shows only its
        // length and not a partly masked address.
        if (isSecretKey(key))
            text += lengthOf(value);
        else if (value.find("://") != std::string_view::npos)
            text += maskedUrl(value);
        else
            text += value;
    }
    text += "}";
    return text;
}

} // namespace

// The first list matches anywhere in the key, so "accessToken" is secret; the second must match
// the whole key, so "design" is not caught by "sign".
bool isSecretKey(std::string_view key)
{
    for (std::string_view part : {"token", "password", "pwd"}) {
        if (containsIgnoringAsciiCase(key, part))
            return true;
    }
    for (std::string_view name : {"cardId", "realName", "sign", "productKey", "appKey"}) {
        if (platform::equalsIgnoringAsciiCase(key, name))
            return true;
    }
    return false;
}

std::string maskedUrl(std::string_view url)
{
    const std::size_t hostStart = url.find("://");
    std::size_t pathStart = hostStart == std::string_view::npos ? 0 : url.find('/', hostStart + 3);
    if (pathStart == std::string_view::npos)
        pathStart = url.size();
    // npos is the largest size_t, so min turns "not found" into the end of the URL; the searches
    // below use the same device.
    const std::size_t queryStart = std::min(url.find_first_of("?#", pathStart), url.size());
    std::string masked(url.substr(0, pathStart));
    // Path segments: one after a secret key's segment shows as its length.
    std::string_view path = url.substr(pathStart, queryStart - pathStart);
    std::string_view previous;
    // At each round `at` stands on a slash and the segment runs to the next one. "/h/abc/m"
    // becomes "/h/(3 bytes)/m": "abc" follows "h" and is replaced, while "m" follows "abc" and is
    // kept. An empty segment stays empty, so a trailing slash survives.
    for (std::size_t at = 0; at < path.size();) {
        std::size_t end = std::min(path.find('/', at + 1), path.size());
        std::string_view segment = path.substr(at + 1, end - at - 1);
        masked += '/';
        masked += !previous.empty() && isSecretUrlKey(previous) && !segment.empty() ? lengthOf(segment)
                                                                                    : std::string(segment);
        // Holds the segment as it was in the URL, not its masked form, because the next round
        // tests it as a key.
        previous = segment;
        at = end;
    }
    // Query values under a secret key likewise; the fragment is kept.
    std::string_view rest = url.substr(queryStart);
    const std::size_t fragment = std::min(rest.find('#'), rest.size());
    std::string_view query = rest.substr(0, fragment);
    // Here `at` stands on the separator, "?" at first and "&" later, which is copied as it is.
    // "?a=1&sign=abcd" becomes "?a=1&sign=(4 bytes)"; a part with no "=" is copied whole.
    for (std::size_t at = 0; at < query.size();) {
        std::size_t end = std::min(query.find('&', at + 1), query.size());
        std::string_view pair = query.substr(at + 1, end - at - 1);
        masked += query[at];
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && isSecretUrlKey(pair.substr(0, equals)))
            masked += std::string(pair.substr(0, equals + 1)) + lengthOf(pair.substr(equals + 1));
        else
            masked += pair;
        at = end;
    }
    masked += rest.substr(fragment);
    return masked;
}

std::string describeDictionary(const AccountDictionary& dictionary)
{
    // The pairs are views into the dictionary's own strings, so they may be used only while it is
    // alive and unchanged, as it is during this call.
    Pairs pairs;
    for (const auto& [key, value] : dictionary.entries())
        pairs.emplace_back(key, value);
    return describePairs(pairs);
}

std::string describeDictionary(const platform::UserInfo& userInfo)
{
    Pairs pairs;
    for (const auto& [key, value] : userInfo)
        pairs.emplace_back(key, value);
    return describePairs(pairs);
}

std::string describeText(const std::optional<std::string>& text)
{
    return text ? *text : std::string("(null)");
}

std::string framed(std::string_view text)
{
    std::string line;
    line.reserve(text.size() + 2 * kFrame.size());
    line += kFrame;
    line += text;
    line += kFrame;
    return line;
}

void logStep(std::string_view text, std::string_view tail)
{
    std::string line = framed(text);
    line += tail;
    // The line is passed as an argument and not as the format, so a "%" in it, common in URLs,
    // prints as it stands.
    nativeLog(LogLevel::Info, "%s", line.c_str());
}

void logPlain(std::string_view text)
{
    // A string_view need not end in a NUL, so its length goes along as the precision, which
    // printf-style formats take as an int.
    nativeLog(LogLevel::Info, "%.*s", static_cast<int>(text.size()), text.data());
}

void logError(std::string_view text)
{
    nativeLog(LogLevel::Error, "%.*s", static_cast<int>(text.size()), text.data());
}

} // namespace ostrel
