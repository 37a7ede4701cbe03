// window.location: fields read from the URL, and setters that load only http(s) URLs.

#include "runtime/core/NativeContext.h"
#include "runtime/core/Options.h"
#include "tests/support/RuntimeHarness.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

// One array literal read back as JSON, so a single comparison covers all nine fields and an empty
// field shows as "". Its order is the column order of the expected strings below: moving a field
// here means moving it in each case.
const char* kFields = "[location.href, location.protocol, location.host, location.hostname, location.port,"
                      " location.origin, location.pathname, location.search, location.hash]";

// The url is pasted between single quotes into script text, so it must hold no single quote or
// backslash of its own. The fields text is compared exactly with the JSON of kFields.
struct FieldCase {
    const char* url;
    const char* fields;
};

TEST(LocationTest, FieldsOfUrls)
{
    const FieldCase cases[] = {
        {"https://H:8080/p/q.html?x=1#top",
         R"(["https://H:8080/p/q.html?x=1#top","https:","H:8080","H","8080","https://H:8080","/p/q.html","?x=1","#top"])"},
        {"http://example.test",
         R"(["http://example.test","http:","example.test","example.test","","http://example.test","/","",""])"},
        {"http://h/a?b#c?d", R"(["http://h/a?b#c?d","http:","h","h","","http://h","/a","?b","#c?d"])"},
        // No "://": nothing is computed from a missing index; what cannot be read stays empty.
        {"about:blank", R"(["about:blank","about:","","","","","blank","",""])"},
        {"data:text/html,<p>?x#y", R"(["data:text/html,<p>?x#y","data:","","","","","text/html,<p>","?x","#y"])"},
        {"game/index.html?v=2", R"(["game/index.html?v=2","","","","","","game/index.html","?v=2",""])"},
        {"", R"(["","","","","","","","",""])"},
    };
    RuntimeHarness h;
    h.start();
    for (const FieldCase& c : cases) {
        // One harness serves all the cases: each launch gives location a new URL, so a field left
        // over from the case before shows up as a mismatch.
        h.callHandler("launch", std::string("'") + c.url + "'");
        EXPECT_EQ(h.json(kFields), c.fields) << c.url;
    }
    EXPECT_TRUE(h.boolean("typeof document === 'undefined' || document.location === location"));
}

struct SetterCase {
    const char* script;
    // The new "Entry", or null when nothing is loaded.
    const char* loaded;
};

TEST(LocationTest, SettersRebuildTheUrlWithoutTheHashAndLoadIt)
{
    const SetterCase cases[] = {
        {"location.search = 'y=2'", "https://H:8080/p/q.html?y=2"},
        {"location.search = '?y=3'", "https://H:8080/p/q.html?y=3"},
        {"location.pathname = 'r.html'", "https://H:8080/r.html?x=1"},
        {"location.host = 'other:1'", "https://other:1/p/q.html?x=1"},
        {"location.hostname = 'other'", "https://other:8080/p/q.html?x=1"},
        {"location.port = '9'", "https://H:9/p/q.html?x=1"},
        {"location.port = ''", "https://H/p/q.html?x=1"},
        {"location.protocol = 'http'", "http://H:8080/p/q.html?x=1"},
        {"location.href = 'HTTP://new.test/'", "HTTP://new.test/"},
        {"location.protocol = 'ftp'", nullptr},
        {"location.href = 'javascript:alert(1)'", nullptr},
        {"location.href = 'file:///etc/passwd'", nullptr},
        {"location.href = 'next.html'", nullptr},
    };
    for (const SetterCase& c : cases) {
        // A new harness for each case keeps the reload request or log line of one case from
        // satisfying the checks of the next.
        RuntimeHarness::Options options;
        options.url = "https://H:8080/p/q.html?x=1#top";
        RuntimeHarness h(options);
        h.start();
        h.run(c.script);
        if (c.loaded) {
            EXPECT_TRUE(h.context().reloadRequested()) << c.script;
            EXPECT_EQ(getOptionString("Entry", ""), c.loaded) << c.script;
            EXPECT_EQ(h.countLogLines(std::string("game reload ") + c.loaded), 1u) << c.script;
        } else {
            EXPECT_FALSE(h.context().reloadRequested()) << c.script;
        }
        // The object itself never changes.
        EXPECT_EQ(h.string("location.href"), "https://H:8080/p/q.html?x=1#top") << c.script;
    }
}

TEST(LocationTest, RefusedUrlIsLoggedAndReloadKeepsTheEntry)
{
    RuntimeHarness h;
    h.start();
    // The check of Entry at the end covers both steps: neither the refused about:blank nor
    // reload() may overwrite this value.
    setOptionValue("Entry", "https://game.test/index.html");
    h.run("location.href = 'about:blank'");
    EXPECT_EQ(h.countLogLines("refused: about:blank"), 1u);
    EXPECT_FALSE(h.context().reloadRequested());
    h.run("location.reload()");
    EXPECT_TRUE(h.context().reloadRequested());
    EXPECT_EQ(getOptionString("Entry", ""), "https://game.test/index.html");
}

} // namespace
} // namespace ostrel::test
