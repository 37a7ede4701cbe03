// Echoes 100,000 small text messages over loopback, one at a time (send, wait for the echo,
// send the next), and reports messages per second:
//   BareLibwebsockets   one lws client context serviced by the benchmark's own thread
//   WebSocketClient     the platform client: shared service thread, reports on a serial queue
//   MainThreadBridge    the same, each echo handed on to the main-thread task queue and the
//                       next send made from there, as the runtime's WebSocket does (the queue is
//                       drained continuously here, not once per frame)
// The last two report their rate as a ratio to the bare client's.

#include "platform/loop/SerialQueue.h"
#include "platform/net/WebSocketClient.h"
#include "platform/net/WebSocketClientDelegate.h"
#include "runtime/core/AsyncTaskSystem.h"

// The loopback server of the tests, built into this program.
#include "tests/support/WebSocketTestServer.cpp"

#include <benchmark/benchmark.h>
#include <libwebsockets.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMessages = 100000;
// Fifteen bytes, so each message fits in a single small frame and the per-message cost dominates.
const std::string kPayload = "ping-0123456789";

// Messages per second of the bare run, left for the later benchmarks to divide by. It stays 0 when
// that run was filtered out or could not connect, and report() then omits the ratio.
double s_bareRate = 0;

// Built on the first call. Each benchmark makes that call before it reads its start time, so
// starting the server is not timed.
ostrel::test::WebSocketTestServer& server()
{
    static ostrel::test::WebSocketTestServer instance;
    return instance;
}

// The benchmarks are registered with manual time, so each iteration must hand its seconds over
// here. 100,000 messages in 4 s give 25,000 msgs_per_s.
void report(benchmark::State& state, double seconds, bool againstBare)
{
    double rate = kMessages / seconds;
    state.SetIterationTime(seconds);
    state.counters["msgs_per_s"] = rate;
    if (againstBare && s_bareRate > 0)
        state.counters["ratio_to_bare"] = rate / s_bareRate;
}

// ---- bare libwebsockets ----

struct BareRun {
    int received = 0;
    bool done = false;
    bool failed = false;
    // Holds LWS_PRE spare bytes and then the payload: lws_write puts the frame header into the
    // space just before the pointer it is given.
    std::vector<unsigned char> buffer;
};

// Keeps one message in flight: the established connection asks for a writable callback, that
// callback sends, and a complete echo asks for the next one. Returning -1 tells lws to close the
// connection.
int bareCallback(lws* wsi, lws_callback_reasons reason, void*, void*, size_t)
{
    lws_context* context = lws_get_context(wsi);
    // The run is found through the context's user pointer, because the protocol entry declares no
    // per-session data.
    auto* run = context ? static_cast<BareRun*>(lws_context_user(context)) : nullptr;
    if (!run)
        return 0;
    switch (reason) {
    case LWS_CALLBACK_CLIENT_ESTABLISHED:
        lws_callback_on_writable(wsi);
        break;
    case LWS_CALLBACK_CLIENT_WRITEABLE:
        if (lws_write(wsi, run->buffer.data() + LWS_PRE, kPayload.size(), LWS_WRITE_TEXT) < 0)
            return -1;
        break;
    case LWS_CALLBACK_CLIENT_RECEIVE:
        // One message may arrive over several callbacks. Only the last piece of the final fragment
        // counts as an echo; otherwise a split message would be counted twice and trigger an extra
        // send.
        if (lws_is_final_fragment(wsi) && !lws_remaining_packet_payload(wsi)) {
            if (++run->received == kMessages) {
                run->done = true;
                return -1;
            }
            lws_callback_on_writable(wsi);
        }
        break;
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
        // Sets done as well, or the service loop would go on waiting for echoes that cannot come.
        run->failed = true;
        run->done = true;
        break;
    default:
        break;
    }
    return 0;
}

void BareLibwebsockets(benchmark::State& state)
{
    // The context keeps using this table, so it must outlive it. The empty second entry marks the
    // end of the list.
    const lws_protocols protocols[] = {
        {"bare", bareCallback, 0, 16384, 0, nullptr, 0},
        {nullptr, nullptr, 0, 0, 0, nullptr, 0},
    };
    for (auto _ : state) {
        BareRun run;
        run.buffer.resize(LWS_PRE + kPayload.size());
        std::memcpy(run.buffer.data() + LWS_PRE, kPayload.data(), kPayload.size());
        lws_context_creation_info info;
        std::memset(&info, 0, sizeof info);
        // A client-only context: no listening socket is opened.
        info.port = CONTEXT_PORT_NO_LISTEN;
        info.protocols = protocols;
        info.gid = -1;
        info.uid = -1;
        info.user = &run;
        lws_context* context = lws_create_context(&info);
        lws_client_connect_info connect;
        std::memset(&connect, 0, sizeof connect);
        connect.context = context;
        connect.address = "127.0.0.1";
        connect.port = server().port();
        connect.path = "/";
        connect.host = "127.0.0.1";
        connect.origin = "127.0.0.1";
        // Picks the "bare" entry of the table above, and so bareCallback, for this connection.
        connect.local_protocol_name = "bare";
        connect.ietf_version_or_minus_one = -1;
        // The connection handshake is inside the timed span, as it is in runClient, while creating
        // the context is not.
        auto start = Clock::now();
        lws_client_connect_via_info(&connect);
        // Callbacks run inside lws_service on this thread, so BareRun needs no atomics or locks.
        while (!run.done)
            lws_service(context, 0);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Must come before run goes out of scope: the context points to it, and destroying the
        // context can still call bareCallback.
        lws_context_destroy(context);
        if (run.failed) {
            state.SkipWithError("bare client could not connect");
            return;
        }
        s_bareRate = kMessages / seconds;
        report(state, seconds, false);
    }
}

// ---- the platform client ----

class PingPong : public ostrel::platform::WebSocketClientDelegate {
public:
    explicit PingPong(bool viaMainThread)
        : m_viaMainThread(viaMainThread)
    {
    }

    // The first send starts the exchange; every later one is made by next() in answer to an echo.
    void webSocketDidOpen(ostrel::platform::WebSocketClient& client) override { client.sendString(kPayload); }
    void webSocketDidReceiveMessage(ostrel::platform::WebSocketClient& client, const std::string&) override
    {
        if (!m_viaMainThread) {
            next(client);
            return;
        }
        // Keep the client alive in the task as the runtime's bridge keeps its own.
        auto held = client.shared_from_this();
        // The task holds the delegate by a bare pointer. runClient keeps its shared_ptr while it
        // drains the queue, which is what keeps that pointer valid.
        ostrel::AsyncTaskSystem::runOnMainThread([this, held] { next(*held); });
    }
    void webSocketDidReceiveData(ostrel::platform::WebSocketClient&, const std::vector<std::uint8_t>&) override { }
    void webSocketDidFail(ostrel::platform::WebSocketClient&, const std::string&) override { finish(false); }
    void webSocketDidClose(ostrel::platform::WebSocketClient&, int, const std::string&, bool) override
    {
        finish(false);
    }

    bool done() const { return m_done.load(); }
    bool ok() const { return m_ok.load(); }

private:
    void next(ostrel::platform::WebSocketClient& client)
    {
        // One send from the open handler and 99,999 from here make 100,000. In either mode the
        // count is touched from one place only, the serial queue or the main-thread tasks, so it
        // is a plain int.
        if (++m_received == kMessages)
            finish(true);
        else
            client.sendString(kPayload);
    }
    void finish(bool ok)
    {
        // The first call settles the result. A close or failure reported after the last echo
        // therefore changes nothing.
        if (m_done.exchange(true))
            return;
        m_ok = ok;
    }

    bool m_viaMainThread;
    int m_received = 0;
    std::atomic<bool> m_done {false};
    std::atomic<bool> m_ok {false};
};

void runClient(benchmark::State& state, bool viaMainThread)
{
    ostrel::platform::SerialQueue queue("com.ostrel.jsthread");
    ostrel::AsyncTaskSystem tasks;
    if (viaMainThread)
        tasks.start();
    for (auto _ : state) {
        auto delegate = std::make_shared<PingPong>(viaMainThread);
        auto client = ostrel::platform::WebSocketClient::create(server().url());
        client->setDelegate(delegate, &queue);
        auto start = Clock::now();
        client->open();
        while (!delegate->done()) {
            // In bridge mode this thread plays the main thread, and next() runs inside update().
            // Otherwise it only polls: noticing the end 200 microseconds late adds 0.01% to a run
            // of 2 s.
            if (viaMainThread)
                tasks.update(0);
            else
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // The queue is handed over as a raw pointer to a local of this function, so the client is
        // made to let go of it while it still exists.
        client->setDelegate({}, nullptr);
        client->close();
        if (!delegate->ok()) {
            state.SkipWithError("the connection ended early");
            return;
        }
        report(state, seconds, true);
    }
}

void WebSocketClient(benchmark::State& state)
{
    runClient(state, false);
}

void MainThreadBridge(benchmark::State& state)
{
    runClient(state, true);
}

} // namespace

// One iteration is already 100,000 messages. The bare client is registered first because
// benchmarks run in this order and the other two need its rate.
BENCHMARK(BareLibwebsockets)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WebSocketClient)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(MainThreadBridge)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
