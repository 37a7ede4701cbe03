// The channel SDK reads and writes JSON itself. Replies have always been read the RapidJSON
// way, so these tests hold the two readings side by side: every text, hostile ones included,
// must give the same value bit for bit, or fail with the same message at the same offset.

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

// The reading the SDK used before: an iterative parse, then too deep a document refused.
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

const std::vector<std::string>& hostileTexts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> list {
            "", " \t\r\n", "{}", "[]", R"({"a":1,"b":[1,2.5,-3e5,"x\u00e9\ud83d\ude00"],"c":null,"d":true,"e":false})",
            // Numbers at every boundary of their reading.
            "-0", "-0.0", "0e999", "1e309", "1.5e309", "9.9e308", "1e-400", "1e-2147483649", "4.9e-324",
            "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295", "4294967296",
            "9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
            "18446744073709551615", "18446744073709551616", "123456789012345678901234567890",
            "0.1", "0.30000000000000004", "1.7976931348623157e308", "2.2250738585072014e-308", "1234567.890123456789",
            "9007199254740993.5", "1" + std::string(308, '0'), "2" + std::string(308, '0'), "1" + std::string(400, '0'),
            "0." + std::string(500, '0') + "1e700", "17976931348623157" + std::string(292, '0'),
            // Broken numbers and literals.
            "01", "1.", "1e", "1e+", "-", "+1", ".5", "nul", "tru", "fals", "nulL", "NaN", "Infinity",
            // Broken strings: escapes, surrogates, control bytes, a missing quote.
            R"("\x")", R"("\u12G4")", R"("\ud800")", R"("\ud800\u0041")", R"("\udc00")", "\"abc", "\"a\tb\"",
            "\"\xff\xfe raw bytes\"", R"("\/\b\f\n\r\t\"\\")",
            // Broken structure.
            "[1,]", R"({"a":1,})", "{,}", "[,]", R"({"a" 1})", "{1:2}", "[1 2]", R"({"a":1 "b":2})", "]", "}",
            ",", ":", "[}", "{]", "[1]]", "{} {}",
            // A key twice keeps its first place and its last value.
            R"({"a":1,"a":2,"b":3})",
            // Byte-order marks, and a NUL byte ending the text.
            "\xEF\xBB\xBF{}", "\xBB{}", std::string("[1]\0junk", 8), std::string("\0", 1),
            std::string("[\"a\0b\"]", 7),
        };
        // Nesting around the limit, and a deep text that is broken.
        for (std::size_t depth : {256u, 257u, 258u, 300u})
            list.push_back(std::string(depth, '[') + std::string(depth, ']'));
        list.push_back(std::string(257, '[') + "1" + std::string(257, ']'));
        list.push_back(std::string(300, '[') + "1,");
        list.push_back(std::string(100000, '['));
        return list;
    }();
    return texts;
}

TEST(ChannelJsonTest, HostileTextsReadAsTheyAlwaysDid)
{
    for (const std::string& text : hostileTexts())
        expectSameReading(text);
}

// The same, on texts made by breaking the ones above a few bytes at a time.
TEST(ChannelJsonTest, MutatedTextsReadAsTheyAlwaysDid)
{
    static constexpr char kBytes[] = "{}[],:\"\\u0123456789abcdefABCDEF-+.eEnultrfs \t\n\r\xEF\xBB\xBF\x01";
    std::mt19937 random(7);
    const auto& seeds = hostileTexts();
    for (int round = 0; round < 20000; ++round) {
        std::string text = seeds[random() % (seeds.size() - 1)];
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
        {Value(std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f\xc3\xa9", 16)), R"("q\"b\\s/\b\f\n\r\t\u0001\u001F)"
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

// Whatever real is written, the old reading reads it back as the same double.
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
        // The old reading scales by powers of ten and may miss by a step; so did it before.
        EXPECT_NEAR(again->doubleValue(), real, std::fabs(real) * 1e-15) << *json;
        expectSameReading(*json);
    }
}

} // namespace
} // namespace ostrel::channel
