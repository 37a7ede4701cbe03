/*
 * Checks the depth-bounded JSON reader through both of its entry points. parseBoundedJson answers
 * yes or no and is run over texts on either side of kMaxJsonDepth, while readBoundedJson also
 * tells a syntax error from excess depth. The helpers build texts whose depth is known exactly, so
 * the cases follow the constant when it changes. Both entry points keep one rule: a refusal leaves
 * the document null.
 */
#include "platform/foundation/BoundedJson.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <gtest/gtest.h>

#include <string>

using namespace ostrel;
using namespace ostrel::platform;

namespace {

// The inner text adds its own depth to the count: nested(2) gives [[1]], two levels, because the
// default inner value is a plain number.
std::string nested(std::size_t depth, const std::string& inner = "1")
{
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// `count` small objects side by side in one array, each nesting three more levels: five deep.
std::string wideList(std::size_t count)
{
    std::string text = "[";
    // The comma goes before every item but the first, since a trailing comma would make the text
    // invalid JSON and spoil the depth cases.
    for (std::size_t i = 0; i < count; ++i)
        text += (i ? "," : "") + std::string(R"({"n":)") + std::to_string(i) + R"(,"tags":["a",{"b":[]}]})";
    return text + "]";
}

std::string written(const rapidjson::Document& document)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    // The size is passed along so that the string does not depend on a terminating NUL.
    return {buffer.GetString(), buffer.GetSize()};
}

TEST(BoundedJsonTest, RefusesNestingPastTheBoundAndWhatIsNoJson)
{
    struct Case {
        const char* name;
        std::string text;
        bool parses;
    };
    // wideList brings five levels of its own, so kMaxJsonDepth - 5 arrays around it land exactly
    // on the bound and kMaxJsonDepth - 4 go one past it. This needs a bound of at least 5, or the
    // subtraction would fall below zero. In the deep-again case the outer bracket takes one level,
    // which leaves kMaxJsonDepth - 1 for each part inside.
    const Case cases[] = {
        {"flat object", R"({"a":"x","b":2,"c":[true,null]})", true},
        {"arrays at the bound", nested(kMaxJsonDepth), true},
        {"arrays one past the bound", nested(kMaxJsonDepth + 1), false},
        {"objects one past the bound",
         [] {
             std::string text;
             // With <= the loop runs kMaxJsonDepth + 1 times, which must match the number of
             // closing braces added after it.
             for (unsigned i = 0; i <= kMaxJsonDepth; ++i)
                 text += "{\"k\":";
             text += "0";
             text += std::string(kMaxJsonDepth + 1, '}');
             return text;
         }(),
         false},
        // Depth is what is open at once, not how many arrays and objects the text holds.
        {"300 objects in a list", wideList(300), true},
        {"100,000 objects in a list", wideList(100000), true},
        {"a save record of 300 objects", R"({"id":"k","save":)" + wideList(300) + "}", true},
        {"300 empty arrays in a list",
         "[" +
             [] {
                 std::string items = "[]";
                 for (int i = 1; i < 300; ++i)
                     items += ",[]";
                 return items;
             }()
             + "]",
         true},
        {"wide lists at the bound", nested(kMaxJsonDepth - 5, wideList(300)), true},
        {"wide lists one past the bound", nested(kMaxJsonDepth - 4, wideList(300)), false},
        {"deep, closed, then deep again", "[" + nested(kMaxJsonDepth - 1) + "," + nested(kMaxJsonDepth - 1) + "]",
         true},
        {"deep, closed, then one past", "[" + nested(kMaxJsonDepth - 1) + "," + nested(kMaxJsonDepth) + "]", false},
        {"300,000 arrays", nested(300000), false},
        {"300,000 arrays never closed", std::string(300000, '['), false},
        {"deep inside a header object", "{\"X-Token\":\"a\",\"deep\":" + nested(300000) + "}", false},
        {"empty", "", false},
        {"trailing text", R"({"a":1} x)", false},
        {"cut short", R"({"a":)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document;
        // A new document is already null, so it is made an object first; otherwise the IsNull
        // check below would pass even if a refusal left the document untouched.
        document.SetObject();
        EXPECT_EQ(parseBoundedJson(document, c.text), c.parses);
        if (!c.parses) {
            EXPECT_TRUE(document.IsNull()) << "a refused text leaves nothing behind";
        }
    }
}

TEST(BoundedJsonTest, KeepsWhatItParsedAndTheFlagsAsked)
{
    rapidjson::Document document;
    ASSERT_TRUE(parseBoundedJson(document, R"({"name":"h\u00e9","list":[1,2.5,"x"],"o":{"p":false}})"));
    EXPECT_EQ(written(document), R"({"name":"hé","list":[1,2.5,"x"],"o":{"p":false}})");

    // The text is the start of the exact decimal expansion of the double nearest 0.1. The flag
    // asks for correct rounding, so the result can be compared for equality, without a tolerance.
    ASSERT_TRUE(parseBoundedJson<rapidjson::kParseFullPrecisionFlag>(document, "0.1000000000000000055511151231257827"));
    EXPECT_EQ(document.GetDouble(), 0.1);
    // A tighter bound of the caller's own.
    EXPECT_TRUE(parseBoundedJson(document, nested(2), 2));
    EXPECT_FALSE(parseBoundedJson(document, nested(3), 2));
    // The same document parses again after a refusal.
    ASSERT_TRUE(parseBoundedJson(document, R"(["again"])"));
    EXPECT_EQ(written(document), R"(["again"])");
}

// What a caller that reports the failure gets: a deep text that is also broken fails as broken,
// where the reader stopped; a deep one that is whole, as too deep.
TEST(BoundedJsonTest, TellsTooDeepFromBroken)
{
    struct Case {
        const char* name;
        std::string text;
        rapidjson::ParseErrorCode code;
        std::size_t offset;
        bool tooDeep;
    };
    // Offsets count characters from 0. In "too deep, then broken", kMaxJsonDepth + 10 brackets and
    // the two characters "1," put the missing value at kMaxJsonDepth + 12. In "trailing text",
    // nested(kMaxJsonDepth + 1) is 2 * kMaxJsonDepth + 3 characters long, and the space moves the
    // x to 2 * kMaxJsonDepth + 4.
    const Case cases[] = {
        {"whole", nested(kMaxJsonDepth), rapidjson::kParseErrorNone, 0, false},
        {"whole but too deep", nested(kMaxJsonDepth + 1), rapidjson::kParseErrorNone, 0, true},
        {"too deep, then broken", std::string(kMaxJsonDepth + 10, '[') + "1,", rapidjson::kParseErrorValueInvalid,
         kMaxJsonDepth + 12, false},
        {"too deep, then trailing text", nested(kMaxJsonDepth + 1) + " x",
         rapidjson::kParseErrorDocumentRootNotSingular, 2 * kMaxJsonDepth + 4, false},
        {"broken at the bound", std::string(kMaxJsonDepth, '[') + "}", rapidjson::kParseErrorValueInvalid,
         kMaxJsonDepth, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document;
        const BoundedJsonResult result = readBoundedJson(document, c.text);
        EXPECT_EQ(result.syntax.Code(), c.code);
        if (c.code != rapidjson::kParseErrorNone) {
            EXPECT_EQ(result.syntax.Offset(), c.offset);
        }
        EXPECT_EQ(result.tooDeep, c.tooDeep);
        // The result is true only when the syntax is whole and the depth is within the bound, so
        // callers can test it before asking which of the two failed.
        EXPECT_EQ(static_cast<bool>(result), c.code == rapidjson::kParseErrorNone && !c.tooDeep);
        EXPECT_EQ(document.IsNull(), !result);
    }
}

} // namespace
