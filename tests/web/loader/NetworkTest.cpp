/*
 * Runs the network loader against local HTTP and TLS servers and checks what each request tells
 * its caller and what it leaves on disk. A request hands its callback to the network; the callback
 * writes into a shared record, which the test reads after the callback itself is gone.
 * Asynchronous answers wait in a main-thread queue until the test drains it, while synchronous
 * ones are complete when the call returns. Each test works in its own temporary directory, and a
 * second network over the same directory plays a later run of the game. Stopping the network,
 * filling the disk and cutting off answers are provoked on purpose to see that callers are
 * released and no partial files remain.
 */
#include "runtime/web/loader/Network.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/net/UrlResponse.h"
#include "platform/net/UrlSessionQueue.h"
#include "runtime/core/AsyncTaskSystem.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/IRequestCallback.h"
#include "runtime/core/Options.h"
#include "runtime/core/SystemLog.h"
#include "runtime/web/loader/HttpCache.h"
#include "runtime/web/loader/HttpTransport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/HttpTestServer.h"

using namespace ostrel;
using namespace std::chrono_literals;
using test::FileSizeLimit;
using test::HttpTestServer;

namespace {

// A file that can't be opened gives an empty string, not an exception, so a missing file shows up
// as a mismatch in the comparison that follows. Binary mode keeps the bytes as they are stored.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ByteBuffer bytesOf(const std::string& text)
{
    ByteBuffer buffer;
    buffer.assign(text.data(), text.size());
    return buffer;
}

// What one request told its caller.
struct Calls {
    std::vector<std::string> events;
    // Stays 0 when no header report came, as with synchronous requests and with transfers that
    // fail before an answer.
    std::int32_t headerStatus = 0;
    std::string headersJson;
    std::string path;
    std::string body;
    RequestError error;
    std::string charset;
    std::int64_t received = 0;
    std::int64_t total = 0;
    // Set by the destructor of the callback, so it tells whether the network has let go of its
    // caller. The record is shared and outlives the callback, which makes it readable afterwards.
    bool deleted = false;
    // Counts the calls that end a request: success, data, error, timeout and abort. Header,
    // progress and the handing over of a body don't count. A correct request ends with exactly 1.
    int finals = 0;
    // The body came with the answer, in memory: no file holds it.
    bool inMemory = false;
};

// Turns each call into an entry of the shared record. The record has no lock, so the tests depend
// on callbacks running in the thread that drains the queue or makes the synchronous request; a
// callback from a network thread would race with the test's reads.
class RecordingCallback : public IRequestCallback {
public:
    explicit RecordingCallback(std::shared_ptr<Calls> calls)
        : m_calls(std::move(calls))
    {
    }
    ~RecordingCallback() override { m_calls->deleted = true; }

    void onSuccess(const RequestInfo& request, const std::string& path) override
    {
        m_calls->events.push_back("success");
        m_calls->path = path;
        m_calls->charset = request.charset;
        // A body held in memory has no file at its path, and reading one would overwrite the
        // recorded body with an empty string. Otherwise the file is read here, during the call,
        // because an error page's file may be gone once the call returns.
        if (!m_calls->inMemory)
            m_calls->body = readFile(path);
        ++m_calls->finals;
    }
    void onData(const RequestInfo&, const void* bytes, std::size_t length, std::int32_t) override
    {
        m_calls->events.push_back("data");
        // Assigns instead of appending: the whole body is expected in one call. A second call
        // would replace the first and push the count of final calls to 2.
        m_calls->body.assign(static_cast<const char*>(bytes), length);
        ++m_calls->finals;
    }
    void onError(const RequestError& error) override
    {
        m_calls->events.push_back("error");
        m_calls->error = error;
        ++m_calls->finals;
    }
    void onTimeout(const RequestError& error) override
    {
        m_calls->events.push_back("timeout");
        m_calls->error = error;
        ++m_calls->finals;
    }
    void onHeader(const std::string& headersJson, std::int32_t status) override
    {
        m_calls->events.push_back("header " + std::to_string(status));
        m_calls->headerStatus = status;
        m_calls->headersJson = headersJson;
    }
    // Leaves no entry in the event list. How many progress reports arrive depends on timing, and
    // the tests compare that list exactly.
    void onProgress(std::int64_t received, std::int64_t total) override
    {
        m_calls->received = received;
        m_calls->total = total;
    }
    void onAbort() override
    {
        m_calls->events.push_back("abort");
        ++m_calls->finals;
    }
    // Has to come before onSuccess, which looks for a file as long as the in-memory mark is unset.
    // It is not an event of its own, so an answer from memory gives the same event list as one
    // from a file; the tests tell them apart by the mark.
    void takeBody(ByteBuffer body) override
    {
        m_calls->inMemory = true;
        m_calls->body.assign(reinterpret_cast<const char*>(body.data()), static_cast<std::size_t>(body.size()));
    }

private:
    std::shared_ptr<Calls> m_calls;
};

// Reads the body of a success by its path before onSuccess returns, as a synchronous requester
// or an image does, and records whether it was held in memory and what it held.
struct PathReader final : RecordingCallback {
    // The pointer is used twice: the base gets a copy and the last member takes the original by
    // move. Bases are built before members, so the pointer is still filled when the base copies
    // it.
    PathReader(std::shared_ptr<Calls> calls, ResourceLocator* locator, bool atOnce = false)
        : RecordingCallback(calls)
        , m_locator(locator)
        , m_atOnce(atOnce)
        , m_seen(std::move(calls))
    {
    }
    bool readsBodyAtOnce() const override { return m_atOnce; }
    void onSuccess(const RequestInfo& request, const std::string& path) override
    {
        // The locator is asked while the answer is being delivered, the only time an unstored body
        // can be found by its path. The result is a local variable, so this reader's hold on the
        // body ends with the call.
        ResourceBody held = m_locator->body(path, false, {});
        m_seen->inMemory = held.inMemory();
        if (held.inMemory())
            m_seen->body.assign(held.bytes()->begin(), held.bytes()->end());
        // The base goes last because it decides by the in-memory mark set above whether to read
        // the file itself.
        RecordingCallback::onSuccess(request, path);
    }
    ResourceLocator* m_locator;
    bool m_atOnce;
    std::shared_ptr<Calls> m_seen;
};

// A body served in 8 KiB pieces with a pause after each, honouring Range.
void serveSlowly(httplib::Server& server, const std::string& path, std::shared_ptr<std::string> body,
                 std::chrono::milliseconds step)
{
    // The body is captured by shared pointer, so the content provider can still use it after this
    // handler has returned and while the test's own pointer goes out of scope.
    server.Get(path, [body, step](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(body->size(), "application/octet-stream",
                                      [body, step](size_t offset, size_t length, httplib::DataSink& sink) {
                                          // The sleep precedes the write, so even the first piece
                                          // is delayed. A body of 256 KiB takes 32 calls, which at
                                          // 5 ms each is at least 160 ms of streaming: time enough
                                          // for a test to pause or abort in the middle.
                                          std::this_thread::sleep_for(step);
                                          // At most one piece is written per call; the server
                                          // calls again with the next offset until the length is
                                          // reached. For a Range request the offset starts inside
                                          // the body, which is what makes resuming work.
                                          size_t piece = std::min<size_t>(length, 8192);
                                          return sink.write(body->data() + offset, piece);
                                      });
    });
}

class NetworkTest : public ::testing::Test {
protected:
    // The work directory, the cleared options and the test authority's certificate file are in
    // place before the network is built, and the task system that carries its answers is started
    // first. TearDown goes the other way round.
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/ostrel-network-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        FileUtils::reset();
        FileUtils::setWorkDirectory(m_root + "/work/");
        clearOptions();
        platform::UrlSessionQueue::setCaFileForTesting(HttpTestServer::caFile());
        m_tasks = std::make_unique<AsyncTaskSystem>();
        ASSERT_TRUE(m_tasks->start());
        m_network = std::make_unique<Network>(nullptr);
        ASSERT_TRUE(m_network->start());
        // Gives relative URLs their base: "a.js" is then requested as /game/a.js on the test
        // server.
        m_network->resourceLocator()->setGameUrl(m_server.url("/game/index.html").c_str());
    }

    void TearDown() override
    {
        // The network is stopped while the task system still exists, since reports of running
        // transfers may be waiting in its queue. The directory goes last, when nothing writes to
        // it any more.
        m_network->stop();
        m_network.reset();
        m_tasks.reset();
        platform::UrlSessionQueue::setCaFileForTesting({});
        clearOptions();
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    // Starts an asynchronous request and returns the record its callback fills. The id is positive
    // when a transfer was started and can be aborted; it is -1 when the answer comes from the
    // cache or the network has been stopped.
    std::shared_ptr<Calls> request(std::int32_t method, const std::string& url, std::int32_t* id = nullptr,
                                   std::uint32_t timeout = 0)
    {
        auto calls = std::make_shared<Calls>();
        auto info = std::make_unique<RequestInfo>();
        info->url = url;
        info->method = method;
        info->timeout = timeout;
        std::int32_t result = m_network->requestAsync(std::move(info), std::make_unique<RecordingCallback>(calls));
        if (id)
            *id = result;
        // Asynchronous answers never arrive inside the request itself.
        EXPECT_TRUE(calls->events.empty());
        return calls;
    }

    // Drains the main-thread queue frame by frame, as the frame loop does.
    template<typename Pred>
    bool drainUntil(Pred done, std::chrono::milliseconds timeout = 60s)
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        // The condition is tested before the first update, so nothing more is delivered once it
        // holds. Callbacks run inside update, in this thread. Passing the deadline gives false,
        // which makes the caller's assertion fail instead of hanging the test.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            m_tasks->update(0.016f);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    bool finished(const std::shared_ptr<Calls>& calls)
    {
        // Both halves are needed. A final call alone doesn't show that the callback was released,
        // and a release alone also happens on a stop, where no final call was made.
        return drainUntil([&] { return calls->finals > 0 && calls->deleted; });
    }

    std::string cacheFile(const std::string& path) const
    {
        return FileUtils::getWorkDirectory() + "http/127.0.0.1#0A" + std::to_string(m_server.port()) + path;
    }

    // The temporary files of transfers beside path: "<name>#temp" and a suffix.
    static std::vector<std::string> tempFilesOf(const std::string& path)
    {
        std::vector<std::string> found;
        std::filesystem::path file(path);
        std::string prefix = file.filename().string() + "#temp";
        std::error_code ec;
        // With an error code the iterator over a missing directory is simply at its end. An empty
        // result therefore also holds where the directory was never created.
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
            if (entry.path().filename().string().starts_with(prefix))
                found.push_back(entry.path().string());
        }
        return found;
    }

    // A later run of the game: a new network over the same cache. Within one run a URL once
    // downloaded is answered from its stored body.
    void startNewRun()
    {
        m_network->stop();
        // The new network is built before the assignment destroys the old one, which is why the
        // old one is stopped first. The work directory is left alone, so stored bodies and
        // sidecars carry over, while whatever the old network remembered of its own downloads is
        // gone.
        m_network = std::make_unique<Network>(nullptr);
        ASSERT_TRUE(m_network->start());
        // The base URL belongs to the locator of the network just replaced, so it has to be given
        // again or relative URLs would have no base.
        m_network->resourceLocator()->setGameUrl(m_server.url("/game/index.html").c_str());
    }

    std::string m_root;
    HttpTestServer m_server;
    std::unique_ptr<AsyncTaskSystem> m_tasks;
    std::unique_ptr<Network> m_network;
};

TEST_F(NetworkTest, CacheableGetStreamsIntoTheCacheWithItsSidecar)
{
    // The first answer carries a validator; a request that sends it back gets a 304.
    m_server.server().Get("/game/a.js", [](const httplib::Request& request, httplib::Response& response) {
        if (request.get_header_value("If-None-Match") == "\"v1\"") {
            response.status = 304;
            response.set_header("X-Revalidated", "yes");
            return;
        }
        response.set_header("ETag", "\"v1\"");
        // With "no-cache" the entry is stored but must be confirmed before use. That makes the
        // second run send the validator instead of answering locally as it would with a max-age.
        response.set_header("Cache-Control", "no-cache");
        response.set_content("var a = 1;", "application/javascript");
    });
    std::int32_t id = 0;
    auto calls = request(RequestInfo::GetCached, "a.js", &id);
    EXPECT_GT(id, 0);
    ASSERT_TRUE(finished(calls));
    EXPECT_EQ(calls->events, (std::vector<std::string> {"header 200", "success"}));
    EXPECT_EQ(calls->path, cacheFile("/game/a.js"));
    EXPECT_EQ(calls->body, "var a = 1;");
    EXPECT_TRUE(tempFilesOf(calls->path).empty());
    std::string sidecar = readFile(HttpCache::sidecarPath(calls->path));
    EXPECT_NE(sidecar.find("ETag: \"v1\"\r\n"), std::string::npos);
    EXPECT_NE(sidecar.find("Ostrel-Save-Time: "), std::string::npos);
    // Nothing was stored yet, so there was no validator to send. Header names are looked up in
    // lower case, and a header that wasn't sent reads as an empty string.
    EXPECT_TRUE(m_server.lastRequest("/game/a.js").headers["if-none-match"].empty());

    // In a later run the entry is revalidated: the 304 keeps the stored body and reads as 200.
    startNewRun();
    auto again = request(RequestInfo::GetCached, "a.js");
    ASSERT_TRUE(finished(again));
    EXPECT_EQ(again->events, (std::vector<std::string> {"header 200", "success"}));
    EXPECT_EQ(again->path, calls->path);
    EXPECT_EQ(again->body, "var a = 1;");
    // Only the 304 carries this header. Finding it in the sidecar shows that the stored headers
    // are updated by a confirmation while the body stays as it was.
    EXPECT_NE(readFile(HttpCache::sidecarPath(calls->path)).find("X-Revalidated: yes"), std::string::npos);

    // A request that did not ask for the cache sends no validators.
    auto plain = request(RequestInfo::GetInMemory, "a.js");
    ASSERT_TRUE(finished(plain));
    EXPECT_EQ(plain->events, (std::vector<std::string> {"header 200", "data"}));
    EXPECT_EQ(plain->body, "var a = 1;");
    EXPECT_TRUE(m_server.lastRequest("/game/a.js").headers["if-none-match"].empty());
}

TEST_F(NetworkTest, FreshEntriesAnswerLocallyAndSynchronousRequestsDoNotBlock)
{
    m_server.server().Get("/game/fresh.png", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "max-age=600");
        response.set_content("PNGDATA", "image/png");
    });
    auto first = request(RequestInfo::GetCached, "fresh.png");
    ASSERT_TRUE(finished(first));
    // The count is taken after the only download. It is compared at the end of the test, so
    // neither the asynchronous nor the synchronous request below may have reached the server.
    std::size_t served = m_server.requestCount();

    std::int32_t id = 0;
    auto local = request(RequestInfo::GetCached, "fresh.png", &id);
    // There is no transfer to abort, hence -1. The answer still goes through the main-thread
    // queue, as the helper checks by finding no events right after the call.
    EXPECT_EQ(id, -1);
    ASSERT_TRUE(finished(local));
    ASSERT_EQ(local->events, (std::vector<std::string> {"header 200", "success"}));
    rapidjson::Document stored;
    stored.Parse(local->headersJson.c_str());
    ASSERT_TRUE(stored.IsObject());
    EXPECT_TRUE(stored.HasMember("Cache-Control"));

    // On the main thread, without any drain: answered before the call returns.
    auto calls = std::make_shared<Calls>();
    auto info = std::make_unique<RequestInfo>();
    info->url = "fresh.png";
    EXPECT_EQ(m_network->requestSync(std::move(info), std::make_unique<RecordingCallback>(calls)), -1);
    // A synchronous request gives no header report, only the final call. Its method was left at
    // the default, which goes through the cache and ends in onSuccess.
    EXPECT_EQ(calls->events, (std::vector<std::string> {"success"}));
    EXPECT_EQ(calls->body, "PNGDATA");
    EXPECT_TRUE(calls->deleted);
    EXPECT_EQ(m_server.requestCount(), served);
}

TEST_F(NetworkTest, FileAnswerCarriesTheCharsetOfTheHeadersStoredWithItsBody)
{
    // The page is revalidated with a 304 that names no content type; the image is fresh.
    m_server.server().Get("/game/page.html", [](const httplib::Request& request, httplib::Response& response) {
        if (request.get_header_value("If-None-Match") == "\"p1\"") {
            response.status = 304;
            return;
        }
        response.set_header("ETag", "\"p1\"");
        response.set_header("Cache-Control", "no-cache");
        response.set_content("<p>page</p>", "text/html; charset=gbk");
    });
    m_server.server().Get("/game/fresh.txt", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "max-age=600");
        response.set_content("text", "text/plain; charset=ISO-8859-1");
    });
    m_server.server().Get("/game/plain.txt", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("text", "text/plain");
    });
    struct Case {
        const char* name;
        const char* url;
        const char* charset;
        bool local;
        bool newRun = false;
    };
    // The order of the rows matters, as each works with what the ones before it stored. The first
    // downloads the page, the second finds this run's copy, and the third starts a new run, sends
    // the validator and gets a 304 without a content type. The "gbk" of that third answer can only
    // come from the stored headers.
    const Case cases[] = {
        {"downloaded", "page.html", "gbk", false},
        {"answered from this run's copy", "page.html", "gbk", true},
        {"confirmed by a 304 in a later run", "page.html", "gbk", false, true},
        {"downloaded fresh", "fresh.txt", "ISO-8859-1", false},
        {"answered from the cache", "fresh.txt", "ISO-8859-1", true},
        {"without a charset", "plain.txt", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.newRun)
            startNewRun();
        std::size_t served = m_server.requestCount();
        auto calls = request(RequestInfo::GetCached, c.url);
        ASSERT_TRUE(finished(calls));
        ASSERT_EQ(calls->events, (std::vector<std::string> {"header 200", "success"}));
        EXPECT_EQ(calls->charset, c.charset);
        // An unchanged request count means the answer was local. The 304 row counts as not local,
        // since the server was asked even though it sent no body.
        EXPECT_EQ(m_server.requestCount() == served, c.local);
    }
}

TEST_F(NetworkTest, TwoDownloadsOfOneUrlAtOnceBothAnswerWithTheStoredBody)
{
    // Each answer is held until both requests are at the server, so the two transfers
    // stream at the same time; the URL is named once relatively and once absolutely.
    auto arrived = std::make_shared<std::atomic<int>>(0);
    const std::string body(64 * 1024, 'b');
    m_server.server().Get("/game/both.bin", [arrived, body](const httplib::Request&, httplib::Response& response) {
        arrived->fetch_add(1);
        // Waits at most 500 times 10 ms, about 5 seconds, for the other request. If the loader
        // joined both requests into one transfer, the wait would run out and the count checked
        // below would be 1 instead of 2.
        for (int i = 0; i < 500 && arrived->load() < 2; ++i)
            std::this_thread::sleep_for(10ms);
        response.set_header("Cache-Control", "no-cache");
        response.set_content(body, "application/octet-stream");
    });
    auto first = request(RequestInfo::GetCached, "both.bin");
    auto second = request(RequestInfo::GetCached, m_server.url("/game/both.bin"));
    ASSERT_TRUE(finished(first));
    ASSERT_TRUE(finished(second));
    EXPECT_EQ(arrived->load(), 2);
    for (const auto& calls : {first, second}) {
        EXPECT_EQ(calls->events, (std::vector<std::string> {"header 200", "success"}));
        EXPECT_EQ(calls->path, cacheFile("/game/both.bin"));
        // Compares inside EXPECT_TRUE and prints only the size, which keeps a mismatch from
        // writing 64 KiB of text into the test log.
        EXPECT_TRUE(calls->body == body) << calls->body.size();
    }
    EXPECT_TRUE(readFile(cacheFile("/game/both.bin")) == body);
    EXPECT_TRUE(std::filesystem::exists(HttpCache::sidecarPath(cacheFile("/game/both.bin"))));
    // Each transfer writes to a temporary file of its own, and both must be gone: the one that
    // finished second may not leave its file behind.
    EXPECT_TRUE(tempFilesOf(cacheFile("/game/both.bin")).empty());
}

TEST_F(NetworkTest, DownloadedUrlIsAnsweredFromItsStoredBodyForTheRestOfTheRun)
{
    // Never fresh by its headers, and the server fails once it has answered.
    auto failing = std::make_shared<std::atomic<bool>>(false);
    m_server.server().Get("/game/level.json", [failing](const httplib::Request&, httplib::Response& response) {
        if (failing->load()) {
            response.status = 503;
            response.set_content("down", "text/plain");
            return;
        }
        response.set_header("Cache-Control", "no-cache");
        response.set_header("ETag", "\"l1\"");
        response.set_content("{\"level\":1}", "application/json; charset=utf-8");
    });
    auto first = request(RequestInfo::GetCached, "level.json");
    ASSERT_TRUE(finished(first));
    ASSERT_EQ(first->events, (std::vector<std::string> {"header 200", "success"}));
    // From here on a request that reached the server would come back as a 503 with the body
    // "down", so a wrong choice shows in the events and the body as well as in the count.
    failing->store(true);
    std::size_t served = m_server.requestCount();

    std::int32_t id = 0;
    // Asks with the absolute URL for what was downloaded by a relative one. Both must lead to the
    // same entry.
    auto again = request(RequestInfo::GetCached, m_server.url("/game/level.json"), &id);
    EXPECT_EQ(id, -1) << "answered without a transfer";
    ASSERT_TRUE(finished(again));
    EXPECT_EQ(again->events, (std::vector<std::string> {"header 200", "success"}));
    EXPECT_EQ(again->path, first->path);
    EXPECT_EQ(again->body, "{\"level\":1}");
    EXPECT_EQ(again->charset, "utf-8");
    // The quotes belong to the ETag value, so they appear escaped inside the JSON text.
    EXPECT_NE(again->headersJson.find("\"ETag\":\"\\\"l1\\\"\""), std::string::npos) << again->headersJson;

    auto calls = std::make_shared<Calls>();
    auto info = std::make_unique<RequestInfo>();
    info->url = "level.json";
    EXPECT_EQ(m_network->requestSync(std::move(info), std::make_unique<RecordingCallback>(calls)), -1);
    EXPECT_EQ(calls->events, (std::vector<std::string> {"success"}));
    EXPECT_EQ(calls->body, "{\"level\":1}");
    EXPECT_EQ(m_server.requestCount(), served);

    // An error page is never kept for later loads.
    m_server.server().Get("/game/gone.json", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("gone", "text/plain");
    });
    ASSERT_TRUE(finished(request(RequestInfo::GetCached, "gone.json")));
    auto gone = request(RequestInfo::GetCached, "gone.json");
    ASSERT_TRUE(finished(gone));
    // An error status is no failure of the request: the page arrives through onSuccess, and only
    // the header report shows the 404. Getting that report with the 404 again on the second load
    // shows that no stored 200 answer took its place.
    EXPECT_EQ(gone->events, (std::vector<std::string> {"header 404", "success"}));
    EXPECT_EQ(gone->body, "gone");
}

TEST_F(NetworkTest, SynchronousNetworkRequestAnswersInTheCallingThread)
{
    m_server.server().Post("/api", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("got " + request.body, "text/plain");
    });
    auto calls = std::make_shared<Calls>();
    auto info = std::make_unique<RequestInfo>();
    info->url = m_server.url("/api");
    info->method = RequestInfo::Post;
    info->body = bytesOf("x=1");
    EXPECT_EQ(m_network->requestSync(std::move(info), std::make_unique<RecordingCallback>(calls)), -1);
    // A POST is answered from memory through onData instead of by a path. The queue isn't drained
    // here, so an answer that was merely queued would leave the list empty.
    EXPECT_EQ(calls->events, (std::vector<std::string> {"data"}));
    EXPECT_EQ(calls->body, "got x=1");
    EXPECT_TRUE(calls->deleted);
}

TEST_F(NetworkTest, RedirectsAreFollowedWithinBounds)
{
    HttpTestServer secure(HttpTestServer::Tls::TestCa);
    m_server.server().Get("/game/old", [](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        // A relative Location is resolved against the URL that sent it: "new?x=1" from /game/old
        // leads to /game/new?x=1. The caller gets only the last answer, with one header report and
        // without the body "moved".
        response.set_header("Location", "new?x=1");
        response.set_content("moved", "text/plain");
    });
    m_server.server().Get("/game/new", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("new body", "text/plain");
    });
    m_server.server().Get("/game/loop", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/game/loop", 302);
    });
    m_server.server().Get("/plain", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("in the clear", "text/plain");
    });
    secure.server().Get("/down", [this](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(m_server.url("/plain"), 302);
    });
    secure.server().Get("/up", [&secure](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(secure.url("/final"), 301);
    });
    secure.server().Get("/final", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("secure body", "text/plain");
    });

    struct Case {
        std::string url;
        std::int32_t method;
        std::vector<std::string> events;
        std::string body;
    };
    const Case cases[] = {
        {m_server.url("/game/old"), RequestInfo::GetInMemory, {"header 200", "data"}, "new body"},
        {m_server.url("/game/old"), RequestInfo::GetCached, {"header 200", "success"}, "new body"},
        {secure.url("/up"), RequestInfo::GetInMemory, {"header 200", "data"}, "secure body"},
        // Never from https to http.
        {secure.url("/down"), RequestInfo::GetInMemory, {"error"}, ""},
        // At most 20 hops.
        {m_server.url("/game/loop"), RequestInfo::GetInMemory, {"error"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto calls = request(c.method, c.url);
        ASSERT_TRUE(finished(calls));
        EXPECT_EQ(calls->events, c.events);
        EXPECT_EQ(calls->body, c.body);
        EXPECT_EQ(calls->finals, 1);
    }
    // For a path that was never requested the record is empty. This shows that the step down from
    // https was refused before anything was sent to the plain server, not after.
    EXPECT_TRUE(m_server.lastRequest("/plain").path.empty());
    std::size_t loops = 0;
    for (const auto& seen : m_server.requests())
        loops += seen.path == "/game/loop";
    // The first request plus the followed hops: with a bound of 20 the server sees the looping
    // path 21 times, and the next redirect ends the request with an error.
    EXPECT_EQ(loops, static_cast<std::size_t>(Network::kMaxRedirects + 1));
}

TEST_F(NetworkTest, ErrorStatusIsDeliveredAndKeepsTheStoredBody)
{
    bool fail = false;
    m_server.server().Get("/game/b.json", [&fail](const httplib::Request&, httplib::Response& response) {
        if (fail) {
            response.status = 404;
            response.set_content("nope", "text/plain");
            return;
        }
        response.set_header("Cache-Control", "no-cache");
        response.set_content("{\"good\":1}", "application/json");
    });
    auto good = request(RequestInfo::GetCached, "b.json");
    ASSERT_TRUE(finished(good));
    fail = true;

    auto inMemory = request(RequestInfo::GetInMemory, "b.json");
    ASSERT_TRUE(finished(inMemory));
    // In memory, too, a 404 is delivered as data together with its status. This request doesn't go
    // through the cache, so it reaches the server although the same run has already downloaded the
    // URL.
    EXPECT_EQ(inMemory->events, (std::vector<std::string> {"header 404", "data"}));
    EXPECT_EQ(inMemory->body, "nope");

    // A later run asks the server again, which now fails.
    startNewRun();
    auto cached = request(RequestInfo::GetCached, "b.json");
    ASSERT_TRUE(finished(cached));
    EXPECT_EQ(cached->events, (std::vector<std::string> {"header 404", "success"}));
    EXPECT_EQ(cached->body, "nope");
    // The error page was readable while onSuccess ran and was given a path other than the entry's.
    // Afterwards nothing is left at that path, and the good body is still the stored one.
    EXPECT_EQ(readFile(good->path), "{\"good\":1}");
    EXPECT_FALSE(std::filesystem::exists(cached->path));
}

TEST_F(NetworkTest, SelfSignedCertificateIsAnError)
{
    // This server's certificate isn't signed by the authority set up in the fixture, so the
    // handshake must fail. The status stays 0 because no HTTP answer was ever received.
    HttpTestServer untrusted(HttpTestServer::Tls::SelfSigned);
    untrusted.server().Get("/x", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("x", "text/plain");
    });
    auto calls = request(RequestInfo::GetInMemory, untrusted.url("/x"));
    ASSERT_TRUE(finished(calls));
    EXPECT_EQ(calls->events, (std::vector<std::string> {"error"}));
    EXPECT_EQ(calls->error.url, untrusted.url("/x"));
    EXPECT_EQ(calls->error.status, 0);
    EXPECT_EQ(calls->error.code, RequestError::Code::Transport);
}

TEST_F(NetworkTest, IdleTimeoutAnswersOnTimeout)
{
    test::HeldAnswer slow(m_server, "/slow");
    auto calls = request(RequestInfo::GetInMemory, m_server.url("/slow"), nullptr, 300);
    ASSERT_TRUE(finished(calls));
    // A timeout has a callback of its own and doesn't also call onError. The list would show a
    // second entry if it did.
    EXPECT_EQ(calls->events, (std::vector<std::string> {"timeout"}));
    EXPECT_EQ(calls->error.url, m_server.url("/slow"));
    EXPECT_EQ(calls->error.status, 0);
    EXPECT_EQ(calls->error.code, RequestError::Code::TimedOut);
}

TEST_F(NetworkTest, RequestWithoutTimeoutUsesTheDefaultTimeout)
{
    test::HeldAnswer slow(m_server, "/slow");
    // Options are taken when a network is built, so the fixture's one is replaced. The base URL
    // isn't set again on the new one, which is why the request below uses an absolute URL.
    m_network->stop();
    RuntimeOptions options;
    options.defaultTimeout = 300;
    m_network = std::make_unique<Network>(nullptr, options);
    ASSERT_TRUE(m_network->start());
    EXPECT_EQ(m_network->defaultTimeout(), 300u);
    // No timeout is passed, which leaves the request's value at 0. That stands for the network's
    // default, here 300, and not for waiting without end.
    auto calls = request(RequestInfo::GetInMemory, m_server.url("/slow"));
    ASSERT_TRUE(finished(calls));
    EXPECT_EQ(calls->events, (std::vector<std::string> {"timeout"}));
}

TEST_F(NetworkTest, StoredPermanentRedirectIsFollowedWithoutAskingTheServer)
{
    bool moved = false;
    m_server.server().Get("/game/old.png", [&moved](const httplib::Request&, httplib::Response& response) {
        if (moved) {
            response.status = 301;
            response.set_header("Location", "new.png");
            return;
        }
        response.set_header("Cache-Control", "no-cache");
        response.set_content("OLD", "image/png");
    });
    m_server.server().Get("/game/new.png", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("NEW", "image/png");
    });
    ASSERT_TRUE(finished(request(RequestInfo::GetCached, "old.png")));
    moved = true;
    // In the first run old.png was downloaded with a 200, and for the rest of that run it would be
    // answered from its stored body. Only a new run asks the server again and learns of the 301.
    startNewRun();
    auto followed = request(RequestInfo::GetCached, "old.png");
    ASSERT_TRUE(finished(followed));
    EXPECT_EQ(followed->body, "NEW");

    // A later run of the game knows the move from the cache alone.
    startNewRun();
    std::size_t oldAsked = 0;
    for (const auto& seen : m_server.requests())
        oldAsked += seen.path == "/game/old.png";
    auto later = request(RequestInfo::GetCached, "old.png");
    ASSERT_TRUE(finished(later));
    EXPECT_EQ(later->events, (std::vector<std::string> {"header 200", "success"}));
    EXPECT_EQ(later->body, "NEW");
    // The path is that of the redirect's target, so the body is kept under the new URL and not
    // under the old one.
    EXPECT_EQ(later->path, cacheFile("/game/new.png"));
    std::size_t oldAskedAfter = 0;
    for (const auto& seen : m_server.requests())
        oldAskedAfter += seen.path == "/game/old.png";
    // Only requests for the old path are compared. The target carries no caching headers and may
    // be asked for again, which this test leaves open.
    EXPECT_EQ(oldAskedAfter, oldAsked);
}

TEST_F(NetworkTest, PausedDownloadResumesWithRange)
{
    auto body = std::make_shared<std::string>();
    // The letters repeat every 26 bytes, so a piece put in the wrong place is noticed. 32 KiB
    // leaves a remainder of 8 when divided by 26: a body resumed that far off would continue with
    // the wrong letter.
    for (int i = 0; i < 256 * 1024; ++i)
        body->push_back(static_cast<char>('a' + i % 26));
    serveSlowly(m_server.server(), "/big.bin", body, 5ms);
    auto calls = std::make_shared<Calls>();
    auto info = std::make_unique<RequestInfo>();
    info->url = m_server.url("/big.bin");
    info->method = RequestInfo::Download;
    info->targetPath = m_root + "/downloads/big.bin";
    m_network->requestAsync(std::move(info), std::make_unique<RecordingCallback>(calls));
    // The pause must come after some bytes have arrived, or the resumed transfer would have
    // nothing to continue from and would send no Range.
    ASSERT_TRUE(drainUntil([&] { return calls->received >= 32 * 1024; }));
    m_network->pause();
    std::this_thread::sleep_for(100ms);
    m_network->resume();
    ASSERT_TRUE(finished(calls));
    // The resumed transfer brings a second answer from the server, yet the caller sees one header
    // report, still with status 200.
    EXPECT_EQ(calls->events, (std::vector<std::string> {"header 200", "success"}));
    EXPECT_EQ(calls->path, m_root + "/downloads/big.bin");
    EXPECT_TRUE(calls->body == *body);
    std::string range = m_server.lastRequest("/big.bin").headers["range"];
    ASSERT_TRUE(range.starts_with("bytes=")) << range;
    // Skips the six characters of "bytes="; the conversion then stops at the first character that
    // is no digit. The start must be at least the 32 KiB already reported and lie before the end
    // of the body.
    long from = std::stol(range.substr(6));
    EXPECT_GE(from, 32 * 1024);
    EXPECT_LT(from, static_cast<long>(body->size()));
}

TEST_F(NetworkTest, ResumeAfterARestartedBodySendsNoStaleRange)
{
    // First answer: slow, so the pause lands after some bytes. Second (the
    // first resume, asking for a Range): a 200 whose body is held back until
    // released, so the pause lands after the restart but before any byte.
    // Later answers honour Range, so a stale one would leave only the tail.
    auto body = std::make_shared<std::string>();
    for (int i = 0; i < 256 * 1024; ++i)
        body->push_back(static_cast<char>('a' + i % 26));
    auto ranges = std::make_shared<std::vector<std::string>>();
    auto rangesMutex = std::make_shared<std::mutex>();
    auto released = std::make_shared<std::atomic<bool>>(false);
    m_server.server().Get("/restart.bin", [=](const httplib::Request& request, httplib::Response& response) {
        std::size_t index = 0;
        {
            // The server may run handlers on several threads, so the number of the request and its
            // Range are taken together under the lock. The number decides which of the three
            // answers is given.
            std::lock_guard lock(*rangesMutex);
            index = ranges->size();
            ranges->push_back(request.get_header_value("Range"));
        }
        if (index == 0) {
            response.set_content_provider(body->size(), "application/octet-stream",
                                          [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                              std::this_thread::sleep_for(5ms);
                                              return sink.write(body->data() + offset, std::min<size_t>(length, 8192));
                                          });
        } else if (index == 1) {
            response.status = 200;
            response.set_content_provider(body->size(), "application/octet-stream",
                                          [released](size_t, size_t, httplib::DataSink&) {
                                              // Holds the body back for at most about 5 seconds,
                                              // then returns false without writing. The connection
                                              // ends with headers sent but no byte of the body.
                                              for (int i = 0; i < 500 && !released->load(); ++i)
                                                  std::this_thread::sleep_for(10ms);
                                              return false;
                                          });
        } else {
            response.set_content(*body, "application/octet-stream");
        }
    });
    auto calls = std::make_shared<Calls>();
    auto info = std::make_unique<RequestInfo>();
    info->url = m_server.url("/restart.bin");
    info->method = RequestInfo::Download;
    info->targetPath = m_root + "/downloads/restart.bin";
    m_network->requestAsync(std::move(info), std::make_unique<RecordingCallback>(calls));
    ASSERT_TRUE(drainUntil([&] { return calls->received >= 32 * 1024; }));
    m_network->pause();
    std::vector<std::string> temps = tempFilesOf(m_root + "/downloads/restart.bin");
    // The name of a temporary file has a suffix that isn't known beforehand, so it is found by
    // listing. There must be exactly one, or the size watched below might belong to another
    // transfer.
    ASSERT_EQ(temps.size(), 1u);
    const std::string& tempPath = temps.front();
    std::error_code ec;
    // The file has to hold something now. Otherwise the wait for size 0 after the resume would be
    // over at once and prove nothing about the restart.
    ASSERT_GT(std::filesystem::file_size(tempPath, ec), 0u);
    m_network->resume();
    // The 200 reopens the partial file empty: the restart has been taken.
    ASSERT_TRUE(drainUntil([&] { return std::filesystem::file_size(tempPath, ec) == 0 && !ec; }));
    m_network->pause();
    released->store(true);
    std::this_thread::sleep_for(100ms);
    m_network->resume();
    ASSERT_TRUE(finished(calls));
    EXPECT_EQ(calls->events, (std::vector<std::string> {"header 200", "success"}));
    EXPECT_TRUE(calls->body == *body) << calls->body.size();
    std::lock_guard lock(*rangesMutex);
    ASSERT_EQ(ranges->size(), 3u);
    EXPECT_TRUE((*ranges)[0].empty()) << (*ranges)[0];
    EXPECT_TRUE((*ranges)[1].starts_with("bytes=")) << (*ranges)[1];
    // The restart threw away the bytes of the first answer, and none followed. A Range taken from
    // the old count would make the server send only the tail, and the file would lack its
    // beginning.
    EXPECT_TRUE((*ranges)[2].empty()) << (*ranges)[2];
}

TEST_F(NetworkTest, AbortEndsWithOnAbortAlsoWhenPaused)
{
    // 4 MiB are 512 pieces of 8 KiB, at 10 ms each more than 5 seconds, so the transfer is still
    // running when it is aborted.
    auto body = std::make_shared<std::string>(4 * 1024 * 1024, 'z');
    serveSlowly(m_server.server(), "/stream", body, 10ms);
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        std::int32_t id = 0;
        auto calls = request(RequestInfo::GetCached, m_server.url("/stream"), &id);
        ASSERT_GT(id, 0);
        // Waiting for progress means the header report has been delivered by then. That is what
        // allows the exact list below, with the header before the abort.
        ASSERT_TRUE(drainUntil([&] { return calls->received > 0; }));
        if (paused)
            m_network->pause();
        m_network->abort(id);
        m_network->abort(id + 1000); // unknown: ignored
        ASSERT_TRUE(finished(calls));
        EXPECT_EQ(calls->events, (std::vector<std::string> {"header 200", "abort"}));
        if (paused)
            m_network->resume();
        // The stored entry was never replaced by the partial body.
        EXPECT_FALSE(std::filesystem::exists(cacheFile("/stream")));
        EXPECT_TRUE(tempFilesOf(cacheFile("/stream")).empty());
    }
}

TEST_F(NetworkTest, StopDeliversNoCallbacks)
{
    auto body = std::make_shared<std::string>(4 * 1024 * 1024, 'q');
    serveSlowly(m_server.server(), "/game/endless", body, 2ms);
    m_server.server().Get("/game/fresh.txt", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "max-age=600");
        response.set_content("fresh", "text/plain");
    });
    // Stores a fresh entry first, so the later request for it is answered locally. Its answer then
    // waits in the queue without any transfer behind it, a second kind of report that the stop has
    // to silence.
    auto warm = request(RequestInfo::GetCached, "fresh.txt");
    ASSERT_TRUE(finished(warm));

    auto running = request(RequestInfo::GetCached, "endless");
    // Reports of the transfer wait in the main-thread queue, undrained.
    auto deadline = std::chrono::steady_clock::now() + 60s;
    // Deliberately doesn't drain: the reports must still be waiting when the network stops. The
    // deadline only bounds the wait, and the assertion after it decides.
    while (AsyncTaskSystem::mainQueueLengthForTesting() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_GE(AsyncTaskSystem::mainQueueLengthForTesting(), 3u);
    auto local = request(RequestInfo::GetCached, "fresh.txt");

    m_network->stop();
    // The callback is already released when stop returns, before another frame has run, and the
    // partial file is gone as well.
    EXPECT_TRUE(running->deleted);
    EXPECT_TRUE(tempFilesOf(cacheFile("/game/endless")).empty());
    for (int frame = 0; frame < 20; ++frame) {
        // Frames go on after the stop, so a report still in the queue would get its chance to run
        // and be noticed.
        m_tasks->update(0.016f);
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(running->events.empty());
    EXPECT_EQ(running->received, 0);
    EXPECT_TRUE(local->events.empty());
    EXPECT_TRUE(local->deleted);

    // After a stop requests are made but never started.
    std::int32_t id = 0;
    auto late = request(RequestInfo::GetInMemory, m_server.url("/game/fresh.txt"), &id);
    // The caller gets no error for a request made after the stop. Its callback is just destroyed,
    // and the id says that there is nothing to abort.
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(late->deleted);
    EXPECT_TRUE(late->events.empty());
}

// The stop races the network thread at its busiest: fifty transfers are connecting, streaming
// and finishing, and their reports wait in the main queue. None may reach its caller later, and
// every caller is released.
TEST_F(NetworkTest, StopWhileFiftyTransfersRunAndAnswerDeliversNothingLater)
{
    constexpr int kTransfers = 50;
    auto body = std::make_shared<std::string>(256 * 1024, 's');
    serveSlowly(m_server.server(), "/game/slow", body, 1ms);
    m_server.server().Get("/game/quick", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("quick", "text/plain");
    });
    std::vector<std::shared_ptr<Calls>> calls;
    for (int i = 0; i < kTransfers; ++i) {
        // Every fifth transfer is quick, 10 of the 50, and the others stream slowly. The number in
        // the query makes each URL different, so none is answered from the stored body of another.
        const std::string url = m_server.url(i % 5 == 0 ? "/game/quick" : "/game/slow") + "?n=" + std::to_string(i);
        // Odd numbers go to the cache and even ones to memory, so the stop meets both kinds of
        // transfer.
        calls.push_back(request(i % 2 ? RequestInfo::GetCached : RequestInfo::GetInMemory, url));
    }
    auto answered = [&] {
        return std::count_if(calls.begin(), calls.end(), [](const auto& c) { return c->finals > 0; });
    };
    // Makes sure some requests have ended normally before the stop. The slow ones are then at
    // different points of their work.
    ASSERT_TRUE(drainUntil([&] { return answered() >= 3; }));
    // More reports pile up undrained while the transfers go on.
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (AsyncTaskSystem::mainQueueLengthForTesting() < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);

    m_network->stop();
    std::vector<std::size_t> eventsAtStop;
    // Some callers have already had events and others none. Their counts are noted right after the
    // stop and must be the same after the extra frames.
    for (const auto& c : calls)
        eventsAtStop.push_back(c->events.size());
    for (int frame = 0; frame < 20; ++frame) {
        m_tasks->update(0.016f);
        std::this_thread::sleep_for(2ms);
    }
    // Checks the test itself: if all fifty had ended earlier, the stop would have had no running
    // transfer to interrupt.
    EXPECT_LT(answered(), kTransfers) << "every transfer ended before the stop";
    for (int i = 0; i < kTransfers; ++i) {
        EXPECT_EQ(calls[i]->events.size(), eventsAtStop[i]) << "transfer " << i << " was answered after the stop";
        EXPECT_TRUE(calls[i]->deleted) << "transfer " << i << " kept its caller";
    }
}

TEST_F(NetworkTest, MethodsAreSentAsGivenWithScriptHeaders)
{
    std::string received;
    auto record = [&received](const httplib::Request& request, httplib::Response& response) {
        // The space is added even when the body is empty, hence the expected "DELETE " and
        // "OPTIONS " with a blank at the end.
        received = request.method + " " + request.body;
        response.set_content("done", "text/plain");
    };
    m_server.server()
        .Put("/r", record)
        .Delete("/r", record)
        .Patch("/r", record)
        .Post("/r", record)
        .Get("/r", record)
        .Options("/r", record);
    struct Case {
        std::int32_t method;
        std::string name;
        std::string body;
        std::string expected;
    };
    // Names are given in mixed case and arrive in upper case. For Other the name alone decides the
    // method, as "delete" and "PATCH" show.
    const Case cases[] = {
        {RequestInfo::Put, "put", "p", "PUT p"},         {RequestInfo::Post, "post", "q", "POST q"},
        {RequestInfo::Other, "delete", "", "DELETE "},   {RequestInfo::Other, "PATCH", "d", "PATCH d"},
        {RequestInfo::Other, "Options", "", "OPTIONS "}, {RequestInfo::GetInMemory, "get", "", "GET "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        auto calls = std::make_shared<Calls>();
        auto info = std::make_unique<RequestInfo>();
        info->url = m_server.url("/r");
        info->method = c.method;
        info->methodName = c.name;
        info->body = bytesOf(c.body);
        // Text and numbers become headers, 5 being sent as "5". A value with a line break is
        // dropped as a whole, so the second header inside it can't reach the server, and an object
        // has no header form and is dropped too.
        info->addHeadersFromJson(R"({"X-Token":"abc","X-Count":5,"X-Bad":"a\r\nX-Evil: 1","X-Obj":{}})");
        m_network->requestAsync(std::move(info), std::make_unique<RecordingCallback>(calls));
        ASSERT_TRUE(finished(calls));
        EXPECT_EQ(calls->body, "done");
        EXPECT_EQ(received, c.expected);
        auto headers = m_server.lastRequest("/r").headers;
        EXPECT_EQ(headers["x-token"], "abc");
        EXPECT_EQ(headers["x-count"], "5");
        EXPECT_EQ(headers.count("x-bad"), 0u);
        EXPECT_EQ(headers.count("x-evil"), 0u);
        EXPECT_EQ(headers.count("x-obj"), 0u);
    }
}

// The sink below is a plain function with no state of its own, so its lines are collected here. A
// test using it clears the list before installing the sink.
std::vector<std::string> s_networkLogLines;

void captureNetworkLog(std::string_view line)
{
    // Makes a string of the line, since a view may point to text that is gone after the call.
    s_networkLogLines.emplace_back(line);
}

std::size_t countLines(const std::string& needle)
{
    // Counts lines, not occurrences: a line that holds the text twice counts once.
    return static_cast<std::size_t>(
        std::count_if(s_networkLogLines.begin(), s_networkLogLines.end(),
                      [&](const std::string& line) { return line.find(needle) != std::string::npos; }));
}

// A file-size limit stands for a disk that fills while the body streams in; a file where the
// cache's directory should be, for one on which nothing can be made at all.
TEST_F(NetworkTest, BodyTheDiskRefusesIsHandedOverFromMemoryWithOneWarning)
{
    auto body = std::make_shared<std::string>(512 * 1024, 'd');
    // Marks the start of each 4096-byte block with a letter, 128 blocks in all; block 27 gets "b",
    // as 27 % 26 is 1. Without the marks the body would be one repeated letter, and a lost or
    // exchanged block would go unnoticed if the length were right.
    for (std::size_t i = 0; i < body->size(); i += 4096)
        (*body)[i] = static_cast<char>('a' + i / 4096 % 26);
    for (const char* name : {"/game/big.bin", "/game/other.bin", "/game/sync.bin"}) {
        m_server.server().Get(name, [body](const httplib::Request&, httplib::Response& response) {
            response.set_header("Cache-Control", "max-age=600");
            response.set_content(*body, "application/octet-stream");
        });
    }
    s_networkLogLines.clear();
    SystemLogSink previous = setSystemLogSink(captureNetworkLog);
    std::shared_ptr<Calls> streamed;
    {
        // The first 64 KiB reach the file, the rest does not.
        FileSizeLimit full(64 * 1024);
        streamed = request(RequestInfo::GetCached, "big.bin");
        ASSERT_TRUE(finished(streamed));
    }
    EXPECT_EQ(streamed->events, (std::vector<std::string> {"header 200", "success"}));
    // The caller still gets a success: the 64 KiB already written and the rest that was refused
    // are put together in memory. Neither the entry, its sidecar nor a temporary file remains.
    EXPECT_TRUE(streamed->inMemory);
    EXPECT_TRUE(streamed->body == *body) << streamed->body.size();
    std::string file = cacheFile("/game/big.bin");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(tempFilesOf(file).empty());
    EXPECT_FALSE(std::filesystem::exists(HttpCache::sidecarPath(file)));

    // Nothing can be made where the entries go.
    std::string blocked = FileUtils::getWorkDirectory() + "http";
    // The directory with all entries is replaced by a regular file of the same name, so no
    // directory can be made below it. This fails before the first byte, unlike the limit above,
    // which fails in the middle of a body.
    std::filesystem::remove_all(blocked);
    std::ofstream(blocked) << "not a directory";
    ASSERT_TRUE(std::filesystem::is_regular_file(blocked));
    auto refused = request(RequestInfo::GetCached, "other.bin");
    ASSERT_TRUE(finished(refused));
    EXPECT_EQ(refused->events, (std::vector<std::string> {"header 200", "success"}));
    EXPECT_TRUE(refused->inMemory);
    EXPECT_TRUE(refused->body == *body) << refused->body.size();

    // A synchronous requester reads the body it is answered with by its path while the answer
    // is delivered.
    auto sync = std::make_shared<Calls>();
    auto info = std::make_unique<RequestInfo>();
    info->url = "sync.bin";
    m_network->requestSync(std::move(info), std::make_unique<PathReader>(sync, m_network->resourceLocator()));
    EXPECT_EQ(sync->events, (std::vector<std::string> {"success"}));
    EXPECT_TRUE(sync->inMemory);
    EXPECT_TRUE(sync->body == *body) << sync->body.size();
    // The body could be found by its path only during delivery. Keeping it longer would leave each
    // refused body in memory with nobody to read it.
    EXPECT_FALSE(m_network->resourceLocator()->body(sync->path, false, {}).inMemory()) << "held past its answer";

    // The earlier sink is put back before the counts are checked, so the lines reported by failing
    // checks aren't captured too.
    setSystemLogSink(previous);
    // One warning for the run, naming the disk and why it refused.
    EXPECT_EQ(countLines("cannot keep the HTTP cache's files"), 1u);
    EXPECT_EQ(countLines(FileUtils::getWorkDirectory()), 1u);
    // This text belongs to the first refusal, by the size limit. The two later ones have another
    // cause and must add no line, so the total stays at one.
    EXPECT_EQ(countLines("File too large"), 1u);
    std::filesystem::remove(blocked);
}

// An answer served "no-store" to a caller that reads it before its onSuccess returns (an image
// reading its picture) comes in memory, read by its path while it is delivered, and never reaches
// the cache: a page loading a new picture a frame would fill the cache otherwise. A caller that
// may read its path later still gets a file.
TEST_F(NetworkTest, UnstoredAnswerToACallerReadingAtOnceStaysOutOfTheCache)
{
    const std::string body = "picture " + std::string(40 * 1024, 'p');
    m_server.server().Get(R"(/game/unstored\.png)", [body](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        response.set_content(body, "image/png");
    });
    struct Case {
        bool atOnce;
        const char* query;
        bool inMemory;
    };
    // The query makes the two rows different URLs, so the second can't be answered with anything
    // left by the first. The server's pattern matches the path without the query.
    for (const Case& c : {Case {true, "?1", true}, Case {false, "?2", false}}) {
        SCOPED_TRACE(c.query);
        auto calls = std::make_shared<Calls>();
        auto info = std::make_unique<RequestInfo>();
        info->url = std::string("unstored.png") + c.query;
        info->method = RequestInfo::GetCached;
        m_network->requestAsync(std::move(info),
                                std::make_unique<PathReader>(calls, m_network->resourceLocator(), c.atOnce));
        ASSERT_TRUE(finished(calls));
        EXPECT_EQ(calls->events, (std::vector<std::string> {"header 200", "success"}));
        EXPECT_EQ(calls->inMemory, c.inMemory);
        EXPECT_EQ(calls->body, body);
        EXPECT_FALSE(m_network->resourceLocator()->body(calls->path, false, {}).inMemory()) << "held past its answer";
        // The file and its sidecar exist exactly when the answer didn't come in memory. The reader
        // that may come back later needs the path to stay valid after onSuccess.
        EXPECT_EQ(std::filesystem::exists(calls->path), !c.inMemory) << calls->path;
        EXPECT_EQ(std::filesystem::exists(HttpCache::sidecarPath(calls->path)), !c.inMemory);
        EXPECT_TRUE(tempFilesOf(calls->path).empty());
    }
}

// Answers that must not be stored, read by a reader that keeps them as an image keeps its picture:
// memory holds them within a bound across every answer kept, and one that finds no room there,
// told beforehand or found out on the way, comes in a temporary file that no entry names and that
// goes with its last reader.
TEST_F(NetworkTest, UnstoredAnswersPastTheirBoundInMemoryComeInAFileOfTheirOwn)
{
    std::shared_ptr<UnstoredBodies> bound = m_network->resourceLocator()->unstoredBodies();
    // The bound of 65536 bytes applies to all kept bodies together, not to each one. It is set on
    // the object shared with the locator, so it affects the requests made below.
    bound->setLimit(64 * 1024);
    auto bodyOf = [](std::size_t size, char fill) { return std::string(size, fill); };
    m_server.server().Get(
        R"(/game/kept/(\d+)/(\w))", [bodyOf](const httplib::Request& request, httplib::Response& response) {
            response.set_header("Cache-Control", "no-store");
            auto body = std::make_shared<std::string>(
                bodyOf(std::stoul(request.matches[1]), request.matches[2].str()[0]));
            // A chunked answer has no Content-Length. The client can't see beforehand that the
            // body is too large and finds out only when the bytes received pass the bound.
            if (request.has_param("untold")) {
                response.set_chunked_content_provider("image/png", [body](std::size_t offset, httplib::DataSink& sink) {
                    if (offset >= body->size()) {
                        sink.done();
                        return true;
                    }
                    return sink.write(body->data() + offset, std::min<std::size_t>(body->size() - offset, 8192));
                });
                return;
            }
            response.set_content(*body, "image/png");
        });
    // Unlike a reader that is done when onSuccess returns, this one stores the body in a slot
    // owned by the test. The body stays in use after the callback is destroyed, until the test
    // empties the slot.
    struct Keeper final : RecordingCallback {
        Keeper(std::shared_ptr<Calls> calls, ResourceLocator* locator, std::shared_ptr<ResourceBody>* kept)
            : RecordingCallback(calls)
            , m_locator(locator)
            , m_kept(kept)
            , m_seen(std::move(calls))
        {
        }
        bool readsBodyAtOnce() const override { return true; }
        void onSuccess(const RequestInfo& request, const std::string& path) override
        {
            *m_kept = std::make_shared<ResourceBody>(m_locator->body(path, false, {}));
            m_seen->inMemory = (*m_kept)->inMemory();
            std::optional<ByteBuffer> bytes = (*m_kept)->read(true);
            // The read may give nothing, in which case the recorded body stays empty and the
            // comparison with the expected bytes fails. For a body in a file the base class then
            // reads the same file again by its path.
            if (bytes)
                m_seen->body.assign(reinterpret_cast<const char*>(bytes->data()),
                                    static_cast<std::size_t>(bytes->size()));
            RecordingCallback::onSuccess(request, path);
        }
        ResourceLocator* m_locator;
        std::shared_ptr<ResourceBody>* m_kept;
        std::shared_ptr<Calls> m_seen;
    };
    struct Row {
        const char* name;
        const char* url;
        std::size_t size;
        char fill;
        bool inMemory;
    };
    // Each answer stays kept while the next arrives.
    const Row rows[] = {
        {"fits", "kept/40000/a", 40000, 'a', true},
        {"no room beside the first", "kept/40000/b", 40000, 'b', false},
        {"larger than the bound", "kept/100000/c", 100000, 'c', false},
        {"larger, its length untold", "kept/100000/d?untold=1", 100000, 'd', false},
    };
    // Sized in advance, because the callbacks hold pointers to the elements and growing the vector
    // would move them.
    std::vector<std::shared_ptr<ResourceBody>> kept(std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        auto calls = std::make_shared<Calls>();
        auto info = std::make_unique<RequestInfo>();
        info->url = row.url;
        info->method = RequestInfo::GetCached;
        m_network->requestAsync(std::move(info),
                                std::make_unique<Keeper>(calls, m_network->resourceLocator(), &kept[i]));
        ASSERT_TRUE(finished(calls));
        EXPECT_EQ(calls->events, (std::vector<std::string> {"header 200", "success"}));
        EXPECT_EQ(calls->body, bodyOf(row.size, row.fill));
        ASSERT_TRUE(kept[i]);
        EXPECT_EQ(calls->inMemory, row.inMemory);
        EXPECT_LE(bound->used(), 64u * 1024);
        // The first 40000 bytes fit into 65536. The second 40000 would make 80000 and go to a
        // file, as do the two bodies of 100000, which are too large even alone. The use therefore
        // stays at 40000 in each round; bytes taken on the way by the untold body must have been
        // given back.
        EXPECT_EQ(bound->used(), 40000u) << "the first answer, while it is kept";
        // Never an entry of the cache.
        ResolvedResource entry;
        // Asks where the entry for this URL would lie and checks that nothing is there. The file
        // actually used has a temporary name and belongs to its readers alone.
        ASSERT_TRUE(m_network->resourceLocator()->resolveUrl(row.url, &entry));
        EXPECT_FALSE(std::filesystem::exists(entry.path));
        EXPECT_FALSE(std::filesystem::exists(HttpCache::sidecarPath(entry.path)));
        if (!row.inMemory) {
            EXPECT_NE(calls->path.find("#temp"), std::string::npos) << calls->path;
            EXPECT_EQ(kept[i]->path(), calls->path);
            EXPECT_TRUE(std::filesystem::exists(calls->path)) << "kept while its reader keeps it";
        }
    }
    // The paths are collected before the bodies are released, since afterwards there is nothing
    // left to ask for them.
    std::vector<std::string> files;
    for (const auto& body : kept)
        if (body && !body->inMemory())
            files.push_back(body->path());
    EXPECT_EQ(files.size(), 3u);
    // Releases the last reader of every body at once. The memory counted against the bound returns
    // to 0, and the three temporary files are deleted with it.
    kept.clear();
    EXPECT_EQ(bound->used(), 0u);
    for (const std::string& file : files)
        EXPECT_FALSE(std::filesystem::exists(file)) << file << " outlived its readers";
}

TEST_F(NetworkTest, DownloadToAFileTheDiskRefusesFailsNamingTheDisk)
{
    auto body = std::make_shared<std::string>(512 * 1024, 'd');
    m_server.server().Get("/game/big.bin", [body](const httplib::Request&, httplib::Response& response) {
        response.set_content(*body, "application/octet-stream");
    });
    std::string target = m_root + "/downloads/big.bin";
    std::filesystem::create_directories(m_root + "/downloads");
    // An earlier file at the target must survive a failed download, so the new body may replace it
    // only when it is complete.
    std::ofstream(target) << "OLD";
    auto calls = std::make_shared<Calls>();
    auto info = std::make_unique<RequestInfo>();
    info->url = "big.bin";
    info->method = RequestInfo::Download;
    info->targetPath = target;
    {
        FileSizeLimit full(64 * 1024);
        m_network->requestAsync(std::move(info), std::make_unique<RecordingCallback>(calls));
        ASSERT_TRUE(finished(calls));
    }
    EXPECT_EQ(calls->events, (std::vector<std::string> {"header 200", "error"}));
    // A download was asked for as a file, so it isn't handed over from memory the way a cached
    // request is. The error carries the system's own number, and the header report had already
    // been made when the disk refused.
    EXPECT_EQ(calls->error.code, RequestError::Code::NotStored);
    EXPECT_EQ(calls->error.osError, EFBIG);
    EXPECT_EQ(readFile(target), "OLD");
    EXPECT_TRUE(tempFilesOf(target).empty());
}

TEST_F(NetworkTest, BodyCutShortByTheServerSaysSo)
{
    // The answer promises more than it sends, then the server closes the connection.
    m_server.server().Get("/game/cut.bin", [](const httplib::Request&, httplib::Response& response) {
        // Promises 100000 bytes and writes 10000 at the offsets 0, 10000 and 20000. At 30000 it
        // returns false, which ends the connection with 70000 bytes still owed.
        response.set_content_provider(100000, "application/octet-stream",
                                      [](size_t offset, size_t, httplib::DataSink& sink) {
                                          if (offset >= 30000)
                                              return false;
                                          std::string piece(10000, 'c');
                                          return sink.write(piece.data(), piece.size());
                                      });
    });
    for (std::int32_t method : {RequestInfo::GetCached, RequestInfo::GetInMemory}) {
        SCOPED_TRACE(method);
        auto calls = request(method, "cut.bin");
        ASSERT_TRUE(finished(calls));
        ASSERT_EQ(calls->events, (std::vector<std::string> {"header 200", "error"}));
        EXPECT_EQ(calls->error.code, RequestError::Code::CutShort);
        // The status is that of the answer whose headers did arrive, whereas a failed connection
        // leaves 0. The code tells this case apart from other transport errors, and the incomplete
        // body is never made an entry.
        EXPECT_EQ(calls->error.status, 200);
        EXPECT_FALSE(std::filesystem::exists(cacheFile("/game/cut.bin")));
    }
}

TEST_F(NetworkTest, BodyInMemoryPastItsBoundFailsAndStopsTheTransfer)
{
    auto served = std::make_shared<std::atomic<std::size_t>>(0);
    m_server.server().Get("/endless", [served](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream", [served](size_t, httplib::DataSink& sink) {
            // The piece is made once and written again and again. The answer has no length and no
            // end, so it stops only when the client closes the connection.
            static const std::string piece(16 * 1024, 'e');
            *served += piece.size();
            return sink.write(piece.data(), piece.size());
        });
    });
    m_server.server().Get("/declared", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(128 * 1024, 'd'), "application/octet-stream");
    });
    m_server.server().Get("/small", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(1000, 's'), "application/octet-stream");
    });
    m_network->stop();
    RuntimeOptions options;
    // The limit is an option given at construction, so the fixture's network is replaced. As the
    // new one has no base URL, the cases use absolute URLs.
    options.memoryBodyLimit = 65536;
    m_network = std::make_unique<Network>(nullptr, options);
    ASSERT_TRUE(m_network->start());
    EXPECT_EQ(m_network->memoryBodyLimit(), 65536);

    struct Case {
        const char* path;
        std::vector<std::string> events;
        std::size_t length;
    };
    const Case cases[] = {
        {"/endless", {"header 200", "error"}, 0},
        // Refused from its Content-Length, before any of the body.
        {"/declared", {"error"}, 0},
        {"/small", {"header 200", "data"}, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto calls = request(RequestInfo::GetInMemory, m_server.url(c.path));
        ASSERT_TRUE(finished(calls));
        EXPECT_EQ(calls->events, c.events);
        // A failed request hands over no part of the body: its length is 0 even for the endless
        // answer, of which up to 65536 bytes had been accepted.
        EXPECT_EQ(calls->body.size(), c.length);
        // The failure names the bound, not the connection.
        if (c.events.back() == "error") {
            EXPECT_EQ(calls->error.code, RequestError::Code::TooLarge);
            EXPECT_EQ(calls->error.limit, 65536);
        }
    }
    // The endless answer was cut off: its server soon has nobody to write to.
    ASSERT_TRUE(drainUntil([&] {
        // Looks at the count twice, 200 ms apart. If it hasn't moved, the server has stopped
        // writing, which means the client closed the connection and isn't just discarding what
        // arrives.
        std::size_t before = served->load();
        std::this_thread::sleep_for(200ms);
        return served->load() == before;
    }));
    // 16 MiB is far above the 64 KiB bound on purpose, because the server may write ahead into
    // socket buffers before it notices the closed connection.
    EXPECT_LT(served->load(), std::size_t {16} << 20);
}

TEST_F(NetworkTest, ResponseHeadersAreBoundedAndTheSidecarKeepsTheLatestOnly)
{
    auto round = std::make_shared<std::atomic<int>>(0);
    m_server.server().Get("/game/h.js", [round](const httplib::Request&, httplib::Response& response) {
        // Each request gets its own number, and the header names contain it: the first answer has
        // X-Round1-0 to X-Round1-99, the second X-Round2-0 and so on. Headers left over from an
        // earlier answer would therefore be visible in the sidecar.
        int n = ++*round;
        for (int i = 0; i < 100; ++i)
            response.set_header("X-Round" + std::to_string(n) + "-" + std::to_string(i), "v");
        response.set_header("Cache-Control", "no-cache");
        response.set_content("h", "application/javascript");
    });
    m_server.server().Get("/game/flood.js", [](const httplib::Request&, httplib::Response& response) {
        // More than the bound, less than anything a transfer library would refuse of its own.
        for (std::size_t i = 0, size = 0; size < platform::UrlResponse::kMaxHeaderBytes + 8 * 1024; ++i) {
            std::string name = "X-Filler-" + std::to_string(i);
            response.set_header(name, "0123456789012345678901234567890123456789");
            // Counts a header as it is sent: 40 characters of value and 4 for the colon, the space
            // and the line end make 44. "X-Filler-0" thus adds 54 bytes, and the loop ends 8 KiB
            // above the bound.
            size += name.size() + 44;
        }
        response.set_content("f", "application/javascript");
    });

    for (int i = 0; i < 3; ++i) {
        // A URL downloaded once is answered locally for the rest of a run: each round is a run.
        if (i > 0)
            startNewRun();
        auto calls = request(RequestInfo::GetCached, "h.js");
        ASSERT_TRUE(finished(calls));
        ASSERT_EQ(calls->events, (std::vector<std::string> {"header 200", "success"}));
    }
    std::string sidecar = readFile(HttpCache::sidecarPath(cacheFile("/game/h.js")));
    // The stored headers are replaced with every full answer and not appended to, so the sidecar
    // doesn't grow from run to run.
    EXPECT_EQ(sidecar.find("X-Round1-"), std::string::npos);
    EXPECT_EQ(sidecar.find("X-Round2-"), std::string::npos);
    EXPECT_NE(sidecar.find("X-Round3-99: v\r\n"), std::string::npos);

    auto flood = request(RequestInfo::GetCached, "flood.js");
    ASSERT_TRUE(finished(flood));
    // There is no header report: the answer is refused while its headers are still coming in, so
    // neither a body nor a sidecar is stored.
    EXPECT_EQ(flood->events, (std::vector<std::string> {"error"}));
    EXPECT_FALSE(std::filesystem::exists(cacheFile("/game/flood.js")));
    EXPECT_FALSE(std::filesystem::exists(HttpCache::sidecarPath(cacheFile("/game/flood.js"))));
}

TEST_F(NetworkTest, HeadersTheTransportOwnsAreDroppedFromPageRequests)
{
    std::string received;
    m_server.server().Post("/r", [&received](const httplib::Request& request, httplib::Response& response) {
        received = request.body;
        response.set_content("done", "text/plain");
    });
    auto calls = std::make_shared<Calls>();
    auto info = std::make_unique<RequestInfo>();
    info->url = m_server.url("/r");
    info->method = RequestInfo::Post;
    info->body = bytesOf("the whole body");
    // The page claims a length of 3 for a body of 14 bytes and names another host. If these were
    // passed on, the server would read only "the" or see a wrong host. They are dropped without
    // failing the request, and the harmless X-Token still goes through.
    info->addHeadersFromJson(R"({"Host":"elsewhere.test","Content-Length":"3","Transfer-Encoding":"chunked",)"
                             R"("Sec-Fetch-Mode":"cors","Proxy-Authorization":"x","X-HTTP-Method-Override":"TRACE",)"
                             R"("X-Token":"abc"})");
    m_network->requestAsync(std::move(info), std::make_unique<RecordingCallback>(calls));
    ASSERT_TRUE(finished(calls));
    EXPECT_EQ(calls->body, "done");
    EXPECT_EQ(received, "the whole body");
    auto headers = m_server.lastRequest("/r").headers;
    EXPECT_EQ(headers["host"], "127.0.0.1:" + std::to_string(m_server.port()));
    // The length is computed from the body, "the whole body" being 14 characters, and not taken
    // from the page's header.
    EXPECT_EQ(headers["content-length"], "14");
    EXPECT_EQ(headers.count("transfer-encoding"), 0u);
    EXPECT_EQ(headers.count("sec-fetch-mode"), 0u);
    EXPECT_EQ(headers.count("proxy-authorization"), 0u);
    EXPECT_EQ(headers.count("x-http-method-override"), 0u);
    EXPECT_EQ(headers["x-token"], "abc");
}

TEST(HttpTransportUrlTest, EncodesOnceOutsideTheQueryCharacters)
{
    // A percent sign followed by two hex digits is taken as already encoded and kept, so encoding
    // twice changes nothing. In "100%" and "%zz" it isn't, and becomes %25. Other bytes are
    // encoded one by one, the two UTF-8 bytes of the accented letter giving %C3%A9, while the
    // brackets of an IPv6 host stay as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/a b.png", "http://h/a%20b.png"},
        {"http://h/a%20b.png", "http://h/a%20b.png"},
        {"http://h/100%", "http://h/100%25"},
        {"http://h/%zz", "http://h/%25zz"},
        {"http://h/p?q=\"x\"&r=<y>", "http://h/p?q=%22x%22&r=%3Cy%3E"},
        {"http://h/caf\xC3\xA9", "http://h/caf%C3%A9"},
        {"http://[::1]:8080/x", "http://[::1]:8080/x"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(HttpTransport::encodeUrl(input), expected) << input;
}

} // namespace
