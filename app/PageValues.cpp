/*
 * Converts between the page's JSON and the plain texts used on the native side. PageFields::parse
 * flattens a JSON object into a map of texts, from which text and describe answer; loginValue goes
 * the other way and builds JSON. The role and order descriptions gather their fields into a map
 * and leave the formatting to describeDictionary. An absent value stays distinct from an empty one
 * until loginValue, which writes both as an empty text.
 */
#include "app/PageValues.h"

#include "platform/foundation/BoundedJson.h"
#include "sdk/account/VIZeriVURGameRoleInfo.h"
#include "sdk/account/VIZeriVURPayOrderInfo.h"
#include "sdk/account/values/AccountLog.h"
#include "sdk/account/values/TextValues.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace ostrel::app {

namespace {

// Whole numbers are handled before the double path, because a double holds integers exactly only
// up to 2^53: 9007199254740993 keeps its last digit this way. Unsigned is tried second, for values
// above the signed 64-bit maximum. Only a number that is not finite gives no text.
std::optional<std::string> numberText(const rapidjson::Value& value)
{
    if (value.IsInt64())
        return std::to_string(value.GetInt64());
    if (value.IsUint64())
        return std::to_string(value.GetUint64());
    double number = value.GetDouble();
    if (!std::isfinite(number))
        return std::nullopt;
    // Plain decimal digits, never an exponent: the shortest digits that read back as the same
    // number, placed by their exponent, so 1e20 is a one and twenty zeros and 0.1 stays "0.1".
    char scientific[64];
    // The output has no terminating null, so its end is result.ptr. The longest shortest-form
    // double takes 24 characters, which fits the buffer. As an example, 1234.5 becomes
    // "1.2345e+03".
    auto result = std::to_chars(scientific, scientific + sizeof scientific, number, std::chars_format::scientific);
    std::string_view text(scientific, result.ptr - scientific);
    std::string sign;
    if (text.front() == '-') {
        sign = "-";
        text.remove_prefix(1);
    }
    std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.')
            digits += c;
    // stoi accepts the leading plus sign, so "+03" gives 3.
    int exponent = std::stoi(std::string(text.substr(e + 1)));
    // The point goes after exponent + 1 digits.
    int point = exponent + 1;
    // Three cases by where the point falls. For 0.00025 the digits are "25" and point is -3, so
    // three zeros go between "0." and the digits. For 150.0 they are "15" and 3, so one zero is
    // appended, giving "150" without a fraction. For 1234.5 they are "12345" and 4, so the point
    // lands inside.
    std::string plain;
    if (point <= 0)
        plain = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    else if (static_cast<std::size_t>(point) >= digits.size())
        plain = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    else
        plain = digits.substr(0, static_cast<std::size_t>(point)) + "."
            + digits.substr(static_cast<std::size_t>(point));
    return sign + plain;
}

// Leaves an absent value out of the map altogether, while a present but empty one is still listed.
void put(platform::UserInfo& info, const char* key, const std::optional<std::string>& value)
{
    if (value)
        info[key] = *value;
}

} // namespace

// Text that does not parse or is not an object gives empty fields rather than an error, so each
// later lookup finds nothing.
PageFields PageFields::parse(std::string_view value)
{
    PageFields fields;
    rapidjson::Document document;
    if (!platform::parseBoundedJson(document, value) || !document.IsObject())
        return fields;
    for (const auto& member : document.GetObject()) {
        // Built with the explicit length because a JSON string may contain a null character, which
        // would cut the name short.
        std::string name(member.name.GetString(), member.name.GetStringLength());
        const rapidjson::Value& v = member.value;
        std::optional<std::string> text;
        if (v.IsString())
            text = std::string(v.GetString(), v.GetStringLength());
        else if (v.IsNumber())
            text = numberText(v);
        else if (v.IsBool())
            text = v.GetBool() ? "true" : "false";
        // Null, arrays, nested objects and non-finite numbers leave text unset and are dropped. If
        // a name occurs twice, the later usable value wins, and a later null does not erase an
        // earlier value.
        if (text)
            fields.m_fields[std::move(name)] = std::move(*text);
    }
    return fields;
}

std::optional<std::string> PageFields::text(const std::string& name) const
{
    auto found = m_fields.find(name);
    if (found == m_fields.end())
        return std::nullopt;
    return found->second;
}

std::string PageFields::describe() const
{
    return describeDictionary(m_fields);
}

// Dividing by 100.0 keeps the fraction that an integer division would lose: 1234 gives "12.34" and
// 5 gives "0.05". The buffer is ample, since the longest result for a 32-bit int, "-21474836.48",
// has 12 characters.
std::string amountFromFen(const std::optional<std::string>& fen)
{
    int cents = intValueOf(fen ? std::optional<std::string_view>(*fen) : std::nullopt);
    char text[32];
    std::snprintf(text, sizeof text, "%0.2f", static_cast<double>(cents) / 100.0);
    return text;
}

// Both keys are written, uid first, whether or not the values are there: uid "7" without a token
// gives {"uid":"7","token":""}. The writer escapes quotes and control characters, which joining
// the texts by hand would not.
std::string loginValue(const std::optional<std::string>& uid, const std::optional<std::string>& token)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("uid");
    // The conditional yields a temporary string, and binding it to a const reference keeps it
    // alive to the end of the function, so the pointer passed below stays valid.
    const std::string& u = uid ? *uid : std::string();
    writer.String(u.data(), static_cast<rapidjson::SizeType>(u.size()));
    writer.Key("token");
    const std::string& t = token ? *token : std::string();
    writer.String(t.data(), static_cast<rapidjson::SizeType>(t.size()));
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Absent fields do not appear in the result, so a description shows which values the role really
// carries.
std::string describeRole(const VIZeriVURGameRoleInfo& role)
{
    platform::UserInfo info;
    put(info, "serverId", role.serverId());
    put(info, "serverName", role.serverName());
    put(info, "gameRoleName", role.gameRoleName());
    put(info, "gameRoleID", role.gameRoleID());
    put(info, "gameUserBalance", role.gameUserBalance());
    put(info, "vipLevel", role.vipLevel());
    put(info, "gameUserLevel", role.gameUserLevel());
    put(info, "partyName", role.partyName());
    put(info, "creatTime", role.creatTime());
    put(info, "gameAreaId", role.gameAreaId());
    put(info, "fightPower", role.fightPower());
    put(info, "profession", role.profession());
    put(info, "attach", role.attach());
    return describeDictionary(info);
}

std::string describeOrder(const VIZeriVURPayOrderInfo& order)
{
    platform::UserInfo info;
    put(info, "goodsID", order.goodsID());
    put(info, "productName", order.productName());
    put(info, "cpOrderID", order.cpOrderID());
    // The count and the price are plain numbers, not optional texts, so they are listed even when
    // they are zero.
    info["count"] = std::to_string(order.count());
    put(info, "amount", order.amount());
    put(info, "productDesc", order.productDesc());
    put(info, "callbackUrl", order.callbackUrl());
    put(info, "extrasParams", order.extrasParams());
    char price[32];
    // %g drops trailing zeros and keeps six significant digits: 6.0 reads "6", and 1234567 reads
    // "1.23457e+06". The result serves this description only; the order's own price is not
    // changed.
    std::snprintf(price, sizeof price, "%g", static_cast<double>(order.price()));
    info["price"] = price;
    put(info, "quantifier", order.quantifier());
    put(info, "remarkInfo", order.remarkInfo());
    return describeDictionary(info);
}

} // namespace ostrel::app
