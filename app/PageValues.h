#pragma once

// Reading the values the game page passes to its bridge handlers, and writing the
// ones the shell passes back. A handler's value is JSON text; its fields are read
// as texts, whatever JSON type the page gave them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {
class VIZeriVURGameRoleInfo;
class VIZeriVURPayOrderInfo;
}

namespace ostrel::app {

class PageFields {
public:
    // The value's members when it is a JSON object; anything else (a parse error, an
    // array, a number, a text) gives no fields. A text member is its text, a number its
    // decimal text (an integer without a fraction, any other the shortest text that
    // reads back the same), true and false "true" and "false"; null and nested values
    // are no field.
    static PageFields parse(std::string_view value);

    // Unset when the page did not give the field.
    std::optional<std::string> text(const std::string& name) const;
    bool empty() const { return m_fields.empty(); }
    // "{name = value; ...}" for the shell's log, values masked as the SDK masks them.
    std::string describe() const;

private:
    std::map<std::string, std::string> m_fields;
};

// The amount of a payment: the page's fen as a saturating 32-bit integer (missing or
// not a number: 0), in yuan with two decimals ("600" is "6.00", "5" is "0.05").
std::string amountFromFen(const std::optional<std::string>& fen);

// The value of the page's "Plenth_Login": {"uid":..,"token":..}, no spaces, each text
// escaped as JSON needs; a missing one is "".
std::string loginValue(const std::optional<std::string>& uid, const std::optional<std::string>& token);

// The records as the shell logs them: set fields only, secrets masked.
std::string describeRole(const VIZeriVURGameRoleInfo& role);
std::string describeOrder(const VIZeriVURPayOrderInfo& order);

} // namespace ostrel::app
