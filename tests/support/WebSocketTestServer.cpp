/*
 * Runs a libwebsockets event loop on its own thread and turns each incoming message into an echo
 * or a scripted reply. Incoming pieces are gathered into a message, onReceive changes the
 * connection's Session to say what should be sent, and each writable turn then performs one write
 * from it. Session state belongs to the callbacks, while the counters and lists that tests read
 * are shared under a mutex. Setup finishes before the thread starts, and shutdown joins the thread
 * before the context is destroyed.
 */
#include "tests/support/WebSocketTestServer.h"

#include <libwebsockets.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace ostrel::test {

namespace {

// lws_write puts the frame header in front of the payload it is given, so the buffer must have
// LWS_PRE writable bytes there.
struct Outgoing {
    bool binary;
    std::vector<unsigned char> buffer; // LWS_PRE bytes of headroom, then the payload
};

Outgoing makeOutgoing(bool binary, const void* bytes, std::size_t length)
{
    Outgoing out {binary, std::vector<unsigned char>(LWS_PRE + length)};
    // An empty message may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (length)
        std::memcpy(out.buffer.data() + LWS_PRE, bytes, length);
    return out;
}

// A large message written piece by piece, one piece per writable turn.
struct Stream {
    bool active = false;
    // One frame whose header goes out first, the payload after it raw; else fragments.
    bool oneFrame = false;
    // Bytes the message still lacks. For a single frame this is the length its header announces;
    // for fragments, reaching zero marks the last one.
    std::uint64_t left = 0;
    // Payload bytes still to write: fewer than `left` leaves the frame unfinished.
    std::uint64_t toWrite = 0;
    // The most payload written in one turn.
    std::size_t piece = 0;
    bool headerSent = false;
    bool firstFragment = true;
};

// What one connection has received and still has to send. It needs no lock, because only the
// library's callbacks touch it and they do not overlap.
struct Session {
    std::deque<Outgoing> outgoing;
    Stream stream;
    // Set when the client's close frame arrives; streams and floods then write nothing more.
    bool peerClosed = false;
    std::vector<unsigned char> message;
    bool inMessage = false;
    bool binary = false;
    bool closing = false;
    // True while "late" holds back reading, so that onWritable knows it has to turn reading on
    // again.
    bool readingPaused = false;
    bool lateSent = false;
    int lateCount = 0;
    // "flood": the number of the next text to send; 0 when not flooding.
    std::uint64_t floodNext = 0;
    int closeCode = 0;
    std::string closeReason;
};

} // namespace

// The mutex guards the members declared after it. Those before it are set before the thread
// starts, except the atomic stop flag.
struct WebSocketTestServer::State {
    static const lws_protocols kProtocols[];
    static int callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t length);
    int onReceive(lws* wsi, Session& session, const void* in, std::size_t length);
    int onWritable(lws* wsi, Session& session);
    int writeStream(lws* wsi, Session& session);

    lws_context* context = nullptr;
    std::thread thread;
    std::atomic<bool> stop {false};
    int port = 0;
    bool secure = false;

    mutable std::mutex mutex;
    int connections = 0;
    int disconnections = 0;
    std::vector<std::string> paths;
    std::vector<int> closeCodes;
    std::vector<std::string> closeReasons;
};

// The library hands out per-connection memory as raw bytes and runs no constructors, so it holds
// just a pointer to a Session made with new. The 16384 is the receive buffer size, and the null
// entry ends the list.
const lws_protocols WebSocketTestServer::State::kProtocols[] = {
    {"ostrel-test", &WebSocketTestServer::State::callback, sizeof(Session*), 16384, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// Entry point for the library's events. A nonzero result tells it to close the connection.
int WebSocketTestServer::State::callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t length)
{
    auto* state = static_cast<State*>(lws_context_user(lws_get_context(wsi)));
    auto** slot = static_cast<Session**>(user);
    switch (reason) {
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION: {
        // Counted before the handshake's answer goes out (ESTABLISHED comes after it): a test
        // that has seen its socket open then always finds the connection here.
        char path[512] = {};
        // Starts zeroed so that a request without a query leaves it empty. "/a" with query "x=1"
        // is recorded as "/a?x=1".
        char query[512] = {};
        lws_hdr_copy(wsi, path, sizeof path, WSI_TOKEN_GET_URI);
        lws_hdr_copy(wsi, query, sizeof query, WSI_TOKEN_HTTP_URI_ARGS);
        std::lock_guard lock(state->mutex);
        ++state->connections;
        state->paths.push_back(*query ? std::string(path) + "?" + query : std::string(path));
        return 0;
    }
    case LWS_CALLBACK_ESTABLISHED:
        *slot = new Session;
        return 0;
    case LWS_CALLBACK_RECEIVE:
        return *slot ? state->onReceive(wsi, **slot, in, length) : -1;
    case LWS_CALLBACK_SERVER_WRITEABLE:
        return *slot ? state->onWritable(wsi, **slot) : 0;
    case LWS_CALLBACK_TIMER:
        // The rest of a "late" burst: sent while the client's close frame waits unread.
        if (Session* session = *slot) {
            // Starts at 2 because onReceive already queued "1".
            for (int i = 2; i <= session->lateCount; ++i) {
                std::string item = std::to_string(i);
                session->outgoing.push_back(makeOutgoing(false, item.data(), item.size()));
            }
            session->lateSent = true;
            lws_callback_on_writable(wsi);
        }
        return 0;
    case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE: {
        if (Session* session = *slot) {
            // Ends generated output, but messages already in the outgoing queue are kept.
            session->peerClosed = true;
            session->stream.active = false;
            session->floodNext = 0;
        }
        const auto* bytes = static_cast<const unsigned char*>(in);
        // The code is the first two payload bytes, high byte first: 0x03 0xE8 gives 1000. The
        // reason text follows them.
        int code = length >= 2 ? (bytes[0] << 8) | bytes[1] : 1005;
        std::string reason = length > 2 ? std::string(reinterpret_cast<const char*>(bytes) + 2, length - 2) : "";
        std::lock_guard lock(state->mutex);
        state->closeCodes.push_back(code);
        state->closeReasons.push_back(std::move(reason));
        return 0;
    }
    case LWS_CALLBACK_CLOSED: {
        // The Session made at ESTABLISHED ends here; clearing the slot lets the null checks above
        // catch a late event.
        delete *slot;
        *slot = nullptr;
        std::lock_guard lock(state->mutex);
        ++state->disconnections;
        return 0;
    }
    default:
        return 0;
    }
}

int WebSocketTestServer::State::onReceive(lws* wsi, Session& session, const void* in, std::size_t length)
{
    // The kind is noted once, at the first piece, and holds for the whole message.
    if (!session.inMessage) {
        session.inMessage = true;
        session.binary = lws_frame_is_binary(wsi);
        session.message.clear();
    }
    const auto* bytes = static_cast<const unsigned char*>(in);
    session.message.insert(session.message.end(), bytes, bytes + length);
    // A message can span several frames, and a frame larger than the receive buffer comes in
    // several calls. Nothing is interpreted until the last byte of the final frame is in.
    if (!lws_is_final_fragment(wsi) || lws_remaining_packet_payload(wsi))
        return 0;
    session.inMessage = false;

    std::string text(session.message.begin(), session.message.end());
    // Commands are recognised in text messages only; a binary message with the same bytes is
    // echoed.
    if (!session.binary && text == "drop")
        return -1; // no close frame: the client sees the stream end
    if (!session.binary && text.rfind("close ", 0) == 0) {
        char* end = nullptr;
        // For "close 4000 bye", parsing starts after "close ", stops at the space with 4000, and
        // the rest, "bye", becomes the reason. Without a space after the number the reason is
        // empty.
        session.closeCode = static_cast<int>(std::strtol(text.c_str() + 6, &end, 10));
        session.closeReason = *end == ' ' ? std::string(end + 1) : std::string();
        session.closing = true;
    } else if (!session.binary && text.rfind("late ", 0) == 0) {
        // "1" now; the rest after a pause during which nothing the client sends is read.
        session.lateCount = std::atoi(text.c_str() + 5);
        session.outgoing.push_back(makeOutgoing(false, "1", 1));
        session.readingPaused = true;
        lws_rx_flow_control(wsi, 0);
        lws_set_timer_usecs(wsi, 300 * 1000);
    } else if (!session.binary && (text.rfind("frame ", 0) == 0 || text.rfind("fragments ", 0) == 0)) {
        bool oneFrame = text.rfind("frame ", 0) == 0;
        char* end = nullptr;
        // Each number is parsed from where the previous one ended. A missing number reads as 0, so
        // "frame" without a third value sends the whole payload.
        unsigned long long first = std::strtoull(text.c_str() + (oneFrame ? 6 : 10), &end, 10);
        unsigned long long second = std::strtoull(end, &end, 10);
        unsigned long long third = std::strtoull(end, nullptr, 10);
        Stream& stream = session.stream;
        stream = Stream {};
        stream.active = true;
        stream.oneFrame = oneFrame;
        // "fragments 3 1000" gives left and toWrite 3000. "frame 5000 1000 2500" gives left 5000
        // but toWrite 2500; the minimum keeps a frame from carrying more than its header
        // announces.
        stream.left = oneFrame ? first : first * second;
        stream.toWrite = oneFrame && third ? std::min<std::uint64_t>(third, first) : stream.left;
        stream.piece = static_cast<std::size_t>(second);
    } else if (!session.binary && text == "stall") {
        // readingPaused stays false, so onWritable does not turn reading back on. There is nothing
        // to send, hence no writable turn is requested.
        lws_rx_flow_control(wsi, 0);
        return 0;
    } else if (!session.binary && text == "flood") {
        // Counting starts at 1 because 0 means no flood.
        session.floodNext = 1;
    } else if (!session.binary && text.rfind("burst ", 0) == 0) {
        int count = std::atoi(text.c_str() + 6);
        for (int i = 1; i <= count; ++i) {
            std::string item = std::to_string(i);
            session.outgoing.push_back(makeOutgoing(false, item.data(), item.size()));
        }
    } else {
        session.outgoing.push_back(makeOutgoing(session.binary, session.message.data(), session.message.size()));
    }
    // Nothing is written from here: the library grants a writable turn, and onWritable does the
    // sending.
    lws_callback_on_writable(wsi);
    return 0;
}

// Does at most one write a turn, in a fixed order of preference: queued messages, then the stream,
// then the flood, and the close last. Whoever has more to send must ask for another turn, or
// sending stops.
int WebSocketTestServer::State::onWritable(lws* wsi, Session& session)
{
    if (!session.outgoing.empty()) {
        Outgoing out = std::move(session.outgoing.front());
        session.outgoing.pop_front();
        std::size_t length = out.buffer.size() - LWS_PRE;
        if (lws_write(wsi, out.buffer.data() + LWS_PRE, length, out.binary ? LWS_WRITE_BINARY : LWS_WRITE_TEXT) < 0)
            return -1;
        // A pending close also needs a turn of its own once the queue is empty.
        if (!session.outgoing.empty() || session.closing)
            lws_callback_on_writable(wsi);
        // Reading resumes only after the last "late" text is written, so a close frame the client
        // sent during the pause is seen after the whole burst.
        if (session.outgoing.empty() && session.lateSent && session.readingPaused) {
            session.readingPaused = false;
            lws_rx_flow_control(wsi, 1);
        }
        return 0;
    }
    if (session.stream.active)
        return writeStream(wsi, session);
    if (session.floodNext && !session.peerClosed) {
        // One text a writable turn, so the close frame the client sends is read between them.
        std::string item = std::to_string(session.floodNext++);
        Outgoing out = makeOutgoing(false, item.data(), item.size());
        if (lws_write(wsi, out.buffer.data() + LWS_PRE, item.size(), LWS_WRITE_TEXT) < 0)
            return -1;
        lws_callback_on_writable(wsi);
        return 0;
    }
    if (session.closing) {
        // Sets the code and reason for the close frame; the -1 then starts the close. "drop"
        // returns -1 without this call.
        lws_close_reason(wsi, static_cast<lws_close_status>(session.closeCode),
                         reinterpret_cast<unsigned char*>(session.closeReason.data()), session.closeReason.size());
        return -1;
    }
    return 0;
}

// Writes either the frame header or one piece of payload, then asks for another turn while bytes
// remain to be written.
int WebSocketTestServer::State::writeStream(lws* wsi, Session& session)
{
    Stream& stream = session.stream;
    if (session.peerClosed)
        return 0;
    if (stream.oneFrame && !stream.headerSent) {
        // A server's frame is not masked: FIN and the binary opcode, then a 64-bit length.
        unsigned char header[LWS_PRE + 10];
        unsigned char* h = header + LWS_PRE;
        h[0] = 0x82;
        h[1] = 127;
        // The length goes out high byte first: 5000 is 0x1388, so the last two bytes are 0x13 and
        // 0x88. It uses left, not toWrite, which is how a shortened frame ends up unfinished.
        for (int i = 0; i < 8; ++i)
            h[2 + i] = static_cast<unsigned char>(stream.left >> (56 - 8 * i));
        stream.headerSent = true;
        if (lws_write(wsi, h, 10, LWS_WRITE_RAW) < 0)
            return -1;
        lws_callback_on_writable(wsi);
        return 0;
    }
    std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(stream.toWrite, stream.piece));
    std::vector<unsigned char> buffer(LWS_PRE + length, 0x5a);
    // Subtracted before the write, so that left being zero below identifies the final fragment.
    stream.left -= length;
    stream.toWrite -= length;
    int kind = LWS_WRITE_RAW;
    if (!stream.oneFrame) {
        // "fragments 3 1000" goes out as binary without FIN (2000 left), continuation without FIN
        // (1000 left), then continuation with FIN (0 left). Only the first fragment names the
        // message kind.
        kind = stream.firstFragment ? LWS_WRITE_BINARY : LWS_WRITE_CONTINUATION;
        if (stream.left)
            kind |= LWS_WRITE_NO_FIN;
        stream.firstFragment = false;
    }
    if (lws_write(wsi, buffer.data() + LWS_PRE, length, static_cast<lws_write_protocol>(kind)) < 0)
        return -1;
    if (stream.toWrite)
        lws_callback_on_writable(wsi);
    else
        stream.active = false;
    return 0;
}

// Does not throw when the library cannot start: the context stays null or the port 0, and
// running() answers false.
WebSocketTestServer::WebSocketTestServer(Mode mode)
    : m_state(std::make_unique<State>())
{
    // The log level is global to the library, so it is set once for all servers in the process.
    static std::once_flag quiet;
    std::call_once(quiet, [] { lws_set_log_level(LLL_ERR, nullptr); });

    State& s = *m_state;
    s.secure = mode == Mode::Tls;
    // info keeps bare pointers into these two strings, so they must stay alive until the context
    // has been created.
    std::string cert = certificatePath("websocket-localhost.pem");
    std::string key = certificatePath("websocket-localhost.key");
    lws_context_creation_info info;
    std::memset(&info, 0, sizeof info);
    info.port = 0; // any free port; asked back below
    info.iface = "127.0.0.1";
    info.protocols = State::kProtocols;
    info.gid = -1;
    info.uid = -1;
    // The static callback finds its State again through this pointer.
    info.user = &s;
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
    if (s.secure) {
        info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
        info.ssl_cert_filepath = cert.c_str();
        info.ssl_private_key_filepath = key.c_str();
    }
    s.context = lws_create_context(&info);
    if (!s.context)
        return;
    // "default" is the name the library gives the host it makes from info. The port it was given
    // must be read before the thread starts, since port() and url() read it without a lock.
    if (lws_vhost* vhost = lws_get_vhost_by_name(s.context, "default"))
        s.port = lws_get_vhost_listen_port(vhost);
    s.thread = std::thread([&s] {
        while (!s.stop.load())
            lws_service(s.context, 0);
    });
}

WebSocketTestServer::~WebSocketTestServer()
{
    State& s = *m_state;
    if (!s.context)
        return;
    // The flag is set before the wake-up, so the loop sees it when lws_service returns. Destroying
    // the context can still deliver CLOSED callbacks, which use the State; it is alive until this
    // body ends.
    s.stop = true;
    lws_cancel_service(s.context);
    s.thread.join();
    lws_context_destroy(s.context);
}

bool WebSocketTestServer::running() const
{
    return m_state->context && m_state->port > 0;
}

int WebSocketTestServer::port() const
{
    return m_state->port;
}

std::string WebSocketTestServer::url(const std::string& path, const std::string& host) const
{
    return std::string(m_state->secure ? "wss://" : "ws://") + host + ":" + std::to_string(m_state->port) + path;
}

int WebSocketTestServer::connections() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->connections;
}

std::vector<std::string> WebSocketTestServer::paths() const
{
    // Returns a copy made under the lock, so the caller can inspect it while the server goes on
    // recording.
    std::lock_guard lock(m_state->mutex);
    return m_state->paths;
}

std::vector<int> WebSocketTestServer::closeCodesReceived() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->closeCodes;
}

std::vector<std::string> WebSocketTestServer::closeReasonsReceived() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->closeReasons;
}

int WebSocketTestServer::disconnections() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->disconnections;
}

bool WebSocketTestServer::waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        // One last check after the deadline counts a condition that became true during the final
        // sleep. Even a zero timeout tests it.
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Binds port 0 so the system picks a free port, then reads the number back. If a socket call
// fails, it answers port 1.
int WebSocketTestServer::refusedPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    int port = 1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    // Closed without listening: connections to it are refused.
    ::close(fd);
    return port;
}

std::string WebSocketTestServer::certificatePath(const std::string& name)
{
    // The tests run with OSTREL_SOURCE_DIR set; a benchmark or a hand run falls back to this
    // file's own folder.
    if (const char* source = std::getenv("OSTREL_SOURCE_DIR"); source && *source)
        return std::string(source) + "/tests/support/certs/" + name;
    std::string here = __FILE__;
    // Keeps everything up to the last slash: "tests/support/WebSocketTestServer.cpp" gives
    // "tests/support/certs/" plus the name. Without a slash the result is relative, starting at
    // "certs/".
    return here.substr(0, here.find_last_of('/') + 1) + "certs/" + name;
}

} // namespace ostrel::test
