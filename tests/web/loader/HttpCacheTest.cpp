/*
 * Checks how a cache entry, which is a body file with its response headers in a sidecar beside it,
 * gets its name, is judged fresh, is revalidated and is replaced. The fixture gives each test an
 * empty directory and a cache whose clock is a plain number, so ages come out exact to the second.
 * Tests lay an entry down by hand or through saveHeaders, then ask freshness, validators or
 * storedHeaders about it. Where a download is played through, its body goes to a temporary file,
 * saveHeaders records the answer, and commitBody with the same status decides which file holds the
 * body to read.
 */
#include "runtime/web/loader/HttpCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "platform/net/UrlResponse.h"
#include "runtime/core/ByteBuffer.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/core/Url.h"
#include "runtime/web/loader/HttpCacheName.h"

namespace ostrel {
namespace {

// The fixture's present moment, Tue, 14 Nov 2023 22:13:20 GMT. Times in these tests are offsets
// from it, so the system clock has no part in the expected results, except where a file just
// written carries its real modification time.
constexpr std::int64_t kNow = 1700000000;

// Formats a time as HTTP headers carry it, so 1700000000 gives "Tue, 14 Nov 2023 22:13:20 GMT".
// gmtime_r converts to UTC, which the literal GMT in the format relies on. The day and month names
// come out in English because a C program starts in the "C" locale, and a call to setlocale could
// change that.
std::string httpDate(std::int64_t seconds)
{
    time_t time = static_cast<time_t>(seconds);
    struct tm parts;
    gmtime_r(&time, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

// Builds the string from pointer and length, so carriage returns, line feeds and zero bytes come
// back as they are on disk and a sidecar can be compared byte for byte.
std::string readText(const std::string& path)
{
    ByteBuffer bytes = readWholeFile(path);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Returns void because a GoogleTest ASSERT needs that. A failed write marks the test as failed but
// leaves only this helper, so the calling test runs on.
void writeText(const std::string& path, const std::string& text)
{
    ASSERT_TRUE(writeWholeFile(path, text.data(), text.size()));
}

// Sets access and modification time alike. Call it after the file is written, since a later write
// puts the system's time back.
void setModificationTime(const std::string& path, std::int64_t seconds)
{
    struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class HttpCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/ostrel-cache-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The trailing slash lets file names be appended directly, as the next line does.
        m_dir = std::string(pattern) + "/";
        m_body = m_dir + "body";
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Writes an entry without going through saveHeaders, so a test can choose stamps such as
    // Ostrel-Save-Time itself or leave them out. No Ostrel-Url is added, and the cache still
    // accepts such an entry for m_url. Both files are overwritten, which lets a table call this
    // once per row without traces of the row before.
    void storeEntry(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& body = "BODY")
    {
        writeText(m_body, body);
        HttpResponseHeader headers;
        for (const auto& [name, value] : pairs)
            headers.add(name, value);
        writeText(HttpCache::sidecarPath(m_body), headers.toSidecar());
    }

    // Lists bare file names, so a test can show that no temporary file was left beside the entry.
    std::set<std::string> directoryEntries() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir))
            names.insert(entry.path().filename().string());
        return names;
    }

    // The lambda below reads this at the time of each call, so a test moves the cache's clock by
    // assigning here and needs no new cache.
    std::int64_t m_now = kNow;
    HttpCache m_cache {[this] { return m_now; }};
    std::string m_dir;
    std::string m_body;
    const std::string m_url = "http://host/game/res/a.png";
};

// Maps URLs to file names relative to the cache root. A character that is escaped becomes "#0" and
// the low four bits of its code in hex: ':' is 0x3A and gives #0A, '.' is 0x2E and gives #0E.
// Different characters can therefore share an escape, as '*' (0x2A) and ':' do, and a name does
// not identify one URL.
TEST(HttpCacheName, NamingTable)
{
    // The two lengths lie on either side of the point where a query is no longer spelled out. With
    // 31 characters it stays readable in the name; with 40 it is replaced by its MD5 digest.
    const std::string longQuery(40, 'q');
    const std::string shortQuery(31, 'q');
    struct Row {
        std::string url;
        std::string name;
        std::string nameWithoutQuery;
    };
    // Scheme and host are lowercased while user and path keep their case, and the fragment is
    // dropped. An empty last segment becomes #index, an empty segment inside the path becomes #,
    // and a query follows after "#/", with #null for an empty one. Dots are escaped at the start
    // or end of a segment, not inside it, so a.png stays as it is. Steps up with ".." stop at the
    // host, but %2e%2e is not decoded and remains ordinary text. Text that is no URL gives two
    // empty names.
    const Row rows[] = {
        {"http://host:8080/game/res/a.png?v=1", "http/host#0A8080/game/res/a.png#/v=1",
         "http/host#0A8080/game/res/a.png"},
        {"http://host:8080/game/", "http/host#0A8080/game/#index", "http/host#0A8080/game/#index"},
        {"http://host/game/?", "http/host/game/#index#/#null", "http/host/game/#index"},
        {"http://host", "http/host/#index", "http/host/#index"},
        {"HTTP://HOST/Path/A.png#frag", "http/host/Path/A.png", "http/host/Path/A.png"},
        {"https://User@Host/", "https/User@host/#index", "https/User@host/#index"},
        {"http://host/a./b", "http/host/a#0E/b", "http/host/a#0E/b"},
        {"http://host/.hidden/x.", "http/host/#0Ehidden/x#0E", "http/host/#0Ehidden/x#0E"},
        {"http://host/a b/ c /d", "http/host/a b/#00c#00/d", "http/host/a b/#00c#00/d"},
        {"http://host/a//b///c", "http/host/a/#/b/#/#/c", "http/host/a/#/b/#/#/c"},
        {"http://host/q\"*:<>|\\x", "http/host/q#02#0A#0A#0C#0E#0C#0Cx", "http/host/q#02#0A#0A#0C#0E#0C#0Cx"},
        {"http://host/game/../../x", "http/host/x", "http/host/x"},
        {"http://host/game/%2e%2e/x", "http/host/game/%2e%2e/x", "http/host/game/%2e%2e/x"},
        {"http://host/x?a/b:.", "http/host/x#/a#0Fb#0A#0E", "http/host/x"},
        {"http://host/x?." + shortQuery.substr(1), "http/host/x#/#0E" + shortQuery.substr(1), "http/host/x"},
        {"http://host/x?" + longQuery, "http/host/x#/" + md5Hex(longQuery.data(), longQuery.size()), "http/host/x"},
        {"not a url", "", ""},
    };
    for (const Row& row : rows) {
        HttpCacheName name = cacheFileName(Url(row.url));
        EXPECT_EQ(name.name, row.name) << row.url;
        EXPECT_EQ(name.nameWithoutQuery, row.nameWithoutQuery) << row.url;
    }
    // Checks the length apart from md5Hex, which the row above also uses for its expected value:
    // whatever the query's length, 32 hex digits follow the separator.
    EXPECT_EQ(cacheFileName(Url("http://host/x?" + longQuery)).name.size(), std::string("http/host/x#/").size() + 32);
}

// Known MD5 test values. The naming table builds one expected name with md5Hex itself and could
// not notice a wrong digest, so the function is pinned down here. The 80 digits exceed MD5's
// 64-byte block, which makes the state carry over from one block to the next.
TEST(HttpCacheName, Md5HexKnownDigests)
{
    EXPECT_EQ(md5Hex("", 0), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc", 3), "900150983cd24fb0d6963f7d28e17f72");
    std::string digits = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    EXPECT_EQ(md5Hex(digits.data(), digits.size()), "57edf4a22be3c955ac49da2e2107b67a");
}

// Runs one stored header set per row against the clock at kNow. The last fresh second is included:
// max-age=60 saved at kNow - 60 is fresh until kNow and so still fresh, while one saved a second
// earlier is stale.
TEST_F(HttpCacheTest, FreshnessTable)
{
    // Together these give a heuristic lifetime of 100 seconds, a tenth of the 1000 seconds between
    // Last-Modified and Date. Saved at kNow - 100, the entry is fresh until exactly kNow; saved at
    // kNow - 101, it has run out.
    const std::string date = httpDate(kNow - 50);
    const std::string lastModified = httpDate(kNow - 50 - 1000);
    struct Row {
        const char* what;
        std::vector<std::pair<std::string, std::string>> headers;
        bool fresh;
        // Zero means that freshUntil is not compared for this row, not that zero is expected.
        std::int64_t freshUntil;
    };
    auto saved = [](std::int64_t seconds) {
        return std::make_pair(std::string("Ostrel-Save-Time"), std::to_string(seconds));
    };
    const Row rows[] = {
        {"max-age 60 saved 59 s ago", {{"Cache-Control", "max-age=60"}, saved(kNow - 59)}, true, kNow + 1},
        {"max-age 60 saved 60 s ago", {{"Cache-Control", "max-age=60"}, saved(kNow - 60)}, true, kNow},
        {"max-age 60 saved 61 s ago", {{"Cache-Control", "max-age=60"}, saved(kNow - 61)}, false, kNow - 1},
        {"negative max-age counts as 0, this second", {{"Cache-Control", "max-age=-5"}, saved(kNow)}, true, kNow},
        {"negative max-age counts as 0, a second ago",
         {{"Cache-Control", "max-age=-5"}, saved(kNow - 1)},
         false,
         kNow - 1},
        {"no-cache beats max-age", {{"Cache-Control", "no-cache, max-age=600"}, {"ETag", "e"}, saved(kNow)}, false, 0},
        {"no-store", {{"Cache-Control", "no-store"}, {"ETag", "e"}, saved(kNow)}, false, 0},
        {"Pragma no-cache without Cache-Control",
         {{"Pragma", "no-cache"}, {"ETag", "e"}, {"Expires", httpDate(kNow + 999)}, saved(kNow)},
         false,
         0},
        {"Pragma ignored beside Cache-Control",
         {{"Pragma", "no-cache"}, {"Cache-Control", "max-age=60"}, saved(kNow)},
         true,
         kNow + 60},
        {"Expires ahead of now",
         {{"Date", httpDate(kNow - 1000)}, {"Expires", httpDate(kNow + 10)}, saved(kNow - 1000)},
         true,
         kNow + 9},
        {"Expires past now but after Date",
         {{"Date", httpDate(kNow - 1000)}, {"Expires", httpDate(kNow - 10)}, saved(kNow - 1000)},
         false,
         kNow - 11},
        {"heuristic with ETag, saved 100 s ago",
         {{"Date", date}, {"Last-Modified", lastModified}, {"ETag", "e"}, saved(kNow - 100)},
         true,
         kNow},
        {"heuristic with ETag, saved 101 s ago",
         {{"Date", date}, {"Last-Modified", lastModified}, {"ETag", "e"}, saved(kNow - 101)},
         false,
         0},
        {"heuristic without ETag", {{"Date", date}, {"Last-Modified", lastModified}, saved(kNow)}, false, 0},
        {"heuristic dates from the response time",
         {{"Ostrel-Response-Time", std::to_string(kNow - 50)},
          {"Last-Modified", lastModified},
          {"ETag", "e"},
          saved(kNow - 100)},
         true,
         kNow},
        {"Last-Modified after Date gives no heuristic age",
         {{"Date", date}, {"Last-Modified", httpDate(kNow)}, {"ETag", "e"}, saved(kNow - 1)},
         false,
         0},
        {"nothing but an ETag", {{"Date", date}, {"ETag", "e"}, saved(kNow)}, false, 0},
        {"unparsable Expires counts as absent", {{"Expires", "0"}, {"ETag", "e"}, saved(kNow)}, false, 0},
        {"Cache-Control without lifetime and an ETag",
         {{"Cache-Control", "public"}, {"ETag", "e"}, saved(kNow - 9999)},
         true,
         HttpCache::kForever},
        {"stored 301",
         {{"Ostrel-Response-Code", "301"}, {"Location", "http://host/new"}, {"Cache-Control", "no-cache"}},
         true,
         HttpCache::kForever},
        {"stored 301 without Location", {{"Ostrel-Response-Code", "301"}}, false, 0},
        // Times edited on disk: an entry with one out of range is stale, and nothing overflows.
        {"save time at the largest number",
         {{"Cache-Control", "max-age=60"}, {"Ostrel-Save-Time", "9223372036854775807"}},
         false,
         0},
        {"save time of more digits than any number",
         {{"Cache-Control", "max-age=60"}, {"Ostrel-Save-Time", "99999999999999999999999"}},
         false,
         0},
        {"save time after the year 9999", {{"Cache-Control", "max-age=60"}, saved(253402300800)}, false, 0},
        {"response time at the largest number",
         {{"Ostrel-Response-Time", "9223372036854775807"}, {"Last-Modified", lastModified}, {"ETag", "e"}, saved(kNow)},
         false,
         0},
        {"response time at the smallest number",
         {{"Ostrel-Response-Time", "-9223372036854775807"}, {"Last-Modified", lastModified}, {"ETag", "e"}},
         false,
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        storeEntry(row.headers);
        HttpCache::Freshness freshness = m_cache.freshness(m_body, m_url);
        EXPECT_EQ(freshness.fresh, row.fresh);
        // Rows with zero skip this comparison, so a stale result may carry any freshUntil there.
        if (row.freshUntil) {
            EXPECT_EQ(freshness.freshUntil, row.freshUntil);
        }
    }
    // The table compares no redirect target, so a stored 301 is asked for it here. The caller gets
    // the Location value as it was stored.
    storeEntry({{"Ostrel-Response-Code", "301"}, {"Location", "http://host/new"}});
    EXPECT_EQ(m_cache.freshness(m_body, m_url).redirect, "http://host/new");
}

// Without Ostrel-Save-Time the age counts from the modification time of the body. At kNow - 30 a
// lifetime of 60 seconds has 30 left; at kNow - 90 it ended 30 seconds ago. The time is set after
// storeEntry because writing the body stamps it with the system's clock.
TEST_F(HttpCacheTest, MaxAgeWithoutSaveTimeCountsFromTheBodyFileTime)
{
    storeEntry({{"Cache-Control", "max-age=60"}});
    setModificationTime(m_body, kNow - 30);
    EXPECT_TRUE(m_cache.freshness(m_body, m_url).fresh);
    setModificationTime(m_body, kNow - 90);
    EXPECT_FALSE(m_cache.freshness(m_body, m_url).fresh);
}

// Takes away what freshness reads, one step at a time: no sidecar, an empty one, one whose single
// line is incomplete, and at last no body path. Each counts as stale and not as an error, so a
// damaged entry leads to a new download.
TEST_F(HttpCacheTest, MissingEmptyOrHeaderlessSidecarIsStale)
{
    writeText(m_body, "BODY");
    EXPECT_FALSE(m_cache.freshness(m_body, m_url).fresh);
    writeText(HttpCache::sidecarPath(m_body), "");
    EXPECT_FALSE(m_cache.freshness(m_body, m_url).fresh);
    writeText(HttpCache::sidecarPath(m_body), "Cache-Control: max-age=60");
    EXPECT_FALSE(m_cache.freshness(m_body, m_url).fresh) << "a last line without CR is not read";
    EXPECT_FALSE(m_cache.freshness("", m_url).fresh);
}

// Two 200 answers are saved for one entry, and the second must replace the headers of the first
// instead of merging with them as a 304 would.
TEST_F(HttpCacheTest, SaveHeadersKeepsTheLatestAnswerOnlyAndStampsOwnHeaders)
{
    writeText(m_body, "BODY");
    HttpResponseHeader first;
    first.add("ETag", "\"v1\"");
    first.add("Cache-Control", "max-age=10");
    ASSERT_TRUE(m_cache.saveHeaders(m_body, m_url, first, 200));

    // Moving the clock between the answers shows that both stamps belong to the second one and
    // were not kept from the first.
    m_now = kNow + 5;
    HttpResponseHeader second;
    second.add("cache-control", "max-age=20");
    second.add("Ostrel-Response-Code", "301"); // from a server: not ours to trust
    ASSERT_TRUE(m_cache.saveHeaders(m_body, m_url, second, 200));

    // The validator of the body that was replaced would confirm a body that is no longer stored.
    std::optional<HttpResponseHeader> stored = m_cache.storedHeaders(m_body, m_url);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->has("etag"));
    EXPECT_EQ(stored->get("Cache-Control"), "max-age=20");
    EXPECT_EQ(stored->saveTime(), kNow + 5);
    EXPECT_EQ(stored->responseTime(), kNow + 5);
    EXPECT_EQ(stored->responseCode(), 200);
    EXPECT_EQ(stored->get("Ostrel-Url"), m_url);
    // rfind with position 0 tests for a prefix. The server's header comes first, with its name
    // spelled as received, and the cache's own headers follow it.
    EXPECT_EQ(readText(HttpCache::sidecarPath(m_body)).rfind("cache-control: max-age=20\r\n", 0), 0u);
    // Written beside and renamed: nothing but the body and its sidecar remain.
    EXPECT_EQ(directoryEntries(), (std::set<std::string> {"body", "body#header"}));
    EXPECT_EQ(m_cache.validators(m_body, m_url), std::make_pair(std::string(), std::string()));
}

// The header names contain the round, so merging cannot replace earlier ones and would append
// 10000 new pairs each time. A line such as "X-0-1234: 0123456789" takes 22 bytes with its line
// end, so a round brings about 219 KB and three would add up to about 657 KB if nothing were
// dropped.
TEST_F(HttpCacheTest, NotModifiedAnswersCannotGrowTheSidecarPastOneResponse)
{
    storeEntry({{"ETag", "\"v1\""}, {"Cache-Control", "no-cache"}}, "GOOD");
    for (int round = 0; round < 3; ++round) {
        HttpResponseHeader notModified;
        for (int i = 0; i < 10000; ++i)
            notModified.add("X-" + std::to_string(round) + "-" + std::to_string(i), "0123456789");
        // Added after the ten thousand others, yet it has to reach the sidecar: the limit must not
        // cost the entry its current validator.
        notModified.add("ETag", "\"v2\"");
        ASSERT_TRUE(m_cache.saveHeaders(m_body, m_url, notModified, 304));
    }
    EXPECT_LE(readText(HttpCache::sidecarPath(m_body)).size(), platform::UrlResponse::kMaxHeaderBytes + 1024);
    EXPECT_EQ(m_cache.storedHeaders(m_body, m_url)->get("ETag"), "\"v2\"");
}

// A 301 is stored as a redirect, and a later 200 must overwrite the recorded response code too. If
// the 301 stayed, freshness would go on sending the caller to the old Location.
TEST_F(HttpCacheTest, Stored301IsClearedByALater200)
{
    writeText(m_body, "OLD");
    HttpResponseHeader redirect;
    redirect.add("Location", "http://host/new");
    ASSERT_TRUE(m_cache.saveHeaders(m_body, m_url, redirect, 301));
    EXPECT_EQ(m_cache.storedHeaders(m_body, m_url)->responseCode(), 301);

    HttpResponseHeader ok;
    ok.add("Cache-Control", "max-age=60");
    ASSERT_TRUE(m_cache.saveHeaders(m_body, m_url, ok, 200));
    HttpCache::Freshness freshness = m_cache.freshness(m_body, m_url);
    EXPECT_TRUE(freshness.fresh);
    EXPECT_EQ(freshness.redirect, "");
}

// Plays a successful revalidation: an entry that ran out 540 seconds ago is confirmed by a 304 and
// is fresh again with its old body.
TEST_F(HttpCacheTest, NotModifiedKeepsTheBodyMergesHeadersAndTouchesTheFile)
{
    storeEntry({{"ETag", "\"v1\""}, {"Cache-Control", "max-age=60"}, {"Ostrel-Save-Time", std::to_string(kNow - 600)}},
               "GOOD");
    setModificationTime(m_body, kNow - 600);
    EXPECT_FALSE(m_cache.freshness(m_body, m_url).fresh);

    // A 304 has no body, so the temporary file is empty. If commitBody moved it into place, the
    // good body would be lost.
    std::string temp = HttpCache::tempPath(m_body);
    writeText(temp, "");
    HttpResponseHeader notModified;
    notModified.add("Date", httpDate(kNow));
    ASSERT_TRUE(m_cache.saveHeaders(m_body, m_url, notModified, 304));
    EXPECT_EQ(HttpCache::commitBody(m_body, temp, 304), m_body);

    EXPECT_EQ(readText(m_body), "GOOD");
    // kNow comes from the cache's clock and not the system's, so this holds only if the
    // modification time is set explicitly.
    EXPECT_EQ(getFileModificationTime(m_body), kNow);
    EXPECT_FALSE(isRegularFile(temp));
    std::optional<HttpResponseHeader> stored = m_cache.storedHeaders(m_body, m_url);
    ASSERT_TRUE(stored);
    // The 304 sent only a Date. The ETag and max-age of the stored entry survive the merge, and
    // that max-age, counted from the new save time, makes the entry fresh below.
    EXPECT_EQ(stored->get("ETag"), "\"v1\"");
    EXPECT_EQ(stored->date(), kNow);
    EXPECT_TRUE(m_cache.freshness(m_body, m_url).fresh);
}

// Shows the three outcomes of commitBody. A 2xx moves the temporary file over the body. A 301, 302
// or 304 deletes it and answers with the stored body's path. The other statuses in the table leave
// both files in place and answer with the temporary one, which the caller then has to discard.
TEST_F(HttpCacheTest, CommitBodyReplacesOnlyWith2xx)
{
    struct Row {
        int status;
        bool answerFromTemp;
        const char* bodyAfter;
        bool tempRemains;
    };
    const Row rows[] = {
        {200, false, "NEW", false}, {206, false, "NEW", false}, {304, false, "OLD", false}, {301, false, "OLD", false},
        {302, false, "OLD", false}, {307, true, "OLD", true},   {404, true, "OLD", true},   {500, true, "OLD", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        writeText(m_body, "OLD");
        std::string temp = HttpCache::tempPath(m_body);
        writeText(temp, "NEW");
        std::string answer = HttpCache::commitBody(m_body, temp, row.status);
        EXPECT_EQ(answer, row.answerFromTemp ? temp : m_body);
        EXPECT_EQ(readText(m_body), row.bodyAfter);
        EXPECT_EQ(isRegularFile(temp), row.tempRemains);
        if (row.answerFromTemp) {
            EXPECT_EQ(readText(answer), "NEW");
        }
        // Called for every row, including those where commitBody has already removed the file, so
        // discarding a file that is gone must do no harm.
        HttpCache::discardBody(temp);
        EXPECT_FALSE(isRegularFile(temp));
    }
    // A success whose body never reached the disk must not leave the old one
    // to pass for it.
    writeText(m_body, "OLD");
    HttpCache::commitBody(m_body, HttpCache::tempPath(m_body), 200);
    EXPECT_FALSE(isRegularFile(m_body));
}

// Each call of tempPath gives a new name even for the same body, which keeps parallel downloads of
// one URL from writing into each other's file.
TEST_F(HttpCacheTest, TwoTransfersOfOneEntryEachKeepTheirOwnBodyUntilTheyCommit)
{
    // Two downloads of one URL at once: each streams into a file of its own, and whichever
    // finishes last replaces the body the first stored, without losing it on the way.
    std::string first = HttpCache::tempPath(m_body);
    std::string second = HttpCache::tempPath(m_body);
    ASSERT_NE(first, second);
    // The "#temp" mark after the body's name is what the cleanup of abandoned files in
    // HttpCacheBudget goes by, so the two have to agree on it.
    EXPECT_EQ(first.rfind(m_body + "#temp", 0), 0u) << first;
    writeText(first, "FIRST");
    writeText(second, "SECOND");

    EXPECT_EQ(HttpCache::commitBody(m_body, first, 200), m_body);
    EXPECT_EQ(readText(m_body), "FIRST");
    EXPECT_EQ(readText(second), "SECOND");
    EXPECT_EQ(HttpCache::commitBody(m_body, second, 200), m_body);
    EXPECT_EQ(readText(m_body), "SECOND");
    EXPECT_EQ(directoryEntries(), std::set<std::string> {"body"});
}

// An error page reaches the reader through the temporary file while the stored entry stays usable.
// saveHeaders returns false for 404 and 302 and leaves the sidecar as it was. Had it stored the
// page's ETag, a later 304 would confirm the old body under the wrong validator.
TEST_F(HttpCacheTest, ErrorResponseLeavesTheStoredEntryInPlace)
{
    storeEntry({{"ETag", "\"good\""}, {"Cache-Control", "max-age=60"}, {"Ostrel-Save-Time", std::to_string(kNow)}},
               "GOOD");
    std::string sidecarBefore = readText(HttpCache::sidecarPath(m_body));

    std::string temp = HttpCache::tempPath(m_body);
    writeText(temp, "Not Found");
    HttpResponseHeader error;
    error.add("ETag", "\"error-page\"");
    error.add("Cache-Control", "max-age=3600");
    EXPECT_FALSE(m_cache.saveHeaders(m_body, m_url, error, 404));
    EXPECT_FALSE(m_cache.saveHeaders(m_body, m_url, error, 302));
    std::string answer = HttpCache::commitBody(m_body, temp, 404);
    EXPECT_EQ(readText(answer), "Not Found");
    HttpCache::discardBody(temp);

    EXPECT_EQ(readText(m_body), "GOOD");
    EXPECT_EQ(readText(HttpCache::sidecarPath(m_body)), sidecarBefore);
    EXPECT_EQ(m_cache.validators(m_body, m_url).second, "\"good\"");
}

// Both URLs map to a#0Ab, as the escapes of ':' and '*' are the same. The Ostrel-Url header in the
// sidecar tells them apart: an entry saved for one URL looks absent to the other, and gives it no
// validators that could confirm a foreign body.
TEST_F(HttpCacheTest, TwoUrlsOfOneNameDoNotShareAnEntry)
{
    const std::string colon = "http://host/a:b";
    const std::string star = "http://host/a*b";
    ASSERT_EQ(cacheFileName(Url(colon)).name, cacheFileName(Url(star)).name);

    writeText(m_body, "COLON");
    HttpResponseHeader headers;
    headers.add("ETag", "\"colon\"");
    headers.add("Last-Modified", httpDate(kNow - 100));
    headers.add("Cache-Control", "max-age=60");
    ASSERT_TRUE(m_cache.saveHeaders(m_body, colon, headers, 200));
    EXPECT_TRUE(m_cache.freshness(m_body, colon).fresh);
    // One line each for If-Modified-Since and If-None-Match, as both validators were stored.
    EXPECT_EQ(m_cache.conditionalHeaders(m_body, colon).size(), 2u);

    EXPECT_FALSE(m_cache.freshness(m_body, star).fresh);
    EXPECT_FALSE(m_cache.storedHeaders(m_body, star));
    EXPECT_EQ(m_cache.validators(m_body, star), std::make_pair(std::string(), std::string()));
    EXPECT_TRUE(m_cache.conditionalHeaders(m_body, star).empty());

    // A 304 for the other URL has no entry of its own to confirm.
    HttpResponseHeader notModified;
    notModified.add("Cache-Control", "max-age=600");
    EXPECT_FALSE(m_cache.saveHeaders(m_body, star, notModified, 304));
    EXPECT_FALSE(m_cache.freshness(m_body, star).fresh);

    // The other URL's answer takes the name over without inheriting validators.
    HttpResponseHeader other;
    other.add("Cache-Control", "max-age=60");
    // A 200 may take over an entry of another URL, unlike the 304 above, because it brings a body
    // of its own. From here on the first URL finds nothing.
    ASSERT_TRUE(m_cache.saveHeaders(m_body, star, other, 200));
    EXPECT_EQ(m_cache.storedHeaders(m_body, star)->get("ETag"), "");
    EXPECT_FALSE(m_cache.freshness(m_body, colon).fresh);
}

// validators returns Last-Modified first and the ETag second, both exactly as stored, so a weak
// tag keeps its W/ prefix and its quotes. conditionalHeaders turns them into request lines in the
// same order and leaves out the one that is absent.
TEST_F(HttpCacheTest, ValidatorsAndConditionalHeaders)
{
    const std::string lastModified = httpDate(kNow - 100);
    storeEntry({{"Last-Modified", lastModified}, {"ETag", "W/\"x\""}});
    EXPECT_EQ(m_cache.validators(m_body, m_url), std::make_pair(lastModified, std::string("W/\"x\"")));
    EXPECT_EQ(m_cache.conditionalHeaders(m_body, m_url),
              (std::vector<std::string> {"If-Modified-Since: " + lastModified, "If-None-Match: W/\"x\""}));

    // A validator-looking text inside another header is no validator.
    storeEntry({{"X-Note", "etag: fake"}, {"Last-Modified", lastModified}});
    EXPECT_EQ(m_cache.conditionalHeaders(m_body, m_url),
              (std::vector<std::string> {"If-Modified-Since: " + lastModified}));

    // Only for a body file that exists, named by an absolute path.
    std::remove(m_body.c_str());
    EXPECT_TRUE(m_cache.conditionalHeaders(m_body, m_url).empty());
    EXPECT_TRUE(m_cache.conditionalHeaders("relative/body", m_url).empty());
}

// Sidecar lines end at a carriage return, so a line break inside a value would start a header of
// its own when read back. Here the URL and X-Split each carry such text, and neither a 301 nor a
// Location may come out of it. However the URL is recorded, asking with the same URL must still
// find the entry.
TEST_F(HttpCacheTest, UrlWithLineBreaksCannotForgeSidecarLines)
{
    const std::string url = "http://host/a\r\nOstrel-Response-Code: 301\r\nLocation: http://evil/";
    writeText(m_body, "BODY");
    HttpResponseHeader headers;
    headers.add("Cache-Control", "max-age=60");
    headers.add("X-Split", "a\r\nLocation: http://evil/");
    ASSERT_TRUE(m_cache.saveHeaders(m_body, url, headers, 200));
    std::optional<HttpResponseHeader> stored = m_cache.storedHeaders(m_body, url);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->responseCode(), 200);
    EXPECT_FALSE(stored->has("Location"));
    EXPECT_FALSE(stored->has("X-Split"));
    HttpCache::Freshness freshness = m_cache.freshness(m_body, url);
    EXPECT_TRUE(freshness.fresh);
    EXPECT_EQ(freshness.redirect, "");
}

} // namespace
} // namespace ostrel
