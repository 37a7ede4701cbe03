#pragma once

// A value as the channel SDK's Foundation code sees it: nil, the null object,
// a number (integer, real or boolean), a text, an array or a dictionary. Reply
// values are kept as they came, a status 1 as a number and "1" as a text, and
// read with the Foundation rules the SDK relies on:
//   intValue / integerValue: a text's leading white space, sign and digits,
//     saturating at the type's bounds, 0 without digits; a real truncated
//     toward zero and clamped; nil, null, arrays and dictionaries 0.
//   boolValue: a text is true when, after white space, a sign and zeros, it
//     goes on with Y, y, T, t or a digit 1-9; a number when not zero.
//   description ("%@"): nil "(null)", null "<null>", a text itself, an
//     integer in decimal, a real in its shortest form, a boolean 1 or 0.
// Dictionaries keep their keys in the order they were set, which is the order
// a request's keys are written in.

#include "platform/foundation/Utf16.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel::channel {

class Value {
public:
    struct Null {
        // Without it, comparing two nulls converts both to Value and never ends.
        friend bool operator==(Null, Null) { return true; }
    };
    using Array = std::vector<Value>;
    using Dictionary = std::vector<std::pair<std::string, Value>>;
    enum class Type { Nil, Null, Boolean, Integer, Real, String, Array, Dictionary };

    Value() = default;
    Value(std::nullopt_t) { }
    Value(Null)
        : m_value(Null {})
    {
    }
    Value(bool boolean)
        : m_value(boolean)
    {
    }
    Value(int number)
        : m_value(std::int64_t {number})
    {
    }
    Value(std::int64_t number)
        : m_value(number)
    {
    }
    Value(double number)
        : m_value(number)
    {
    }
    Value(const char* text)
        : m_value(std::string(text))
    {
    }
    Value(std::string text)
        : m_value(std::move(text))
    {
    }
    Value(std::string_view text)
        : m_value(std::string(text))
    {
    }
    // None stays nil.
    Value(const std::optional<std::string>& text);
    Value(Array array)
        : m_value(std::move(array))
    {
    }
    Value(Dictionary dictionary)
        : m_value(std::move(dictionary))
    {
    }

    static Value dictionary() { return Value(Dictionary {}); }
    static Value array() { return Value(Array {}); }

    Type type() const { return static_cast<Type>(m_value.index()); }
    bool isNil() const { return type() == Type::Nil; }
    bool isString() const { return type() == Type::String; }
    bool isNumber() const { return type() == Type::Integer || type() == Type::Real || type() == Type::Boolean; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isArray() const { return type() == Type::Array; }

    // The text of a text value; none for anything else.
    std::optional<std::string> string() const;
    const Array* asArray() const { return std::get_if<Array>(&m_value); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&m_value); }

    std::int32_t intValue() const;
    std::int64_t integerValue() const;
    double doubleValue() const;
    bool boolValue() const;
    std::string description() const;

    // A dictionary's value for the key; nil when absent or when this is no dictionary.
    const Value& operator[](std::string_view key) const;
    // Sets a dictionary's key, keeping the key's place when it exists; nil
    // removes it (a missing value is left out of a request). A nil value
    // becomes an empty dictionary first.
    void set(std::string_view key, Value value);
    std::size_t size() const;

    friend bool operator==(const Value&, const Value&) = default;

    // Compact JSON (objects in key order); none for nil at the top.
    std::optional<std::string> toJson() const;
    // Parses JSON text; none with the reader's message in error when it is not JSON.
    static std::optional<Value> fromJson(std::string_view text, std::string* error = nullptr);

private:
    std::variant<std::monostate, Null, bool, std::int64_t, double, std::string, Array, Dictionary> m_value;
};

// Foundation's text reading rules on their own, for texts that are no Value.
std::int32_t intValueOf(std::string_view text);
std::int64_t integerValueOf(std::string_view text);
bool boolValueOf(std::string_view text);
// The number of UTF-16 code units of a UTF-8 text (a text's length).
using platform::utf16Length;
// "%@" of an optional text: "(null)" when none.
std::string describe(const std::optional<std::string>& text);
// A reply value as the text the SDK stores: a text as it is, a number by "%@", none for nil
// or null.
std::optional<std::string> optionalText(const Value& value);
// A reply value as the text a page shows or hands on: "%@" of it, nil is no text.
std::string descriptionOrEmpty(const Value& value);
// A reply value as a row's text: a text as it is, a number or a boolean by "%@"; nil, null,
// arrays and dictionaries give an empty text.
std::string textOf(const Value& value);

} // namespace ostrel::channel
