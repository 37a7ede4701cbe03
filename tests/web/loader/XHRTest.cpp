/*
 * Drives XMLHttpRequest from page scripts against a loopback HTTP server and checks the events,
 * states and answers the page sees, along with what the server and the work directory saw. SetUp
 * registers the shared routes, starts the runtime and installs a script recorder that files events
 * under a name. A test then runs a script, usually steps frames with waitFor until the recorder
 * shows the wanted event, and reads results back as script expressions. Server handlers run on
 * other threads and meet the test through an atomic release flag and mutex-guarded fields.
 */
#include "tests/web/loader/ScriptRequestTestFixture.h"

#include "platform/loop/DisplayLink.h"
#include "platform/loop/RunLoop.h"
#include "runtime/core/AsyncTaskSystem.h"
#include "runtime/core/NativeContext.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// Collects what each request told the page, by name.
const char* kXhrRecorder = R"(
var seen = {};
function track(name, request) {
    var record = seen[name] = { events: [], states: [] };
    ["readystatechange", "progress", "load", "error", "timeout"].forEach(function (type) {
        request.addEventListener(type, function (event) {
            record.events.push(type);
            if (type === "readystatechange")
                record.states.push(request.readyState);
            if (type === "error")
                record.error = event.error;
        });
    });
    return request;
}
)";

class XHRTest : public ScriptRequestFixture {
protected:
    // The base SetUp comes first because startRuntime works on the options and work directory it
    // resets. The recorder goes in last: run() needs the harness that startRuntime() creates, and
    // every later track() call needs the recorder.
    void SetUp() override
    {
        ScriptRequestFixture::SetUp();
        httplib::Server& server = m_server.server();
        server.Get("/game/data.json", [](const httplib::Request&, httplib::Response& response) {
            // The server keeps response headers in a multimap, so the second call adds a second
            // X-Twice line instead of replacing the first.
            response.set_header("X-Twice", "1");
            response.set_header("X-Twice", "2");
            response.set_content("{\"a\":1}", "application/json");
        });
        server.Get("/game/missing.json", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("not here", "text/plain");
        });
        server.Get("/game/bytes.bin", [](const httplib::Request&, httplib::Response& response) {
            // The length is given explicitly because the literal starts with a zero byte; the
            // constructor without a length would stop there and yield an empty string.
            response.set_content(std::string("\x00\x01\xFF", 3), "application/octet-stream");
        });
        // Held until the test lets it go, so two requests overlap for certain.
        server.Get("/game/held.txt", [this](const httplib::Request&, httplib::Response& response) {
            // The hold is bounded: 500 sleeps of 10 ms are about 5 s, after which the answer goes
            // out even if the test never set m_release. A test that fails early therefore cannot
            // block a server thread for good.
            for (int i = 0; i < 500 && !m_release.load(); ++i)
                std::this_thread::sleep_for(10ms);
            response.set_content("held body", "text/plain");
        });
        // Same path as the held GET but answered at once, so a PUT can finish while the GETs are
        // still waiting.
        server.Put("/game/held.txt", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content("put " + request.body, "text/plain");
        });
        server.Get("/game/fresh.txt", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Cache-Control", "no-store");
            response.set_content("fresh", "text/plain");
        });
        // An answer that may not be stored, held until the test lets it go.
        server.Get("/game/once.txt", [this](const httplib::Request&, httplib::Response& response) {
            // The same bound of about 5 s as for held.txt.
            for (int i = 0; i < 500 && !m_release.load(); ++i)
                std::this_thread::sleep_for(10ms);
            response.set_header("Cache-Control", "no-store");
            // The last character is two bytes in UTF-8, so the answer is 10 characters as text but
            // 11 bytes as a buffer.
            response.set_content("new body \xC3\xA9", "text/plain; charset=utf-8");
        });
        server.Post("/api", [this](const httplib::Request& request, httplib::Response& response) {
            // The handler runs on a server thread while the test reads these fields on its own, so
            // both sides take m_mutex.
            std::lock_guard lock(m_mutex);
            m_body = request.body;
            m_header = request.get_header_value("X-Twice");
            m_contentType = request.get_header_value("Content-Type");
            response.set_content("echo " + request.body, "text/plain");
        });
        startRuntime();
        run(kXhrRecorder);
    }

    // Set by the test and polled by handlers on server threads, hence atomic. Each test gets a new
    // fixture object, so it starts out false every time.
    std::atomic<bool> m_release {false};
    std::mutex m_mutex;
    // This and the next two fields hold what the last POST to /api carried; a later POST
    // overwrites them. Read them under m_mutex.
    std::string m_body;
    std::string m_header;
    std::string m_contentType;
};

TEST_F(XHRTest, AsynchronousGet)
{
    run("var x = track('a', new XMLHttpRequest()); x.open('GET', 'data.json'); x.send();");
    // Read before any frame is stepped: the single state 1 comes from open(), and send() has
    // delivered nothing yet.
    EXPECT_EQ(text("seen.a.states.join()"), "1");
    ASSERT_TRUE(waitFor("seen.a.events.indexOf('load') >= 0"));
    EXPECT_EQ(text("seen.a.states.join()"), "1,2,3,4");
    // Read together with the states, the order is 1, 2, 3, then progress, then 4, then load.
    EXPECT_EQ(text("seen.a.events.join()"),
              "readystatechange,readystatechange,readystatechange,progress,readystatechange,load");
    EXPECT_EQ(number("x.status"), 200);
    EXPECT_EQ(text("x.responseText"), "{\"a\":1}");
    EXPECT_EQ(text("x.getResponseHeader('Content-Type')"), "application/json");
    // A header the server sent twice reads as one joined value.
    EXPECT_EQ(text("x.getResponseHeader('X-Twice')"), "1, 2");
    // Each line in the list has no space after the colon and ends in CR LF, unlike the joined
    // value itself, which has a space after its comma.
    EXPECT_NE(text("x.getAllResponseHeaders()").find("X-Twice:1, 2\r\n"), std::string::npos);
}

TEST_F(XHRTest, SynchronousGetAnswersBeforeSendReturns)
{
    // afterSend is taken inside the same script, so no frame can run between send() and the
    // reading; the answer must already be there.
    run("var x = track('a', new XMLHttpRequest()); x.open('GET', 'data.json', false); x.send();"
        "var afterSend = x.readyState;");
    EXPECT_EQ(number("afterSend"), 4);
    EXPECT_EQ(text("x.responseText"), "{\"a\":1}");
    // A synchronous request skips state 2 and goes from 1 straight to 3 and 4.
    EXPECT_EQ(text("seen.a.states.join()"), "1,3,4");
    // Status stays 0 for a synchronous request even though its body arrived. The method test
    // further down expects the same, 200 when asynchronous and 0 when not.
    EXPECT_EQ(number("x.status"), 0);
}

TEST_F(XHRTest, PostSendsTheBodyAndJoinedRequestHeaders)
{
    run("var x = track('a', new XMLHttpRequest()); x.open('POST', '" + m_server.url("/api")
        + "');"
          "x.setRequestHeader('X-Twice', 1); x.setRequestHeader('X-Twice', 2); x.send('k=v');");
    ASSERT_TRUE(waitFor("seen.a.events.indexOf('load') >= 0"));
    EXPECT_EQ(text("x.responseText"), "echo k=v");
    std::lock_guard lock(m_mutex);
    EXPECT_EQ(m_body, "k=v");
    // Both values must arrive as one header line. Sent as two lines, get_header_value() would
    // return only the first, "1".
    EXPECT_EQ(m_header, "1, 2");
}

TEST_F(XHRTest, NotFoundIsLoggedAndStillLoads)
{
    run("var x = track('a', new XMLHttpRequest()); x.open('GET', 'missing.json'); x.send();");
    // Waits for either outcome, so a wrong error event shows up at once in the next check instead
    // of as a 60 s timeout.
    ASSERT_TRUE(waitFor("seen.a.events.indexOf('load') >= 0 || seen.a.events.indexOf('error') >= 0"));
    EXPECT_EQ(text("seen.a.events.indexOf('load') >= 0 ? 'load' : 'error'"), "load") << text("JSON.stringify(seen)");
    EXPECT_EQ(text("x.responseText"), "not here");
    EXPECT_EQ(number("x.status"), 404);
    // The log names the URL as the script wrote it, relative, not the resolved one.
    EXPECT_GE(m_harness->countLogLines("Downloading missing.json FAILED. errorCode: 404"), 1u);
}

TEST_F(XHRTest, OverlappingGetsShareOneRequestWhileAPutGoesOnItsOwn)
{
    run("var a = track('a', new XMLHttpRequest()); a.open('GET', 'held.txt'); a.send();"
        "var b = track('b', new XMLHttpRequest()); b.open('GET', 'held.txt'); b.send();"
        "var p = track('p', new XMLHttpRequest()); p.open('PUT', 'held.txt'); p.send('new');");
    // The PUT loads while m_release is still false, which shows that it neither joined the GET for
    // the same URL nor queued behind it.
    ASSERT_TRUE(waitFor("seen.p.events.indexOf('load') >= 0"));
    EXPECT_EQ(text("p.responseText"), "put new");
    m_release = true;
    ASSERT_TRUE(waitFor("seen.a.events.indexOf('load') >= 0 && seen.b.events.indexOf('load') >= 0"));
    EXPECT_EQ(text("a.responseText + '|' + b.responseText"), "held body|held body");
    EXPECT_EQ(text("seen.a.states.join() + '|' + seen.b.states.join()"), "1,2,3,4|1,2,3,4");
    EXPECT_EQ(number("b.status"), 200);
    // Two script requests, one GET at the server: b was answered from the transfer that a started.
    EXPECT_EQ(requestsTo("/game/held.txt", "GET"), 1u);
    EXPECT_EQ(requestsTo("/game/held.txt", "PUT"), 1u);
}

// Every file below the work directory with its bytes.
std::map<std::string, std::string> filesBelow(const std::string& root)
{
    // Keyed by full path with the file's bytes as value, so comparing two snapshots with ==
    // catches an added, a removed and a changed file alike.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

TEST_F(XHRTest, AnswerThatMayNotBeStoredLeavesTheCacheAsItWasAndReachesEveryJoinedRequest)
{
    // An earlier answer stored with a validator, no longer fresh: the request goes out.
    std::string url = m_server.url("/game/once.txt");
    // Resolving the URL tells where the cache keeps its answer, so the test can plant an entry
    // exactly there.
    ResolvedResource entry;
    ASSERT_TRUE(m_network->resourceLocator()->resolve(url, &entry));
    // writeWork() puts m_work in front of the name it is given, so that prefix is cut off the
    // resolved path first.
    writeWork(entry.path.substr(m_work.size()), "old");
    HttpResponseHeader headers;
    headers.add("ETag", "\"1\"");
    headers.add("Cache-Control", "no-cache");
    ASSERT_TRUE(m_network->resourceLocator()->saveHeaders(entry.path, url, headers, 200));
    std::map<std::string, std::string> stored = filesBelow(m_work);
    // One file is the body written above, the other holds the headers from saveHeaders(). Checking
    // the count makes sure the snapshot really covers both.
    ASSERT_EQ(stored.size(), 2u);

    // Two requests joined into one transfer, each with its own response type.
    run("var a = track('a', new XMLHttpRequest()); a.open('GET', 'once.txt'); a.send();"
        "var b = track('b', new XMLHttpRequest()); b.responseType = 'arraybuffer'; b.open('GET', 'once.txt');"
        "b.send();");
    // Released only after both requests were made in one script run, so b finds a's transfer still
    // open and can join it.
    m_release = true;
    ASSERT_TRUE(waitFor("seen.a.events.indexOf('load') >= 0 && seen.b.events.indexOf('load') >= 0"));
    EXPECT_EQ(text("a.responseText"), "new body \xC3\xA9");
    // Eleven bytes: nine for "new body " and then 195,169 for the accented letter. Request a reads
    // the same transfer as decoded text, so each joined request converts the answer by its own
    // responseType.
    EXPECT_EQ(text("Array.prototype.join.call(new Uint8Array(b.response))"),
              "110,101,119,32,98,111,100,121,32,195,169");
    EXPECT_EQ(text("seen.a.events.join()"),
              "readystatechange,readystatechange,readystatechange,progress,readystatechange,load");
    EXPECT_EQ(text("seen.a.states.join() + '|' + seen.b.states.join()"), "1,2,3,4|1,2,3,4");
    EXPECT_EQ(requestsTo("/game/once.txt"), 1u);
    // No body, no headers, no temporary file: the stored entry is exactly as it was.
    EXPECT_EQ(filesBelow(m_work), stored);
}

TEST_F(XHRTest, ArrayBufferResponse)
{
    run("var x = track('a', new XMLHttpRequest()); x.responseType = 'arraybuffer';"
        "x.open('GET', 'bytes.bin'); x.send();");
    ASSERT_TRUE(waitFor("seen.a.events.indexOf('load') >= 0"));
    EXPECT_TRUE(m_harness->boolean("x.response instanceof ArrayBuffer"));
    // The zero byte must not cut the body short, and 0xFF never occurs in valid UTF-8, so these
    // bytes would not survive a detour through text.
    EXPECT_EQ(text("Array.prototype.join.call(new Uint8Array(x.response))"), "0,1,255");
}

TEST_F(XHRTest, DeleteAndOtherTokenMethodsAreSentAndAnsweredWithTheirBody)
{
    // Sends back method, path and body separated by spaces; with an empty body the answer ends in
    // a space, as the expected strings below do.
    auto echo = [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.method + " " + request.path + " " + request.body, "text/plain");
    };
    m_server.server().Delete("/game/item", echo).Patch("/game/item", echo).Options("/game/item", echo);
    // With this route in place, a request wrongly sent as GET would get a recognisable wrong body
    // rather than a 404.
    m_server.server().Get("/game/item", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("the stored item", "text/plain");
    });
    struct Case {
        const char* method;
        const char* body;
        const char* answer;
    } cases[] = {
        {"DELETE", "d=1", "DELETE /game/item d=1"},
        {"delete", "", "DELETE /game/item "},
        {"PATCH", "p=1", "PATCH /game/item p=1"},
        {"OPTIONS", "", "OPTIONS /game/item "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        for (bool async : {true, false}) {
            // track() replaces seen.a with an empty record, so the load of the previous round
            // cannot satisfy the wait below.
            run(std::string("var x = track('a', new XMLHttpRequest()); x.open('") + c.method + "', 'item', "
                + (async ? "true" : "false") + "); x.send('" + c.body + "');");
            ASSERT_TRUE(waitFor("seen.a.events.indexOf('load') >= 0")) << text("JSON.stringify(seen)");
            EXPECT_EQ(text("x.responseText"), c.answer);
            EXPECT_EQ(number("x.status"), async ? 200 : 0);
        }
    }
    EXPECT_EQ(requestsTo("/game/item", "GET"), 0u) << "no GET, and no read of a cached GET";
    // Two table rows, "DELETE" and "delete", times asynchronous and synchronous make 4. The
    // lower-case spelling therefore reaches the server in upper case.
    EXPECT_EQ(requestsTo("/game/item", "DELETE"), 4u);
}

TEST_F(XHRTest, HeadIsAnsweredWithoutABodyAndNeverFromTheCache)
{
    // The GET runs first so that an answer for this URL has already been downloaded when the HEAD
    // is made.
    run("var g = track('g', new XMLHttpRequest()); g.open('GET', 'data.json'); g.send();");
    ASSERT_TRUE(waitFor("seen.g.events.indexOf('load') >= 0"));
    run("var x = track('a', new XMLHttpRequest()); x.open('HEAD', 'data.json'); x.send();");
    ASSERT_TRUE(waitFor("seen.a.events.indexOf('load') >= 0"));
    EXPECT_EQ(text("x.responseText"), "");
    EXPECT_EQ(number("x.status"), 200);
    // The server answers HEAD through the matching Get route but records it under its own method,
    // so the earlier GET is not counted here.
    EXPECT_EQ(requestsTo("/game/data.json", "HEAD"), 1u);
}

TEST_F(XHRTest, MethodThatIsNoTokenFailsWithoutBeingSent)
{
    // The doubled backslashes leave the escapes to the script, which turns them into a real CR LF
    // inside the method; a raw line break would break the script's string literal. Space, comma
    // and the empty string are likewise not allowed in a method token.
    const char* methods[] = {"GET\\r\\nX-Evil: 1", "GE T", "", "a,b"};
    for (const char* method : methods) {
        SCOPED_TRACE(method);
        for (bool async : {true, false}) {
            run(std::string("var x = track('a', new XMLHttpRequest()); x.open('") + method + "', 'data.json', "
                + (async ? "true" : "false") + "); x.send();");
            ASSERT_TRUE(waitFor("seen.a.events.indexOf('error') >= 0"));
            EXPECT_EQ(number("x.status"), 0);
            EXPECT_EQ(number("x.readyState"), 4);
        }
    }
    // Covers all eight rounds, four methods each asynchronous and synchronous: none of them
    // reached the server.
    EXPECT_EQ(m_server.requestCount(), 0u);
}

TEST_F(XHRTest, RootRelativeAndOtherUrlFormsLoad)
{
    m_server.server().Get("/api/echo", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("echo x=" + request.get_param_value("x"), "text/plain");
    });
    m_server.server().Get("/top.txt", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("top", "text/plain");
    });
    // Relative forms resolve against the page /game/index.html, so "../top.txt" becomes /top.txt.
    // The form starting with two slashes takes only the scheme from the page. A different x in
    // each query shows that an answer belongs to its full URL, query included.
    struct Case {
        std::string url;
        const char* answer;
    } cases[] = {
        {"/api/echo?x=1", "echo x=1"},
        {"/api/echo?x=2", "echo x=2"},
        {"../top.txt", "top"},
        {"/game/data.json", "{\"a\":1}"},
        {"//127.0.0.1:" + std::to_string(m_server.port()) + "/api/echo?x=3", "echo x=3"},
        {m_server.url("/api/echo?x=4"), "echo x=4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        for (bool async : {true, false}) {
            run("var x = track('a', new XMLHttpRequest()); x.open('GET', '" + c.url + "', " + (async ? "true" : "false")
                + "); x.send();");
            ASSERT_TRUE(waitFor("seen.a.events.indexOf('load') >= 0 || seen.a.events.indexOf('error') >= 0"));
            EXPECT_EQ(text("seen.a.events.indexOf('load') >= 0 ? 'load' : 'error'"), "load")
                << text("JSON.stringify(seen)");
            EXPECT_EQ(text("x.responseText"), c.answer);
        }
    }
}

TEST_F(XHRTest, ResponseHeaderNamesCompareWithoutRegardToCase)
{
    m_server.server().Get("/game/typed.txt", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-type", "text/x-typed");
        response.set_header("x-lower", "low");
        // The body is set directly because set_content() would write a Content-Type of its own,
        // and the odd spelling above is the point of the test.
        response.body = "typed";
    });
    run("var x = track('a', new XMLHttpRequest()); x.open('GET', 'typed.txt'); x.send();");
    ASSERT_TRUE(waitFor("seen.a.events.indexOf('load') >= 0"));
    EXPECT_EQ(text("x.getResponseHeader('Content-Type')"), "text/x-typed");
    EXPECT_EQ(text("x.getResponseHeader('content-type')"), "text/x-typed");
    EXPECT_EQ(text("x.getResponseHeader('X-Lower')"), "low");
    EXPECT_EQ(text("x.getResponseHeader('X-LOWER')"), "low");
    // A header that was not sent reads as undefined, not null; String() makes that visible as
    // text.
    EXPECT_EQ(text("String(x.getResponseHeader('X-Missing'))"), "undefined");
}

TEST_F(XHRTest, ConstantsAndAbort)
{
    EXPECT_EQ(text("[XMLHttpRequest.DONE, new XMLHttpRequest().OPENED, new XMLHttpRequest().readyState].join()"),
              "4,1,0");
    // abort() ends the request at once with the browser's events, and its answer never comes;
    // a request for the same URL made afterwards is a request of its own.
    run("var x = track('a', new XMLHttpRequest()); x.open('GET', 'held.txt'); x.send(); var ended = [];"
        "['abort', 'loadend'].forEach(function (type) { x.addEventListener(type, function () { ended.push(type); }); "
        "});"
        "x.abort(); var after = x.readyState + ' ' + x.status;"
        "var y = track('b', new XMLHttpRequest()); y.open('GET', 'held.txt'); y.send();");
    // Opens the route for both requests, so an answer to the aborted x would have its chance to
    // arrive while y is awaited.
    m_release = true;
    ASSERT_TRUE(waitFor("seen.b.events.indexOf('load') >= 0"));
    // x saw state 1 from open() and state 4 during abort(), then the abort and loadend events. By
    // the time abort() returned, readyState was back at 0 with status 0, and that last change
    // fired no event.
    EXPECT_EQ(text("seen.a.states.join() + ' ' + ended.join() + ' ' + after"), "1,4 abort,loadend 0 0");
    EXPECT_EQ(text("seen.a.events.join()"), "readystatechange,readystatechange");
    // A request that is done goes back to UNSENT without an event.
    EXPECT_EQ(text(
                  "var before = seen.b.events.length; y.abort(); y.readyState + ' ' + (seen.b.events.length - before)"),
              "0 0");
}

TEST_F(XHRTest, TimeoutEndsTheRequestAndEveryWaitingOneGetsOnlyTheEvent)
{
    // Only a has a timeout, 100 ms, far below the roughly 5 s the route holds. b has none but
    // shares a's transfer, so it ends with it.
    run("var a = track('a', new XMLHttpRequest()); a.timeout = 100; a.open('GET', 'held.txt'); a.send();"
        "var b = track('b', new XMLHttpRequest()); b.open('GET', 'held.txt'); b.send();");
    ASSERT_TRUE(waitFor("seen.a.events.indexOf('timeout') >= 0"));
    // Lets the handler return now instead of sleeping out its hold while the fixture is torn down.
    m_release = true;
    EXPECT_EQ(text("seen.a.events.join()"), "readystatechange,readystatechange,timeout");
    EXPECT_EQ(text("seen.a.states.join()"), "1,4");
    // Only a, whose timeout ran out, moves to state 4. The waiting b gets the bare timeout event
    // and stays at state 1.
    EXPECT_EQ(text("seen.b.events.join()"), "readystatechange,timeout");
    EXPECT_EQ(number("b.readyState"), 1);
}

TEST_F(XHRTest, BlobBodySendsItsBytesWithItsTypeUnlessAContentTypeWasSet)
{
    struct Case {
        const char* setHeader;
        const char* contentType;
    } cases[] = {{"", "text/x-game"}, {"x.setRequestHeader('content-TYPE', 'text/plain');", "text/plain"}};
    // The second row spells the header name in mixed case: it must still count as Content-Type and
    // keep the blob's own type from being used.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType);
        run(std::string("var x = track('a', new XMLHttpRequest()); x.open('POST', '") + m_server.url("/api") + "');"
            + c.setHeader + "x.send(new Blob(['k=\u00e9', new Uint8Array([33])], { type: 'text/x-game' }));");
        ASSERT_TRUE(waitFor("seen.a.events.indexOf('load') >= 0"));
        // The lock lives for one loop round only; held any longer, it would block the handler of
        // the next POST.
        std::lock_guard lock(m_mutex);
        // The Blob joins its parts as bytes: "k=" and the two UTF-8 bytes of the accented letter,
        // then the byte 33, which is "!".
        EXPECT_EQ(m_body, "k=\xC3\xA9!");
        EXPECT_EQ(m_contentType, c.contentType);
    }
}

// A page that adds a cache-busting counter to every request leaves nothing behind per request:
// the locator's tables start over at their limit and no request record outlives its answer,
// while a URL downloaded since is still answered from its body without the server.
TEST_F(XHRTest, EverNewUrlsLeaveNoRecordPerRequest)
{
    constexpr int kLimit = 64;
    // 327 requests overrun a limit of 64 several times, and the extra 7 keep the run from ending
    // exactly on a multiple of it.
    constexpr int kRequests = 5 * kLimit + 7;
    ResourceLocator::setRememberedUrlLimitForTesting(kLimit);
    // The limit is static and outlives the test, so a destructor puts it back; that also works
    // when a failing ASSERT returns early.
    struct Restore {
        ~Restore() { ResourceLocator::setRememberedUrlLimitForTesting(0); }
    } restore;

    // Sixteen chains run side by side, each starting its next request when one ends, so at most 16
    // are open at a time. started++ numbers the URLs from t=0 to t=326. An error counts as done
    // too, so a failure ends the wait and then shows up as a missing body.
    run("var total = " + std::to_string(kRequests) + ";" + R"(
        var load = { done: 0, bodies: 0, started: 0 };
        function next() {
            if (load.started === total)
                return;
            var x = new XMLHttpRequest();
            x.open('GET', 'data.json?t=' + load.started++);
            x.onload = function () {
                load.bodies += x.responseText === '{"a":1}';
                ++load.done;
                next();
            };
            x.onerror = function () { ++load.done; next(); };
            x.send();
        }
        for (var i = 0; i < 16; ++i)
            next();
    )");
    ASSERT_TRUE(waitFor("load.done === total", 120s)) << number("load.done");
    EXPECT_EQ(number("load.bodies"), kRequests);
    ResourceLocator& locator = *m_network->resourceLocator();
    EXPECT_LE(locator.memoSize(), std::size_t(kLimit));
    EXPECT_LE(locator.downloadedSize(), std::size_t(kLimit));
    EXPECT_EQ(m_network->queue().runningCount(), 0u);

    // The path is compared without its query, so all 327 different URLs count together, and none
    // was answered without the server.
    EXPECT_EQ(requestsTo("/game/data.json"), std::size_t(kRequests));
    // The last URL was downloaded after the tables last started over: its body answers.
    run("var again = track('again', new XMLHttpRequest()); again.open('GET', 'data.json?t="
        + std::to_string(kRequests - 1) + "'); again.send();");
    ASSERT_TRUE(waitFor("seen.again.events.indexOf('load') >= 0"));
    EXPECT_EQ(text("again.responseText"), "{\"a\":1}");
    EXPECT_EQ(requestsTo("/game/data.json"), std::size_t(kRequests));
}

TEST_F(XHRTest, ASequentialChainIsNotPacedByTheDisplay)
{
    // A display link stands ready to run the frames, and answers that arrive between frames are
    // drained on the next turn of the loop, as the player arranges it. No refresh ever comes:
    // a chain paced by the display would never end, whatever the machine's speed.
    platform::RunLoop& loop = platform::RunLoop::main();
    loop.bindToCurrentThread();
    loop.resetForTesting();
    platform::DisplayLink::setStepped(true);
    int frames = 0;
    // The callback holds a reference to the local frames, so the link has to be invalidated before
    // this function returns.
    auto link = platform::DisplayLink::create([this, &frames](platform::DisplayLink&) {
        ++frames;
        m_harness->step();
    });
    link->addToMainLoop();
    AsyncTaskSystem* tasks = m_harness->context().asyncTaskSystem();
    ASSERT_NE(tasks, nullptr);
    // The drain only posts the update to the main loop instead of running it on the spot, so
    // answers are handled in a later turn and not inside the call that asked for it.
    tasks->setDrainRequest([tasks] { platform::dispatchMain([tasks] { tasks->update(0); }); });

    // Strictly one after the other: each request is made in the onload of the one before. The
    // growing n gives 200 different URLs, done counts every load, and bodies only those with the
    // right status and text.
    run(R"(
        var chain = { done: 0, bodies: 0, started: Date.now(), ms: 0 };
        function next() {
            var x = new XMLHttpRequest();
            x.open('GET', 'fresh.txt?n=' + chain.done);

            x.onload = function () {
                if (x.status === 200 && x.responseText === 'fresh')
                    ++chain.bodies;
                if (++chain.done < 200)
                    next();
                else
                    chain.ms = Date.now() - chain.started;
            };
            x.send();
        }
        next();
    )");
    // The wait is only a safety net: with no frame, a paced chain stops at its first answer.
    bool done = loop.runUntil([this] { return m_harness->boolean("chain.done === 200"); }, 600s);
    // Everything global is undone before the first ASSERT below, since that returns on failure and
    // would leave the stepped display mode and the drain request in place for later tests.
    link->invalidate();
    tasks->setDrainRequest({});
    platform::DisplayLink::setStepped(false);
    loop.resetForTesting();
    EXPECT_EQ(frames, 0);
    ASSERT_TRUE(done) << number("chain.done") << " requests done";
    EXPECT_EQ(number("chain.bodies"), 200);
}

} // namespace
