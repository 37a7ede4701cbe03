// The mini-game network tasks against loopback servers: how wx.request turns
// its options into a request and its response into an answer, downloads and
// uploads over the fs transfers, sockets over the native WebSocket, and the
// events and answer texts of each task.

#include "platform/loop/SerialQueue.h"
#include "runtime/core/StorageQuota.h"
#include "tests/ios/MiniGameFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/WebSocketTestServer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ostrel::test {
namespace {

// The tests drive the wx functions with script snippets and read the results back through script
// expressions. The fixture registers the HTTP routes, hands over the script queue, starts the game
// and then defines the script helpers. A call gets its options from rec(tag, extra), whose
// callbacks file the outcome in got[tag]; answer(tag) waits for that entry and flattens it into
// one string to compare. The socket tests add a WebSocket server and track(), which writes a
// socket's events into a shared log. Tags must differ within a test, because a wait on a reused
// tag would end at once on the old entry.
platform::SerialQueue& socketQueue()
{
    // Built on the first call and then shared by the tests of the process, so the pointer a
    // fixture stores in m_scriptQueue stays valid for as long as that fixture lives.
    static platform::SerialQueue queue("com.ostrel.jsthread");
    return queue;
}

// googletest builds a new fixture object for each test, so the HTTP server with its routes and
// request records starts afresh each time, and SetUp gives `got` a new empty object.
class MiniGameNetworkTest : public MiniGameFixture {
protected:
    void SetUp() override
    {
        MiniGameFixture::SetUp();
        auto& server = m_http.server();
        // "<method> <target> <content-type> <body>", as text.
        auto echo = [](const httplib::Request& request, httplib::Response& response) {
            // The target is echoed with its query still encoded, so a test sees the exact escapes.
            // With no content type and no body the two separators remain, which is why the
            // expected texts of plain GETs end in two spaces.
            response.set_content(request.method + " " + request.target + " " + request.get_header_value("Content-Type")
                                     + " " + request.body,
                                 "text/plain");
        };
        server.Get("/echo", echo);
        server.Post("/echo", echo);
        server.Get("/typed/json", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"a":1})", "application/json; charset=utf-8");
        });
        server.Get("/typed/html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"a":1})", "text/html");
        });
        // The body is assigned directly because set_content would also set a Content-Type, and
        // this handler means to name none.
        server.Get("/typed/none",
                   [](const httplib::Request&, httplib::Response& response) { response.body = R"({"a":1})"; });
        // The type promises JSON but the body does not parse. One case uses it to see the parse
        // failure, another to see that raw bytes are left alone.
        server.Get("/typed/broken", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("{broken", "application/json");
        });
        server.Get("/file.txt", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("file body", "text/plain");
        });
        server.Get("/missing.txt", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("gone", "text/plain");
        });
        // 716800 bytes: under the 1 MiB quota by itself, over it beside a 600 KiB file, and far
        // over the 64 KiB file limit of the disk test.
        server.Get("/700k", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(700u << 10, 'b'), "application/octet-stream");
        });
        server.Get("/slow", [](const httplib::Request&, httplib::Response& response) {
            // Long enough for the abort test to collect two quick answers while this transfer is
            // still running.
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            response.set_content("slow body", "text/plain");
        });
        // The status is captured by value, since the handlers run long after the loop variable is
        // gone.
        for (int status : {201, 500}) {
            server.Post("/upload/" + std::to_string(status),
                        [status](const httplib::Request& request, httplib::Response& response) {
                            response.status = status;
                            // Echoing the part named "file" shows that the upload carried the
                            // file's bytes under that field name; without such a part the answer
                            // would be just "got ".
                            std::string field = request.has_file("file") ? request.get_file_value("file").content : "";
                            response.set_content("got " + field, "text/plain");
                        });
        }
        // Set before start(), so that the game comes up with this queue already in place.
        m_scriptQueue = &socketQueue();
        // The helpers defined next need a running script, so they follow the start. In rec the
        // extra options are copied last, so an extra named success or fail would replace the
        // recording callback. thrown() gives the exception's message, or 'none' when the function
        // returns normally.
        start();
        // `got[tag]` is the answer of the call made with rec(tag): "ok" or "fail" and the result.
        run("var got = {};"
            "function rec(tag, extra) { var o = {"
            "  success: function (r) { got[tag] = { kind: 'ok', r: r }; },"
            "  fail: function (r) { got[tag] = { kind: 'fail', r: r }; } };"
            "  for (var k in extra) o[k] = extra[k]; return o; }"
            "function thrown(f) { try { f(); return 'none'; } catch (x) { return x.message; } }");
    }

    std::string url(const std::string& path) { return m_http.url(path); }
    // Nothing is escaped, so the text must hold no single quote, backslash or line break, or the
    // script around it would break.
    static std::string quoted(const std::string& text) { return "'" + text + "'"; }

    // The answer for the tag once it came: "ok <data>" or "fail <errMsg>".
    std::string answer(const std::string& tag)
    {
        // String data is shown as it is and other data through JSON.stringify, so the string
        // {"a":1} and the parsed object read the same here; a test that cares about the difference
        // must check typeof. An ArrayBuffer shows as "{}", and a result without data as "ok
        // undefined".
        std::string entry = "got[" + quoted(tag) + "]";
        // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be
        // used in a function that returns a string.
        EXPECT_TRUE(waitFor(entry + " !== undefined")) << tag << " never answered";
        return text(entry + ".kind === 'ok' ? 'ok ' + (typeof " + entry + ".r.data === 'string' ? " + entry
                    + ".r.data : JSON.stringify(" + entry + ".r.data)) : 'fail ' + " + entry + ".r.errMsg");
    }

    // Steps frames for a while, so that anything wrongly pending shows.
    void settle()
    {
        // The pauses add up to at least 60 ms, which gives servers and worker threads real time to
        // deliver something between the frames; stepping alone could be over before a loopback
        // reply arrives.
        for (int i = 0; i < 30; ++i) {
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    HttpTestServer m_http;
};

TEST_F(MiniGameNetworkTest, GetDataTravelsInTheUrl)
{
    // An object becomes encoded pairs, joined with '?' or, when the URL already has a query, with
    // '&': /echo?k=v gives /echo?k=v&a=1&b=x%20y. A string is appended as it stands, and undefined
    // leaves the URL alone.
    struct Case {
        const char* path;
        const char* data;
        const char* expected;
    } cases[] = {
        {"/echo", "{ a: 1, b: 'x y' }", "ok GET /echo?a=1&b=x%20y  "},
        {"/echo?k=v", "{ a: 1, b: 'x y' }", "ok GET /echo?k=v&a=1&b=x%20y  "},
        {"/echo", "'plain=text'", "ok GET /echo?plain=text  "},
        {"/echo", "undefined", "ok GET /echo  "},
    };
    int index = 0;
    for (const Case& c : cases) {
        std::string tag = "get" + std::to_string(index++);
        // c.data is pasted in as script source, without quoting, so "undefined" is the value
        // itself and only the case that brings its own quotes is a string.
        run("wx.request(rec(" + quoted(tag) + ", { url: " + quoted(url(c.path)) + ", data: " + c.data + " }))");
        EXPECT_EQ(answer(tag), c.expected) << c.path << " " << c.data;
    }
}

TEST_F(MiniGameNetworkTest, PostSendsJsonUnlessTheHeaderAsksForAForm)
{
    // The form header sits in a named variable because the request writes into that very object,
    // which is looked at after the call. The lower-case 'post' also has to arrive as POST.
    run("var formHeader = { 'Content-Type': 'application/x-www-form-urlencoded' };"
        "wx.request(rec('json', { url: '"
        + url("/echo")
        + "', method: 'post', data: { a: 1, b: 'x y' } }));"
          "wx.request(rec('form', { url: '"
        + url("/echo")
        + "', method: 'POST', data: { a: 1, b: 'x y' },"
          "  header: formHeader }));");
    // Without a content type of the game's the transport names the body a form, as a browser
    // would; the body shows what was sent.
    EXPECT_EQ(answer("json"), R"(ok POST /echo application/x-www-form-urlencoded {"a":1,"b":"x y"})");
    // The same data as above, now as encoded pairs, with the space as %20 and not as '+'.
    EXPECT_EQ(answer("form"), "ok POST /echo application/x-www-form-urlencoded a=1&b=x%20y");
    // Both copies of the content type, in the options' own header object.
    EXPECT_EQ(json("formHeader"),
              R"({"Content-Type":"application/x-www-form-urlencoded",)"
              R"("content-type":"application/x-www-form-urlencoded"})");
}

TEST_F(MiniGameNetworkTest, HeaderValuesGoAsTheirTexts)
{
    // Starts the log empty, so that the count of "parse header failed" further down covers just
    // this test's requests.
    m_harness->clearLog();
    run("wx.request(rec('h', { url: '" + url("/echo") + "', header: { 'X-Zero': 0, 'X-Num': 7, 'X-On': true } }));");
    EXPECT_EQ(answer("h"), "ok GET /echo  ");
    // Read after the answer has come, so the request is known to have reached the server. The
    // names are looked up in lower case, whatever case the game wrote.
    auto seen = m_http.lastRequest("/echo").headers;
    // Zero is a case of its own: it arrives as this text and not as "0", while 7 and true arrive
    // as their plain texts.
    EXPECT_EQ(seen["x-zero"], "[object undefined]");
    EXPECT_EQ(seen["x-num"], "7");
    EXPECT_EQ(seen["x-on"], "true");
    // A header that cannot be turned into text: said on the console, the request goes without.
    run("wx.request(rec('bad', { url: '" + url("/echo") + "', header: { 'X-Bad': { toString: null } } }));");
    // Waiting here makes the second request the last one, so the missing x-bad below is not read
    // from the first.
    EXPECT_EQ(answer("bad"), "ok GET /echo  ");
    EXPECT_EQ(m_harness->countLogLines("parse header failed"), 1u);
    EXPECT_EQ(m_http.lastRequest("/echo").headers.count("x-bad"), 0u);
}

// The wrapper is in place only during the wx.request call, which works because the native request
// is made before that call returns. The view covers two bytes from offset 1 of 9,8,7,6, so 8,7
// must be sent and not the whole buffer.
TEST_F(MiniGameNetworkTest, NativeRequestArgumentsIgnoreTheOptionsTimeout)
{
    // What reaches the native request, noted on its way.
    run("var native = testLayer.native; var realRequest = native.httpRequest; var sent;"
        "native.httpRequest = function () { sent = Array.prototype.slice.call(arguments);"
        "  return realRequest.apply(null, arguments); };"
        "var view = new DataView(new Uint8Array([9, 8, 7, 6]).buffer, 1, 2);"
        "wx.request(rec('put', { url: '"
        + url("/echo")
        + "', method: 'put', data: view, timeout: 5,"
          "  responseType: 'arraybuffer' }));"
          "native.httpRequest = realRequest;");
    // The arguments can be read without waiting, as they were noted during the call. The last one
    // reads 1000000 although the options said timeout: 5.
    EXPECT_EQ(text("[sent[1], sent[3] instanceof Uint8Array, Array.prototype.join.call(sent[3]), sent[4], sent[6]]"
                   ".join(' ')"),
              "PUT true 8,7 true 1000000");
    // /echo has no PUT route, so what comes back does not matter; the wait just lets the request
    // finish before the test ends.
    answer("put");
}

TEST_F(MiniGameNetworkTest, ResponsesAreParsedByTheirContentType)
{
    // The tag also names the entry in `got`, which the checks after the loop read again to tell
    // strings from objects.
    struct Case {
        const char* tag;
        const char* options;
        const char* expected;
    } cases[] = {
        {"html", "url: '/typed/html'", R"(ok {"a":1})"},
        {"json", "url: '/typed/json'", R"(ok {"a":1})"},
        {"none", "url: '/typed/none'", R"(ok {"a":1})"},
        {"text", "url: '/typed/json', dataType: 'text'", R"(ok {"a":1})"},
        {"buffer", "url: '/typed/broken', responseType: 'arraybuffer'", "ok {}"},
        // A body that promised JSON and is none fails instead of leaving the caller waiting.
        {"broken", "url: '/typed/broken'", "fail request:fail JSON Parse error: Expected '}'"},
    };
    for (const Case& c : cases) {
        std::string options = c.options;
        // Inserts the server's base URL before the first slash, which is the start of the path in
        // these options: '/typed/html' becomes '<base>/typed/html'.
        options.replace(options.find('/'), 0, m_http.url(""));
        run("wx.request(rec(" + quoted(c.tag) + ", { " + options + " }))");
        EXPECT_EQ(answer(c.tag), c.expected) << c.tag;
    }
    // Text answers stay text, parsed ones objects; the arraybuffer one holds the raw bytes.
    EXPECT_EQ(text("typeof got.html.r.data + ' ' + typeof got.json.r.data + ' ' + typeof got.text.r.data"),
              "string object string");
    // The "{}" in the table says nothing about the content of an ArrayBuffer, so the bytes are
    // spelled out here.
    EXPECT_EQ(text("String.fromCharCode.apply(null, new Uint8Array(got.buffer.r.data))"), "{broken");
    EXPECT_EQ(text("got.json.r.errMsg + ' ' + got.json.r.statusCode + ' ' + got.json.r.header['Content-Type']"),
              "ok 200 application/json; charset=utf-8");
}

TEST_F(MiniGameNetworkTest, RequestTaskReportsHeadersAndFailures)
{
    // The listener is added after wx.request has returned and still hears the headers, since they
    // arrive later than the script that started the request.
    run("var heard = [];"
        "var task = wx.request(rec('ok', { url: '"
        + url("/typed/json")
        + "' }));"
          "task.onHeadersReceived(function (e) { heard.push(e.header['Content-Length'] + ' ' + e.cookies.length); });"
          "wx.request(rec('refused', { url: 'http://127.0.0.1:"
        + std::to_string(WebSocketTestServer::refusedPort()) + "/x' }));");
    EXPECT_EQ(answer("ok"), R"(ok {"a":1})");
    // 7 is the length of {"a":1}, and the server set no cookies, so that list is empty but
    // present.
    EXPECT_EQ(json("heard"), R"(["7 0"])");
    std::string refused = answer("refused");
    // Just the start is compared, because the text goes on with a URL whose port differs between
    // runs.
    EXPECT_EQ(refused.rfind("fail {\"url\":", 0), 0u) << refused;
    // Without options or with an empty url there is no task object, so a caller cannot chain onto
    // the result.
    EXPECT_TRUE(truth("wx.request() === undefined && wx.request({ url: '' }) === undefined"));
}

TEST_F(MiniGameNetworkTest, AbortEndsARunningTransferAndNothingAfterItsAnswer)
{
    // The ids the tasks hand to the network's abort, noted on their way.
    run("var native = testLayer.native; var realAbort = native.abortNetworkTask; var aborted = [];"
        "native.abortNetworkTask = function (id) { aborted.push(id); return realAbort(id); };"
        "var running = wx.request(rec('running', { url: '"
        + url("/slow") + "' })); running.abort();");
    // The abort came in the same script as the request, long before the slow route could reply,
    // and the game still gets its one answer through fail.
    EXPECT_EQ(answer("running"), "fail request:fail abort");
    EXPECT_TRUE(truth("aborted.length === 1 && aborted[0] > 0")) << json("aborted");

    run("var done = wx.request(rec('done', { url: '" + url("/echo")
        + "' }));"
          "var fetched = wx.downloadFile(rec('fetched', { url: '"
        + url("/file.txt")
        + "' }));"
          "var download = wx.downloadFile(rec('download', { url: '"
        + url("/slow") + "' }));");
    // Two tasks must be finished and one still running before the next aborts; the slow route
    // holds `download` open meanwhile.
    EXPECT_EQ(answer("done"), "ok GET /echo  ");
    ASSERT_TRUE(waitFor("got.fetched !== undefined"));
    // Once answered, a task's id may already name another request: its abort sends nothing;
    // nor does that of a task that never started.
    run("done.abort(); fetched.abort(); running.abort(); wx.downloadFile({ url: 'ftp://x/y' }).abort();"
        "download.abort();");
    // The two are the first abort of `running` and that of `download`; the finished tasks, the
    // repeated abort and the refused ftp one add none. The expression would read "false" if the
    // abort had called fail on the spot: that answer comes later.
    EXPECT_EQ(text("got.download === undefined && aborted.length"), "2");
    EXPECT_EQ(answer("download"), "fail downloadFile:fail abort");
    run("native.abortNetworkTask = realAbort;");
}

TEST_F(MiniGameNetworkTest, DownloadAnswersTheTargetItWasGiven)
{
    run("var events = [];"
        "var task = wx.downloadFile(rec('temp', { url: '"
        + url("/file.txt")
        + "' }));"
          "task.onHeadersReceived(function (e) { events.push('header ' + e.header['Content-Type']); });"
          "task.onProgressUpdate(function (e) { events.push([e.totalBytesWritten, e.totalBytesExpectedToWrite, "
          "  e.progress].join()); });"
          "wx.downloadFile(rec('kept', { url: '"
        + url("/file.txt")
        + "', filePath: 'user://user/kept.txt' }));"
          "wx.downloadFile(rec('404', { url: '"
        + url("/missing.txt") + "', filePath: 'user://user/gone.txt' }));");
    // The three downloads run side by side, so all must be in before the checks. '404' is no
    // identifier, hence the bracket form.
    ASSERT_TRUE(waitFor("got.temp && got.kept && got['404']"));
    // With a filePath the result names that path and has no tempFilePath; without one it is the
    // other way round, as the next check shows.
    EXPECT_EQ(text("got.kept.kind + ' ' + got.kept.r.errMsg + ' ' + got.kept.r.filePath + ' ' + got.kept.r.statusCode"
                   " + ' ' + ('tempFilePath' in got.kept.r)"),
              "ok downloadFile:ok user://user/kept.txt 200 false");
    EXPECT_EQ(fileBytes(m_work + "user/kept.txt"), "file body");
    // The temporary name is generated, so only its folder and the extension taken over from the
    // URL are checked.
    EXPECT_EQ(text("got.temp.kind + ' ' + /^user:\\/\\/tmp\\/.+\\.txt$/.test(got.temp.r.tempFilePath) + ' ' + "
                   "('filePath' in got.temp.r) + ' ' + got.temp.r.header['Content-Type']"),
              "ok true false text/plain");
    EXPECT_EQ(text("wx.getFileSystemManager().readFileSync(got.temp.r.tempFilePath, 'utf8')"), "file body");
    // "file body" has 9 bytes, so 9 of 9 written is 100 percent. The header event must come before
    // the progress.
    EXPECT_EQ(json("events"), R"(["header text/plain","9,9,100"])");
    // An error page answers success with its status, as a game that reads statusCode expects,
    // and never takes the file's place.
    EXPECT_EQ(text("[got['404'].kind, got['404'].r.errMsg, got['404'].r.filePath, got['404'].r.statusCode].join(' ')"),
              "ok downloadFile:ok user://user/gone.txt 404");
    EXPECT_FALSE(std::filesystem::exists(m_work + "user/gone.txt"));
    // gone.txt showed that an error page creates no file; this shows that it does not replace one
    // that was already there.
    std::ofstream(m_work + "user/kept.txt", std::ios::binary) << "saved before";
    run("wx.downloadFile(rec('over', { url: '" + url("/missing.txt") + "', filePath: 'user://user/kept.txt' }));");
    ASSERT_TRUE(waitFor("got.over !== undefined"));
    EXPECT_EQ(text("got.over.kind + ' ' + got.over.r.statusCode"), "ok 404");
    EXPECT_EQ(fileBytes(m_work + "user/kept.txt"), "saved before");
}

// A download counts against the quota of the game's files when it would take its place: one
// that would pass it fails with the quota's text and leaves the file as it was.
TEST_F(MiniGameNetworkTest, DownloadsPastTheQuotaFailAndKeepTheOldFile)
{
    // The limit is set through a static call and outlasts this fixture, so the last line of the
    // test sets it back to 0 for the tests that follow.
    StorageQuota::setLimit(1u << 20);
    std::ofstream(m_work + "user/kept.txt", std::ios::binary) << "saved before";
    // 600 KiB here and 700 KiB on the way make 1300 KiB against a limit of 1024. Once this file is
    // removed, the same 700 KiB fit.
    std::ofstream(m_work + "user/a.bin", std::ios::binary) << std::string(600u << 10, 'a');
    // One download has a target and one goes to a temporary file: both count against the quota.
    run("wx.downloadFile(rec('user', { url: '" + url("/700k")
        + "', filePath: 'user://user/kept.txt' }));"
          "wx.downloadFile(rec('temp', { url: '"
        + url("/700k") + "' }));");
    std::string user = answer("user");
    std::string temp = answer("temp");
    EXPECT_EQ(user, "fail downloadFile:fail storage quota exceeded user://user/kept.txt");
    EXPECT_EQ(temp.rfind("fail downloadFile:fail storage quota exceeded user://tmp/", 0), 0u) << temp;
    EXPECT_EQ(fileBytes(m_work + "user/kept.txt"), "saved before");
    // Looks through the whole work folder, as the partial body could lie beside the target or in
    // the temporary area.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_work))
        EXPECT_EQ(entry.path().string().find("#temp"), std::string::npos) << "a refused body was left behind";
    // Room again once a file goes: the same download replaces the old file.
    std::filesystem::remove(m_work + "user/a.bin");
    run("wx.downloadFile(rec('again', { url: '" + url("/700k") + "', filePath: 'user://user/kept.txt' }));");
    answer("again");
    EXPECT_EQ(text("got.again.kind + ' ' + got.again.r.errMsg"), "ok downloadFile:ok");
    // The full size shows that the new body replaced the 12 bytes of "saved before" completely.
    EXPECT_EQ(std::filesystem::file_size(m_work + "user/kept.txt"), 700u << 10);
    StorageQuota::setLimit(0);
}

// A download the disk refuses to keep (here a file-size limit) fails naming the disk, not the
// network, and the file keeps what it held.
TEST_F(MiniGameNetworkTest, DownloadTheDiskRefusesFailsNamingTheDisk)
{
    std::ofstream(m_work + "user/kept.txt", std::ios::binary) << "saved before";
    std::string failed;
    {
        // The limit holds for this block alone. The answer is awaited inside it, because the body
        // is written while the test waits, and `failed` is declared outside to outlive it.
        ostrel::test::FileSizeLimit full(64u << 10);
        run("wx.downloadFile(rec('full', { url: '" + url("/700k") + "', filePath: 'user://user/kept.txt' }));");
        failed = answer("full");
    }
    // "File too large" is the system's text for a write past the file-size limit.
    EXPECT_EQ(failed, "fail downloadFile:fail the disk could not keep the file (File too large) user://user/kept.txt");
    EXPECT_EQ(fileBytes(m_work + "user/kept.txt"), "saved before");
}

TEST_F(MiniGameNetworkTest, DownloadRefusalsAnswerAtOnce)
{
    run("wx.downloadFile(rec('ftp', { url: 'ftp://127.0.0.1/file.txt' }));"
        "wx.downloadFile(rec('number', { url: 5 }));");
    // Read without any wait: these refusals must have been delivered before wx.downloadFile
    // returned.
    EXPECT_EQ(text("got.ftp.kind + ' ' + got.ftp.r.errMsg"),
              "fail downloadFile: fail protocol must be http or https:fail");
    EXPECT_EQ(text("got.number.r.errMsg"), "parameter.url should be String instead of number:fail");
    // A missing or non-string url gives no task at all, unlike the refused protocol, which still
    // returns one: the abort test calls abort() on it.
    EXPECT_TRUE(truth("wx.downloadFile() === undefined && wx.downloadFile({ url: 1 }) === undefined"));
    // A target outside the user area fails in a later frame with the transfer's text.
    run("wx.downloadFile(rec('outside', { url: '" + url("/file.txt") + "', filePath: 'user://tmp/x.txt' }));");
    // Still unanswered right after the call, unlike the two refusals above.
    EXPECT_FALSE(truth("got.outside !== undefined"));
    EXPECT_EQ(answer("outside"), R"(fail downloadFile:fail permission denied, open "user://tmp/x.txt")");
    // Covers the whole test: even the download with a good URL is refused for its target before
    // anything goes to the server.
    EXPECT_EQ(m_http.requestCount(), 0u);
}

// Calling the caught callbacks by hand gives sizes a loopback server would not: 5 of 0 must read 0
// instead of a division by zero, and 1 of 4 reads 25. They are called in the starting script, so
// no real progress can mix into the list before it is compared.
TEST_F(MiniGameNetworkTest, ProgressWithoutAnExpectedSizeIsZero)
{
    // The callbacks object the task hands to the transfer, caught on its way.
    run("var fs = testLayer.native.fs; var realDownload = fs.downloadFile; var caught;"
        "fs.downloadFile = function (u, t, h, callbacks) {"
        "  caught = callbacks; return realDownload(u, t, h, callbacks); };"
        "var updates = []; var task = wx.downloadFile(rec('d', { url: '"
        + url("/file.txt")
        + "' }));"
          "fs.downloadFile = realDownload;"
          "task.onProgressUpdate(function (e) { updates.push(e.progress); });"
          "caught.onProgress(5, 0); caught.onProgress(1, 4);");
    EXPECT_EQ(json("updates"), "[0,25]");
    // Lets the real transfer end before the fixture goes.
    answer("d");
}

TEST_F(MiniGameNetworkTest, UploadReportsTheServersStatus)
{
    run("wx.getFileSystemManager().writeFileSync('user://user/up.txt', 'payload');");
    for (int status : {201, 500}) {
        // Gives up201 and up500, which are valid identifiers, so the checks can write got.up201.
        std::string tag = "up" + std::to_string(status);
        run("wx.uploadFile(rec('" + tag + "', { url: '" + url("/upload/" + std::to_string(status))
            + "', filePath: 'user://user/up.txt', name: 'file', formData: { k: 'v' } }))");
        // A 500 is a success here too: the transfer itself worked, and the game learns the status
        // from statusCode.
        EXPECT_EQ(answer(tag), "ok got payload");
        EXPECT_EQ(text("got." + tag + ".r.errMsg + ' ' + got." + tag + ".r.statusCode"),
                  "uploadFile:ok " + std::to_string(status));
    }
    // The url and filePath are given but the name is not. Incomplete parameters throw out of the
    // call instead of going to fail.
    EXPECT_EQ(text("thrown(function () { wx.uploadFile({ url: 'u', filePath: 'f' }); })"),
              "uploadFile param incomplete");
    EXPECT_EQ(text("thrown(function () { wx.uploadFile(); })"), "uploadFile param incomplete");
    // The transfer's own text stays inside: the game hears only that the upload failed.
    run("wx.uploadFile(rec('outside', { url: '" + url("/upload/201") + "', filePath: '/etc/passwd', name: 'file' }))");
    EXPECT_EQ(answer("outside"), "fail upload failed");
}

// Adds a WebSocket server to the HTTP fixture. Each test gets its own server, so the close codes
// and reasons it records belong to that test alone.
class MiniGameSocketTest : public MiniGameNetworkTest {
protected:
    void SetUp() override
    {
        // The base comes first, since defining track() below needs the started script.
        MiniGameNetworkTest::SetUp();
        // A fatal failure in SetUp makes googletest skip the test body, so a server that did not
        // start is not mistaken for a socket fault.
        ASSERT_TRUE(m_sockets.running());
        // track() returns the task it was given, so it can wrap wx.connectSocket directly and the
        // listeners are set in the same script, before an event can arrive. The name prefix keeps
        // several sockets apart in the one log.
        run("var log = [];"
            "function track(name, task) {"
            "  task.onOpen(function (e) { log.push(name + ' open ' + JSON.stringify(e)); });"
            "  task.onMessage(function (e) { log.push(name + ' message ' + e.data); });"
            "  task.onError(function (e) { log.push(name + ' error ' + JSON.stringify(e)); });"
            "  task.onClose(function (e) { log.push(name + ' close ' + e.code + ' ' + e.reason); });"
            "  return task; }");
    }

    std::string socketUrl() { return m_sockets.url("/game"); }

    WebSocketTestServer m_sockets;
};

TEST_F(MiniGameSocketTest, ConnectAnswersAtOnceAndSendWaitsForOpen)
{
    // The send follows in the same script, while the socket is still connecting, so it has to fail
    // at once and is not queued for later.
    run("var task = track('a', wx.connectSocket(rec('connect', { url: '" + socketUrl()
        + "' })));"
          "task.send(rec('early', { data: 'too soon' }));");
    EXPECT_EQ(text("got.connect.kind + ' ' + JSON.stringify(got.connect.r) + ' ' + task.readyState"),
              R"(ok {"errMsg":"connectSocket:ok","socketTaskId":1} 0)");
    EXPECT_EQ(text("got.early.kind + ' ' + got.early.r.errMsg"),
              "fail SocketTask.send:fail SocketTask.readState is not OPEN");
    ASSERT_TRUE(waitFor("task.readyState === task.OPEN"));
    // 104 and 105 are the bytes of "hi", sent as a binary message beside the text one; the server
    // returns both.
    run("task.send(rec('sent', { data: 'hello' })); task.send({ data: new Uint8Array([104, 105]).buffer });");
    EXPECT_EQ(text("got.sent.r.errMsg"), "sendSocket:ok");
    // Three entries are the open and the two echoes, in that order, as a WebSocket keeps the order
    // of its messages.
    ASSERT_TRUE(waitFor("log.length >= 3")) << json("log");
    EXPECT_EQ(json("log.slice(0, 2)"), R"(["a open {}","a message hello"])");
    EXPECT_TRUE(truth("log[2] === 'a message [object ArrayBuffer]'")) << json("log");
}

TEST_F(MiniGameSocketTest, CloseReportsTheGamesCodeOrTheServers)
{
    run("var mine = track('mine', wx.connectSocket({ url: '" + socketUrl()
        + "' }));"
          "var theirs = track('theirs', wx.connectSocket({ url: '"
        + socketUrl() + "' }));");
    ASSERT_TRUE(waitFor("mine.readyState === 1 && theirs.readyState === 1"));
    // The text sent by `theirs` is an order to the test server to close with that code and reason,
    // so one socket is closed from each side.
    run("mine.close(rec('close', { code: 4000, reason: 'done' }));"
        "theirs.send({ data: 'close 4001 server says' });");
    // The call answers at once, but the state is only 2, closing; 3 follows when the close is
    // complete.
    EXPECT_EQ(text("got.close.r.errMsg + ' ' + mine.readyState"), "closeSocket:ok 2");
    ASSERT_TRUE(waitFor("mine.readyState === 3 && theirs.readyState === 3")) << json("log");
    // Searched for rather than compared by position, because the two sockets may finish in either
    // order.
    EXPECT_TRUE(truth("log.indexOf('mine close 4000 done') >= 0")) << json("log");
    // The server's own code and reason reach the game when the server closed.
    EXPECT_TRUE(truth("log.indexOf('theirs close 4001 server says') >= 0")) << json("log");
    // The game's code and reason go to the server in its close frame.
    EXPECT_TRUE(WebSocketTestServer::waitFor([this] { return !m_sockets.closeCodesReceived().empty(); }));
    // 4000 stands alone in the list: the close that the server began itself is not expected to add
    // a code.
    EXPECT_EQ(m_sockets.closeCodesReceived(), std::vector<int> {4000});
    EXPECT_EQ(m_sockets.closeReasonsReceived(), std::vector<std::string> {"done"});
}

TEST_F(MiniGameSocketTest, OlderFunctionsAddressTheLatestTaskUntilItCloses)
{
    run("var first = track('first', wx.connectSocket({ url: '" + socketUrl()
        + "' }));"
          "var second = track('second', wx.connectSocket({ url: '"
        + socketUrl()
        + "' }));"
          "wx.onSocketMessage(function (e) { log.push('wx message ' + e.data); });");
    // The ids count up with each connect, so `second` is the latest task, the one the older
    // functions address.
    EXPECT_TRUE(truth("second.socketTaskId === first.socketTaskId + 1"));
    ASSERT_TRUE(waitFor("first.readyState === 1 && second.readyState === 1"));
    run("wx.sendSocketMessage(rec('send', { data: 'to second' }));");
    // Four entries: two opens, the message at the second task and the same message at the wx
    // listener.
    ASSERT_TRUE(waitFor("log.length >= 4")) << json("log");
    // The opens are filtered out because their order is not fixed. The task's own listener must
    // hear the message before the wx one.
    EXPECT_EQ(json("log.filter(function (l) { return l.indexOf('message') >= 0; })"),
              R"(["second message to second","wx message to second"])");
    run("wx.closeSocket();");
    ASSERT_TRUE(waitFor("second.readyState === 3"));
    // The first is still open, but nothing reaches it any more through the older functions.
    run("wx.sendSocketMessage(rec('after', { data: 'lost' })); wx.closeSocket(rec('closeAfter'));");
    // There is no event to wait for when nothing should happen, so frames are stepped to give a
    // stray answer or message time to show up.
    settle();
    EXPECT_TRUE(truth("got.after === undefined && got.closeAfter === undefined && first.readyState === 1"));
    EXPECT_TRUE(truth("log.filter(function (l) { return l.indexOf('first message') >= 0; }).length === 0"))
        << json("log");
    // The first task still works through its own methods, and closing it leaves no open connection
    // at the end of the test.
    run("first.close()");
    ASSERT_TRUE(waitFor("first.readyState === 3"));
}

TEST_F(MiniGameSocketTest, AFailedConnectionGivesErrorThenClose)
{
    run("var task = track('t', wx.connectSocket({ url: 'ws://127.0.0.1:"
        + std::to_string(WebSocketTestServer::refusedPort()) + "/' }));");
    ASSERT_TRUE(waitFor("task.readyState === 3 && log.length >= 2")) << json("log");
    // 1005 is the protocol's code for a close without a status. The reason is empty, which leaves
    // the trailing space in the log line.
    EXPECT_EQ(json("log"), R"(["t error {\"errMsg\":\"\"}","t close 1005 "])");
    // A send on a closed socket is answered through fail within the call, so the next line needs
    // no wait.
    run("task.send(rec('send', { data: 'x' }))");
    EXPECT_EQ(text("got.send.kind"), "fail");
}

} // namespace
} // namespace ostrel::test
