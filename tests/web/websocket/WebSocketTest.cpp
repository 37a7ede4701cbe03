#include "runtime/web/websocket/WebSocket.h"
#include "platform/loop/SerialQueue.h"
#include "platform/net/WebSocketClient.h"
#include "runtime/core/NativeContext.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/web/websocket/WebSocketImpl.h"
#include "tests/support/RuntimeHarness.h"
#include "tests/support/WebSocketTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace ostrel;
using ostrel::test::RuntimeHarness;
using ostrel::test::WebSocketTestServer;

// The engine's synchronous full collection, exported by the library though not in its headers.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace {

platform::SerialQueue& testDelegateQueue()
{
    static platform::SerialQueue queue("com.ostrel.jsthread");
    return queue;
}

std::string webSocketLayer()
{
    const char* dir = std::getenv("OSTREL_SOURCE_DIR");
    std::ifstream in(std::string(dir ? dir : ".") + "/resources/scripts/WebSocket.js");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The page layer with the WebSocket layer in it, and a page-side recorder: `log` gathers the
// events of the sockets made with `track`, as "type" or "type:detail".
class WebSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RuntimeHarness::Options options;
        options.scriptQueue = &testDelegateQueue();
        options.registerScript = [](ScriptRegistry& registry, NativeContext&) { registerWebSocketClass(registry); };
        options.bundleAdditions.push_back(webSocketLayer());
        m_harness = std::make_unique<RuntimeHarness>(options);
        m_harness->start(R"(
            var log = [];
            function describe(data) {
                if (typeof data === "string")
                    return "text:" + data;
                return "bytes:" + Array.prototype.join.call(new Uint8Array(data), ",");
            }
            function track(ws) {
                ws.onopen = function () { log.push("open"); };
                ws.onmessage = function (e) { log.push(describe(e.data)); };
                ws.onerror = function () { log.push("error:" + ws.readyState); };
                ws.addEventListener("close", function (e) { log.push("close:" + e.code + ":" + e.reason); });
                return ws;
            }
        )");
    }

    void TearDown() override
    {
        m_harness.reset();
        platform::WebSocketClient::setTrustedCertificatesForTesting({});
        platform::WebSocketClient::setLimitsForTesting(0, 0);
        EXPECT_EQ(WebSocketImpl::liveCountForTesting(), 0) << "a bridge outlived the runtime";
    }

    // Steps frames until the page expression is true.
    bool stepUntil(const std::string& expression, std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!m_harness->boolean(expression)) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            m_harness->step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Steps frames for a while, so that anything wrongly pending shows.
    void settle()
    {
        for (int i = 0; i < 30; ++i) {
            m_harness->step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::string log() { return m_harness->json("log"); }
    static std::string quoted(const std::string& text) { return "'" + text + "'"; }

    std::unique_ptr<RuntimeHarness> m_harness;
};

TEST(WebSocketUrlTest, NormalisesTheSeparatorAfterTheScheme)
{
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        {"ws://h:1/p", "ws://h:1/p"},
        {"ws:/h:1/p", "ws://h:1/p"},
        {"ws:\\\\h:1/p", "ws://h:1/p"},
        {"ws:///h", "ws://h"},
        {"ws:/\\/h", "ws://h"},
        {"ws:h:1", "ws://h:1"},
        {"wss://h/a//b", "wss://h/a//b"},
        {"no-colon-here", "no-colon-here"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WebSocket::normalizeUrl(c.input), c.expected) << c.input;
}

TEST(WebSocketUrlTest, EscapesOnlyWhatMayNotStandInAUrl)
{
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        {"ws://h:1/a?b=c&d=e#f", "ws://h:1/a?b=c&d=e#f"},
        {"ws://[::1]:8/~x_y-z.w", "ws://[::1]:8/~x_y-z.w"},
        {"ws://h/a b", "ws://h/a%20b"},
        {"ws://h/\xC3\xA9", "ws://h/%C3%A9"},
        {"ws://h/%41", "ws://h/%41"},
        {"ws://h/a\r\nHost: x", "ws://h/a%0D%0AHost:%20x"},
        {"ws://h/<{|}>\"^`\\", "ws://h/%3C%7B%7C%7D%3E%22%5E%60%5C"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WebSocket::escapeUrl(c.input), c.expected) << c.input;
}

TEST_F(WebSocketTest, SchemeSeparatorsConnectAsIfTwoSlashesStoodThere)
{
    WebSocketTestServer server;
    std::string port = std::to_string(server.port());
    m_harness->run("track(new WebSocket(" + quoted("ws:/127.0.0.1:" + port + "/one")
                   + "));"
                     "track(new WebSocket('ws:\\\\\\\\127.0.0.1:"
                   + port
                   + "/two'));"
                     "track(new WebSocket("
                   + quoted("ws:127.0.0.1:" + port + "/three") + "));");
    ASSERT_TRUE(stepUntil("log.length === 3")) << log();
    EXPECT_EQ(log(), R"(["open","open","open"])");
    auto paths = server.paths();
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string> {"/one", "/three", "/two"}));
}

TEST_F(WebSocketTest, EchoesTextAndBinaryWithExactBytes)
{
    WebSocketTestServer server;
    m_harness->run("var ws = track(new WebSocket(" + quoted(server.url("/echo"))
                   + ", ['a', 'b']));"
                     "var states = [ws.readyState];"
                     "ws.onopen = function () {"
                     "  log.push('open'); states.push(ws.readyState);"
                     "  ws.send('h\\u00e9llo \\u4e16\\u754c \\ud83d\\ude00');"
                     "  ws.send(new Uint8Array([0, 1, 255, 0, 128]));"
                     "  ws.send(new Uint16Array([0x0102, 0xfffe]).buffer);"
                     "  var backing = new Uint8Array([9, 8, 7, 6, 5, 4]);"
                     "  ws.send(new DataView(backing.buffer, 2, 3));"
                     "  ws.send(new Uint8Array(0));"
                     "  ws.send(42); ws.send({}); ws.send(null);"
                     "  ws.send('');"
                     "};");
    ASSERT_TRUE(stepUntil("log.length === 7")) << log();
    EXPECT_EQ(log(),
              "[\"open\",\"text:h\xC3\xA9llo \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x98\x80\","
              "\"bytes:0,1,255,0,128\",\"bytes:2,1,254,255\",\"bytes:7,6,5\",\"bytes:\",\"text:\"]");
    EXPECT_EQ(m_harness->json("states"), "[0,1]");
    EXPECT_TRUE(m_harness->boolean("ws.binaryType === 'arraybuffer'"));

    m_harness->run("ws.close();");
    EXPECT_EQ(m_harness->number("ws.readyState"), 1) << "script never shows CLOSING";
    ASSERT_TRUE(stepUntil("log.length === 8")) << log();
    EXPECT_EQ(m_harness->string("log[7]"), "close:1005:undefined");
    EXPECT_EQ(m_harness->number("ws.readyState"), 3);
    EXPECT_EQ(server.closeCodesReceived(), std::vector<int> {1000});
}

TEST_F(WebSocketTest, ServerCloseEndsTheSocketOnceWithNothingAfter)
{
    WebSocketTestServer server;
    m_harness->run("var ws = track(new WebSocket(" + quoted(server.url())
                   + "));"
                     "ws.onopen = function () { log.push('open'); ws.send('close 4001 server says bye'); };");
    ASSERT_TRUE(stepUntil("log.length === 2")) << log();
    settle();
    // A close the page did not ask for reports the server's code and reason.
    EXPECT_EQ(log(), R"(["open","close:4001:server says bye"])");
    EXPECT_EQ(m_harness->number("ws.readyState"), 3);
    m_harness->run("ws.send('after close');");
    settle();
    EXPECT_EQ(log(), R"(["open","close:4001:server says bye"])");
}

// The page's side of the two limits: a message past the receive cap and sends past the send
// buffer each end the socket with one error and one close, and nothing after them. The first
// socket gets a frame announcing more than the cap and only a little of it; the second a message
// that crosses a lowered cap in pieces; the third sends against a lowered send buffer.
TEST_F(WebSocketTest, LimitsEndTheSocketWithErrorThenCloseOnly)
{
    WebSocketTestServer server;
    const std::size_t pastTheCap = platform::WebSocketClient::kMaxMessageBytes + 1;
    m_harness->run("var big = track(new WebSocket(" + quoted(server.url("/big"))
                   + "));"
                     "big.onopen = function () { log.push('open'); big.send('frame "
                   + std::to_string(pastTheCap) + " 65536 262144'); };");
    ASSERT_TRUE(stepUntil("log.length === 3", std::chrono::seconds(20))) << log();
    settle();
    EXPECT_EQ(log(), R"(["open","error:3","close:1005:undefined"])");

    constexpr std::size_t kCap = 256u << 10;
    platform::WebSocketClient::setLimitsForTesting(kCap, 16u << 20);
    m_harness->run("log = [];"
                   "var pieces = track(new WebSocket("
                   + quoted(server.url("/pieces"))
                   + "));"
                     "pieces.onopen = function () { log.push('open'); pieces.send('fragments 5 65536'); };");
    ASSERT_TRUE(stepUntil("log.length === 3", std::chrono::seconds(20))) << log();
    settle();
    EXPECT_EQ(log(), R"(["open","error:3","close:1005:undefined"])");

    m_harness->run("log = []; var amounts = [];"
                   "var flood = track(new WebSocket("
                   + quoted(server.url("/flood"))
                   + "));"
                     "amounts.push(flood.bufferedAmount);"
                     "flood.onopen = function () {"
                     "  log.push('open'); flood.send('stall');"
                     "  var chunk = new Uint8Array(2 << 20);"
                     "  for (var i = 0; i < 24; ++i) { flood.send(chunk); amounts.push(flood.bufferedAmount); }"
                     "};");
    ASSERT_TRUE(stepUntil("log.length === 3", std::chrono::seconds(20))) << log();
    settle();
    EXPECT_EQ(log(), R"(["open","error:3","close:1005:undefined"])");
    EXPECT_EQ(m_harness->number("amounts[0]"), 0);
    EXPECT_GT(m_harness->number("Math.max.apply(null, amounts)"), 0);
    EXPECT_LE(m_harness->number("Math.max.apply(null, amounts)"), static_cast<double>(16u << 20));
    EXPECT_EQ(m_harness->number("flood.bufferedAmount"), 0);
}

TEST_F(WebSocketTest, FailedConnectionsReportErrorThenClose)
{
    WebSocketTestServer tls(WebSocketTestServer::Mode::Tls);
    struct Case {
        const char* name;
        std::string url;
    } cases[] = {
        {"refused", "ws://127.0.0.1:" + std::to_string(WebSocketTestServer::refusedPort()) + "/"},
        {"untrusted certificate", tls.url("/", "localhost")},
        {"dropped link", ""},
    };
    WebSocketTestServer plain;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_harness->run("log = [];");
        if (c.url.empty()) {
            m_harness->run("var ws = track(new WebSocket(" + quoted(plain.url())
                           + "));"
                             "ws.onopen = function () { log.push('open'); ws.send('drop'); };");
        } else {
            m_harness->run("var ws = track(new WebSocket(" + quoted(c.url) + "));");
        }
        ASSERT_TRUE(stepUntil("log.length > 0 && log[log.length - 1].indexOf('close') === 0")) << log();
        settle();
        std::string expected = R"(["error:3","close:1005:undefined"])";
        if (c.url.empty())
            expected = R"(["open","error:3","close:1005:undefined"])";
        EXPECT_EQ(log(), expected);
        EXPECT_EQ(m_harness->number("ws.readyState"), 3);
    }
    EXPECT_EQ(tls.connections(), 0);
}

TEST_F(WebSocketTest, DoubleCloseClosesOnceAndKeepsTheGivenCode)
{
    WebSocketTestServer server;
    m_harness->run("var a = track(new WebSocket(" + quoted(server.url("/a"))
                   + "));"
                     "var b = track(new WebSocket("
                   + quoted(server.url("/b")) + "));");
    ASSERT_TRUE(stepUntil("log.length === 2")) << log();
    // A second close() changes neither the frame sent nor the code the page hears.
    m_harness->run("a.close(); a.close(); b.close(4000, 'done'); b.close();");
    ASSERT_TRUE(stepUntil("log.length === 4")) << log();
    settle();
    std::string entries = log();
    EXPECT_NE(entries.find("\"close:1005:undefined\""), std::string::npos) << entries;
    EXPECT_NE(entries.find("\"close:4000:done\""), std::string::npos) << entries;
    EXPECT_EQ(m_harness->number("log.length"), 4);
    // One close frame per socket: the second close() of each sent nothing, and `b`'s carried its
    // first code and reason, as a browser's does.
    std::vector<int> codes = server.closeCodesReceived();
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int> {1000, 4000}));
    std::vector<std::string> reasons = server.closeReasonsReceived();
    std::sort(reasons.begin(), reasons.end());
    EXPECT_EQ(reasons, (std::vector<std::string> {"", "done"}));
}

// What the page's close() asks goes out in the close frame only where the protocol lets a
// client say it; anything else closes plainly with 1000, never with a frame the server would
// take for a protocol error.
TEST_F(WebSocketTest, ACloseFrameCarriesOnlyACodeAndReasonAClientMaySend)
{
    WebSocketTestServer server;
    struct Case {
        const char* close;
        int code;
        std::string reason;
    };
    std::string fits;
    for (int i = 0; i < 61; ++i)
        fits += "\u00e9";
    const Case cases[] = {
        {"4999, 'bye'", 4999, "bye"},
        {"1000", 1000, ""},
        {"3000, 'é'.repeat(61)", 3000, fits},
        {"999, 'x'", 1000, ""},
        {"1005", 1000, ""},
        {"4000.5, 'x'", 1000, ""},
        {"4000, 'x'.repeat(124)", 1000, ""},
    };
    std::size_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.close);
        m_harness->run("log = []; var ws = track(new WebSocket(" + quoted(server.url("/c")) + "));");
        ASSERT_TRUE(stepUntil("log.length === 1")) << log();
        m_harness->run(std::string("ws.close(") + c.close + ");");
        ASSERT_TRUE(stepUntil("log.length === 2")) << log();
        ++count;
        ASSERT_TRUE(WebSocketTestServer::waitFor([&] { return server.closeCodesReceived().size() == count; }));
        EXPECT_EQ(server.closeCodesReceived().back(), c.code);
        EXPECT_EQ(server.closeReasonsReceived().back(), c.reason);
    }
}

TEST_F(WebSocketTest, MessagesArrivingAfterCloseAreStillDelivered)
{
    WebSocketTestServer server;
    m_harness->run("var ws = track(new WebSocket(" + quoted(server.url())
                   + "));"
                     "ws.onopen = function () { ws.send('late 3'); };"
                     "ws.onmessage = function (e) { log.push(e.data); if (e.data === '1') ws.close(); };");
    // The server sends "2" and "3" only after the close frame went out, and reads it later.
    ASSERT_TRUE(stepUntil("log.length > 0 && log[log.length - 1].indexOf('close') === 0")) << log();
    EXPECT_EQ(log(), R"(["1","2","3","close:1005:undefined"])");
}

TEST_F(WebSocketTest, StoppingTheRuntimeWithOpenSocketsIsClean)
{
    WebSocketTestServer server;
    m_harness->run("var sockets = [];"
                   "for (var i = 0; i < 3; i++) {"
                   "  var ws = track(new WebSocket("
                   + quoted(server.url())
                   + "));"
                     "  ws.onopen = function () { log.push('open'); this.send('burst 200'); };"
                     "  sockets.push(ws);"
                     "}");
    ASSERT_TRUE(stepUntil("log.length >= 6")) << log();
    EXPECT_GT(WebSocketImpl::liveCountForTesting(), 0);
    // Messages are still streaming in on the delegate queue while the runtime goes down.
    m_harness.reset();
    EXPECT_EQ(WebSocketImpl::liveCountForTesting(), 0);
    ASSERT_TRUE(WebSocketTestServer::waitFor([&] { return server.disconnections() == 3; }));
    EXPECT_EQ(server.closeCodesReceived(), (std::vector<int> {1000, 1000, 1000}));
}

// A page that opens and closes sockets over and over, and even keeps the closed ones in a list,
// holds no native connection of theirs: a socket's native side goes with its close.
TEST_F(WebSocketTest, ClosedSocketsKeepNoNativeSideWhileThePageHoldsThem)
{
    WebSocketTestServer server;
    m_harness->run("var closed = 0, sockets = [];"
                   "for (var i = 0; i < 8; i++) {"
                   "  var ws = new WebSocket("
                   + quoted(server.url())
                   + ");"
                     "  ws.onopen = function () { this.close(); };"
                     "  ws.onclose = function () { closed++; };"
                     "  sockets.push(ws);"
                     "}");
    EXPECT_EQ(WebSocketImpl::liveCountForTesting(), 8);
    ASSERT_TRUE(stepUntil("closed === 8"));
    bool released = WebSocketTestServer::waitFor([&] {
        m_harness->step();
        return WebSocketImpl::liveCountForTesting() == 0;
    });
    EXPECT_TRUE(released) << WebSocketImpl::liveCountForTesting() << " still held";
    EXPECT_EQ(m_harness->number("sockets.length"), 8);
}

// The native object without the script layer: a callbacks object of the test's own.
TEST_F(WebSocketTest, NativeSocketOpensOnceAndDropsEventsAfterDestruction)
{
    WebSocketTestServer server;
    m_harness->run("var first = { opened: 0, onOpen: function () { this.opened++; } };"
                   "var second = { opened: 0, messages: 0, closed: 0,"
                   "  onOpen: function () { this.opened++; },"
                   "  onMsg: function () { this.messages++; },"
                   "  onClose: function () { this.closed++; } };"
                   "var raw = new ostrel_native.WebSocket();"
                   "raw.send('never opened');"
                   "raw.open("
                   + quoted(server.url("/raw"))
                   + ", undefined, first);"
                     "raw.open("
                   + quoted(server.url("/other")) + ", undefined, second);");
    ASSERT_TRUE(stepUntil("second.opened === 1"));
    EXPECT_EQ(m_harness->number("first.opened"), 0);
    EXPECT_EQ(server.paths(), std::vector<std::string> {"/raw"});

    // Script calls on an object of another class do nothing.
    m_harness->run("raw.send.call({}, 'x'); raw.close.call(first); raw.open.call(1, 'ws://x/', '', {});");
    EXPECT_EQ(server.connections(), 1);

    // Drop the script object while the server streams, and collect it: the native socket goes
    // with its connection while open, and nothing reaches `second` any more.
    m_harness->run("raw.send('burst 2000'); raw = null;");
    ASSERT_TRUE(stepUntil("second.messages > 0"));
    bool gone = WebSocketTestServer::waitFor([&] {
        JSSynchronousGarbageCollectForDebugging(m_harness->globalContext());
        // The player drains the finalized objects each frame; the harness has no player.
        drainFinalizedObjects();
        m_harness->step();
        return server.disconnections() == 1;
    });
    ASSERT_TRUE(gone) << "the collected socket kept its connection";
    // Reports already queued hold the bridge until the queue and the next frame's drain let them go.
    EXPECT_TRUE(WebSocketTestServer::waitFor([&] {
        m_harness->step();
        return WebSocketImpl::liveCountForTesting() == 0;
    })) << "the bridge outlived its socket";
    EXPECT_EQ(server.closeCodesReceived(), std::vector<int> {1000});
    double messages = m_harness->number("second.messages");
    settle();
    EXPECT_EQ(m_harness->number("second.messages"), messages);
    EXPECT_EQ(m_harness->number("second.closed"), 0) << "a destroyed socket reports no close";
}

} // namespace
