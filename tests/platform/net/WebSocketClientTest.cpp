#include "platform/net/WebSocketClient.h"
#include "platform/loop/SerialQueue.h"
#include "platform/net/WebSocketClientDelegate.h"
#include "tests/support/WebSocketTestServer.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace ostrel::platform;
using ostrel::test::WebSocketTestServer;

namespace {

// Everything the client reported, in order, and whether each report ran on the delegate queue.
class SocketRecorder : public WebSocketClientDelegate {
public:
    struct Message {
        bool binary;
        std::string bytes;
    };

    void webSocketDidOpen(WebSocketClient&) override { add("open"); }
    void webSocketDidReceiveMessage(WebSocketClient&, const std::string& text) override
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back({false, text});
        record("message");
    }
    void webSocketDidReceiveData(WebSocketClient&, const std::vector<std::uint8_t>& data) override
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back({true, std::string(data.begin(), data.end())});
        record("message");
    }
    void webSocketDidFail(WebSocketClient&, const std::string& description) override
    {
        std::lock_guard lock(m_mutex);
        m_failure = description;
        record("fail");
    }
    void webSocketDidClose(WebSocketClient&, int code, const std::string& reason, bool clean) override
    {
        std::lock_guard lock(m_mutex);
        m_closeCode = code;
        m_closeReason = reason;
        m_clean = clean;
        record("close");
    }

    std::vector<std::string> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<Message> messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    bool has(const std::string& event) const
    {
        auto all = events();
        return std::find(all.begin(), all.end(), event) != all.end();
    }
    std::size_t messageCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages.size();
    }
    bool waitFor(const std::string& event) const
    {
        return WebSocketTestServer::waitFor([&] { return has(event); });
    }
    bool allOnQueue() const
    {
        std::lock_guard lock(m_mutex);
        return m_allOnQueue;
    }

    std::string failure() const
    {
        std::lock_guard lock(m_mutex);
        return m_failure;
    }
    int closeCode() const
    {
        std::lock_guard lock(m_mutex);
        return m_closeCode;
    }
    std::string closeReason() const
    {
        std::lock_guard lock(m_mutex);
        return m_closeReason;
    }
    bool clean() const
    {
        std::lock_guard lock(m_mutex);
        return m_clean;
    }

private:
    void add(const char* event)
    {
        std::lock_guard lock(m_mutex);
        record(event);
    }
    void record(const char* event)
    {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        if (std::string(name) != "ostrel.jsthread")
            m_allOnQueue = false;
        m_events.emplace_back(event);
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::vector<Message> m_messages;
    std::string m_failure;
    int m_closeCode = 0;
    std::string m_closeReason;
    bool m_clean = false;
    bool m_allOnQueue = true;
};

class WebSocketClientTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        WebSocketClient::setTrustedCertificatesForTesting({});
        WebSocketClient::setLimitsForTesting(0, 0);
    }

    std::shared_ptr<WebSocketClient> connect(const std::string& url)
    {
        auto client = WebSocketClient::create(url);
        client->setDelegate(m_recorder, &m_queue);
        client->open();
        return client;
    }

    SerialQueue m_queue {"com.ostrel.jsthread"};
    std::shared_ptr<SocketRecorder> m_recorder = std::make_shared<SocketRecorder>();
};

TEST_F(WebSocketClientTest, EchoesTextAndBinaryWithExactBytesThenClosesNormally)
{
    WebSocketTestServer server;
    ASSERT_TRUE(server.running());
    auto client = connect(server.url("/echo?x=1#ignored"));
    ASSERT_TRUE(m_recorder->waitFor("open"));
    EXPECT_EQ(client->readyState(), WebSocketClient::ReadyState::Open);

    const std::string text = "h\xC3\xA9llo \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x98\x80";
    const std::string binary("\x00\x01\xFF\x00\x80 zero", 11);
    std::string large(300000, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 31 + 7);
    EXPECT_TRUE(client->sendString(text));
    EXPECT_TRUE(client->sendData(binary.data(), binary.size()));
    EXPECT_TRUE(client->sendData(large.data(), large.size()));
    EXPECT_TRUE(client->sendData(nullptr, 0));
    EXPECT_TRUE(client->sendString(""));
    ASSERT_TRUE(WebSocketTestServer::waitFor([&] { return m_recorder->messageCount() == 5; }));

    auto messages = m_recorder->messages();
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_FALSE(messages[0].binary);
    EXPECT_EQ(messages[0].bytes, text);
    EXPECT_TRUE(messages[1].binary);
    EXPECT_EQ(messages[1].bytes, binary);
    EXPECT_TRUE(messages[2].binary);
    EXPECT_TRUE(messages[2].bytes == large) << "the large message came back altered";
    EXPECT_TRUE(messages[3].binary);
    EXPECT_EQ(messages[3].bytes, "");
    EXPECT_FALSE(messages[4].binary);
    EXPECT_EQ(messages[4].bytes, "");

    client->close();
    ASSERT_TRUE(m_recorder->waitFor("close"));
    EXPECT_EQ(m_recorder->closeCode(), 1000);
    EXPECT_TRUE(m_recorder->clean());
    EXPECT_EQ(client->readyState(), WebSocketClient::ReadyState::Closed);
    EXPECT_EQ(server.paths(), std::vector<std::string> {"/echo?x=1"});
    EXPECT_EQ(server.closeCodesReceived(), std::vector<int> {1000});
    EXPECT_FALSE(m_recorder->has("fail"));
    EXPECT_TRUE(m_recorder->allOnQueue());
    EXPECT_FALSE(client->sendString("late")) << "a closed socket takes no messages";
}

TEST_F(WebSocketClientTest, ServerCloseReportsItsCodeAndReason)
{
    WebSocketTestServer server;
    auto client = connect(server.url());
    ASSERT_TRUE(m_recorder->waitFor("open"));
    client->sendString("close 4001 going away now");
    ASSERT_TRUE(m_recorder->waitFor("close"));
    EXPECT_EQ(m_recorder->closeCode(), 4001);
    EXPECT_EQ(m_recorder->closeReason(), "going away now");
    EXPECT_TRUE(m_recorder->clean());
    EXPECT_EQ(m_recorder->events(), (std::vector<std::string> {"open", "close"}));
}

TEST_F(WebSocketClientTest, FailuresReportOnceAndNeverClose)
{
    struct Case {
        const char* name;
        std::string url;
        const char* failure; // null: any description
    };
    WebSocketTestServer server;
    std::vector<Case> cases = {
        {"refused", "ws://127.0.0.1:" + std::to_string(WebSocketTestServer::refusedPort()) + "/", nullptr},
        {"not a WebSocket scheme", "http://127.0.0.1/", "Invalid URL"},
        {"no host", "ws:///path", "Invalid URL"},
        {"space in the path", "ws://127.0.0.1/a b", "Invalid URL"},
        {"line break in the path", "ws://127.0.0.1/a\r\nX-Evil: 1", "Invalid URL"},
        {"port out of range", "ws://127.0.0.1:70000/", "Invalid URL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_recorder = std::make_shared<SocketRecorder>();
        auto client = connect(c.url);
        ASSERT_TRUE(m_recorder->waitFor("fail"));
        // Give a wrong second report the time to arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(m_recorder->events(), std::vector<std::string> {"fail"});
        if (c.failure) {
            EXPECT_EQ(m_recorder->failure(), c.failure);
        }
        EXPECT_FALSE(m_recorder->failure().empty());
        EXPECT_EQ(client->readyState(), WebSocketClient::ReadyState::Closed);
    }
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(WebSocketClientTest, DroppedConnectionIsAFailure)
{
    WebSocketTestServer server;
    auto client = connect(server.url());
    ASSERT_TRUE(m_recorder->waitFor("open"));
    client->sendString("drop");
    ASSERT_TRUE(m_recorder->waitFor("fail"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(m_recorder->events(), (std::vector<std::string> {"open", "fail"}));
}

TEST_F(WebSocketClientTest, SecondCloseSendsNothing)
{
    WebSocketTestServer server;
    auto client = connect(server.url());
    ASSERT_TRUE(m_recorder->waitFor("open"));
    client->close();
    client->close();
    ASSERT_TRUE(m_recorder->waitFor("close"));
    client->close();
    ASSERT_TRUE(WebSocketTestServer::waitFor([&] { return server.disconnections() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(server.closeCodesReceived(), std::vector<int> {1000});
    EXPECT_EQ(m_recorder->events(), (std::vector<std::string> {"open", "close"}));
}

// A socket closed while it connects never opens, whichever thread wins: the handshake may end
// on the service thread just before close() runs, with its open still on the way to the
// delegate. The delegate queue is held until close() has returned, so the open (when there is
// one) arrives after it; in the second case the handshake has surely ended by then.
TEST_F(WebSocketClientTest, CloseBeforeTheHandshakeEndsReportsCloseWithoutOpen)
{
    for (bool handshakeEnded : {false, true}) {
        SCOPED_TRACE(handshakeEnded ? "closed once the handshake ended" : "closed at once");
        m_recorder = std::make_shared<SocketRecorder>();
        WebSocketTestServer server;
        std::promise<void> closed;
        m_queue.async([released = closed.get_future().share()] { released.wait(); });
        auto client = connect(server.url());
        if (handshakeEnded) {
            ASSERT_TRUE(WebSocketTestServer::waitFor(
                [&] { return client->readyState() == WebSocketClient::ReadyState::Open; }));
            // The server answers "1" .. "3" before it answers the close: no message of a socket
            // whose open was dropped reaches the delegate either.
            ASSERT_TRUE(client->sendString("burst 3"));
        }
        client->close();
        closed.set_value();
        ASSERT_TRUE(m_recorder->waitFor("close"));
        // Anything reported before the close ran before it on the queue.
        EXPECT_EQ(m_recorder->events(), std::vector<std::string> {"close"});
        EXPECT_EQ(client->readyState(), WebSocketClient::ReadyState::Closed);
    }
}

TEST_F(WebSocketClientTest, SecureConnectionsVerifyTheChainAndTheHostName)
{
    WebSocketTestServer server(WebSocketTestServer::Mode::Tls);
    ASSERT_TRUE(server.running());

    // The system's roots do not include the test CA.
    auto untrusted = connect(server.url("/", "localhost"));
    ASSERT_TRUE(m_recorder->waitFor("fail"));
    EXPECT_FALSE(m_recorder->has("open"));

    WebSocketClient::setTrustedCertificatesForTesting(WebSocketTestServer::certificatePath("websocket-ca.pem"));
    // A trusted chain for "localhost" does not serve the address 127.0.0.1.
    m_recorder = std::make_shared<SocketRecorder>();
    auto wrongName = connect(server.url("/", "127.0.0.1"));
    ASSERT_TRUE(m_recorder->waitFor("fail"));
    EXPECT_FALSE(m_recorder->has("open"));
    EXPECT_EQ(server.connections(), 0);

    m_recorder = std::make_shared<SocketRecorder>();
    auto trusted = connect(server.url("/secure", "localhost"));
    ASSERT_TRUE(m_recorder->waitFor("open"));
    trusted->sendString("over tls");
    ASSERT_TRUE(m_recorder->waitFor("message"));
    EXPECT_EQ(m_recorder->messages()[0].bytes, "over tls");
    EXPECT_EQ(server.paths(), std::vector<std::string> {"/secure"});
}

TEST_F(WebSocketClientTest, DestroyWhileOpenSaysGoodbyeAndReportsNothingMore)
{
    WebSocketTestServer server;
    auto client = connect(server.url());
    ASSERT_TRUE(m_recorder->waitFor("open"));
    client->sendString("burst 50");
    client.reset();
    ASSERT_TRUE(WebSocketTestServer::waitFor([&] { return server.disconnections() == 1; }));
    EXPECT_EQ(server.closeCodesReceived(), std::vector<int> {1000});
    // Let anything already queued run; nothing may follow the open but messages.
    std::promise<void> drained;
    m_queue.async([&] { drained.set_value(); });
    drained.get_future().wait();
    for (const std::string& event : m_recorder->events())
        EXPECT_TRUE(event == "open" || event == "message") << event;
}

// The service thread is mid-flood, queueing a report per message, when the client goes; each
// round ends a socket at a different point of its flood. The server floods until the client's
// close frame comes, so however late the test thread gets to destroy the client, it does so
// mid-flood; only what is reported after that is judged.
TEST_F(WebSocketClientTest, DestroyWhileTheServerFloodsStopsTheReportsAtOnce)
{
    constexpr int kRounds = 4;
    WebSocketTestServer server;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        auto recorder = std::make_shared<SocketRecorder>();
        auto client = WebSocketClient::create(server.url());
        client->setDelegate(recorder, &m_queue);
        client->open();
        ASSERT_TRUE(recorder->waitFor("open"));
        client->sendString("flood");
        const std::size_t seen = static_cast<std::size_t>(round) * 200 + 1;
        ASSERT_TRUE(WebSocketTestServer::waitFor([&] { return recorder->messageCount() >= seen; }));
        client.reset();

        // A report the queue was running as the client went may still finish; after that, none.
        std::promise<void> drained;
        m_queue.async([&] { drained.set_value(); });
        drained.get_future().wait();
        const std::size_t delivered = recorder->messageCount();
        for (const std::string& event : recorder->events())
            ASSERT_TRUE(event == "open" || event == "message") << event;
        // The server has the goodbye once the service thread has acted on the destruction; the
        // flood it read meanwhile, and anything it still had in hand, reaches the delegate never.
        ASSERT_TRUE(WebSocketTestServer::waitFor([&] { return server.disconnections() == round + 1; }));
        std::promise<void> again;
        m_queue.async([&] { again.set_value(); });
        again.get_future().wait();
        EXPECT_EQ(recorder->messageCount(), delivered);
        // What did arrive is the flood's start, in order, with nothing skipped.
        const auto messages = recorder->messages();
        for (std::size_t i = 0; i < messages.size(); ++i)
            ASSERT_EQ(messages[i].bytes, std::to_string(i + 1));
    }
    EXPECT_EQ(server.closeCodesReceived(), std::vector<int>(kRounds, 1000));
}

TEST_F(WebSocketClientTest, NothingIsSentBeforeOpen)
{
    auto client = WebSocketClient::create("ws://127.0.0.1:1/");
    EXPECT_EQ(client->readyState(), WebSocketClient::ReadyState::Connecting);
    EXPECT_FALSE(client->sendString("early"));
    EXPECT_FALSE(client->sendData("x", 1));
}

} // namespace

// A message past the cap fails the connection once, the peer gets 1009, and whatever the peer
// still sends is neither kept nor reported. A frame whose header announces more than the cap
// fails at its first piece; a message of fragments, each well under the cap, fails at the piece
// that crosses it (the cap lowered, so the test ships a megabyte and a half, not 70).
TEST_F(WebSocketClientTest, AMessageOverTheCapFailsOnceAndClosesWith1009)
{
    constexpr std::size_t kMiB = 1u << 20;
    static_assert(64 * kMiB == WebSocketClient::kMaxMessageBytes);
    struct Case {
        const char* name;
        std::size_t cap; // 0: the real one
        std::string command;
        // A peer in the middle of a frame of its own when our close frame comes (still writing,
        // or stopped short) drops the connection without reading the frame's code.
        bool peerReadsTheCode;
    };
    const std::string mib = std::to_string(kMiB);
    const Case cases[] = {
        {"one frame announcing a byte past the cap, a MiB of it sent", 0,
         "frame " + std::to_string(64 * kMiB + 1) + " " + mib + " " + mib, false},
        {"one frame announcing a terabyte, two MiB of it sent", 0,
         "frame " + std::to_string(std::uint64_t {1} << 40) + " " + mib + " " + std::to_string(2 * kMiB), false},
        // Each fragment arrives in one piece: the peer has written them all when the close comes.
        {"three fragments of a KiB past a cap of two", 2048, "fragments 3 1024", true},
        {"three fragments of half a MiB past a cap of one", kMiB, "fragments 3 " + std::to_string(kMiB / 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebSocketClient::setLimitsForTesting(c.cap, 0);
        WebSocketTestServer server;
        m_recorder = std::make_shared<SocketRecorder>();
        auto client = connect(server.url());
        ASSERT_TRUE(m_recorder->waitFor("open"));
        ASSERT_TRUE(client->sendString(c.command));
        ASSERT_TRUE(WebSocketTestServer::waitFor([&] { return m_recorder->has("fail"); }, std::chrono::seconds(60)));
        EXPECT_EQ(m_recorder->failure(), "Message too big");
        EXPECT_EQ(client->readyState(), WebSocketClient::ReadyState::Closed);
        EXPECT_FALSE(client->sendString("after")) << "a failed socket takes no messages";
        ASSERT_TRUE(
            WebSocketTestServer::waitFor([&] { return server.disconnections() == 1; }, std::chrono::seconds(30)));
        if (c.peerReadsTheCode) {
            EXPECT_EQ(server.closeCodesReceived(), std::vector<int> {1009});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(m_recorder->events(), (std::vector<std::string> {"open", "fail"}));
        EXPECT_EQ(m_recorder->messageCount(), 0u);
    }
}

// A message just under a lowered cap still arrives whole: the cap counts the message, not more.
TEST_F(WebSocketClientTest, AMessageAtTheCapArrives)
{
    constexpr std::size_t kCap = 64u << 10;
    WebSocketClient::setLimitsForTesting(kCap, 0);
    WebSocketTestServer server;
    auto client = connect(server.url());
    ASSERT_TRUE(m_recorder->waitFor("open"));
    ASSERT_TRUE(client->sendString("frame " + std::to_string(kCap) + " 4096"));
    ASSERT_TRUE(WebSocketTestServer::waitFor([&] { return m_recorder->messageCount() == 1; }));
    ASSERT_TRUE(client->sendString("fragments 4 " + std::to_string(kCap / 4)));
    ASSERT_TRUE(WebSocketTestServer::waitFor([&] { return m_recorder->messageCount() == 2; }));
    EXPECT_EQ(m_recorder->events(), (std::vector<std::string> {"open", "message", "message"}));
}

// A peer that stops reading: sends pile up to the limit, and the one past it fails the
// connection instead of growing the queue without end.
TEST_F(WebSocketClientTest, SendsPastTheBufferLimitFailTheConnection)
{
    // The cap lowered to 16 MiB (still well above what the loopback socket takes in before the
    // stall shows): the same path at a quarter of the bytes.
    constexpr std::size_t kCap = 16u << 20;
    WebSocketClient::setLimitsForTesting(0, kCap);
    WebSocketTestServer server;
    auto client = connect(server.url());
    ASSERT_TRUE(m_recorder->waitFor("open"));
    EXPECT_EQ(client->bufferedAmount(), 0u);
    ASSERT_TRUE(client->sendString("stall"));
    const std::string chunk(kCap / 8, 'x');
    std::size_t accepted = 0;
    std::size_t mostBuffered = 0;
    for (int i = 0; i < 200; ++i) {
        if (!client->sendData(chunk.data(), chunk.size()))
            break;
        ++accepted;
        mostBuffered = std::max(mostBuffered, client->bufferedAmount());
    }
    EXPECT_GT(accepted, 0u);
    EXPECT_LT(accepted * chunk.size(), 2 * kCap) << accepted << " sends accepted";
    EXPECT_LE(mostBuffered, kCap);
    ASSERT_TRUE(m_recorder->waitFor("fail"));
    EXPECT_EQ(m_recorder->failure(), "Send buffer full");
    EXPECT_EQ(client->bufferedAmount(), 0u);
    EXPECT_EQ(client->readyState(), WebSocketClient::ReadyState::Closed);
    EXPECT_FALSE(client->sendString("after"));
    // The stalled server reads nothing, so it never sees the connection end; the client says
    // nothing more either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_recorder->events(), (std::vector<std::string> {"open", "fail"}));
}
