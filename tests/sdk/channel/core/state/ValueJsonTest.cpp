// The channel SDK reads replies with RapidJSON (bounded in depth) and writes request bodies
// itself. Hostile texts read as the values and errors below, which are what replies have always
// read as; broken texts must still read as RapidJSON reads them, value for value and bit for bit,
// or fail with its message at its offset.

#include "sdk/channel/core/state/Value.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace ostrel::channel {
namespace {

std::optional<Value> fromRapidJson(const rapidjson::Value& json, int depth)
{
    if (depth > 256)
        return std::nullopt;
    if (json.IsNull())
        return Value(Value::Null {});
    if (json.IsBool())
        return Value(json.GetBool());
    if (json.IsInt64())
        return Value(json.GetInt64());
    if (json.IsNumber())
        return Value(json.GetDouble());
    if (json.IsString())
        return Value(std::string(json.GetString(), json.GetStringLength()));
    if (json.IsArray()) {
        Value::Array items;
        for (const auto& item : json.GetArray()) {
            auto value = fromRapidJson(item, depth + 1);
            if (!value)
                return std::nullopt;
            items.push_back(std::move(*value));
        }
        return Value(std::move(items));
    }
    Value dictionary = Value::dictionary();
    for (const auto& member : json.GetObject()) {
        auto value = fromRapidJson(member.value, depth + 1);
        if (!value)
            return std::nullopt;
        dictionary.set(std::string_view(member.name.GetString(), member.name.GetStringLength()), std::move(*value));
    }
    return dictionary;
}

// RapidJSON's own reading, walked without the SDK's code: an iterative parse, then too deep a
// document refused.
std::optional<Value> rapidJsonReading(std::string_view text, std::string& error)
{
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError()) {
        error = std::string(rapidjson::GetParseError_En(document.GetParseError())) + " at offset "
            + std::to_string(document.GetErrorOffset());
        return std::nullopt;
    }
    auto value = fromRapidJson(document, 0);
    if (!value)
        error = "nested too deeply";
    return value;
}

// Equal, with reals compared by their bits (so -0.0 is not 0.0 and no rounding step is let by).
bool sameBits(const Value& a, const Value& b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Value::Type::Real: {
        const double x = a.doubleValue();
        const double y = b.doubleValue();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case Value::Type::Array: {
        const auto& left = *a.asArray();
        const auto& right = *b.asArray();
        if (left.size() != right.size())
            return false;
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (!sameBits(left[i], right[i]))
                return false;
        }
        return true;
    }
    case Value::Type::Dictionary: {
        const auto& left = *a.asDictionary();
        const auto& right = *b.asDictionary();
        if (left.size() != right.size())
            return false;
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (left[i].first != right[i].first || !sameBits(left[i].second, right[i].second))
                return false;
        }
        return true;
    }
    default:
        return a == b;
    }
}

void expectSameReading(const std::string& text)
{
    std::string ours;
    std::string theirs;
    auto value = Value::fromJson(text, &ours);
    auto expected = rapidJsonReading(text, theirs);
    ASSERT_EQ(value.has_value(), expected.has_value()) << text << "\nours: " << ours << "\ntheirs: " << theirs;
    if (value)
        EXPECT_TRUE(sameBits(*value, *expected)) << text << "\nours: " << value->toJson().value_or("?");
    else
        EXPECT_EQ(ours, theirs) << text;
}

// A hostile text and what it reads as: the value written back as JSON (reals in their shortest
// digits, so a real's bits and whether a number is a real are both in the text; "inf" for an
// infinite real, which has no JSON), or the error.
struct HostileCase {
    std::string text;
    std::string json;
    std::string error;
};

std::string deep(std::size_t depth, const std::string& inner = "")
{
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

const std::vector<HostileCase>& hostileCases()
{
    static const std::vector<HostileCase> cases = [] {
        const std::string tooBig = "Number too big to be stored in double. at offset 0";
        const std::string invalid = "Invalid value. at offset ";
        const std::string noName = "Missing a name for object member. at offset ";
        const std::string empty = "The document is empty. at offset 0";
        const std::string notSingular = "The document root must not be followed by other values. at offset ";
        const std::string surrogate = "The surrogate pair in string is invalid. at offset 1";
        const std::string noQuote = "Missing a closing quotation mark in string. at offset ";
        const std::string tooDeep = "nested too deeply";
        std::vector<HostileCase> list {
            {"", {}, empty},
            {" \t\r\n", {}, "The document is empty. at offset 4"},
            {"{}", "{}", {}},
            {"[]", "[]", {}},
            {R"({"a":1,"b":[1,2.5,-3e5,"x\u00e9\ud83d\ude00"],"c":null,"d":true,"e":false})",
             "{\"a\":1,\"b\":[1,2.5,-300000.0,\"x\xC3\xA9\xF0\x9F\x98\x80\"],\"c\":null,\"d\":true,\"e\":false}",
             {}},
            // Numbers at every boundary of their reading, quirks included: digits are scaled by
            // powers of ten, so a long decimal may miss the nearest double by its last bit, and
            // a fraction may scale past the largest double to infinity, which JSON cannot write.
            {"-0", "0", {}},
            {"-0.0", "-0.0", {}},
            {"0e999", {}, tooBig},
            {"1e309", {}, tooBig},
            {"1.5e309", "inf", {}},
            {"9.9e308", "inf", {}},
            {"1e-400", "0.0", {}},
            {"1e-2147483649", "0.0", {}},
            {"4.9e-324", "5e-324", {}},
            {"2147483647", "2147483647", {}},
            {"2147483648", "2147483648", {}},
            {"-2147483648", "-2147483648", {}},
            {"-2147483649", "-2147483649", {}},
            {"4294967295", "4294967295", {}},
            {"4294967296", "4294967296", {}},
            {"9223372036854775807", "9223372036854775807", {}},
            {"9223372036854775808", "9223372036854776000.0", {}},
            {"-9223372036854775808", "-9223372036854775808", {}},
            {"-9223372036854775809", "-9223372036854776000.0", {}},
            {"18446744073709551615", "18446744073709552000.0", {}},
            {"18446744073709551616", "18446744073709552000.0", {}},
            {"123456789012345678901234567890", "1.2345678901234566e29", {}},
            {"0.1", "0.1", {}},
            {"0.30000000000000004", "0.30000000000000004", {}},
            {"1.7976931348623157e308", "1.7976931348623157e308", {}},
            {"2.2250738585072014e-308", "2.2250738585072014e-308", {}},
            {"1234567.890123456789", "1234567.890123457", {}},
            {"9007199254740993.5", "9007199254740992.0", {}},
            {"1" + std::string(308, '0'), "9.999999999999998e307", {}},
            {"2" + std::string(308, '0'), {}, tooBig},
            {"1" + std::string(400, '0'), {}, tooBig},
            {"0." + std::string(500, '0') + "1e700", "1e199", {}},
            {"17976931348623157" + std::string(292, '0'), "1.7976931348623145e308", {}},
            // Broken numbers and literals.
            {"01", {}, notSingular + "1"},
            {"1.", {}, "Miss fraction part in number. at offset 2"},
            {"1e", {}, "Miss exponent in number. at offset 2"},
            {"1e+", {}, "Miss exponent in number. at offset 3"},
            {"-", {}, invalid + "1"},
            {"+1", {}, invalid + "0"},
            {".5", {}, invalid + "0"},
            {"nul", {}, invalid + "3"},
            {"tru", {}, invalid + "3"},
            {"fals", {}, invalid + "4"},
            {"nulL", {}, invalid + "3"},
            {"NaN", {}, invalid + "0"},
            {"Infinity", {}, invalid + "0"},
            // Broken strings: escapes, surrogates, control bytes, a missing quote; a lone low
            // surrogate and raw bytes are kept as they are.
            {R"("\x")", {}, "Invalid escape character in string. at offset 1"},
            {R"("\u12G4")", {}, "Incorrect hex digit after \\u escape in string. at offset 1"},
            {R"("\ud800")", {}, surrogate},
            {R"("\ud800\u0041")", {}, surrogate},
            {R"("\udc00")", "\"\xED\xB0\x80\"", {}},
            {"\"abc", {}, noQuote + "4"},
            {"\"a\tb\"", {}, "Invalid escape character in string. at offset 2"},
            {"\"\xff\xfe raw bytes\"", "\"\xff\xfe raw bytes\"", {}},
            {R"("\/\b\f\n\r\t\"\\")", R"("/\b\f\n\r\t\"\\")", {}},
            // Broken structure.
            {"[1,]", {}, invalid + "3"},
            {R"({"a":1,})", {}, noName + "7"},
            {"{,}", {}, noName + "1"},
            {"[,]", {}, invalid + "1"},
            {R"({"a" 1})", {}, "Missing a colon after a name of object member. at offset 5"},
            {"{1:2}", {}, noName + "1"},
            {"[1 2]", {}, "Missing a comma or ']' after an array element. at offset 3"},
            {R"({"a":1 "b":2})", {}, "Missing a comma or '}' after an object member. at offset 7"},
            {"]", {}, empty},
            {"}", {}, empty},
            {",", {}, empty},
            {":", {}, empty},
            {"[}", {}, invalid + "1"},
            {"{]", {}, noName + "1"},
            {"[1]]", {}, notSingular + "3"},
            {"{} {}", {}, notSingular + "3"},
            // A key twice keeps its first place and its last value.
            {R"({"a":1,"a":2,"b":3})", R"({"a":2,"b":3})", {}},
            // Byte-order marks, and a NUL byte ending the text.
            {"\xEF\xBB\xBF{}", "{}", {}},
            {"\xBB{}", "{}", {}},
            {std::string("[1]\0junk", 8), "[1]", {}},
            {std::string("\0", 1), {}, empty},
            {std::string("[\"a\0b\"]", 7), {}, noQuote + "3"},
            // Nesting around the limit: a value may sit inside 256 arrays, no deeper; a deep
            // text that is broken fails as broken.
            {deep(256), deep(256), {}},
            {deep(257), deep(257), {}},
            {deep(258), {}, tooDeep},
            {deep(300), {}, tooDeep},
            {deep(257, "1"), {}, tooDeep},
            {std::string(300, '[') + "1,", {}, invalid + "302"},
            {std::string(100000, '['), {}, invalid + "100000"},
        };
        return list;
    }();
    return cases;
}

TEST(ChannelJsonTest, HostileTextsReadAsTheyAlwaysDid)
{
    for (const HostileCase& c : hostileCases()) {
        SCOPED_TRACE(c.text.size() > 80 ? c.text.substr(0, 80) + "..." : c.text);
        std::string error;
        auto value = Value::fromJson(c.text, &error);
        if (c.error.empty()) {
            ASSERT_TRUE(value) << error;
            EXPECT_EQ(value->toJson().value_or(value->description()), c.json);
        } else {
            EXPECT_FALSE(value) << value->toJson().value_or("?");
            EXPECT_EQ(error, c.error);
        }
        // Broken or not, RapidJSON's own reading agrees.
        expectSameReading(c.text);
    }
}

// The same, on texts made by breaking the ones above a few bytes at a time.
TEST(ChannelJsonTest, MutatedTextsReadAsTheyAlwaysDid)
{
    static constexpr char kBytes[] = "{}[],:\"\\u0123456789abcdefABCDEF-+.eEnultrfs \t\n\r\xEF\xBB\xBF\x01";
    std::mt19937 random(7);
    const auto& seeds = hostileCases();
    for (int round = 0; round < 20000; ++round) {
        std::string text = seeds[random() % (seeds.size() - 1)].text;
        for (unsigned edit = 0, edits = 1 + random() % 4; edit < edits; ++edit) {
            const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
            const char byte = kBytes[random() % (sizeof kBytes - 1)];
            switch (random() % 3) {
            case 0:
                text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte);
                break;
            case 1:
                if (at < text.size())
                    text.erase(at, 1);
                break;
            default:
                if (at < text.size())
                    text[at] = byte;
            }
        }
        expectSameReading(text);
        if (HasFailure())
            return;
    }
}

TEST(ChannelJsonTest, WritingLaysRealsOutByTheirExponentAndEscapesControlBytes)
{
    struct Case {
        Value value;
        const char* json;
    };
    const Case cases[] = {
        {Value(1.5), "1.5"},
        {Value(100.0), "100.0"},
        {Value(-0.0), "-0.0"},
        {Value(0.0), "0.0"},
        {Value(1e21), "1e21"},
        {Value(1e20), "100000000000000000000.0"},
        {Value(1.5e300), "1.5e300"},
        {Value(0.000001), "0.000001"},
        {Value(1.234e-7), "1.234e-7"},
        {Value(5e-324), "5e-324"},
        {Value(std::int64_t {-9223372036854775807 - 1}), "-9223372036854775808"},
        {Value(std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f\xc3\xa9", 16)),
         R"("q\"b\\s/\b\f\n\r\t\u0001\u001F)"
         "\x7f\xc3\xa9\""},
        {Value(Value::Array {Value(), Value(true), Value(Value::Null {})}), "[null,true,null]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value.toJson(), std::string(c.json)) << c.json;
    // JSON has no infinity: a value holding one cannot be written at all.
    Value reply = Value::dictionary();
    reply.set("a", Value(Value::Array {Value(1), Value(HUGE_VAL)}));
    EXPECT_EQ(reply.toJson(), std::nullopt);
}

// Whatever real is written, RapidJSON reads it back as the same double.
TEST(ChannelJsonTest, WrittenRealsReadBackAsTheSameDouble)
{
    std::mt19937_64 random(11);
    for (int round = 0; round < 20000; ++round) {
        const std::uint64_t bits = random();
        double real = 0;
        std::memcpy(&real, &bits, sizeof real);
        if (!std::isfinite(real))
            continue;
        const auto json = Value(real).toJson();
        ASSERT_TRUE(json);
        std::string error;
        auto again = rapidJsonReading(*json, error);
        ASSERT_TRUE(again) << *json << ": " << error;
        // RapidJSON scales by powers of ten and may miss by a step.
        EXPECT_NEAR(again->doubleValue(), real, std::fabs(real) * 1e-15) << *json;
        expectSameReading(*json);
    }
}

} // namespace
} // namespace ostrel::channel
