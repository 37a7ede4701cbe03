/*
 * Checks how a URL is split, normalised, resolved against a base and written out again, and how it
 * is masked for a log. Most tests are tables of input and expected result, with a trace naming the
 * failing row. Parts are optional, and the tables tell an absent part from an empty one, since the
 * two can be written differently.
 */
#include "runtime/core/Url.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

std::string partOf(const std::optional<std::string>& part)
{
    return part ? *part : "<none>";
}

} // namespace

TEST(UrlTest, SplitsAndNormalises)
{
    // Scheme and host are lowered, but user info and path keep their case, and a port stays part
    // of the host. Dot segments are folded, "a/./b/../c" to "a/c", and extra ".." stop at the
    // root. The written form leaves out the fragment, keeps the "?" of an empty query and adds a
    // "/" when there is no path.
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        const char* path;
        const char* query;
        const char* fragment;
        const char* written;
    } cases[] = {
        {"HTTP://Host:80/a/./b/../c?q#f", "http", "host:80", "a/c", "q", "f", "http://host:80/a/c?q"},
        {"http://User:Pw@HOST/x", "http", "User:Pw@host", "x", "<none>", "<none>", "http://User:Pw@host/x"},
        {"  https://h", "https", "h", "<none>", "<none>", "<none>", "https://h/"},
        {"http://h/", "http", "h", "", "<none>", "<none>", "http://h/"},
        {"http://h/a/b/..", "http", "h", "a/", "<none>", "<none>", "http://h/a/"},
        {"http://h/a/.", "http", "h", "a/", "<none>", "<none>", "http://h/a/"},
        {"http://h/../../etc/x", "http", "h", "etc/x", "<none>", "<none>", "http://h/etc/x"},
        {"http://h/a/../../..", "http", "h", "", "<none>", "<none>", "http://h/"},
        {"http://h?q/../x#f?g", "http", "h", "<none>", "q/../x", "f?g", "http://h/?q/../x"},
        {"http://h/p?#", "http", "h", "p", "", "", "http://h/p?"},
        {"file:///data/a.js", "file", "", "data/a.js", "<none>", "<none>", "file:///data/a.js"},
        {"data:x", "data", "x", "<none>", "<none>", "<none>", "data://x/"},
        {"a+b.c-d:x", "a+b.c-d", "x", "<none>", "<none>", "<none>", "a+b.c-d://x/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Url url(c.text);
        ASSERT_TRUE(url.isValid());
        EXPECT_EQ(partOf(url.scheme()), c.scheme);
        EXPECT_EQ(partOf(url.host()), c.host);
        EXPECT_EQ(partOf(url.path()), c.path);
        EXPECT_EQ(partOf(url.query()), c.query);
        EXPECT_EQ(partOf(url.fragment()), c.fragment);
        EXPECT_EQ(url.toString(), c.written);
    }
}

TEST(UrlTest, InvalidSchemes)
{
    // A scheme starts with a letter and goes on with letters, digits, "+", "-" or "."; in
    // "img/a:b.png" the slash before the colon breaks it. An invalid URL has no parts but still
    // writes back its original text.
    for (const char* text : {"1abc:x", "ab_c:x", "no-colon", ":x", "", "img/a:b.png", "-a:x", "é:x"}) {
        SCOPED_TRACE(text);
        Url url(text);
        EXPECT_FALSE(url.isValid());
        EXPECT_FALSE(url.host().has_value());
        EXPECT_FALSE(url.path().has_value());
        EXPECT_EQ(url.toString(), text);
    }
}

TEST(UrlTest, TextAfterNulIsIgnored)
{
    // The length is given because a view made from the bare literal would end at the NUL itself:
    // 10 characters, the NUL and 8 more make 19.
    Url url(std::string_view("http://h/a\0/../../b", 19));
    EXPECT_EQ(partOf(url.path()), "a");
}

TEST(UrlTest, Resolve)
{
    // The base loses what follows its last slash, then the reference is added and folded: "game/"
    // with "../z" gives "z". A leading "/" keeps the base's host, "//" only its scheme, and a full
    // URL nothing. The base's query and fragment are not carried over.
    struct Case {
        const char* base;
        const char* reference;
        const char* expected;
    } cases[] = {
        {"http://h/game/index.html", "img/a.png", "http://h/game/img/a.png"},
        {"http://h/game/index.html", "/x", "http://h/x"},
        {"http://h/game/index.html", "//cdn/y", "http://cdn/y"},
        {"http://h/game/index.html", "../z", "http://h/z"},
        {"http://h/game/index.html", "../../../z", "http://h/z"},
        {"http://h/game/index.html", "./a/../b.js?v=2#top", "http://h/game/b.js?v=2"},
        {"http://h/game/index.html?q#f", "a.js", "http://h/game/a.js"},
        {"http://h", "a.js", "http://h/a.js"},
        {"http://h/index.html", "  https://other/x", "https://other/x"},
        {"https://h/g/", "/", "https://h/"},
        {"HTTP://H/g/i", "//cdn", "http://cdn/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.reference);
        Url url = Url::resolve(c.base, c.reference);
        ASSERT_TRUE(url.isValid());
        EXPECT_EQ(url.toString(), c.expected);
    }
    // A relative reference can't repair a base that is no URL.
    EXPECT_FALSE(Url::resolve("not a url", "img/a.png").isValid());
}

TEST(UrlTest, RemoveLastPathSegment)
{
    Url url("http://h/game/index.html?q");
    // Cuts after the last slash and leaves the query alone. In a path without a slash nothing
    // remains, so the path becomes absent rather than empty; both are written as "/".
    url.removeLastPathSegment();
    EXPECT_EQ(url.toString(), "http://h/game/?q");
    url.assign("http://h/index.html");
    url.removeLastPathSegment();
    EXPECT_FALSE(url.path().has_value());
    EXPECT_EQ(url.toString(), "http://h/");
}

TEST(UrlTest, PathHelpers)
{
    // The result is the index of the last dot within the last segment, or the length of the text
    // when there is none. The dot in "dir.x" belongs to a directory, hence 10.
    EXPECT_EQ(findExtension("dir.x/file"), 10u);
    EXPECT_EQ(findExtension("a/b.png"), 3u);
    EXPECT_EQ(findExtension("b.tar.gz"), 5u);
    EXPECT_EQ(findExtension("noext"), 5u);
    EXPECT_EQ(findExtension(""), 0u);

    EXPECT_EQ(fileNameOf("a/b/c.js"), "c.js");
    EXPECT_EQ(fileNameOf("a/"), "");
    // Without a slash the result is empty, not the whole text.
    EXPECT_EQ(fileNameOf("c.js"), "");

    EXPECT_TRUE(isHttpUrl("HTTP://h"));
    EXPECT_TRUE(isHttpUrl("https://h"));
    EXPECT_FALSE(isHttpUrl("http:/h"));
    EXPECT_FALSE(isHttpUrl("ftp://h"));
    EXPECT_FALSE(isHttpUrl("http"));

    EXPECT_TRUE(startsWith("abc", "ab"));
    EXPECT_TRUE(startsWith("abc", ""));
    EXPECT_FALSE(startsWith("ab", "abc"));
}

TEST(UrlTest, ALoggedUrlKeepsQueryKeysAndHidesEveryValue)
{
    // A key is what precedes the first "=", so "a=1=2" becomes "a=***". A piece without "=" may
    // itself be a value and is hidden whole, as are user info and a fragment that isn't empty. An
    // "@" in the path is not user info and stays.
    struct Case {
        const char* url;
        const char* logged;
    };
    const Case cases[] = {
        {"https://h/view/a.html?from=ios&token=T0K3N&entryId=7&showScreen=1",
         "https://h/view/a.html?from=***&token=***&entryId=***&showScreen=***"},
        {"https://h/p?token=&a", "https://h/p?token=&***"},
        {"https://h/p?a=1=2#frag=T0K3N", "https://h/p?a=***#***"},
        {"https://h/p#", "https://h/p#"},
        {"https://user:T0K3N@h:8/p?q", "https://***@h:8/p?***"},
        {"https://h/p@x/y", "https://h/p@x/y"},
        {"http://127.0.0.1:9/game/index.html", "http://127.0.0.1:9/game/index.html"},
        {"vtsdk://copyText?T0K3N", "vtsdk://copyText?***"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(urlForLog(c.url), c.logged) << c.url;
}
