/*
 * Checks which JSON values can name a row, and how a list is cut down to the rows that hold such a
 * value under a given key. The filter is judged both by the array it returns and by what it sends
 * to the channel log, which the test catches through a sink.
 */
#include "sdk/channel/core/state/RowIds.h"

#include "sdk/channel/core/state/ChannelLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel::channel {
namespace {

TEST(RowIdsTest, OnlyANumberOrATextThatIsNotEmptyNamesARow)
{
    struct Case {
        const char* json;
        bool id;
    };
    const Case cases[] = {
        {"5", true},      {"0", true},      {"-3", true},    {"5.5", true}, {R"("7")", true},
        {R"(" ")", true}, {R"("")", false}, {"[1]", false},  {"[]", false}, {"{}", false},
        {"true", false},  {"false", false}, {"null", false},
    };
    for (const Case& c : cases) {
        auto value = Value::fromJson(c.json);
        ASSERT_TRUE(value) << c.json;
        EXPECT_EQ(isRowId(*value), c.id) << c.json;
    }
    EXPECT_FALSE(isRowId(Value())) << "a missing id";
}

TEST(RowIdsTest, RowsWithoutAnIdAreDroppedInOrderWithOneLogLine)
{
    std::vector<std::string> lines;
    setChannelLogSink([&](std::string_view line) { lines.emplace_back(line); });
    auto list = Value::fromJson(R"([{"id":1,"n":"a"},{"id":[2],"n":"b"},"row",{"n":"c"},{"id":"4","n":"d"},
        {"id":{"v":5},"n":"e"}])");
    ASSERT_TRUE(list);
    Value rows = rowsWithIds(*list, "id", "Some/list");
    ASSERT_TRUE(rows.isArray());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ((*rows.asArray())[0]["n"], Value("a"));
    EXPECT_EQ((*rows.asArray())[1]["n"], Value("d"));
    // Six entries go in and four are dropped: the array id, the bare string, the row with no id
    // and the dictionary id. They share one line, made of the label passed in and the count.
    EXPECT_EQ(lines, std::vector<std::string> {"RVLog:Some/list answered 4 row(s) without their id; dropped"});

    // The key is the list's own; a whole list of good rows says nothing.
    lines.clear();
    auto coupons = Value::fromJson(R"([{"cid":8},{"cid":"9"}])");
    EXPECT_EQ(rowsWithIds(*coupons, "cid", "Coupons/list").size(), 2u);
    EXPECT_TRUE(lines.empty());
    // Anything but a list reads as an empty one.
    for (const char* json : {"null", R"({"id":1})", R"("x")"})
        EXPECT_EQ(rowsWithIds(*Value::fromJson(json), "id", "Some/list"), Value(Value::Array {})) << json;
    EXPECT_EQ(rowsWithIds(Value(), "id", "Some/list"), Value(Value::Array {}));
    // The sink refers to the local vector, so it is replaced before that vector goes out of scope.
    setChannelLogSink(nullptr);
}

} // namespace
} // namespace ostrel::channel
