#include "sdk/account/values/AccountLog.h"

#include "platform/foundation/AsciiCase.h"
#include "runtime/core/Log.h"

#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

namespace {

constexpr std::string_view kFrame = "**************************";
static_assert(kFrame.size() == 26);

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
        if (isSecretKey(key))
            text += "(" + std::to_string(value.size()) + " bytes)";
        else
            text += value;
    }
    text += "}";
    return text;
}

} // namespace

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

std::string describeDictionary(const AccountDictionary& dictionary)
{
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
    nativeLog(LogLevel::Info, "%s", line.c_str());
}

void logPlain(std::string_view text)
{
    nativeLog(LogLevel::Info, "%.*s", static_cast<int>(text.size()), text.data());
}

void logError(std::string_view text)
{
    nativeLog(LogLevel::Error, "%.*s", static_cast<int>(text.size()), text.data());
}

} // namespace ostrel
