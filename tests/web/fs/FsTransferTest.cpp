/*
 * Runs the script's file transfer calls against a local HTTP server and checks what script is
 * told, what lands on disk and what the server was asked. Script passes a recorder whose calls
 * array collects each callback as its name followed by its arguments; a test starts a transfer,
 * waits for that array to fill and then compares it. Refusals and files already at hand are
 * checked without waiting, since they must answer during the call itself. The server's handlers
 * run on its own threads and leave what they received in members that m_mutex guards.
 */
#include "tests/web/fs/FsFixture.h"

#include "runtime/core/FileUtils.h"
#include "runtime/core/IRequestCallback.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/Options.h"
#include "runtime/core/RequestInfo.h"
#include "tests/core/fixtures/ZipBuilder.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <regex>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

namespace stdfs = std::filesystem;

// Forwards to the test's network and keeps the last request id, so a test can abort a request
// whose id script never sees.
class IdRecordingNetwork final : public INetwork {
public:
    explicit IdRecordingNetwork(INetwork& inner)
        : m_inner(inner)
    {
    }
    // The life cycle calls stop here and do not reach the wrapped network, so swapping this object
    // in leaves its state alone.
    bool start() override { return true; }
    void update(float) override { }
    void pause() override { }
    void resume() override { }
    void stop() override { }
    std::int32_t requestAsync(std::unique_ptr<RequestInfo> info, std::unique_ptr<IRequestCallback> callback) override
    {
        lastId = m_inner.requestAsync(std::move(info), std::move(callback));
        return lastId;
    }
    void abort(std::int32_t id) override { m_inner.abort(id); }
    ResourceLocator* resourceLocator() override { return m_inner.resourceLocator(); }

    // Stays -1 until a request has gone through requestAsync.
    std::int32_t lastId = -1;

private:
    // Not owned: the wrapped network must outlive this object.
    INetwork& m_inner;
};

class FsTransferTest : public FsFixture {
protected:
    void SetUp() override
    {
        auto& server = m_server.server();
        // The token is stored even when the header is absent, as an empty string, so a dropped
        // header shows up as "".
        server.Get("/files/pic.png", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            m_token = request.get_header_value("X-Token");
            response.set_content("PNGDATA", "image/png");
        });
        server.Get("/missing.png", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("not here", "text/plain");
        });
        server.Get("/sub/pack.zip", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("ZIPDATA", "application/zip");
        });
        server.Get("/sub/gone.zip", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("gone", "text/plain");
        });
        server.Get("/slow.bin", [](const httplib::Request&, httplib::Response& response) {
            // Announces 1 MiB but sends 4096 bytes every 20 ms. That makes 256 pieces and more
            // than five seconds, so a test can abort while the body is still coming.
            response.set_content_provider(1 << 20, "application/octet-stream",
                                          [](size_t offset, size_t, httplib::DataSink& sink) {
                                              std::this_thread::sleep_for(20ms);
                                              static const std::string piece(4096, 'x');
                                              return offset < (1u << 20) && sink.write(piece.data(), piece.size());
                                          });
        });
        server.Post("/upload", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            m_uploadType = request.get_header_value("Content-Type");
            m_token = request.get_header_value("X-Token");
            // The file and field members change only when the form has a part of that name, so a
            // form field left out keeps m_uploadField empty.
            if (request.has_file("file"))
                m_uploadFile = request.get_file_value("file").content;
            if (request.has_file("k"))
                m_uploadField = request.get_file_value("k").content;
            response.status = 201;
            response.set_content("stored", "text/plain");
        });
        FsFixture::SetUp();
        std::string package = m_container.path() + "/game.zip";
        // The package holds an entry named like a subpackage, whose content need not be a real
        // archive because only its name is looked up, and a resource for the upload and load
        // tests.
        std::string bytes = ZipBuilder().add("held.zip", "PACKAGED").add("res/a.txt", "res").buildString();
        std::FILE* file = std::fopen(package.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        ASSERT_TRUE(FileUtils::mountPackage(package));
        // Lets the tests' scripts write server paths without knowing the port, which m_server
        // supplies.
        run("function url(path) { return '" + m_server.url("") + "' + path; }");
    }

    // Reads the recorder named r, so a script has to use that name for its result to be seen here.
    std::string calls() { return m_harness->json("r.calls"); }

    // Guards the four strings below, which handlers write on server threads and tests read on
    // their own.
    std::mutex m_mutex;
    std::string m_token;
    std::string m_uploadType;
    std::string m_uploadFile;
    std::string m_uploadField;
};

TEST_F(FsTransferTest, AnEmptyTargetLandsInTmpWithTheUrlsExtension)
{
    // The extension has to come from the path alone: the query and the fragment after "pic.png"
    // must not end up in the file name.
    run("var r = rec(); var id = fs.downloadFile(url('/files/pic.png?v=2#top'), '', '{\"X-Token\":\"t1\"}', r)");
    EXPECT_GT(number("id"), 0);
    // A download makes two calls: first the header call with the status, then the outcome with the
    // disk path and the script path.
    ASSERT_TRUE(waitFor("r.calls.length >= 2"));
    EXPECT_EQ(text("r.calls[0][0] + ' ' + r.calls[0][2]"), "header 200");
    EXPECT_EQ(text("r.calls[1][0]"), "ok");
    std::string answer = text("r.calls[1][2]");
    EXPECT_TRUE(std::regex_match(answer, std::regex("user://tmp/tmp_[0-9]+\\.png"))) << answer;
    std::string diskPath = text("r.calls[1][1]");
    EXPECT_EQ(diskPath, work("tmp/") + answer.substr(std::string("user://tmp/").size()));
    EXPECT_EQ(contentOf(diskPath), "PNGDATA");
    std::lock_guard lock(m_mutex);
    EXPECT_EQ(m_token, "t1");
}

TEST_F(FsTransferTest, TargetsOutsideTheUserAreaAreRefused)
{
    // The rows cover other areas, names without the user prefix, a path that climbs out, an
    // existing directory, and links as a parent folder or as the target itself.
    struct Row {
        std::string target;
    } rows[] = {{"user://tmp/x.png"},
                {"user://cache/x.png"},
                {"../x.png"},
                {"pic.png"},
                {"user://user/../../x.png"},
                {"user://user/dir"},
                {"user://user/dir-link/x.png"},
                {"user://user/file-link"}};
    stdfs::create_directories(work("user/dir"));
    // Links another program planted: the body would be renamed through them, out of the area.
    std::string outside = m_container.path() + "/outside";
    stdfs::create_directories(outside);
    stdfs::create_directory_symlink(outside, work("user/dir-link"));
    // The link's target does not exist, so a write through it would create a file that the check
    // for an empty outside folder finds.
    stdfs::create_symlink(outside + "/file", work("user/file-link"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target);
        run("var r = rec(); var id = fs.downloadFile(url('/files/pic.png'), '" + row.target + "', '', r)");
        // A refused call returns -1 and has already reported its error, so nothing is waited for
        // here.
        EXPECT_EQ(number("id"), -1);
        EXPECT_EQ(text("r.calls[0][1]"), "downloadFile:fail permission denied, open \"" + row.target + "\"");
        EXPECT_EQ(number("r.calls.length"), 1);
    }
    // The target is checked before the network is used, so none of the rows reached the server.
    EXPECT_EQ(requestsTo("/files/pic.png"), 0u);
    EXPECT_TRUE(stdfs::is_empty(outside));

    // The counterpart that is allowed: the folder "got" does not exist yet and is made for the
    // download.
    run("var r = rec(); var id = fs.downloadFile(url('/files/pic.png'), 'user://user/got/pic.png', '', r)");
    ASSERT_TRUE(waitFor("r.calls.length >= 2"));
    EXPECT_EQ(m_harness->json("r.calls[1]"),
              R"(["ok",")" + work("user/got/pic.png") + R"(","user://user/got/pic.png"])");
    EXPECT_EQ(contentOf(work("user/got/pic.png")), "PNGDATA");
}

// Only a 2xx answer is stored: an error page never lands in the target, and a file that was
// there keeps what it held. A plain download still answers success, with the status in the
// header call and the target's paths; a load fails, naming its file by the script path.
TEST_F(FsTransferTest, AnErrorAnswerSucceedsWithItsStatusAndLeavesTheTargetAsItWas)
{
    std::filesystem::create_directories(work("user"));
    std::ofstream(work("user/keep.png"), std::ios::binary) << "OLD";
    struct Row {
        const char* target;
        const char* file;    // where the body would have gone
        const char* content; // what that file holds afterwards, or null for no file
    } rows[] = {
        {"user://user/keep.png", "user/keep.png", "OLD"},
        {"user://user/new.png", "user/new.png", nullptr},
        {"", nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target);
        run(std::string("var r = rec(); fs.downloadFile(url('/missing.png'), '") + row.target + "', '', r)");
        ASSERT_TRUE(waitFor("r.calls.length >= 2"));
        // Two more steps give a surplus callback the chance to arrive before the calls are
        // compared as a whole.
        m_harness->step(2);
        EXPECT_EQ(text("r.calls.map(function (c) { return c[0] + (c[0] == 'header' ? c[2] : ''); }).join()"),
                  "header404,ok");
        if (*row.target) {
            EXPECT_EQ(m_harness->json("r.calls[1]"),
                      std::string(R"(["ok",")") + work(row.file) + R"(",")" + row.target + R"("])");
        } else {
            // An empty target still answers with a generated tmp name, although the tmp folder is
            // checked to be empty below: the path is told, but no file stands behind it.
            EXPECT_EQ(text("/^user:\\/\\/tmp\\/tmp_\\d+\\.png$/.test(r.calls[1][2])"), "true");
        }
        if (row.file) {
            EXPECT_EQ(exists(work(row.file)), row.content != nullptr);
            if (row.content) {
                EXPECT_EQ(contentOf(work(row.file)), row.content);
            }
        }
        // The error page's body must not stay behind as a temporary file either, whichever target
        // was asked for.
        EXPECT_EQ(listTree(work("tmp")), "");
    }
    EXPECT_EQ(listTree(work("user")), "keep.png");

    run("var r = rec(); fs.loadFileWithSrc(url('/missing.png'), r, false)");
    ASSERT_TRUE(waitFor("r.calls.length >= 1"));
    m_harness->step(2);
    EXPECT_EQ(number("r.calls.length"), 1);
    EXPECT_EQ(text("r.calls[0][0]"), "err");
    // The error text is JSON with the URL, the status and the path. The path is tested by its
    // prefix because the generated name varies.
    EXPECT_EQ(text("var e = JSON.parse(r.calls[0][1]); [e.url, e.code, /^user:\\/\\/tmp\\//.test(e.path)].join()"),
              m_server.url("/missing.png") + ",404,true");
}

// The header and form texts are the page's: nested past the bound they add nothing, and the
// transfer goes on without them.
TEST_F(FsTransferTest, DeeplyNestedHeaderAndFormTextsAreLeftOut)
{
    writeWork("user/up.txt", "UP");
    // Joining 300001 empty elements gives 300000 brackets of each kind. The texts are well formed,
    // and each has a plain member before the nested one, which shows whether a text is dropped
    // whole or read in part.
    run("var deep = new Array(300001).join('[') + new Array(300001).join(']');"
        "var header = '{\"X-Token\":\"t\",\"x\":' + deep + '}';"
        "var d = rec(); fs.downloadFile(url('/files/pic.png'), '', header, d);"
        "var u = rec(); fs.uploadFile(url('/upload'), 'user://user/up.txt', 'file', header,"
        "  '{\"k\":\"v\",\"x\":' + deep + '}', u);");
    ASSERT_TRUE(waitFor("d.calls.length >= 2 && u.calls.some(function (c) { return c[0] == 'ok'; })"));
    EXPECT_EQ(text("d.calls[1][0]"), "ok");
    std::lock_guard lock(m_mutex);
    // Both handlers write the token, so this is the value from whichever request was served last;
    // "t" here would mean that the header text was partly read.
    EXPECT_EQ(m_token, "");
    EXPECT_EQ(m_uploadFile, "UP");
    EXPECT_EQ(m_uploadField, "");
}

TEST_F(FsTransferTest, AbortsAnswerBothWays)
{
    // The abort follows in the same script, before any callback could have run.
    run("var r = rec(); var id = fs.downloadFile(url('/slow.bin'), '', '', r); ostrel_native.abortNetworkTask(id)");
    ASSERT_TRUE(waitFor("r.calls.some(function (c) { return c[0] == 'abort'; })"));
    m_harness->step(2);
    // A header call may or may not arrive before the abort takes effect, so it is filtered out. Of
    // the outcomes there must be exactly one, and neither "ok" nor "err" may follow it.
    EXPECT_EQ(text("r.calls.filter(function (c) { return c[0] != 'header'; }).map(function (c) { return c[0]; })"
                   ".join()"),
              "abort");

    IdRecordingNetwork network(*m_network);
    m_web->setNetwork(&network);
    // A load has no abort callback of its own, so the same event reaches script as an error with
    // the text "abort".
    run("var r = rec(); fs.loadFileWithSrc(url('/slow.bin'), r, false)");
    ASSERT_GT(network.lastId, 0);
    network.abort(network.lastId);
    ASSERT_TRUE(waitFor("r.calls.length > 0"));
    m_harness->step(2);
    EXPECT_EQ(calls(), R"([["err","abort"]])");
    // The wrapper is a local of this test, so the fixture's network is put back before it goes out
    // of scope.
    m_web->setNetwork(m_network.get());
}

TEST_F(FsTransferTest, ASubpackageAtHandAnswersAtOnce)
{
    // The subpackage is looked up by the last part of the URL's path without its query:
    // "/sub/held.zip?v=3" finds the entry "held.zip", and that name is the answer.
    run("var r = rec(); fs.downloadSubpack(url('/sub/held.zip?v=3'), r)");
    EXPECT_EQ(calls(), R"([["ok","held.zip"]])");

    run("var r = rec(); fs.downloadSubpack(url('/sub/pack.zip'), r)");
    // Nothing is at hand for this one, so the call returns with no answer yet and the download
    // decides the outcome.
    EXPECT_EQ(calls(), "[]");
    ASSERT_TRUE(waitFor("r.calls.length > 0"));
    EXPECT_EQ(calls(), R"([["ok",")" + work("subpacks/pack.zip") + R"("]])");
    EXPECT_EQ(contentOf(work("subpacks/pack.zip")), "ZIPDATA");
    EXPECT_EQ(listTree(work("tmp")), "");

    // Now the stored file answers during the call. The fragment is no part of its name, and the
    // request count stays at one.
    run("var r = rec(); fs.downloadSubpack(url('/sub/pack.zip#again'), r)");
    EXPECT_EQ(calls(), R"([["ok",")" + work("subpacks/pack.zip") + R"("]])");
    EXPECT_EQ(requestsTo("/sub/pack.zip"), 1u);
    EXPECT_EQ(requestsTo("/sub/held.zip"), 0u);
}

TEST_F(FsTransferTest, AFailedSubpackageLeavesNothing)
{
    run("var r = rec(); fs.downloadSubpack(url('/sub/gone.zip'), r)");
    ASSERT_TRUE(waitFor("r.calls.length > 0"));
    EXPECT_EQ(text("r.calls[0][0] + ' ' + JSON.parse(r.calls[0][1]).code"), "err 404");
    // The body of the 404 answer must not be kept under the subpackage's name, or the next call
    // would take it for the real one.
    EXPECT_EQ(listTree(work("subpacks")), "");
    EXPECT_EQ(listTree(work("tmp")), "");

    // Asked again, it is fetched again rather than taken for one at hand.
    run("var r = rec(); fs.downloadSubpack(url('/sub/gone.zip'), r)");
    ASSERT_TRUE(waitFor("r.calls.length > 0"));
    EXPECT_EQ(requestsTo("/sub/gone.zip"), 2u);
}

TEST_F(FsTransferTest, SubpackagesComeOverHttpsOrFromTheGamesOrigin)
{
    std::string otherOrigin = "http://localhost:" + std::to_string(m_server.port()) + "/sub/pack.zip";
    struct Row {
        std::string url;
        std::string error;
        std::string logged;
    } rows[] = {
        {otherOrigin, "downloadSubpack:fail http URL not allowed",
         "pack.zip refused: plain http from http://localhost:" + std::to_string(m_server.port())
             + ", which is neither the game's origin (http://127.0.0.1:" + std::to_string(m_server.port())
             + ") nor a host of the option \"subpackHosts\""},
        {"ftp://127.0.0.1/sub/pack.zip", "downloadSubpack:fail ftp URL not allowed", "ftp is no subpackage transport"},
        {m_server.url("/sub/"), "no such file or directory", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        // Cleared for each row so that the count below covers this row's refusal alone.
        m_harness->clearLog();
        run("var r = rec(); fs.downloadSubpack('" + row.url + "', r)");
        EXPECT_EQ(m_harness->json("r.calls"), R"([["err",")" + row.error + R"("]])");
        if (!row.logged.empty()) {
            EXPECT_EQ(m_harness->countLogLines(row.logged), 1u);
        }
    }
    // Leaves time for a request that should not have been made to reach the server before the
    // count is read.
    m_harness->step(3);
    EXPECT_EQ(requestsTo("/sub/pack.zip"), 0u);
    EXPECT_EQ(listTree(work("subpacks")), "");

    // A host the deployment names may serve them over plain http.
    setOptionValue("subpackHosts", "cdn.example, localhost");
    // The context holds its own copy of the options, so changing the option's value is not enough.
    // The copy is taken, only the host list is replaced by a freshly read one, and the rest stays
    // as the harness set it.
    RuntimeOptions options = m_harness->context().options();
    options.subpackHosts = RuntimeOptions::read().subpackHosts;
    m_harness->context().setOptions(options);
    run("var r = rec(); fs.downloadSubpack('" + otherOrigin + "', r)");
    ASSERT_TRUE(waitFor("r.calls.length > 0"));
    // Emptied again so that the host does not stay allowed for whatever reads the options next.
    setOptionValue("subpackHosts", "");
    EXPECT_EQ(calls(), R"([["ok",")" + work("subpacks/pack.zip") + R"("]])");
    EXPECT_EQ(requestsTo("/sub/pack.zip"), 1u);
}

TEST_F(FsTransferTest, AnUploadSendsItsFormAndReportsTheStatus)
{
    std::FILE* file = std::fopen(work("user/up.txt").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("UPLOAD", file);
    std::fclose(file);
    // The upload takes the script path, the name of the form's file part, the headers and the form
    // fields as JSON texts, and the callbacks.
    run("var r = rec(); var id = fs.uploadFile(url('/upload'), 'user://user/up.txt', 'file', "
        "'{\"X-Token\":\"t2\"}', '{\"k\":\"v\"}', r)");
    EXPECT_GT(number("id"), 0);
    ASSERT_TRUE(waitFor("r.calls.length >= 2"));
    // The header call shows its status and the final call its first argument, which for an upload
    // is the body of the response.
    EXPECT_EQ(text("r.calls.map(function (c) { return c[0] + ':' + (c[0] == 'header' ? c[2] : c[1]); }).join()"),
              "header:201,ok:stored");
    {
        // Held only in this block: the next upload's handler takes the same mutex, so keeping it
        // would block that upload until the wait gave up.
        std::lock_guard lock(m_mutex);
        // Only the start is compared, since the boundary that follows differs from one form to the
        // next.
        EXPECT_EQ(m_uploadType.rfind("multipart/form-data", 0), 0u) << m_uploadType;
        EXPECT_EQ(m_uploadFile, "UPLOAD");
        EXPECT_EQ(m_uploadField, "v");
        EXPECT_EQ(m_token, "t2");
    }

    // A package resource is copied out and sent.
    run("var r = rec(); fs.uploadFile(url('/upload'), 'res/a.txt', 'file', '', '', r)");
    ASSERT_TRUE(waitFor("r.calls.length >= 2"));
    std::lock_guard lock(m_mutex);
    EXPECT_EQ(m_uploadFile, "res");
}

TEST_F(FsTransferTest, ARawPathIsNeverUploaded)
{
    struct Row {
        std::string path;
        std::string error;
    } rows[] = {
        {"../../etc/hostname", "uploadFile:fail permission denied, open \"../../etc/hostname\""},
        {"file:///etc/hostname", "uploadFile:fail permission denied, open \"file:///etc/hostname\""},
        // An absolute name is a package resource, which no package holds.
        {"/etc/hostname", "no such file or directory"},
        // A link in the user area is no file of the game's.
        {"user://user/host-link", "no such file or directory"},
    };
    std::string outside = m_container.path() + "/outside.txt";
    std::ofstream(outside) << "not the game's";
    // The link's target exists and can be read, so the refusal must come from its being a link and
    // not from a missing file.
    stdfs::create_symlink(outside, work("user/host-link"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        run("var r = rec(); var id = fs.uploadFile(url('/upload'), '" + row.path + "', 'file', '', '', r)");
        EXPECT_EQ(number("id"), -1);
        // One error and no other call, already there when the call returns, as with refused
        // downloads.
        EXPECT_EQ(text("r.calls.length + ' ' + r.calls[0][0] + ' ' + r.calls[0][1]"), "1 err " + row.error);
    }
    m_harness->step(3);
    EXPECT_EQ(requestsTo("/upload", "POST"), 0u);
}

TEST_F(FsTransferTest, WithoutCallbacksNothingStarts)
{
    EXPECT_EQ(number("fs.downloadFile(url('/files/pic.png'), '', '')"), -1);
    // A string in place of the callback object counts as no callbacks at all.
    EXPECT_EQ(number("fs.downloadFile(url('/files/pic.png'), '', '', 'text')"), -1);
    EXPECT_EQ(number("fs.uploadFile(url('/upload'), 'res/a.txt', 'file', '', '')"), -1);
    // These two calls return no task id in any case shown here, so a call that does nothing is
    // told by the server's request count below.
    EXPECT_EQ(text("String(fs.downloadSubpack(url('/sub/pack.zip')))"), "undefined");
    EXPECT_EQ(text("String(fs.loadFileWithSrc(url('/files/pic.png')))"), "undefined");
    m_harness->step(3);
    EXPECT_EQ(m_server.requestCount(), 0u);
}

TEST_F(FsTransferTest, LoadFileWithSrcNamesALoadablePath)
{
    struct Row {
        std::string call;
        std::string expected;
    } rows[] = {
        {"fs.loadFileWithSrc('res/a.txt', r, false)", R"([["ok","res/a.txt"]])"},
        {"fs.loadFileWithSrc('/res/a.txt', r, true)", R"([["ok",")" + work("package/res/a.txt") + R"("]])"},
        {"fs.loadFileWithSrc('user://user/f.txt', r, false)", R"([["ok",")" + work("user/f.txt") + R"("]])"},
        {"fs.loadFileWithSrc('nowhere.png', r, false)", R"([["err","no such file or directory"]])"},
        {"fs.loadFileWithSrc('user://user/nope.png', r, false)", R"([["err","no such file or directory"]])"},
    };
    std::FILE* file = std::fopen(work("user/f.txt").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // An empty file is enough, since the user area row checks only that the path exists.
    std::fclose(file);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        run("var r = rec(); " + row.call);
        EXPECT_EQ(calls(), row.expected);
    }
    // The copy made by the row that passed true must hold the resource's bytes.
    EXPECT_EQ(contentOf(work("package/res/a.txt")), "res");

    // A URL is downloaded, and only the outcome is told.
    run("var r = rec(); fs.loadFileWithSrc(url('/files/pic.png'), r, false)");
    ASSERT_TRUE(waitFor("r.calls.length > 0"));
    // One call in total, so the header call that a plain download makes is kept from a load's
    // callbacks.
    EXPECT_EQ(
        text("r.calls.length + ' ' + r.calls[0][0] + ' ' + /^user:\\/\\/tmp\\/tmp_\\d+\\.png$/.test(r.calls[0][2])"),
        "1 ok true");
    EXPECT_EQ(contentOf(text("r.calls[0][1]")), "PNGDATA");
}

} // namespace
