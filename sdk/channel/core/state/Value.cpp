/*
 * Implements the loosely typed value through which replies and stored texts are read. fromJson
 * parses under a depth limit and valueOf copies the parsed tree into values; toJson writes a value
 * back through appendJson, which recurses into arrays and dictionaries. The number and boolean
 * accessors convert from whatever type is held: a text is read from its front, and a value with no
 * sensible reading gives 0 or false instead of an error. The free functions at the end apply the
 * same conversions to bare texts, so a stored setting and a reply field follow the same rules.
 */
#include "sdk/channel/core/state/Value.h"

#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/SaturatingCast.h"

#include <rapidjson/error/en.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace ostrel::channel {

namespace {

// Independent of the locale, and defined for bytes from 0x80 up, which std::isspace is not where
// char is signed.
bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Leading white space, a sign and digits, saturated at [low, high].
std::int64_t leadingInteger(std::string_view text, std::int64_t low, std::int64_t high)
{
    // Reading stops at the first character that does not fit, so " 12ab" gives 12, while "ab" and
    // "" give 0.
    std::size_t i = 0;
    while (i < text.size() && isWhiteSpace(text[i]))
        ++i;
    bool negative = false;
    // One sign at most is taken: "+-5" stops at the minus and gives 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Accumulated as a negative number so the lowest bound fits.
    std::int64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        // Tests whether value * 10 - digit would pass the 64-bit minimum without computing it.
        // With value at -922337203685477580, a digit 8 gives a bound equal to value and is
        // accepted, reaching the minimum exactly; a digit 9 gives the bound -922337203685477579
        // and saturates.
        if (!saturated && value < (std::numeric_limits<std::int64_t>::min() + digit) / 10)
            saturated = true;
        if (!saturated)
            value = value * 10 - digit;
    }
    // Past 64 bits the sign alone picks the bound; the remaining digits were walked over without
    // effect.
    if (saturated)
        return negative ? low : high;
    if (negative)
        return value < low ? low : value;
    // The minimum has no positive counterpart, so negating it below would overflow. The text
    // "9223372036854775808" arrives here.
    if (value == std::numeric_limits<std::int64_t>::min())
        return high;
    // The caller's bound applies after the sign is restored: with 32-bit limits "2147483648" gives
    // 2147483647.
    return -value > high ? high : -value;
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

// A single static nil lets operator[] return a reference even when there is no entry to refer to.
const Value& nilValue()
{
    static const Value nil;
    return nil;
}

// Replies are small dictionaries; a value inside more arrays and objects than this is not one.
constexpr unsigned kMaxDepth = 256;

// A parsed reply as the SDK's value: an integer that fits 64 bits stays an integer, any other
// number is a real, a text keeps its bytes, and a key given twice keeps its first place and its
// last value. None for a value inside more than kMaxDepth arrays and objects.
std::optional<Value> valueOf(const rapidjson::Value& json, unsigned depth)
{
    // The depth counts the enclosing arrays and objects: the root has 0, and a value inside 256 of
    // them is still accepted.
    if (depth > kMaxDepth)
        return std::nullopt;
    switch (json.GetType()) {
    case rapidjson::kNullType:
        return Value(Value::Null {});
    case rapidjson::kFalseType:
    case rapidjson::kTrueType:
        return Value(json.GetBool());
    case rapidjson::kNumberType:
        // An integer too large for 64 signed bits, such as 9223372036854775808, becomes a real,
        // and so does 1.0, which is written with a point.
        return json.IsInt64() ? Value(json.GetInt64()) : Value(json.GetDouble());
    case rapidjson::kStringType:
        // The explicit length keeps a text with a zero byte in it whole.
        return Value(std::string(json.GetString(), json.GetStringLength()));
    case rapidjson::kArrayType: {
        Value::Array items;
        items.reserve(json.Size());
        for (const auto& item : json.GetArray()) {
            // One item nested too deeply discards the whole tree, not just that item.
            auto value = valueOf(item, depth + 1);
            if (!value)
                return std::nullopt;
            items.push_back(std::move(*value));
        }
        return Value(std::move(items));
    }
    case rapidjson::kObjectType: {
        Value dictionary = Value::dictionary();
        for (const auto& member : json.GetObject()) {
            auto value = valueOf(member.value, depth + 1);
            if (!value)
                return std::nullopt;
            // set carries out the rule for repeated keys: {"a":1,"b":2,"a":3} ends with a as 3,
            // still ahead of b. A JSON null arrives as Null, not nil, so it is stored rather than
            // erased.
            dictionary.set(std::string_view(member.name.GetString(), member.name.GetStringLength()), std::move(*value));
        }
        return dictionary;
    }
    }
    return std::nullopt;
}

// A real as JSON: the shortest digits that read back as the same double, laid out as
// 1234.0, 12.34, 0.001234, 1e30 or 1.234e33 by the decimal exponent.
void appendReal(std::string& out, double real)
{
    // Negative zero is not less than 0, so its sign has to come from signbit here.
    if (real == 0) {
        out += std::signbit(real) ? "-0.0" : "0.0";
        return;
    }
    if (real < 0) {
        out += '-';
        real = -real;
    }
    char buffer[40];
    // The scientific form is one digit, a point and more digits if needed, then a signed exponent:
    // 12.34 is written 1.234e+01.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, real, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
    const std::size_t e = text.find('e');
    std::string digits(1, text[0]);
    // With a single digit, as in 1e+30, the 'e' sits at index 1 and there is no point to skip.
    if (e > 1)
        digits.append(text.substr(2, e - 2));
    int exponent = 0;
    const std::string_view power = text.substr(e + 1);
    // from_chars accepts a minus but no plus, so the plus is stepped over by hand.
    std::from_chars(power.data() + (power[0] == '+' ? 1 : 0), power.data() + power.size(), exponent);
    const int length = static_cast<int>(digits.size());
    // The number is digits times ten to the power k, and kk is where the point falls, counted from
    // the first digit. For 12.34 the digits are "1234" with exponent 1, so k is -2 and kk is 2;
    // for 0.001234 the exponent is -3, so k is -6 and kk is -2.
    const int k = exponent - (length - 1);
    const int kk = exponent + 1;
    // A whole number is written out up to 21 digits: 1e20 becomes a 1 with twenty zeros and ".0",
    // while 1e21 has kk 22 and falls through to the exponent form.
    if (k >= 0 && kk <= 21) {
        out += digits + std::string(static_cast<std::size_t>(k), '0') + ".0";
    } else if (kk > 0 && kk <= 21) {
        out += digits.substr(0, static_cast<std::size_t>(kk)) + "." + digits.substr(static_cast<std::size_t>(kk));
    } else if (kk > -6 && kk <= 0) {
        // Up to five zeros may follow the point: 0.000001 has kk -5 and is written out, while 1e-7
        // has kk -6 and keeps its exponent.
        out += "0." + std::string(static_cast<std::size_t>(-kk), '0') + digits;
    } else {
        out += digits.substr(0, 1);
        if (length > 1)
            out += "." + digits.substr(1);
        out += "e" + std::to_string(kk - 1);
    }
}

void appendString(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '"';
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// False when the value holds a real that is no finite number, which JSON cannot carry.
bool appendJson(std::string& out, const Value& value)
{
    switch (value.type()) {
    case Value::Type::Nil:
    case Value::Type::Null:
        out += "null";
        return true;
    case Value::Type::Boolean:
        out += value.boolValue() ? "true" : "false";
        return true;
    case Value::Type::Integer:
        out += std::to_string(value.integerValue());
        return true;
    case Value::Type::Real:
        // By now out may hold the beginning of an enclosing array or object, so a caller that gets
        // false must discard it.
        if (!std::isfinite(value.doubleValue()))
            return false;
        appendReal(out, value.doubleValue());
        return true;
    case Value::Type::String:
        appendString(out, *value.string());
        return true;
    case Value::Type::Array: {
        out += '[';
        bool first = true;
        for (const Value& item : *value.asArray()) {
            if (!first)
                out += ',';
            first = false;
            if (!appendJson(out, item))
                return false;
        }
        out += ']';
        return true;
    }
    case Value::Type::Dictionary: {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : *value.asDictionary()) {
            if (!first)
                out += ',';
            first = false;
            appendString(out, key);
            out += ':';
            if (!appendJson(out, item))
                return false;
        }
        out += '}';
        return true;
    }
    }
    return false;
}
} // namespace

Value::Value(const std::optional<std::string>& text)
{
    if (text)
        m_value = *text;
}

// Returns a copy, and only when a text is held; a number is not turned into text here, as
// description does.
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
        // A plain cast of a double outside the integer's range is undefined, hence the saturating
        // one.
        return platform::saturatingCast<std::int64_t>(std::get<double>(m_value));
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
        return platform::saturatingCast<std::int32_t>(std::get<double>(m_value));
    case Type::String:
        // A text saturates where an integer wraps: the text "4294967297" gives 2147483647, the
        // integer 4294967297 gives 1.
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
        // from_chars takes no leading plus, so it is skipped here; a minus is left for it to read.
        if (i < text.size() && text[i] == '+')
            ++i;
        double real = 0;
        // The outcome is not checked: "12.5abc" gives 12.5, and a text with no number at its front
        // leaves real at 0.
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
        // An array or dictionary holding a real that is not finite has no JSON and is described as
        // "".
        return toJson().value_or("");
    }
    return {};
}

// Searches the entries in order. A missing key and a value that is no dictionary both give the
// shared nil, so lookups can be chained: without "data", asking for "id" inside it gives nil
// again. The reference points into this value or at that nil, so it must not be kept longer than
// the value.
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
    // The first set turns a nil value into a dictionary, even when the value given is nil too. A
    // value of any other type is left as it was.
    if (isNil())
        m_value = Dictionary {};
    auto* dictionary = std::get_if<Dictionary>(&m_value);
    if (!dictionary)
        return;
    for (auto it = dictionary->begin(); it != dictionary->end(); ++it) {
        if (it->first == key) {
            // Setting nil erases the entry, whereas a replacement keeps its place, so toJson
            // writes keys in the order they were first added. The return below matters, since
            // erase invalidates the iterator.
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

// Counts entries, not characters: a text gives 0, like any other value that is no container.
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
    // Nil as a whole has no JSON, though a nil inside an array or dictionary is written as null.
    if (isNil())
        return std::nullopt;
    std::string json;
    if (!appendJson(json, *this))
        return std::nullopt;
    return json;
}

std::optional<Value> Value::fromJson(std::string_view text, std::string* error)
{
    rapidjson::Document document;
    // One level more than a value may sit in: an empty array or object is a value there.
    const platform::BoundedJsonResult read = platform::readBoundedJson(document, text, kMaxDepth + 1);
    std::optional<Value> value;
    // valueOf copies the texts out, so the result does not depend on the document, which ends with
    // this call.
    if (read)
        value = valueOf(document, 0);
    if (value)
        return value;
    if (error) {
        // Failures without a syntax error are reported as excessive depth. The caller's error text
        // is left untouched on success.
        if (read.syntax.IsError())
            *error = std::string(rapidjson::GetParseError_En(read.syntax.Code())) + " at offset "
                + std::to_string(read.syntax.Offset());
        else
            *error = "nested too deeply";
    }
    return std::nullopt;
}

std::int32_t intValueOf(std::string_view text)
{
    return Value(text).intValue();
}

std::int64_t integerValueOf(std::string_view text)
{
    return Value(text).integerValue();
}

// Decided by the first character after white space, one sign and any zeros: "YES", "true", "-1"
// and "007" are true, while "no", "000", "0.5" and "" are false.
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

// Uses the same "(null)" that description gives for nil, so a missing text looks alike by either
// route.
std::string describe(const std::optional<std::string>& text)
{
    return text ? *text : std::string("(null)");
}

// Nil and JSON null both become none, so their descriptions do not pass for real text. An empty
// text stays "", and a number becomes its description.
std::optional<std::string> optionalText(const Value& value)
{
    if (value.isNil() || value.type() == Value::Type::Null)
        return std::nullopt;
    if (auto text = value.string())
        return text;
    return value.description();
}

// Only nil becomes empty; a JSON null still gives "<null>", unlike in optionalText.
std::string descriptionOrEmpty(const Value& value)
{
    return value.isNil() ? std::string() : value.description();
}

// Arrays, dictionaries and nulls give "", so neither JSON nor "<null>" reaches a place meant for
// plain text.
std::string textOf(const Value& value)
{
    return value.isString() || value.isNumber() ? value.description() : std::string();
}

} // namespace ostrel::channel
