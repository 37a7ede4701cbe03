/*
 * Drives the script side of resource loading, from ostrel_native calls in a running script engine
 * to a local HTTP server and back. A recorder object logs callbacks in script arrays and objects,
 * and the tests step the runtime until an expected entry appears, then compare the log, the
 * results and what the server received. Requests are covered first: methods, argument forms,
 * headers, bodies, failures and aborts. Reads of local files, archives and require follow, with
 * the limits on what a script may reach. Server handlers run on the server's threads, so values
 * they store are shared under a mutex.
 */
#include "tests/web/loader/ScriptRequestTestFixture.h"

#include "runtime/web/loader/ScriptRequest.h"

#include "tests/core/fixtures/ZipBuilder.h"

#include <atomic>
#include <mutex>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// Records every answer of a script callback object under a name.
const char* kRecorder = R"(
var events = [];
var answers = {};
function recorder(name) {
    answers[name] = {};
    return {
        onHeader: function (headers, status) { events.push(name + " header " + status); answers[name].headers = headers; },
        onSuccess: function (url, result) {
            events.push(name + " success");
            answers[name].url = url;
            answers[name].result = result;
            answers[name].arguments = arguments.length;
        },
        onError: function (text) { events.push(name + " error"); answers[name].error = text; },
        onTimeout: function (text) { events.push(name + " timeout"); answers[name].timeout = text; },
        onAbort: function () { events.push(name + " abort"); }
    };
}
)";

// Adds the server routes used by several tests and loads the recorder into the script engine.
// Tests that need another route register it themselves before sending a request to it.
class ScriptRequestTest : public ScriptRequestFixture {
protected:
    void SetUp() override
    {
        ScriptRequestFixture::SetUp();
        m_server.server().Get("/game/data.txt", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("hello data", "text/plain");
        });
        // Runs on a server thread while the test thread may read the two members, hence the lock.
        // The answer carries the body's length, so a test can tell from the script side how many
        // bytes arrived.
        m_server.server().Post("/api", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            m_postedBody = request.body;
            m_postedHeader = request.get_header_value("X-Token");
            response.set_content("posted " + std::to_string(request.body.size()), "text/plain");
        });
        // The two names differ only in case and so are one header to HTTP, sent on two lines.
        // X-Single is the control that must stay as it is.
        m_server.server().Get("/paired", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("X-Pair", "a");
            response.set_header("x-pair", "b");
            response.set_header("X-Single", "c");
            response.set_content("paired", "text/plain");
        });
        // Announces 1 MiB but sends it in pieces of 4096 bytes with 20 ms before each. That makes
        // 256 pieces and more than five seconds, long enough to abort a request whose headers have
        // already arrived.
        m_server.server().Get("/slow", [](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(1 << 20, "application/octet-stream",
                                          [](size_t offset, size_t, httplib::DataSink& sink) {
                                              std::this_thread::sleep_for(20ms);
                                              static const std::string piece(4096, 'x');
                                              return offset < (1u << 20) && sink.write(piece.data(), piece.size());
                                          });
        });
        // The recorder can only be run once the runtime exists, so the start comes before it.
        startRuntime();
        run(kRecorder);
    }

    // Guards the two strings below, written by the /api handler and read by the tests.
    std::mutex m_mutex;
    std::string m_postedBody;
    std::string m_postedHeader;
};

// Four methods have a code of their own, matched without regard to case; any other valid HTTP
// token shares code 7. Whatever is no token is refused before a request line could be built from
// it: empty text, blanks, line breaks, separators, NUL and bytes outside ASCII.
TEST_F(ScriptRequestTest, MethodCodesIgnoreCaseAndRefuseWhatIsNoToken)
{
    // The method is a std::string so that the row with an embedded NUL keeps its five bytes; as a
    // plain C string it would end at "get" and count as valid.
    struct Case {
        std::string method;
        std::int32_t code;
    } cases[] = {
        {"get", 0},
        {"GET", 0},
        {"Post", 4},
        {"head", 3},
        {"PUT", 6},
        {"PATCH", 7},
        {"delete", 7},
        {"OPTIONS", 7},
        {"M-SEARCH", 7},
        {"X_Custom.1~!", 7},
        {"", kRefusedMethod},
        {"GE T", kRefusedMethod},
        {" GET", kRefusedMethod},
        {"GET\r\nX-Evil: 1", kRefusedMethod},
        {"GET\n", kRefusedMethod},
        {"a,b", kRefusedMethod},
        {"a:b", kRefusedMethod},
        {"(get)", kRefusedMethod},
        {"a/b", kRefusedMethod},
        {"\"get\"", kRefusedMethod},
        {std::string("get\0x", 5), kRefusedMethod},
        {"caf\xC3\xA9", kRefusedMethod},
    };
    for (const Case& c : cases)
        EXPECT_EQ(methodCode(c.method), c.code) << c.method;
}

// Answers every request with id 5 and keeps what it was asked, without sending anything.
class RecordingNetwork final : public INetwork {
public:
    bool start() override { return true; }
    void update(float) override { }
    void pause() override { }
    void resume() override { }
    void stop() override { }
    // Takes ownership of both arguments, so the callback is destroyed on return without having
    // been answered. Script callbacks therefore stay silent in tests that use this network.
    std::int32_t requestAsync(std::unique_ptr<RequestInfo> info, std::unique_ptr<IRequestCallback>) override
    {
        // Joins URL, method code, body, binary flag and timeout with bars: "u|4|body|1|300" is a
        // binary POST with a timeout of 300.
        requests.push_back(info->url + "|" + std::to_string(info->method) + "|"
                           + std::string(reinterpret_cast<const char*>(info->body.data()), info->body.size()) + "|"
                           + std::to_string(info->binary) + "|" + std::to_string(info->timeout));
        return 5;
    }
    ResourceLocator* resourceLocator() override { return nullptr; }

    std::vector<std::string> requests;
};

// loadResource with three or six arguments, or with two, gives undefined, but only the
// two-argument and seven-argument forms leave a request behind. httpRequest reports -1 for five
// arguments or a callback that is no object.
TEST_F(ScriptRequestTest, OnlyTheTwoAndSevenArgumentFormsReachTheNetwork)
{
    RecordingNetwork network;
    // The runtime now holds a pointer to a local object, so the fixture's network has to be put
    // back before this test returns.
    m_web->setNetwork(&network);
    struct Case {
        const char* script;
        const char* result;
    } cases[] = {
        {"String(ostrel_native.loadResource('u', {}, 1))", "undefined"},
        {"String(ostrel_native.loadResource('u', 'GET', '{}', null, false, {}))", "undefined"},
        {"String(ostrel_native.loadResource('u', {}))", "undefined"},
        {"ostrel_native.loadResource('u', 'POST', '{}', 'body', true, {}, 300)", "5"},
        {"ostrel_native.httpRequest('u', 'GET', '', '', false, 'not an object', 0)", "-1"},
        {"ostrel_native.httpRequest('u', 'GET', '', '', false)", "-1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.script), c.result) << c.script;
    // The short form fills in the defaults: method code 0, no body, not binary and timeout 0. Just
    // two entries show that the other calls were turned away before the network.
    EXPECT_EQ(network.requests, (std::vector<std::string> {"u|0||0|0", "u|4|body|1|300"}));
    m_web->setNetwork(m_network.get());
}

TEST_F(ScriptRequestTest, LoadResourceAnswersThroughTheDiskCacheWithTheLocalPath)
{
    std::string url = m_server.url("/game/data.txt");
    // The two-argument form goes through the cache, so its result is the path of the stored file
    // and not the text "hello data".
    run("ostrel_native.loadResource('" + url + "', recorder('a'))");
    EXPECT_EQ(text("events.join()"), "") << "asynchronous answers never arrive within the call";
    ASSERT_TRUE(waitFor("events.indexOf('a success') >= 0"));
    EXPECT_EQ(text("events.join()"), "a header 200,a success");
    EXPECT_EQ(text("answers.a.url"), url);
    std::string path = text("answers.a.result");
    // rfind with position 0 tests for a prefix: the path must start with the work directory.
    EXPECT_EQ(path.rfind(m_work, 0), 0u) << path;
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST_F(ScriptRequestTest, HttpRequestGetBypassesTheCacheAndAnswersTheBody)
{
    std::string url = m_server.url("/game/data.txt");
    // Both requests are issued in one script run for the same URL. Two hits on the server show
    // that they are neither merged nor answered from the cache.
    run("ostrel_native.httpRequest('" + url
        + "', 'GET', '', null, false, recorder('a'), 0);"
          "ostrel_native.httpRequest('"
        + url + "', 'GET', '', null, false, recorder('b'), 0);");
    ASSERT_TRUE(waitFor("events.indexOf('a success') >= 0 && events.indexOf('b success') >= 0"));
    EXPECT_EQ(text("answers.a.result"), "hello data");
    EXPECT_EQ(text("answers.b.result"), "hello data");
    EXPECT_EQ(requestsTo("/game/data.txt"), 2u);
}

TEST_F(ScriptRequestTest, RepeatedResponseHeadersReachScriptAsOneJoinedMember)
{
    run("ostrel_native.httpRequest('" + m_server.url("/paired") + "', 'GET', '', null, false, recorder('a'), 0)");
    ASSERT_TRUE(waitFor("events.indexOf('a success') >= 0"));
    // Which of the two spellings survives is left open, so the member is looked up without regard
    // to case. There must be exactly one, with the values joined in the order sent.
    run("var pairs = Object.keys(JSON.parse(answers.a.headers)).filter(function (name) {"
        "  return name.toLowerCase() === 'x-pair'; });");
    EXPECT_EQ(number("pairs.length"), 1);
    EXPECT_EQ(text("JSON.parse(answers.a.headers)[pairs[0]]"), "a, b");
    EXPECT_EQ(text("JSON.parse(answers.a.headers)['X-Single']"), "c");
}

TEST_F(ScriptRequestTest, PostSendsItsBodyAndHeaders)
{
    // The method is given in lower case on purpose. The body "k=v&n=1" has seven bytes, which is
    // the 7 in the expected answer.
    run("var id = ostrel_native.httpRequest('" + m_server.url("/api")
        + "', 'post', JSON.stringify({'X-Token': 'abc'}), 'k=v&n=1', false, recorder('a'), 0)");
    EXPECT_GE(number("id"), 0);
    ASSERT_TRUE(waitFor("events.indexOf('a success') >= 0"));
    EXPECT_EQ(text("answers.a.result"), "posted 7");
    // The answer has arrived, but the members are still written under this lock on a server
    // thread, so they are read under it as well.
    std::lock_guard lock(m_mutex);
    EXPECT_EQ(m_postedBody, "k=v&n=1");
    EXPECT_EQ(m_postedHeader, "abc");
}

TEST_F(ScriptRequestTest, BinaryBodiesSendEveryByteOfTheView)
{
    // Two 32-bit floats take 8 bytes. Sending the view's length instead of its byte length would
    // give 2.
    run("ostrel_native.httpRequest('" + m_server.url("/api")
        + "', 'POST', '', new Float32Array([1, 2]), true, recorder('a'), 0)");
    ASSERT_TRUE(waitFor("events.indexOf('a success') >= 0"));
    // The binary flag works in both directions: the body is sent as raw bytes and the answer comes
    // back as an ArrayBuffer, which has to be decoded before it can be compared.
    EXPECT_TRUE(m_harness->boolean("answers.a.result instanceof ArrayBuffer"));
    EXPECT_EQ(text("String.fromCharCode.apply(null, new Uint8Array(answers.a.result))"), "posted 8");
    std::lock_guard lock(m_mutex);
    EXPECT_EQ(m_postedBody.size(), 8u);
}

TEST_F(ScriptRequestTest, HeaderLinesCannotBeForged)
{
    // The doubled backslashes leave the escapes to the script engine, so the header value really
    // contains a line break. Such a header is dropped whole and not cut at the break, while its
    // valid neighbour is still sent.
    run("ostrel_native.httpRequest('" + m_server.url("/api")
        + "', 'POST', JSON.stringify({'X-Token': 'a\\r\\nX-Evil: 1', 'X-Ok': 'yes'}), 'b', false, recorder('a'), 0)");
    ASSERT_TRUE(waitFor("events.indexOf('a success') >= 0"));
    HttpTestServer::Request request = m_server.lastRequest("/api");
    // Absence of x-evil alone would not be enough: x-token must be missing too, which shows that
    // no shortened value went out in its place.
    EXPECT_EQ(request.headers.count("x-evil"), 0u);
    EXPECT_EQ(request.headers.count("x-token"), 0u);
    EXPECT_EQ(request.headers["x-ok"], "yes");
}

// Header texts come from the page: one nested past the bound is no header object, and the
// request goes without any header of it, however deep the text.
TEST_F(ScriptRequestTest, DeeplyNestedHeaderTextsSendTheRequestWithoutThem)
{
    // The four texts are a bare array 300000 levels deep, an object with a valid header beside
    // such an array, 300000 brackets that are never closed, and the same object with only 300
    // levels. Even 300 is past the bound, and then the valid X-Token beside it is not sent either.
    run("function deep(n) { return new Array(n + 1).join('[') + '1' + new Array(n + 1).join(']'); }"
        "var texts = [deep(300000), '{\"X-Token\":\"abc\",\"x\":' + deep(300000) + '}',"
        "  new Array(300001).join('['), '{\"X-Token\":\"abc\",\"x\":' + deep(300) + '}'];"
        "texts.forEach(function (headers, i) {"
        "  ostrel_native.httpRequest('"
        + m_server.url("/api")
        + "', 'POST', headers, 'b' + i, false,"
          "    recorder('r' + i), 0); });");
    // Waits for the four answers, because a refused header text must not stop the request itself.
    ASSERT_TRUE(waitFor("[0, 1, 2, 3].every(function (i) { return events.indexOf('r' + i + ' success') >= 0; })"));
    EXPECT_EQ(requestsTo("/api", "POST"), 4u);
    for (const HttpTestServer::Request& request : m_server.requests())
        EXPECT_EQ(request.headers.count("x-token"), 0u) << request.path;
}

// DELETE and PATCH have no code of their own, so the method's name has to travel with the request.
// The handlers echo what they received, which shows the name and the body at the far end.
TEST_F(ScriptRequestTest, AnyTokenMethodIsSentAsGivenAndEchoed)
{
    m_server.server().Delete("/game/item", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.method + " " + request.body, "text/plain");
    });
    m_server.server().Patch("/game/item", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.method + " " + request.body, "text/plain");
    });
    std::string url = m_server.url("/game/item");
    // One DELETE is written in lower case and goes through loadResource, yet the server sees it in
    // upper case.
    run("var d = ostrel_native.httpRequest('" + url
        + "', 'DELETE', '', '', false, recorder('d'), 0);"
          "ostrel_native.loadResource('"
        + url
        + "', 'delete', '', '', false, recorder('l'), 0);"
          "ostrel_native.httpRequest('"
        + url + "', 'PATCH', '', 'p=1', false, recorder('p'), 0);");
    EXPECT_GE(number("d"), 0);
    ASSERT_TRUE(waitFor("['d', 'l', 'p'].every(function (n) { return events.indexOf(n + ' success') >= 0; })"))
        << text("events.join()");
    // The blank after DELETE is the separator of the echo followed by an empty body.
    EXPECT_EQ(text("answers.d.result"), "DELETE ");
    EXPECT_EQ(text("answers.l.result"), "DELETE ");
    EXPECT_EQ(text("answers.p.result"), "PATCH p=1");
    // Both DELETE requests must reach the server, also the one made through loadResource.
    EXPECT_EQ(requestsTo("/game/item", "DELETE"), 2u);
    EXPECT_EQ(requestsTo("/game/item", "PATCH"), 1u);
}

TEST_F(ScriptRequestTest, MethodThatIsNoTokenIsRefusedWithTheErrorAnswerAndNeverSent)
{
    std::string url = m_server.url("/game/data.txt");
    // The backslashes are doubled so that the script literal contains the escapes and the engine
    // turns them into a real line break.
    const char* methods[] = {"GET\\r\\nX-Evil: 1", "GE T", "", "a,b"};
    for (const char* method : methods) {
        SCOPED_TRACE(method);
        // The log is emptied for each method, otherwise the error of the previous round would
        // satisfy the wait below.
        run("events = []; var id = ostrel_native.httpRequest('" + url + "', '" + method
            + "', '', 'x', false, recorder('a'), 0)");
        // The returned id says at once that nothing was started, but the error callback still
        // comes in a later frame, as it does for other asynchronous answers. Its JSON names the
        // URL, with an empty path and code 0.
        EXPECT_EQ(number("id"), -1);
        EXPECT_EQ(text("events.join()"), "");
        ASSERT_TRUE(waitFor("events.length > 0"));
        EXPECT_EQ(text("events.join()"), "a error");
        EXPECT_EQ(text("answers.a.error"), "{\"url\":\"" + url + "\",\"path\":\"\",\"code\":0}");
    }
    // The synchronous form has to deliver the same error before the call returns, so the log is
    // checked without a wait.
    run("events = []; ostrel_native.loadResourceSync('" + url + "', 'GE T', '', '', false, recorder('s'), 0)");
    EXPECT_EQ(text("events.join()"), "s error");
    // A few frames give a wrongly queued request the chance to reach the server before the count
    // is taken.
    m_harness->step(3);
    EXPECT_EQ(m_server.requestCount(), 0u);
}

TEST_F(ScriptRequestTest, NetworkFailuresReachScriptAsTheirErrorJson)
{
    // The route redirects to itself, so the download can end only by giving up; its last status is
    // then 302.
    m_server.server().Get("/game/loop", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/game/loop", 302);
    });
    // Set up before the request that goes to /stall, where the answer is held back so that the
    // timeout of 300 decides how the request ends.
    HeldAnswer stalled(m_server, "/stall");
    std::string loop = m_server.url("/game/loop");
    std::string stall = m_server.url("/stall");
    run("ostrel_native.loadResource('" + loop
        + "', recorder('loop'));"
          "ostrel_native.httpRequest('"
        + stall + "', 'GET', '', null, false, recorder('stall'), 300);");
    // Two different callbacks are expected: the redirect loop ends in onError, the stalled request
    // in onTimeout.
    ASSERT_TRUE(waitFor("events.indexOf('loop error') >= 0 && events.indexOf('stall timeout') >= 0"));
    // A cached download that failed names the cache file it was to fill and the last status.
    run("var loopError = JSON.parse(answers.loop.error);");
    EXPECT_EQ(text("Object.keys(loopError).join()"), "url,path,code");
    EXPECT_EQ(text("loopError.url"), loop);
    EXPECT_EQ(text("loopError.path").rfind(m_work, 0), 0u) << text("loopError.path");
    EXPECT_EQ(number("loopError.code"), 302);
    // httpRequest fills no cache file and no status had arrived, so the path is empty and the code
    // 0.
    EXPECT_EQ(text("answers.stall.timeout"), "{\"url\":\"" + stall + "\",\"path\":\"\",\"code\":0}");
}

// Without an object to answer to, both functions return -1, for a number as well as for null, and
// the server sees no request.
TEST_F(ScriptRequestTest, WithoutACallbackObjectNothingIsSent)
{
    EXPECT_EQ(number("ostrel_native.httpRequest('" + m_server.url("/api") + "', 'POST', '', 'b', false, 5, 0)"), -1);
    EXPECT_EQ(number("ostrel_native.loadResource('" + m_server.url("/api") + "', 'get', '', null, false, null, 0)"),
              -1);
    m_harness->step(3);
    EXPECT_EQ(m_server.requestCount(), 0u);
}

TEST_F(ScriptRequestTest, AbortEndsARunningRequestWithOnAbort)
{
    // The binary flag is set here, but the result does not matter, since the body is never
    // completed.
    run("var id = ostrel_native.httpRequest('" + m_server.url("/slow") + "', 'get', '', null, true, recorder('a'), 0)");
    ASSERT_GE(number("id"), 0);
    // The abort has to hit a request that is already receiving its body, so the test waits for the
    // header callback first.
    ASSERT_TRUE(waitFor("events.indexOf('a header 200') >= 0"));
    // The id -1, which refused calls return, must be accepted without touching the running
    // request.
    run("ostrel_native.abortNetworkTask(-1); ostrel_native.abortNetworkTask(id)");
    ASSERT_TRUE(waitFor("events.indexOf('a abort') >= 0"));
    // Further frames would bring out a late success or error; after onAbort the log has to stay as
    // it is.
    m_harness->step(5);
    EXPECT_EQ(text("events.join()"), "a header 200,a abort");
}

TEST_F(ScriptRequestTest, ReadResourceTextAndBytes)
{
    // The file has 12 bytes: three of the UTF-8 byte order mark and nine of text.
    writeWork("res/bom.txt", "\xEF\xBB\xBFwith mark");
    // The length is given because the literal contains a NUL, at which a conversion from a C
    // string would stop after two bytes.
    writeWork("res/nul.bin", std::string("ab\0cd", 5));
    // The third argument chooses text with 0 and an ArrayBuffer with 1. The last one is false, so
    // the callbacks run within the call and the results can be checked straight away.
    run("var got = {};"
        "function reader(name) { return { onSuccess: function (v) { got[name] = v; },"
        "                                 onError: function (e) { got[name] = 'error:' + e; } }; }"
        "ostrel_native.readResource('"
        + m_work
        + "res/bom.txt', reader('text'), 0, false);"
          "ostrel_native.readResource('"
        + m_work
        + "res/bom.txt', reader('bytes'), 1, false);"
          "ostrel_native.readResource('"
        + m_work
        + "res/nul.bin', reader('nul'), 0, false);"
          "ostrel_native.readResource('"
        + m_work
        + "res/nul.bin', reader('whole'), 1, false);"
          "ostrel_native.readResource('"
        + m_work + "res/missing.txt', reader('missing'), 0, false);");
    // The mark is removed when the file is read as text and kept when it is read as bytes, where
    // the first byte is still 0xEF and the length 12.
    EXPECT_EQ(text("got.text"), "with mark");
    EXPECT_EQ(number("new Uint8Array(got.bytes)[0]"), 0xEF);
    EXPECT_EQ(number("got.bytes.byteLength"), 12);
    EXPECT_EQ(text("got.nul"), std::string("ab\0cd", 5)) << "every byte, NULs too";
    EXPECT_EQ(number("got.whole.byteLength"), 5);
    // A missing file calls onError with an empty text, which leaves just the prefix added by the
    // script.
    EXPECT_EQ(text("got.missing"), "error:");
}

TEST_F(ScriptRequestTest, AsynchronousReadAnswersInALaterFrame)
{
    writeWork("later.txt", "later");
    run("var got = null; ostrel_native.readResource('" + m_work
        + "later.txt', { onSuccess: function (v) { got = v; } }, 0, true)");
    // With the last argument true, the callback must not run inside the call, even though the file
    // is there and could be read at once.
    EXPECT_TRUE(m_harness->boolean("got === null"));
    ASSERT_TRUE(waitFor("got !== null"));
    EXPECT_EQ(text("got"), "later");
}

TEST_F(ScriptRequestTest, ReadsStayInsideTheGame)
{
    // Lies beside the work directory and not in it. The file really exists, so an error below
    // means the read was refused and not that nothing was found.
    std::string outside = m_container.path() + "/outside.txt";
    FILE* file = std::fopen(outside.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("secret", file);
    std::fclose(file);
    std::filesystem::create_symlink(outside, m_work + "link.txt");
    // The same file is tried in three ways: by its absolute path, by climbing out of the work
    // directory, and through a link whose own path looks harmless.
    run("var got = {};"
        "function reader(name) { return { onSuccess: function (v) { got[name] = v; },"
        "                                 onError: function (e) { got[name] = 'error'; } }; }"
        "ostrel_native.readResource('"
        + outside
        + "', reader('absolute'), 0, false);"
          "ostrel_native.readResource('"
        + m_work
        + "../outside.txt', reader('climb'), 0, false);"
          "ostrel_native.readResource('"
        + m_work + "link.txt', reader('link'), 0, false);");
    EXPECT_EQ(text("got.absolute"), "error");
    EXPECT_EQ(text("got.climb"), "error");
    EXPECT_EQ(text("got.link"), "error");

    // Checks the path rule directly. Dot segments are folded, so "img/./a.png" becomes
    // "img/a.png", while climbing above the start, an embedded NUL and an empty path are refused.
    std::string normalised;
    EXPECT_TRUE(scriptReadablePath("img/./a.png", &normalised));
    EXPECT_EQ(normalised, "img/a.png");
    EXPECT_FALSE(scriptReadablePath("../a.png", &normalised));
    EXPECT_FALSE(scriptReadablePath(std::string("a\0b", 3), &normalised));
    EXPECT_FALSE(scriptReadablePath("", &normalised));
}

TEST_F(ScriptRequestTest, ReadResourceResolvesEveryUrlFormAgainstTheDocument)
{
    // The document is http://127.0.0.1:<port>/game/index.html; each form names a cache file.
    std::string host = "http/127.0.0.1#0A" + std::to_string(m_server.port());
    // Each file has its own text, so the answer tells which file was read: "/a" and "a" differ
    // only in the directory they start from. A query names a file below a directory ending in "#".
    struct Case {
        const char* url;
        std::string file;
        const char* body;
    } cases[] = {
        {"/a", host + "/a", "root relative"},
        {"a", host + "/game/a", "relative"},
        {"../b", host + "/b", "parent"},
        {"//other.test/a", "http/other.test/a", "scheme relative"},
        {"http://other.test/c?x=1", "http/other.test/c#/x=1", "absolute"},
        {"/api/echo?x=1", host + "/api/echo#/x=1", "root relative with a query"},
    };
    // The files are written before the first read, since the reads are answered from disk and the
    // server has no part in them.
    for (const Case& c : cases)
        writeWork(c.file, c.body);
    run("var got = {};"
        "function reader(name) { return { onSuccess: function (v) { got[name] = v; },"
        "                                 onError: function (e) { got[name] = 'error:' + e; } }; }");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Both ways of answering must resolve the URL alike. waitFor serves the two of them, as
        // the immediate answer is already there when it is called.
        for (bool asynchronous : {false, true}) {
            // The old result is deleted first; otherwise the wait would end at once on the value
            // of the previous form.
            run(std::string("delete got.x; ostrel_native.readResource('") + c.url + "', reader('x'), 0, "
                + (asynchronous ? "true" : "false") + ")");
            ASSERT_TRUE(waitFor("got.x !== undefined"));
            EXPECT_EQ(text("got.x"), c.body);
        }
    }
    // A URL whose file is not there fails with the empty error.
    run("ostrel_native.readResource('/nothing/here', reader('none'), 0, false)");
    EXPECT_EQ(text("got.none"), "error:");
}

TEST_F(ScriptRequestTest, ArchiveLoadedAfterALookupAnswersTheNamesItHolds)
{
    std::string zip = writeWork("late.zip", ZipBuilder().add("res/late.txt", "from the archive").buildString());
    // The failed lookup is part of the test: it gives the locator an answer to remember, which
    // loading the archive must then make it forget.
    run("var got = {};"
        "function reader(name) { return { onSuccess: function (v) { got[name] = v; },"
        "                                 onError: function (e) { got[name] = 'error'; } }; }"
        "ostrel_native.readResource('res/late.txt', reader('before'), 0, false);");
    EXPECT_EQ(text("got.before"), "error");
    // The read directly follows the load in one script run, so the archive has to be in effect
    // when loadArchive returns.
    run("var mounted = ostrel_native.loadArchive('" + zip
        + "');"
          "ostrel_native.readResource('res/late.txt', reader('after'), 0, false);");
    EXPECT_TRUE(m_harness->boolean("mounted === true"));
    EXPECT_EQ(text("got.after"), "from the archive");
    // Unmounting from the native side must be noticed as well, and the name goes back to failing.
    FileUtils::unmountAll();
    run("ostrel_native.readResource('res/late.txt', reader('unmounted'), 0, false);");
    EXPECT_EQ(text("got.unmounted"), "error");
}

TEST_F(ScriptRequestTest, RequireResolvesThroughTheLocator)
{
    m_server.server().Get("/game/lib.js", [](const httplib::Request&, httplib::Response& response) {
        // The lifetime makes the stored copy reusable, so that require can take the script from
        // the cache.
        response.set_header("Cache-Control", "max-age=600");
        response.set_content("var requiredValue = 42;", "application/javascript");
    });
    // Downloaded once through the cache; require then reads the cached file by its URL.
    run("ostrel_native.loadResource('lib.js', recorder('lib'))");
    // require needs the stored file at the moment it is called, so the download has to be finished
    // before it.
    ASSERT_TRUE(waitFor("events.indexOf('lib success') >= 0"));
    run("ostrel_native.require('lib.js')");
    EXPECT_EQ(number("requiredValue"), 42);
    // A path starting with a slash that names a file of the system must not be run. The refusal
    // shows up as a log line, and the script engine goes on with its earlier variables intact.
    run("ostrel_native.require('/etc/hostname')");
    EXPECT_TRUE(m_harness->boolean("typeof requiredValue === 'number'"));
    EXPECT_GE(m_harness->countLogLines("outside the game"), 1u);
}

} // namespace
