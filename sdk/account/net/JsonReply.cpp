/*
 * Parses a body once into a shared, read-only RapidJSON document and reads its values as text.
 * Copies of a JsonReply share that document, so a pointer from member() stays valid while one of
 * them lives. text() and dictionary() both go through textOf, which hands numbers to numberText.
 */
#include "sdk/account/net/JsonReply.h"

#include "platform/foundation/BoundedJson.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstdlib>

namespace ostrel {

std::optional<JsonReply> JsonReply::parse(std::string_view bytes)
{
    auto document = std::make_shared<rapidjson::Document>();
    // The whole body must be the one value (blanks around it allowed).
    if (!platform::parseBoundedJson(*document, bytes, kMaxDepth))
        return std::nullopt;
    return JsonReply(std::move(document));
}

const rapidjson::Value* JsonReply::member(std::string_view key) const
{
    // RapidJSON asserts when a member is looked up on a value that is not an object, so this test
    // must come first.
    if (!m_document->IsObject())
        return nullptr;
    auto it = m_document->FindMember(rapidjson::Value(key.data(), static_cast<rapidjson::SizeType>(key.size())));
    return it == m_document->MemberEnd() ? nullptr : &it->value;
}

std::optional<std::string> JsonReply::text(std::string_view key) const
{
    const rapidjson::Value* value = member(key);
    return value ? textOf(*value) : std::nullopt;
}

AccountDictionary JsonReply::dictionary() const
{
    AccountDictionary dictionary;
    if (!m_document->IsObject())
        return dictionary;
    for (const auto& member : m_document->GetObject()) {
        if (auto value = textOf(member.value))
            dictionary.setValue(std::string(member.name.GetString(), member.name.GetStringLength()), *value);
    }
    return dictionary;
}

std::string JsonReply::numberText(const rapidjson::Value& number)
{
    // Integers are tried before doubles because a double loses digits above 2^53: 9007199254740993
    // stays exact here.
    if (number.IsInt64())
        return std::to_string(number.GetInt64());
    if (number.IsUint64())
        return std::to_string(number.GetUint64());
    // A double holding a whole number drops its fraction, so 5.0 gives "5", while 1e300 fails the
    // range test and goes on to the loop.
    double value = number.GetDouble();
    // In range before the conversion: a double beyond long long does not convert.
    if (value > -9.2e18 && value < 9.2e18 && value == static_cast<double>(static_cast<long long>(value)))
        return std::to_string(static_cast<long long>(value));
    char text[40];
    // Adds digits until the text reads back the same: 0.1 stops at precision 1 and 0.25 at 2.
    // Seventeen digits suffice for a finite double.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        if (std::strtod(text, nullptr) == value)
            break;
    }
    return text;
}

std::optional<std::string> JsonReply::textOf(const rapidjson::Value& value)
{
    if (value.IsNull())
        return std::nullopt;
    if (value.IsString())
        return std::string(value.GetString(), value.GetStringLength());
    if (value.IsBool())
        return value.GetBool() ? "1" : "0";
    if (value.IsNumber())
        return numberText(value);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace ostrel
