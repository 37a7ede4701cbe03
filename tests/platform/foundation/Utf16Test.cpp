/*
 * Checks the conversion from UTF-8 to UTF-16 units, the mapping from a unit index back to a byte
 * offset, and the appending of single code points as UTF-8.
 */
#include "platform/foundation/Utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel::platform {
namespace {

TEST(Utf16Test, ReadsUtf8AsUnitsAndRefusesWhatIsNoUtf8)
{
    struct Case {
        std::string utf8;
        std::optional<std::u16string> units;
    };
    // The emoji is U+1F600, past the 16-bit range, so its four bytes become two units, D83D and
    // DE00. The text with a NUL is given its length, since a plain literal would end at the NUL.
    const Case cases[] = {
        {"", u""},
        {"a中", u"a中"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        // Cut off, a lone continuation byte, overlong forms, encoded surrogates, past U+10FFFF.
        {"\xE4\xB8", std::nullopt},
        {"\x80", std::nullopt},
        {"\xC0\xAF", std::nullopt},
        {"\xE0\x80\xAF", std::nullopt},
        {"\xED\xA0\x80", std::nullopt},
        {"\xF4\x90\x80\x80", std::nullopt},
        {"\xFF", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf16Of(c.utf8), c.units) << c.utf8;
}

TEST(Utf16Test, CountsAndFindsCharactersByTheirUnits)
{
    const std::string text = "1\xF0\x9F\x98\x80中3";
    // The digits and 中 take one unit each and the emoji two: 1 + 2 + 1 + 1 = 5.
    EXPECT_EQ(utf16Length(text), 5u);
    EXPECT_EQ(utf16Length(""), 0u);
    // Unit 1 starts the emoji, unit 3 the next character; unit 2 is inside the pair.
    EXPECT_EQ(utf8OffsetOfUnit(text, 0), 0u);
    EXPECT_EQ(utf8OffsetOfUnit(text, 1), 1u);
    EXPECT_EQ(utf8OffsetOfUnit(text, 3), 5u);
    // Bytes before the last digit: 1 + 4 + 3 = 8.
    EXPECT_EQ(utf8OffsetOfUnit(text, 4), 8u);
    EXPECT_EQ(utf8OffsetOfUnit(text, 5), text.size());
    // An index past the end gives the end of the text.
    EXPECT_EQ(utf8OffsetOfUnit(text, 99), text.size());

    std::string out;
    for (char32_t c : {U'a', U'é', U'中', U'\U0001F600'})
        appendUtf8(out, c);
    EXPECT_EQ(out, "a\xC3\xA9中\xF0\x9F\x98\x80");
    // A surrogate and a value past U+10FFFF are no characters, so nothing is appended and out
    // stays as it was.
    appendUtf8(out, 0xD800);
    appendUtf8(out, 0x110000);
    EXPECT_EQ(out, "a\xC3\xA9中\xF0\x9F\x98\x80");
}

} // namespace
} // namespace ostrel::platform
