/*
 * Exercises the option table, where text values are stored by key and read back as flags, numbers
 * or strings. The table is shared by the whole process, so the fixture empties it on both sides of
 * a test and no value leaks into the next one. Most tests store a text with setOptionValue and
 * compare what a typed getter makes of it, along with the fallback used for an absent key. The
 * last test, built only without NDEBUG, expects use from a second thread to end the process.
 */
#include "runtime/core/Options.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ostrel;

namespace {

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override { clearOptions(); }
    void TearDown() override { clearOptions(); }
};

} // namespace

TEST_F(OptionsTest, BoolValues)
{
    // The match covers the whole text in either letter case: "yEs" is true, while "TRUEx", "10"
    // and "1 " are false.
    struct Case {
        const char* value;
        bool expected;
    } cases[] = {
        {"YES", true}, {"yes", true},   {"yEs", true},   {"TRUE", true},   {"true", true}, {"True", true},
        {"1", true},   {"0", false},    {"NO", false},   {"false", false}, {"", false},    {"10", false},
        {"1 ", false}, {" YES", false}, {"YESS", false}, {"TRUEx", false}, {"Y", false},   {"on", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("value '") + c.value + "'");
        setOptionValue("jsConsole", c.value);
        // The fallback is the opposite of the expected result, so a getter that returned it for a
        // stored text such as "on" would fail here.
        EXPECT_EQ(getOptionBool("jsConsole", !c.expected), c.expected);
    }
    EXPECT_TRUE(getOptionBool("absent", true));
    EXPECT_FALSE(getOptionBool("absent", false));
}

TEST_F(OptionsTest, IntValues)
{
    struct Case {
        const char* value;
        std::int32_t expected;
    } cases[] = {
        {"15000", 15000},
        {"-42", -42},
        {"+7", 7},
        {"  \t12", 12},
        {"30s", 30},
        {"2abc3", 2},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"0x10", 0},
        {"007", 7},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"99999999999999999999999999999999", INT32_MAX},
        {"-99999999999999999999999999999999", INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("value '") + c.value + "'");
        setOptionValue("loadingTimeout", c.value);
        // No row expects 555, so a stored text without a leading number must give 0, not the
        // fallback. Numbers beyond 32 bits stop at the nearest limit.
        EXPECT_EQ(getOptionInt("loadingTimeout", 555), c.expected);
    }
    EXPECT_EQ(getOptionInt("absent", 30), 30);
}

TEST_F(OptionsTest, StringsDistinguishEmptyFromAbsent)
{
    EXPECT_FALSE(getOptionString("Entry").has_value());
    EXPECT_EQ(getOptionString("assetsRoot", "game/"), "game/");

    setOptionValue("assetsRoot", "");
    // The fallback stands in only for an absent key; a stored empty text is returned as it is.
    EXPECT_EQ(getOptionString("assetsRoot", "game/"), "");
    ASSERT_TRUE(getOptionString("assetsRoot").has_value());
    EXPECT_EQ(*getOptionString("assetsRoot"), "");

    // Keys are case-sensitive.
    EXPECT_FALSE(getOptionString("assetsroot").has_value());
}

TEST_F(OptionsTest, WritesReplaceAndClearEmpties)
{
    setOptionValue("Entry", "http://a/index.html");
    setOptionValue("Entry", "http://b/index.html");
    EXPECT_EQ(*getOptionString("Entry"), "http://b/index.html");

    // Reading a reference stores an empty value under an absent key.
    std::string& ref = optionValueRef("wx.packHost");
    EXPECT_EQ(ref, "");
    EXPECT_TRUE(getOptionString("wx.packHost").has_value());
    // Assigning through the reference changes the stored entry, with no call to setOptionValue.
    ref = "http://cdn/{{GAME_ID}}";
    EXPECT_EQ(*getOptionString("wx.packHost"), "http://cdn/{{GAME_ID}}");

    clearOptions();
    EXPECT_FALSE(getOptionString("Entry").has_value());
    EXPECT_FALSE(getOptionString("wx.packHost").has_value());
}

TEST_F(OptionsTest, PackageKeyIsSecret)
{
    EXPECT_TRUE(isSecretOption("encKey"));
    EXPECT_FALSE(isSecretOption("Entry"));
    EXPECT_FALSE(isSecretOption("enckey"));
}

#ifndef NDEBUG
TEST_F(OptionsTest, OffMainThreadUseIsCaught)
{
    // The statement runs in a child process, so its abort does not end the test run.
    EXPECT_DEATH(
        {
            std::thread worker([] { getOptionBool("jsConsole", false); });
            worker.join();
        },
        "main-thread only");
}
#endif
