/*
 * Checks decoding, encoding and counting of UTF-8 and its conversion to and from UTF-16, above all
 * on malformed input. Three small helpers turn whole strings into code points, UTF-16 or UTF-8,
 * checking progress or the closing zero on the way, and the tables of cases run through them.
 * Lengths are in bytes or 16-bit units, with -1 for text that ends at its first NUL. The functions
 * differ in how they treat a sequence cut off by the end, so each of them has cases for that.
 */
#include "runtime/core/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel;
using namespace std::string_literals;

namespace {

// Decodes one character at a time, passing the bytes that remain as the limit, so NULs inside the
// string are decoded too. A call has to use at least one byte, or pos would not advance.
std::vector<char32_t> decodeAll(const std::string& bytes)
{
    std::vector<char32_t> result;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        int used = 0;
        result.push_back(utf8DecodeChar(bytes.data() + pos, &used, static_cast<std::int64_t>(bytes.size() - pos)));
        EXPECT_GT(used, 0);
        pos += static_cast<std::size_t>(used);
    }
    return result;
}

std::u16string toUtf16(const std::string& bytes)
{
    // Starts at a value no test expects, so a count that is never written shows up.
    std::size_t count = 99;
    auto units = utf8ToUtf16Buffer(bytes.data(), static_cast<std::int64_t>(bytes.size()), &count);
    // The buffer holds a zero unit after the text, which the count does not include.
    EXPECT_EQ(units[count], 0);
    return std::u16string(units.get(), units.get() + count);
}

std::string toUtf8(const std::u16string& units)
{
    std::size_t length = 99;
    // char16_t and uint16_t have the same size, and the units are only read through the cast
    // pointer.
    auto bytes = utf16ToUtf8Buffer(reinterpret_cast<const std::uint16_t*>(units.data()),
                                   static_cast<std::int64_t>(units.size()), &length);
    EXPECT_EQ(bytes[length], 0);
    return std::string(bytes.get(), length);
}

} // namespace

TEST(Utf8Test, DecodesValidSequences)
{
    // The values sit at the edges of each length: 0x7FF is the last with two bytes and 0x800 the
    // first with three, 0xFFFF and 0x10000 part three from four, and 0xD7FF and 0xE000 enclose the
    // surrogates.
    struct Case {
        std::string bytes;
        char32_t expected;
    } cases[] = {
        {"A", 'A'},
        {"\xC2\x80", 0x80},
        {"\xC3\xA9", 0xE9},
        {"\xDF\xBF", 0x7FF},
        {"\xE0\xA0\x80", 0x800},
        {"\xED\x9F\xBF", 0xD7FF},
        {"\xEE\x80\x80", 0xE000},
        {"\xEF\xBF\xBF", 0xFFFF},
        {"\xF0\x90\x80\x80", 0x10000},
        {"\xF0\x9F\x98\x80", 0x1F600},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.expected));
        int used = 0;
        EXPECT_EQ(utf8DecodeChar(c.bytes.c_str(), &used), c.expected);
        EXPECT_EQ(used, static_cast<int>(c.bytes.size()));
        char encoded[4];
        ASSERT_EQ(utf8EncodeChar(c.expected, encoded), static_cast<int>(c.bytes.size()));
        // The encoder writes no closing zero into the four bytes, so the string is built with its
        // length.
        EXPECT_EQ(std::string(encoded, c.bytes.size()), c.bytes);
        // Without a buffer the same function just returns the length needed.
        EXPECT_EQ(utf8EncodeChar(c.expected), static_cast<int>(c.bytes.size()));
    }
}

// Each invalid sequence becomes U+FFFD and never an ASCII character: a
// checked "/" or "." must not appear after decoding.
TEST(Utf8Test, InvalidSequencesBecomeReplacementOnly)
{
    constexpr char32_t R = kReplacementChar;
    // The number of replacements matters too. 0xE0 can't be followed by 0x80, so in E0 80 AF each
    // byte is replaced by itself, giving three. E2 82 is the valid start of a sequence, so both
    // bytes together give one, and the "/" that breaks it is decoded normally.
    struct Case {
        std::string bytes;
        std::vector<char32_t> expected;
    } cases[] = {
        {"\xC0\xAF", {R, R}},               // overlong '/'
        {"\xC0\xAE", {R, R}},               // overlong '.'
        {"\xE0\x80\xAF", {R, R, R}},        // three-byte overlong '/'
        {"\xF0\x80\x80\xAF", {R, R, R, R}}, // four-byte overlong '/'
        {"\xC1\xBF", {R, R}},
        {"\xE0\x9F\xBF", {R, R, R}},        // overlong U+07FF
        {"\xF0\x8F\xBF\xBF", {R, R, R, R}}, // overlong U+FFFF
        {"\xED\xA0\x80", {R, R, R}},        // high surrogate
        {"\xED\xBF\xBF", {R, R, R}},        // low surrogate
        {"\xF4\x90\x80\x80", {R, R, R, R}}, // U+110000
        {"\xF5\x80\x80\x80", {R, R, R, R}},
        {"\xF8\x88\x80\x80\x80", {R, R, R, R, R}}, // old five-byte form
        {"\xFC\x84\x80\x80\x80\x80", {R, R, R, R, R, R}},
        {"\xAF", {R}}, // stray continuation
        {"\xFE\xFF", {R, R}},
        {"\xC3"
         "A",
         {R, 'A'}}, // the breaking byte is kept
        {"\xE2\x82"
         "/",
         {R, '/'}},
        {std::string("\xC3\0", 2), {R, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(decodeAll(c.bytes), c.expected);
        EXPECT_EQ(utf8CodePointCount(c.bytes.data(), static_cast<std::int64_t>(c.bytes.size())),
                  static_cast<std::int64_t>(c.expected.size()));
        // Copying each code point into one unit works because no expected value here is above
        // 0xFFFF.
        std::u16string expectedUnits(c.expected.begin(), c.expected.end());
        EXPECT_EQ(toUtf16(c.bytes), expectedUnits);
    }
}

TEST(Utf8Test, CodePointCount)
{
    const char* text = "a\xC3\xA9";
    // The cut leaves "a" and the first byte of a two-byte sequence. An unfinished sequence at the
    // end is not counted, whereas the invalid bytes in the test above are.
    EXPECT_EQ(utf8CodePointCount(text, 2), 1);
    EXPECT_EQ(utf8CodePointCount(text, 3), 2);
    EXPECT_EQ(utf8CodePointCount(text, -1), 2);
    // The literal is split because "b" is a hex digit and would be read as part of the escape
    // before it.
    EXPECT_EQ(utf8CodePointCount("\xF0\x9F\x98\x80"
                                 "b"),
              2);
    EXPECT_EQ(utf8CodePointCount("a\xE2\x82", -1), 1);
    EXPECT_EQ(utf8CodePointCount("", -1), 0);
    EXPECT_EQ(utf8CodePointCount(nullptr, 5), 0);
}

TEST(Utf8Test, DecodeStopsAtLengthAndNul)
{
    int used = -1;
    EXPECT_EQ(utf8DecodeChar("\xC3\xA9", &used, 1), kReplacementChar);
    EXPECT_EQ(used, 1);
    // Without a length the NUL ends the sequence: both bytes are used, but the NUL itself is not.
    EXPECT_EQ(utf8DecodeChar("\xE2\x82", &used), kReplacementChar);
    EXPECT_EQ(used, 2);
    // An empty range uses no bytes, so a loop over text must stop before asking for one.
    EXPECT_EQ(utf8DecodeChar("x", &used, 0), kReplacementChar);
    EXPECT_EQ(used, 0);
    // Without a length the closing NUL is decoded as character 0 and uses one byte.
    EXPECT_EQ(utf8DecodeChar("", &used), 0u);
    EXPECT_EQ(used, 1);
}

TEST(Utf8Test, EncodeReplacesUnencodableValues)
{
    char out[4];
    for (char32_t value : {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000), char32_t(0x7FFFFFFF)}) {
        SCOPED_TRACE(static_cast<unsigned>(value));
        // Surrogates and values above 0x10FFFF are written as U+FFFD, which takes three bytes.
        ASSERT_EQ(utf8EncodeChar(value, out), 3);
        EXPECT_EQ(std::string(out, 3), "\xEF\xBF\xBD");
    }
}

TEST(Utf8Test, Utf16RoundTrips)
{
    std::vector<std::string> samples = {
        "",
        "plain ascii",
        "caf\xC3\xA9",
        "\xE4\xB8\xAD\xE6\x96\x87",
        "\xF0\x9F\x98\x80",
        "mix \xF0\x9F\x98\x80 \xC3\xA9 \xF4\x8F\xBF\xBF!",
        std::string("nul\0inside", 10),
    };
    for (const std::string& sample : samples) {
        SCOPED_TRACE(::testing::PrintToString(sample));
        EXPECT_EQ(toUtf8(toUtf16(sample)), sample);
    }
    // Compared directly as well, since a round trip would also succeed if both directions shared
    // one mistake. The pair stands for 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    EXPECT_EQ(toUtf8(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(toUtf16("\xF0\x9F\x98\x80"), u"\xD83D\xDE00");
}

TEST(Utf8Test, Utf16UnpairedSurrogatesBecomeReplacement)
{
    const std::string R = "\xEF\xBF\xBD";
    // A high surrogate followed by anything but a low one is replaced alone, and the next unit is
    // looked at afresh. In the last case the first D83D is lost, but the second still pairs with
    // DE00.
    struct Case {
        std::u16string units;
        std::string expected;
    } cases[] = {
        {u"\xD83D", R},
        {u"\xD83D"
         "a",
         R + "a"},
        {u"\xDE00", R},
        {u"a\xDE00\xD83D", "a" + R + R},
        {u"\xD83D\xD83D\xDE00", R + "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.expected));
        EXPECT_EQ(toUtf8(c.units), c.expected);
    }
}

TEST(Utf8Test, NulTerminatedAndNullInputs)
{
    std::size_t count = 99;
    // The two bytes after the "é" are an unfinished sequence, which this conversion drops, so two
    // units remain.
    auto units = utf8ToUtf16Buffer("h\xC3\xA9\xE2\x82", -1, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(units[0], u'h');
    EXPECT_EQ(units[1], 0xE9);
    EXPECT_EQ(units[2], 0);

    // The "x" behind the zero must not appear in the result.
    const std::uint16_t text16[] = {'o', 'k', 0xD83D, 0xDE00, 0, 'x'};
    std::size_t length = 99;
    auto bytes = utf16ToUtf8Buffer(text16, -1, &length);
    EXPECT_EQ(std::string(bytes.get(), length), "ok\xF0\x9F\x98\x80");

    // A null input gives a null buffer, and the count is still set, to 0.
    EXPECT_EQ(utf8ToUtf16Buffer(nullptr, 3, &count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(utf16ToUtf8Buffer(nullptr, -1, &length), nullptr);
    EXPECT_EQ(length, 0u);
}

// Text a game reads keeps every byte's character as a browser's decoder gives it: NULs are
// characters like any other, and a sequence cut off by the end is one U+FFFD.
TEST(Utf8Test, TextForScriptKeepsNulsAndEndsACutSequenceWithAReplacement)
{
    constexpr char16_t R = 0xFFFD;
    // Here an unfinished sequence at the end is kept as one replacement however many bytes it has,
    // where utf8ToUtf16Buffer drops it. A NUL breaks a sequence and is then kept itself: E2 82 00
    // becomes U+FFFD and 0.
    const struct {
        std::string bytes;
        std::u16string units;
    } cases[] = {
        {std::string("abc\0def-ghij", 12), u"abc\0def-ghij"s},
        {std::string("\0\0", 2), u"\0\0"s},
        {"a\xE2\x82", {u'a', R}},
        {"\xF0\x9F\x98", {R}},
        {std::string("\xE2\x82\0", 3), {R, 0}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"\xFF\xC3", {R, R}},
        {"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        std::size_t count = 99;
        auto units = utf8ToUtf16Text(c.bytes.data(), c.bytes.size(), &count);
        // Holds for the empty text too; a null result is left for null input.
        ASSERT_TRUE(units);
        EXPECT_EQ(std::u16string(units.get(), units.get() + count), c.units);
    }
    std::size_t count = 99;
    EXPECT_EQ(utf8ToUtf16Text(nullptr, 3, &count), nullptr);
    EXPECT_EQ(count, 0u);
}
