/*
 * Checks that a paged server reply is read completely or not at all, by parsing JSON texts and
 * comparing the list and the page counters.
 */
#include "sdk/channel/core/ui/PagedReply.h"

#include <gtest/gtest.h>

namespace ostrel::channel {
namespace {

TEST(PagedReplyTest, ReadsAPageOrRefusesTheWholeReply)
{
    struct Case {
        const char* json;
        bool page;
        int now;
        int total;
        int rows; // -1: no list
    };
    // Counters may be numbers or numeric texts, and 1.9 is cut to 1. A missing or null list is
    // allowed and differs from an empty one, but a list of another type refuses the reply. So does
    // a counter that is missing, not numeric or too large for an int, such as 1e12.
    const Case cases[] = {
        {R"({"lists":[{},{}],"now_page":2,"total_page":5})", true, 2, 5, 2},
        {R"({"lists":[],"now_page":"3","total_page":" 4"})", true, 3, 4, 0},
        {R"({"now_page":1,"total_page":1})", true, 1, 1, -1},
        {R"({"lists":null,"now_page":1.9,"total_page":2})", true, 1, 2, -1},
        {R"({"lists":{},"now_page":1,"total_page":1})", false, 0, 0, 0},
        {R"({"lists":"a","now_page":1,"total_page":1})", false, 0, 0, 0},
        {R"({"lists":[],"total_page":1})", false, 0, 0, 0},
        {R"({"lists":[],"now_page":1})", false, 0, 0, 0},
        {R"({"lists":[],"now_page":"x","total_page":1})", false, 0, 0, 0},
        {R"({"lists":[],"now_page":1e12,"total_page":1})", false, 0, 0, 0},
        {R"([])", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        Value document = Value::fromJson(c.json).value_or(Value {});
        auto page = readPagedReply(document);
        ASSERT_EQ(page.has_value(), c.page);
        if (!page)
            continue;
        EXPECT_EQ(page->nowPage, c.now);
        EXPECT_EQ(page->totalPage, c.total);
        EXPECT_EQ(page->lists ? static_cast<int>(page->lists->size()) : -1, c.rows);
    }
}

TEST(PagedReplyTest, ANextPageNeedsNoTotal)
{
    Value document = Value::fromJson(R"({"c":[{}],"nowpage":2})").value_or(Value {});
    // A null key for the total waives that counter. Naming a key makes it required, so "allnum"
    // refuses the same document below.
    auto page = readPagedReply(document, {"c", "nowpage", nullptr});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->nowPage, 2);
    EXPECT_FALSE(readPagedReply(document, {"c", "nowpage", "allnum"}));
}

} // namespace
} // namespace ostrel::channel
