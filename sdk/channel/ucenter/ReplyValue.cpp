/*
 * Copies a parsed JSON tree into the SDK's own Value by recursion, children before the array or
 * dictionary that holds them.
 */
#include "sdk/channel/ucenter/ReplyValue.h"

namespace ostrel::channel {

Value valueFromReply(const rapidjson::Value& reply)
{
    switch (reply.GetType()) {
    case rapidjson::kNullType:
        return Value(Value::Null {});
    case rapidjson::kFalseType:
        return Value(false);
    case rapidjson::kTrueType:
        return Value(true);
    case rapidjson::kStringType:
        // The length is passed because a JSON string may contain a null character, at which a
        // plain C string would end.
        return Value(std::string(reply.GetString(), reply.GetStringLength()));
    case rapidjson::kNumberType:
        // Whole numbers within the signed 64-bit range stay integers; 9223372036854775808 is one
        // too large and becomes a double.
        if (reply.IsInt64())
            return Value(static_cast<std::int64_t>(reply.GetInt64()));
        return Value(reply.GetDouble());
    case rapidjson::kArrayType: {
        Value::Array array;
        array.reserve(reply.Size());
        for (const rapidjson::Value& element : reply.GetArray())
            array.push_back(valueFromReply(element));
        return Value(std::move(array));
    }
    case rapidjson::kObjectType: {
        Value::Dictionary dictionary;
        for (const auto& member : reply.GetObject())
            dictionary.emplace_back(std::string(member.name.GetString(), member.name.GetStringLength()),
                                    valueFromReply(member.value));
        return Value(std::move(dictionary));
    }
    }
    return {};
}

} // namespace ostrel::channel
