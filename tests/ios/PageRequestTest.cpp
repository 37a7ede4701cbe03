// Requests as a game page makes them: the Entry page served over loopback HTTP and run with the
// program's own start-up scripts, its XMLHttpRequests and loadResource calls answered through
// the player's network, resource locator and disk cache.

#include "tests/ios/PageFixture.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

// What the page's requests told it, by name, in `got`.
const char* kPageScript = R"(
window.got = {};
window.xhr = function (name, method, url, async, body) {
    var x = new XMLHttpRequest();
    x.onload = function () {
        got[name] = x.status + ':' + x.responseText.length + ':' + x.responseText.slice(0, 16);
    };
    x.onerror = function () { got[name] = 'error ' + x.status; };
    x.open(method, url, async);
    x.send(body);
    return x;
};
window.loaded = function (name) {
    return {
        onSuccess: function (url) {
            ostrel_native.readResource(url, {
                onSuccess: function (text) { got[name] = 'read:' + text.length + ':' + text.slice(0, 16); },
                onError: function () { got[name] = 'read error'; }
            }, 0, false);
        },
        onError: function (text) { got[name] = 'error ' + text; }
    };
};
)";

class PageRequestTest : public test::PageFixture {
protected:
    // Starts the player on the page; true once the page is complete.
    bool openPage()
    {
        serve("/game/index.html", std::string("<html><body><script>") + kPageScript + "</script></body></html>",
              "text/html");
        startPlayer({{"Entry", m_server.url("/game/index.html")}});
        return stepUntil([&] { return hostCalls("@onState", "starting") > 0; });
    }

    // Answers each request of the path only once `count` of them are at the server (for at
    // most five seconds), so that many transfers of it stream at the same time.
    void serveTogether(const std::string& path, int count, std::string body)
    {
        auto arrived = std::make_shared<std::atomic<int>>(0);
        m_server.server().Get(path,
                              [arrived, count, body = std::move(body)](const httplib::Request&,
                                                                       httplib::Response& response) {
                                  arrived->fetch_add(1);
                                  for (int i = 0; i < 500 && arrived->load() < count; ++i)
                                      std::this_thread::sleep_for(10ms);
                                  response.set_header("Cache-Control", "no-cache");
                                  response.set_content(body, "text/plain");
                              });
    }

    std::size_t requestsTo(const std::string& path, const std::string& method = "GET") const
    {
        std::size_t count = 0;
        for (const test::HttpTestServer::Request& request : m_server.requests())
            count += request.path == path && request.method == method;
        return count;
    }

    bool answered(const std::string& names)
    {
        return stepUntil([&] { return page("[" + names + "].every(function (n) { return n in got; })") == "true"; });
    }
};

TEST_F(PageRequestTest, TwoDownloadsOfOneUrlAtOnceBothGetTheStoredBody)
{
    const std::string body = "body of r " + std::string(64 * 1024, 'x');
    const std::string loaded = "read:" + std::to_string(body.size()) + ":" + body.substr(0, 16);
    const std::string xhrLoaded = "200:" + std::to_string(body.size()) + ":" + body.substr(0, 16);
    serveTogether("/game/r1.txt", 2, body);
    serveTogether("/game/r2.txt", 2, body);
    serveTogether("/game/r3.txt", 2, body);
    ASSERT_TRUE(openPage());

    // Two loadResource calls of one URL.
    page("ostrel_native.loadResource('r1.txt', loaded('l1')); ostrel_native.loadResource('r1.txt', loaded('l2'));");
    // An asynchronous and a synchronous XMLHttpRequest: the synchronous one returns once both
    // transfers have been served.
    page("xhr('async', 'GET', 'r2.txt', true); var s = xhr('sync', 'GET', 'r2.txt', false);");
    // One URL named relatively and absolutely.
    page("xhr('relative', 'GET', 'r3.txt', true); xhr('absolute', 'GET', '" + m_server.url("/game/r3.txt")
         + "', true);");
    ASSERT_TRUE(answered("'l1', 'l2', 'async', 'sync', 'relative', 'absolute'")) << page("JSON.stringify(got)");

    EXPECT_EQ(page("got.l1"), loaded);
    EXPECT_EQ(page("got.l2"), loaded);
    EXPECT_EQ(page("got.async"), xhrLoaded);
    // A synchronous request is told no status.
    EXPECT_EQ(page("got.sync"), "0" + xhrLoaded.substr(3));
    EXPECT_EQ(page("got.relative"), xhrLoaded);
    EXPECT_EQ(page("got.absolute"), xhrLoaded);
    for (const char* path : {"/game/r1.txt", "/game/r2.txt", "/game/r3.txt"})
        EXPECT_EQ(requestsTo(path), 2u) << path;
}

TEST_F(PageRequestTest, RootRelativeXmlHttpRequestLoads)
{
    m_server.server().Get("/api/echo", [](const httplib::Request& request, httplib::Response& response) {
        // As some servers write it; over HTTP/2 every name comes in lower case.
        response.set_header("Content-type", "text/x-echo");
        response.body = "echo x=" + request.get_param_value("x");
    });
    ASSERT_TRUE(openPage());
    page("var e = xhr('async', 'GET', '/api/echo?x=1', true); xhr('sync', 'GET', '/api/echo?x=2', false);");
    ASSERT_TRUE(answered("'async', 'sync'")) << page("JSON.stringify(got)");
    EXPECT_EQ(page("got.async"), "200:8:echo x=1");
    EXPECT_EQ(page("got.sync"), "0:8:echo x=2");
    EXPECT_EQ(page("e.getResponseHeader('Content-Type')"), "text/x-echo");
    EXPECT_EQ(requestsTo("/api/echo"), 2u);
}

TEST_F(PageRequestTest, DeleteIsSentAndTheServersEchoIsTheAnswer)
{
    m_server.server().Delete("/api/item/7", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("deleted " + request.path, "text/plain");
    });
    ASSERT_TRUE(openPage());
    page("xhr('delete', 'DELETE', '/api/item/7', true); xhr('refused', 'GE T', '/api/item/7', true);");
    ASSERT_TRUE(answered("'delete', 'refused'")) << page("JSON.stringify(got)");
    EXPECT_EQ(page("got.delete"), "200:19:deleted /api/ite");
    EXPECT_EQ(page("got.refused"), "error 0");
    std::size_t toItem = 0;
    for (const test::HttpTestServer::Request& request : m_server.requests())
        toItem += request.path == "/api/item/7";
    EXPECT_EQ(toItem, 1u);
    EXPECT_EQ(requestsTo("/api/item/7", "DELETE"), 1u);
}

TEST_F(PageRequestTest, AUrlDownloadedOnceLoadsFromDiskWhenTheServerFailsLater)
{
    auto failing = std::make_shared<std::atomic<bool>>(false);
    m_server.server().Get("/game/level.json", [failing](const httplib::Request&, httplib::Response& response) {
        if (failing->load()) {
            response.status = 503;
            response.set_content("down", "text/plain");
            return;
        }
        response.set_header("Cache-Control", "no-cache");
        response.set_content("{\"level\":1}", "application/json");
    });
    ASSERT_TRUE(openPage());
    page("xhr('first', 'GET', 'level.json', true);");
    ASSERT_TRUE(answered("'first'"));
    EXPECT_EQ(page("got.first"), "200:11:{\"level\":1}");
    failing->store(true);
    page("xhr('again', 'GET', 'level.json', true); xhr('sync', 'GET', '/game/level.json', false);"
         "ostrel_native.loadResource('level.json', loaded('load'));");
    ASSERT_TRUE(answered("'again', 'sync', 'load'")) << page("JSON.stringify(got)");
    EXPECT_EQ(page("got.again"), "200:11:{\"level\":1}");
    EXPECT_EQ(page("got.sync"), "0:11:{\"level\":1}");
    EXPECT_EQ(page("got.load"), "read:11:{\"level\":1}");
    EXPECT_EQ(requestsTo("/game/level.json"), 1u);
}

} // namespace
