#pragma once

// A loosely typed value crossing the aggregation SDK's boundary, where the
// phone passes any object and the receiver decides what to keep.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace ostrel::platform {

// An object as a game or the aggregation SDK hands it over: nil, the null
// object, a text or a number.
struct ChannelObject {
    struct Null { };
    std::variant<std::monostate, Null, std::string, std::int64_t, double> value;

    ChannelObject() = default;
    ChannelObject(std::nullopt_t) { }
    ChannelObject(Null)
        : value(Null {})
    {
    }
    ChannelObject(const char* text)
        : value(std::string(text))
    {
    }
    ChannelObject(std::string text)
        : value(std::move(text))
    {
    }
    ChannelObject(int number)
        : value(std::int64_t {number})
    {
    }
    ChannelObject(std::int64_t number)
        : value(number)
    {
    }
    ChannelObject(double number)
        : value(number)
    {
    }

    bool isNilOrNull() const { return value.index() < 2; }
    // "%@": a text unchanged, an integer in decimal, a real in its shortest form.
    std::string description() const;
};

} // namespace ostrel::platform
