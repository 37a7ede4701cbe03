/*
 * Pins how a dynamic value is read as an integer, a truth value, text and JSON, mostly through
 * tables of inputs and expected results. Each test builds its values directly or parses them from
 * JSON, then calls one reader, so tests share no state and can run in any order. Readings that
 * find no number give zero or false instead of failing, while a bad JSON text gives no value at
 * all.
 */
#include "sdk/channel/core/state/Value.h"

#include <gtest/gtest.h>

#include <limits>

namespace ostrel::channel {
namespace {

TEST(ChannelValueTest, IntValueFollowsTheFoundationReadingOfTextsAndNumbers)
{
    struct Case {
        Value value;
        std::int32_t expected;
    };
    // Texts skip leading blanks, take a sign and digits and stop at the first other character, so
    // "  -42abc" reads as -42. Numbers out of range clamp to the 32-bit limits, and reals drop
    // their fraction towards zero: -2.9 gives -2, not -3.
    const Case cases[] = {
        {Value("1"), 1},
        {Value("  -42abc"), -42},
        {Value("+7"), 7},
        {Value("abc"), 0},
        {Value(""), 0},
        {Value("99999999999"), std::numeric_limits<std::int32_t>::max()},
        {Value("-99999999999"), std::numeric_limits<std::int32_t>::min()},
        {Value(1), 1},
        {Value(-3), -3},
        {Value(2.9), 2},
        {Value(-2.9), -2},
        {Value(true), 1},
        {Value(), 0},
        {Value(Value::Null {}), 0},
        {Value::dictionary(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.intValue(), c.expected) << c.value.description();
}

TEST(ChannelValueTest, IntegerValueSaturatesAtSixtyFourBits)
{
    EXPECT_EQ(Value("123456789012").integerValue(), 123456789012);
    EXPECT_EQ(Value("99999999999999999999").integerValue(), std::numeric_limits<std::int64_t>::max());
    // Exactly the smallest 64-bit number, so it must come out whole; the line before it goes past
    // the upper limit and clamps.
    EXPECT_EQ(Value("-9223372036854775808").integerValue(), std::numeric_limits<std::int64_t>::min());
}

TEST(ChannelValueTest, BoolValueLooksAtTheFirstMeaningfulCharacter)
{
    struct Case {
        Value value;
        bool expected;
    };
    // Blanks and zeros in front are skipped: " 007" is decided by its 7, while "000" runs out of
    // characters and is false.
    const Case cases[] = {
        {Value("1"), true},  {Value("YES"), true},  {Value("true"), true}, {Value(" 007"), true},
        {Value("-5"), true}, {Value("0"), false},   {Value("no"), false},  {Value("false"), false},
        {Value(""), false},  {Value("000"), false}, {Value(1), true},      {Value(0), false},
        {Value(0.5), true},  {Value(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.boolValue(), c.expected) << c.value.description();
}

TEST(ChannelValueTest, DescriptionIsTheFormatOfAnObject)
{
    EXPECT_EQ(Value().description(), "(null)");
    EXPECT_EQ(Value(Value::Null {}).description(), "<null>");
    EXPECT_EQ(Value(12).description(), "12");
    EXPECT_EQ(Value(0.5).description(), "0.5");
    EXPECT_EQ(Value("text").description(), "text");
    EXPECT_EQ(describe(std::nullopt), "(null)");
}

TEST(ChannelValueTest, LengthsCountUtf16CodeUnits)
{
    EXPECT_EQ(utf16Length("abc"), 3u);
    EXPECT_EQ(utf16Length("无"), 1u);
    // Four UTF-8 bytes make one character outside the basic plane, which UTF-16 stores as a
    // surrogate pair.
    EXPECT_EQ(utf16Length("\xF0\x9F\x98\x80"), 2u);
}

TEST(ChannelValueTest, DictionariesKeepTheOrderKeysWereSetInAndNilLeavesAKeyOut)
{
    Value dictionary = Value::dictionary();
    dictionary.set("z", "user");
    dictionary.set("b", std::optional<std::string>());
    dictionary.set("c", 3);
    // Setting a key again replaces its value but keeps its first place, so "z" stays ahead of "c".
    dictionary.set("z", "again");
    EXPECT_EQ(dictionary.toJson(), R"({"z":"again","c":3})");
    EXPECT_TRUE(dictionary["b"].isNil());
}

TEST(ChannelValueTest, JsonKeepsNumbersAsNumbersAndTextsAsTexts)
{
    auto parsed = Value::fromJson(R"({"z":1,"y":"1","r":1.5,"n":null,"a":[true]})");
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)["z"].type(), Value::Type::Integer);
    EXPECT_EQ((*parsed)["y"].type(), Value::Type::String);
    EXPECT_EQ((*parsed)["r"].type(), Value::Type::Real);
    EXPECT_EQ((*parsed)["n"].type(), Value::Type::Null);
    EXPECT_EQ((*parsed)["a"].size(), 1u);
    std::string error;
    EXPECT_FALSE(Value::fromJson("{\"a\":1} trailing", &error));
    EXPECT_FALSE(error.empty());
    // Deep nesting must end in a refusal, not in an exhausted stack.
    EXPECT_FALSE(Value::fromJson(std::string(100000, '[')));
}

} // namespace
} // namespace ostrel::channel
