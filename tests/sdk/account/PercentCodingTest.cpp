/*
 * Checks percent-coding in both directions: strict decoding gives the whole text or no value at
 * all, and encoding escapes what is not unreserved, byte by byte for UTF-8.
 */
#include "platform/foundation/PercentCoding.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

TEST(PercentCodingTest, DecodingRefusesBrokenEscapes)
{
    struct Case {
        const char* text;
        std::optional<std::string> decoded;
    };
    // An empty input decodes to an empty string, which is a value, while a broken escape gives
    // nullopt, so "abc%4" does not yield "abc".
    const Case cases[] = {
        {"", ""},
        {"a%20b", "a b"},
        {"%E4%BD%A0", "你"},
        {"%2f%2F", "//"},
        {"+", "+"},
        {"%", std::nullopt},
        {"abc%4", std::nullopt},
        {"%G0", std::nullopt},
        {"%0z", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::percentDecodeStrict(c.text), c.decoded) << c.text;
}

TEST(PercentCodingTest, EncodingLeavesOnlyUnreservedCharacters)
{
    EXPECT_EQ(platform::percentEncodeUnreserved("aZ09-._~"), "aZ09-._~");
    EXPECT_EQ(platform::percentEncodeUnreserved("1&x=2?#/ +%"), "1%26x%3D2%3F%23%2F%20%2B%25");
    EXPECT_EQ(platform::percentEncodeUnreserved("你"), "%E4%BD%A0");
    EXPECT_EQ(platform::percentDecodeStrict(platform::percentEncodeUnreserved("(null)")), "(null)");
}

} // namespace
} // namespace ostrel::test
