/*
 * Feeds JSON texts to TextInputConfig::parse and compares every member of the result. Parsing is
 * lenient: a member of the wrong kind falls back to its default or is converted, and text that is
 * not a JSON object gives all defaults. Only an empty text yields no config.
 */
#include "runtime/web/input/TextInputConfig.h"

#include <gtest/gtest.h>

#include <string>

using namespace ostrel;

namespace {

struct ConfigCase {
    const char* json;
    std::string defaultValue;
    // The names next, search, go and send give 1 to 4 in any letter case; other names, and numbers
    // such as 4, give 0.
    std::int32_t confirmType;
    // Without a usable value this is -1. Text is read up to its first non-digit, so "12abc" gives
    // 12 and "abc" gives 0; 7.9 is cut to 7 and 1e20 is held at the largest 32-bit value.
    std::int32_t maxLength;
    // For both flags, non-zero numbers, objects and arrays count as true, but the text "1" does
    // not.
    bool confirmHold;
    bool multiple;
};

TEST(TextInputConfigTest, MembersReadLenientlyWithDefaultsForWhatDoesNotFit)
{
    const ConfigCase cases[] = {
        {R"({"defaultValue":"hi","confirmType":"SEND","maxLength":4,"confirmHold":true,"multiple":true})", "hi", 4, 4,
         true, true},
        {R"({"confirmType":"Next"})", "", 1, -1, false, false},
        {R"({"confirmType":"search"})", "", 2, -1, false, false},
        {R"({"confirmType":"go"})", "", 3, -1, false, false},
        {R"({"confirmType":"enter"})", "", 0, -1, false, false},
        {R"({"confirmType":4})", "", 0, -1, false, false},
        {R"({"multiple":"yes","confirmHold":"True"})", "", 0, -1, true, true},
        {R"({"multiple":"no","confirmHold":"1"})", "", 0, -1, false, false},
        {R"({"multiple":0,"confirmHold":2.5})", "", 0, -1, true, false},
        {R"({"multiple":{},"confirmHold":[]})", "", 0, -1, true, true},
        {R"({"multiple":null,"confirmHold":false})", "", 0, -1, false, false},
        {R"({"maxLength":"12abc"})", "", 0, 12, false, false},
        {R"({"maxLength":"abc"})", "", 0, 0, false, false},
        {R"({"maxLength":7.9})", "", 0, 7, false, false},
        {R"({"maxLength":1e20})", "", 0, 2147483647, false, false},
        {R"({"maxLength":true,"defaultValue":5})", "", 0, -1, false, false},
        {R"(["not", "an object"])", "", 0, -1, false, false},
        {"undefined", "", 0, -1, false, false},
        {"{broken", "", 0, -1, false, false},
    };
    for (const ConfigCase& c : cases) {
        std::optional<TextInputConfig> config = TextInputConfig::parse(c.json);
        ASSERT_TRUE(config) << c.json;
        EXPECT_EQ(config->defaultValue, c.defaultValue) << c.json;
        EXPECT_EQ(config->confirmType, c.confirmType) << c.json;
        EXPECT_EQ(config->maxLength, c.maxLength) << c.json;
        EXPECT_EQ(config->confirmHold, c.confirmHold) << c.json;
        EXPECT_EQ(config->multiple, c.multiple) << c.json;
    }
    EXPECT_FALSE(TextInputConfig::parse("")) << "only an empty text fails";
}

} // namespace
