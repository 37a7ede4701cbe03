/*
 * Checks the ordered list of name and value pairs that holds a response's headers, from parsing
 * single lines to the typed values read out of them. Pairs keep their order and may repeat, and
 * lookups ignore the case of names. The same list is written to and read from the cache's sidecar
 * text, so the tests also fix which lines survive that round trip.
 */
#include "runtime/web/loader/HttpResponseHeader.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// The value keeps its later colons, so "a=b:c" stays whole. A name with nothing after the colon is
// stored with an empty value, while a line without a colon adds no pair.
TEST(HttpResponseHeader, AddLineTrimsSplitsAtFirstColonAndIgnoresLinesWithoutOne)
{
    HttpResponseHeader headers;
    headers.addLine("  Content-Type :  text/html; a=b:c \r\n");
    headers.addLine("no colon here");
    headers.addLine("X-Empty:");
    ASSERT_EQ(headers.pairs().size(), 2u);
    EXPECT_EQ(headers.pairs()[0].first, "Content-Type");
    EXPECT_EQ(headers.pairs()[0].second, "text/html; a=b:c");
    EXPECT_EQ(headers.pairs()[1].first, "X-Empty");
    EXPECT_EQ(headers.pairs()[1].second, "");
}

TEST(HttpResponseHeader, NamesCompareWithoutCaseAndTheFirstOfARepeatedNameCounts)
{
    HttpResponseHeader headers;
    headers.addLine("Set-Cookie: a=1");
    headers.addLine("set-cookie: b=2");
    headers.addLine("ETag: \"AbC\"");
    EXPECT_EQ(headers.get("SET-COOKIE"), "a=1");
    // The second argument asks for the value in lower case; the stored pair keeps its spelling.
    EXPECT_EQ(headers.get("etag", true), "\"abc\"");
    EXPECT_EQ(headers.get("missing"), "");

    // set works on the first pair of that name and leaves repeats alone. Without a value it
    // removes that pair, so the second cookie then becomes the one get finds. Removing an absent
    // name changes nothing, which leaves three pairs at the end: the second cookie, the ETag and
    // the new one.
    headers.set("SET-COOKIE", std::string_view("c=3"));
    EXPECT_EQ(headers.pairs()[0].second, "c=3");
    EXPECT_EQ(headers.pairs()[1].second, "b=2");
    headers.set("Set-Cookie", std::nullopt);
    EXPECT_EQ(headers.get("set-cookie"), "b=2");
    headers.set("Absent", std::nullopt);
    headers.set("New", std::string_view("v"));
    ASSERT_EQ(headers.pairs().size(), 3u);
    EXPECT_EQ(headers.pairs().back().first, "New");
}

// This is the merge a 304 needs: the stored name keeps its place and spelling and takes the new
// value, and pairs the answer does not mention stay.
TEST(HttpResponseHeader, SetAllReplacesInPlaceAndAppendsNewNames)
{
    HttpResponseHeader stored;
    stored.addLine("ETag: old");
    stored.addLine("Cache-Control: max-age=10");
    HttpResponseHeader fresh;
    fresh.addLine("cache-control: max-age=20");
    fresh.addLine("Date: now");
    stored.setAll(fresh);
    EXPECT_EQ(stored.toJson(), R"({"ETag":"old","Cache-Control":"max-age=20","Date":"now"})");
}

// Repeated names are written as repeated keys, so the text shows the list as it is and not a map.
TEST(HttpResponseHeader, JsonKeepsOrderAndRepeatsAndEscapes)
{
    HttpResponseHeader headers;
    headers.add("A", "1");
    headers.add("A", "quote \" and \\ and \x01");
    EXPECT_EQ(headers.toJson(), "{\"A\":\"1\",\"A\":\"quote \\\" and \\\\ and \\u0001\"}");
    EXPECT_EQ(HttpResponseHeader().toJson(), "{}");
}

TEST(HttpResponseHeader, SidecarLinesEndInCrAndALastLineWithoutOneIsDropped)
{
    // The blank line yields no pair, and the x after the second CR is skipped as a line feed would
    // be, so the next name is C and not xC. D has no CR and is dropped, which keeps a sidecar cut
    // off in mid-line from giving a shortened value.
    std::string text = "A: 1\r\n\r\nB: 2\rxC: 3\r\nD: 4";
    HttpResponseHeader headers = HttpResponseHeader::fromSidecar(text.data(), text.size());
    // The byte after each CR is skipped whatever it is.
    EXPECT_EQ(headers.toJson(), R"({"A":"1","B":"2","C":"3"})");
    EXPECT_TRUE(HttpResponseHeader::fromSidecar(nullptr, 10).empty());
    // A CR as the very last byte still completes its line, though no byte follows it to be
    // skipped.
    std::string lone = "A: 1\r";
    EXPECT_EQ(HttpResponseHeader::fromSidecar(lone.data(), lone.size()).get("A"), "1");
}

// The whole pair is left out when its name or value has a line break, and a bare line feed is
// enough. Read back, the text holds no response code, so the default of 200 applies.
TEST(HttpResponseHeader, SidecarLeavesOutPairsThatWouldForgeLines)
{
    HttpResponseHeader headers;
    headers.add("Good", "yes");
    headers.add("Bad", "x\r\nOstrel-Response-Code: 301");
    headers.add("Evil\nName", "v");
    std::string text = headers.toSidecar();
    EXPECT_EQ(text, "Good: yes\r\n");
    HttpResponseHeader back = HttpResponseHeader::fromSidecar(text.data(), text.size());
    EXPECT_EQ(back.responseCode(), 200);
}

TEST(HttpResponseHeader, CacheControlTable)
{
    struct Row {
        const char* cacheControl;
        const char* pragma;
        std::uint32_t flags;
        std::int32_t maxAge;
    };
    const Row rows[] = {
        {"max-age=60", nullptr, CacheMaxAge, 60},
        {" Max-Age = 60 , must-revalidate", nullptr, CacheMaxAge | CacheMustRevalidate, 60},
        {"max-age=-5", nullptr, CacheMaxAge, 0},
        {"max-age=99999999999", nullptr, CacheMaxAge, 2147483647},
        {"max-age=10, max-age=20", nullptr, CacheMaxAge, 20},
        {"max-age", nullptr, 0, 0},
        {"max-agex=5, s-maxage=9", nullptr, 0, 0},
        {"no-cache, no-store", nullptr, CacheNoCache | CacheNoStore, 0},
        {"no-cache=\"set-cookie\"", nullptr, CacheNoCache, 0},
        {nullptr, "No-Cache", CachePragmaNoCache, 0},
        {"", "no-cache", CachePragmaNoCache, 0},
        {nullptr, "no-cache, x", 0, 0},
        {"public", "no-cache", 0, 0},
    };
    for (const Row& row : rows) {
        HttpResponseHeader headers;
        // A null entry leaves the header out, while an empty string adds it with an empty value;
        // the table has a row for each.
        if (row.cacheControl)
            headers.add("Cache-Control", row.cacheControl);
        if (row.pragma)
            headers.add("Pragma", row.pragma);
        CacheControl control = headers.cacheControl();
        SCOPED_TRACE(std::string(row.cacheControl ? row.cacheControl : "(none)") + " / "
                     + (row.pragma ? row.pragma : "(none)"));
        EXPECT_EQ(control.flags, row.flags);
        // Without the flag maxAge has no meaning, so the 0 in those rows is not compared.
        if (row.flags & CacheMaxAge) {
            EXPECT_EQ(control.maxAge, row.maxAge);
        }
    }
}

// Quotes around the value are kept, so a caller has to strip them. The search covers the
// parameters after the first semicolon, which is why "charset=utf-8" standing in place of the type
// gives nothing.
TEST(HttpResponseHeader, CharsetOfContentType)
{
    const std::pair<const char*, const char*> rows[] = {
        {"text/html; charset=gbk", "gbk"},
        {"text/html;CHARSET = \"utf-8\" ; q=1", "\"utf-8\""},
        {"text/html; format=flowed; charset=big5", "big5"},
        {"text/html", ""},
        {"text/html; charsets=x", ""},
        {"charset=utf-8", ""},
    };
    for (const auto& [type, charset] : rows) {
        HttpResponseHeader headers;
        headers.add("content-type", type);
        EXPECT_EQ(headers.charset(), charset) << type;
    }
}

// The three dates name one instant in the three forms HTTP allows, and the two-digit year 94 is
// read as 1994. An absent, empty or unreadable time gives no value instead of zero, which would
// pass for 1970, while a missing or empty response code counts as 200.
TEST(HttpResponseHeader, TypedGetters)
{
    HttpResponseHeader headers;
    EXPECT_EQ(headers.responseCode(), 200);
    EXPECT_FALSE(headers.date());
    EXPECT_FALSE(headers.saveTime());

    headers.add("Ostrel-Response-Code", "301");
    headers.add("Location", "http://host/new");
    headers.add("Date", "Sun, 06 Nov 1994 08:49:37 GMT");
    headers.add("Expires", "Sunday, 06-Nov-94 08:49:37 GMT");
    headers.add("Last-Modified", "Sun Nov  6 08:49:37 1994");
    headers.add("Ostrel-Save-Time", "1700000000");
    headers.add("Ostrel-Response-Time", "");
    EXPECT_EQ(headers.responseCode(), 301);
    EXPECT_EQ(headers.location(), "http://host/new");
    EXPECT_EQ(headers.date(), 784111777);
    EXPECT_EQ(headers.expires(), 784111777);
    EXPECT_EQ(headers.lastModified(), 784111777);
    EXPECT_EQ(headers.saveTime(), 1700000000);
    EXPECT_FALSE(headers.responseTime());

    HttpResponseHeader bad;
    bad.add("Date", "not a date");
    bad.add("Expires", "0");
    bad.add("Ostrel-Response-Code", "");
    EXPECT_FALSE(bad.date());
    EXPECT_FALSE(bad.expires());
    EXPECT_EQ(bad.responseCode(), 200);
}

} // namespace
} // namespace ostrel
