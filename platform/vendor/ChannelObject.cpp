/*
 * Turns a loosely typed value into text by testing the variant's alternatives one by one; the null
 * object and nil keep different texts.
 */
#include "platform/vendor/ChannelObject.h"

#include <charconv>

namespace ostrel::platform {

std::string ChannelObject::description() const
{
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return std::to_string(*integer);
    if (const auto* real = std::get_if<double>(&value)) {
        // The shortest form of a double has at most 24 characters, so 32 suffice.
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, *real);
        return std::string(buffer, result.ptr);
    }
    if (std::holds_alternative<Null>(value))
        return "<null>";
    return "(null)";
}

} // namespace ostrel::platform
