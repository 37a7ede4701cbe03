#include "sdk/channel/core/state/Value.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace ostrel::channel {

namespace {

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Leading white space, a sign and digits, saturated at [low, high].
std::int64_t leadingInteger(std::string_view text, std::int64_t low, std::int64_t high)
{
    std::size_t i = 0;
    while (i < text.size() && isWhiteSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Accumulated as a negative number so the lowest bound fits.
    std::int64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        if (!saturated && value < (std::numeric_limits<std::int64_t>::min() + digit) / 10)
            saturated = true;
        if (!saturated)
            value = value * 10 - digit;
    }
    if (saturated)
        return negative ? low : high;
    if (negative)
        return value < low ? low : value;
    if (value == std::numeric_limits<std::int64_t>::min())
        return high;
    return -value > high ? high : -value;
}

std::int64_t clampedReal(double real, std::int64_t low, std::int64_t high)
{
    if (std::isnan(real))
        return 0;
    if (real <= static_cast<double>(low))
        return low;
    if (real >= static_cast<double>(high))
        return high;
    return static_cast<std::int64_t>(real);
}

std::string shortestReal(double real)
{
    if (std::isnan(real))
        return "nan";
    if (std::isinf(real))
        return real > 0 ? "inf" : "-inf";
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, real);
    return std::string(buffer, result.ptr);
}

const Value& nilValue()
{
    static const Value nil;
    return nil;
}

// Replies are small dictionaries; a document nested deeper than this is not one.
constexpr int kMaxDepth = 256;

std::optional<Value> fromDocument(const rapidjson::Value& json, int depth)
{
    if (depth > kMaxDepth)
        return std::nullopt;
    switch (json.GetType()) {
    case rapidjson::kNullType:
        return Value(Value::Null {});
    case rapidjson::kFalseType:
        return Value(false);
    case rapidjson::kTrueType:
        return Value(true);
    case rapidjson::kNumberType:
        if (json.IsInt64())
            return Value(json.GetInt64());
        return Value(json.GetDouble());
    case rapidjson::kStringType:
        return Value(std::string(json.GetString(), json.GetStringLength()));
    case rapidjson::kArrayType: {
        Value::Array items;
        for (const auto& item : json.GetArray()) {
            auto value = fromDocument(item, depth + 1);
            if (!value)
                return std::nullopt;
            items.push_back(std::move(*value));
        }
        return Value(std::move(items));
    }
    case rapidjson::kObjectType: {
        Value dictionary = Value::dictionary();
        for (const auto& member : json.GetObject()) {
            auto value = fromDocument(member.value, depth + 1);
            if (!value)
                return std::nullopt;
            dictionary.set(std::string_view(member.name.GetString(), member.name.GetStringLength()), std::move(*value));
        }
        return dictionary;
    }
    }
    return std::nullopt;
}

template<typename Writer>
bool write(Writer& writer, const Value& value)
{
    switch (value.type()) {
    case Value::Type::Nil:
    case Value::Type::Null:
        return writer.Null();
    case Value::Type::Boolean:
        return writer.Bool(value.boolValue());
    case Value::Type::Integer:
        return writer.Int64(value.integerValue());
    case Value::Type::Real: {
        double real = value.doubleValue();
        return std::isfinite(real) && writer.Double(real);
    }
    case Value::Type::String: {
        std::string text = *value.string();
        return writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    }
    case Value::Type::Array:
        writer.StartArray();
        for (const Value& item : *value.asArray()) {
            if (!write(writer, item))
                return false;
        }
        return writer.EndArray();
    case Value::Type::Dictionary:
        writer.StartObject();
        for (const auto& [key, item] : *value.asDictionary()) {
            writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
            if (!write(writer, item))
                return false;
        }
        return writer.EndObject();
    }
    return false;
}

} // namespace

Value::Value(const std::optional<std::string>& text)
{
    if (text)
        m_value = *text;
}

std::optional<std::string> Value::string() const
{
    if (const auto* text = std::get_if<std::string>(&m_value))
        return *text;
    return std::nullopt;
}

std::int64_t Value::integerValue() const
{
    constexpr auto low = std::numeric_limits<std::int64_t>::min();
    constexpr auto high = std::numeric_limits<std::int64_t>::max();
    switch (type()) {
    case Type::Boolean:
        return std::get<bool>(m_value) ? 1 : 0;
    case Type::Integer:
        return std::get<std::int64_t>(m_value);
    case Type::Real:
        return clampedReal(std::get<double>(m_value), low, high);
    case Type::String:
        return leadingInteger(std::get<std::string>(m_value), low, high);
    default:
        return 0;
    }
}

std::int32_t Value::intValue() const
{
    constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
    switch (type()) {
    case Type::Integer: {
        // A number keeps its low 32 bits, as a C conversion does.
        auto bits = static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::get<std::int64_t>(m_value)));
        return static_cast<std::int32_t>(bits);
    }
    case Type::Real:
        return static_cast<std::int32_t>(clampedReal(std::get<double>(m_value), low, high));
    case Type::String:
        return static_cast<std::int32_t>(leadingInteger(std::get<std::string>(m_value), low, high));
    default:
        return static_cast<std::int32_t>(integerValue());
    }
}

double Value::doubleValue() const
{
    switch (type()) {
    case Type::Real:
        return std::get<double>(m_value);
    case Type::String: {
        const std::string& text = std::get<std::string>(m_value);
        std::size_t i = 0;
        while (i < text.size() && isWhiteSpace(text[i]))
            ++i;
        if (i < text.size() && text[i] == '+')
            ++i;
        double real = 0;
        std::from_chars(text.data() + i, text.data() + text.size(), real);
        return real;
    }
    default:
        return static_cast<double>(integerValue());
    }
}

bool Value::boolValue() const
{
    switch (type()) {
    case Type::Boolean:
        return std::get<bool>(m_value);
    case Type::Integer:
        return std::get<std::int64_t>(m_value) != 0;
    case Type::Real:
        return std::get<double>(m_value) != 0;
    case Type::String:
        return boolValueOf(std::get<std::string>(m_value));
    default:
        return false;
    }
}

std::string Value::description() const
{
    switch (type()) {
    case Type::Nil:
        return "(null)";
    case Type::Null:
        return "<null>";
    case Type::Boolean:
        return std::get<bool>(m_value) ? "1" : "0";
    case Type::Integer:
        return std::to_string(std::get<std::int64_t>(m_value));
    case Type::Real:
        return shortestReal(std::get<double>(m_value));
    case Type::String:
        return std::get<std::string>(m_value);
    case Type::Array:
    case Type::Dictionary:
        return toJson().value_or("");
    }
    return {};
}

const Value& Value::operator[](std::string_view key) const
{
    if (const auto* dictionary = asDictionary()) {
        for (const auto& [name, value] : *dictionary) {
            if (name == key)
                return value;
        }
    }
    return nilValue();
}

void Value::set(std::string_view key, Value value)
{
    if (isNil())
        m_value = Dictionary {};
    auto* dictionary = std::get_if<Dictionary>(&m_value);
    if (!dictionary)
        return;
    for (auto it = dictionary->begin(); it != dictionary->end(); ++it) {
        if (it->first == key) {
            if (value.isNil())
                dictionary->erase(it);
            else
                it->second = std::move(value);
            return;
        }
    }
    if (!value.isNil())
        dictionary->emplace_back(std::string(key), std::move(value));
}

std::size_t Value::size() const
{
    if (const auto* dictionary = asDictionary())
        return dictionary->size();
    if (const auto* array = asArray())
        return array->size();
    return 0;
}

std::optional<std::string> Value::toJson() const
{
    if (isNil())
        return std::nullopt;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    if (!write(writer, *this))
        return std::nullopt;
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::optional<Value> Value::fromDocument(const rapidjson::Value& json)
{
    return ostrel::channel::fromDocument(json, 0);
}

std::optional<Value> Value::fromJson(std::string_view text, std::string* error)
{
    rapidjson::Document document;
    // Iterative: a deeply nested reply cannot exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError()) {
        if (error) {
            *error = std::string(rapidjson::GetParseError_En(document.GetParseError())) + " at offset "
                + std::to_string(document.GetErrorOffset());
        }
        return std::nullopt;
    }
    auto value = ostrel::channel::fromDocument(document, 0);
    if (!value && error)
        *error = "nested too deeply";
    return value;
}

std::int32_t intValueOf(std::string_view text)
{
    return Value(text).intValue();
}

std::int64_t integerValueOf(std::string_view text)
{
    return Value(text).integerValue();
}

bool boolValueOf(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isWhiteSpace(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i >= text.size())
        return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::size_t utf16Length(std::string_view text)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80)
            continue;
        // A four-byte sequence is a character beyond the basic plane: two units.
        units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

std::string describe(const std::optional<std::string>& text)
{
    return text ? *text : std::string("(null)");
}

std::optional<std::string> optionalText(const Value& value)
{
    if (value.isNil() || value.type() == Value::Type::Null)
        return std::nullopt;
    if (auto text = value.string())
        return text;
    return value.description();
}

std::string descriptionOrEmpty(const Value& value)
{
    return value.isNil() ? std::string() : value.description();
}

} // namespace ostrel::channel
