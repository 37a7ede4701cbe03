/*
 * Turns the keyboard bar's JSON options into a TextInputConfig. The parse starts from the struct's
 * defaults, looks up each known member and passes its value to a small reader for flags, integers
 * or the confirm key. Each member is handled on its own, so an odd value in one does not disturb
 * the others. The readers accept several JSON types for one meaning, such as a number or a string
 * for a length.
 */
#include "runtime/web/input/TextInputConfig.h"

#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/SaturatingCast.h"

#include <rapidjson/document.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ostrel {

namespace {

bool equalsIgnoringCase(const std::string& text, const char* word)
{
    std::size_t i = 0;
    for (; word[i]; ++i) {
        // The length test comes before the index: "YE" against "YES" stops at i = 2. The casts to
        // unsigned char matter because tolower is undefined for negative values, which bytes of
        // UTF-8 text can be.
        if (i >= text.size()
            || std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    }
    // The loop has matched the whole word by now; this refuses longer texts, such as "YESS" with
    // size 4 against i = 3.
    return i == text.size();
}

// True, objects and arrays are true; numbers when not 0; strings "YES" and "TRUE" in any case.
bool readFlag(const rapidjson::Value& value)
{
    if (value.IsTrue() || value.IsObject() || value.IsArray())
        return true;
    if (value.IsNumber())
        return value.GetDouble() != 0;
    if (value.IsString()) {
        std::string text(value.GetString(), value.GetStringLength());
        return equalsIgnoringCase(text, "YES") || equalsIgnoringCase(text, "TRUE");
    }
    return false;
}

// A number's integer value or a string's leading integer ("12abc" is 12, "abc" 0).
std::optional<std::int32_t> readInteger(const rapidjson::Value& value)
{
    if (value.IsNumber())
        return platform::saturatingCast<std::int32_t>(value.GetDouble());
    if (value.IsString()) {
        const char* text = value.GetString();
        while (std::isspace(static_cast<unsigned char>(*text)))
            ++text;
        char* end = nullptr;
        long long number = std::strtoll(text, &end, 10);
        // No digits were found, so the answer is 0. For maxLength that means no limit, the same
        // effect as the default -1 kept when nullopt comes back for a boolean, null, object or
        // array.
        if (end == text)
            return 0;
        return platform::saturatingCast<std::int32_t>(static_cast<double>(number));
    }
    return std::nullopt;
}

std::int32_t readConfirmType(const rapidjson::Value& value)
{
    // An unknown name and a value that is no string both end as Done; "SEND" and "send" both give
    // Send.
    if (!value.IsString())
        return TextInputConfig::Done;
    std::string text(value.GetString(), value.GetStringLength());
    static const struct {
        const char* name;
        std::int32_t type;
    } kTypes[] = {
        {"next", TextInputConfig::Next},
        {"search", TextInputConfig::Search},
        {"go", TextInputConfig::Go},
        {"send", TextInputConfig::Send},
    };
    for (const auto& entry : kTypes) {
        if (equalsIgnoringCase(text, entry.name))
            return entry.type;
    }
    return TextInputConfig::Done;
}

} // namespace

std::optional<TextInputConfig> TextInputConfig::parse(const std::string& json)
{
    if (json.empty())
        return std::nullopt;
    TextInputConfig config;
    rapidjson::Document document;
    // Text that fails to parse still yields a config, unlike the empty text above, so a caller can
    // tell "no options" from "unusable options" only in the empty case.
    if (!platform::parseBoundedJson(document, json) || !document.IsObject())
        return config;
    auto member = [&](const char* name) -> const rapidjson::Value* {
        auto found = document.FindMember(name);
        return found == document.MemberEnd() ? nullptr : &found->value;
    };
    if (const rapidjson::Value* value = member("defaultValue"); value && value->IsString())
        config.defaultValue.assign(value->GetString(), value->GetStringLength());
    if (const rapidjson::Value* value = member("multiple"))
        config.multiple = readFlag(*value);
    if (const rapidjson::Value* value = member("confirmHold"))
        config.confirmHold = readFlag(*value);
    if (const rapidjson::Value* value = member("maxLength")) {
        // An explicit 0 or negative number is stored as it is, since the field itself reads those
        // as no limit.
        if (std::optional<std::int32_t> number = readInteger(*value))
            config.maxLength = *number;
    }
    if (const rapidjson::Value* value = member("confirmType"))
        config.confirmType = readConfirmType(*value);
    return config;
}

} // namespace ostrel
