#include "platform/net/WebSocketClient.h"

#include "platform/foundation/AsciiCase.h"
#include "platform/loop/SerialQueue.h"
#include "platform/net/WebSocketClientDelegate.h"

#include <libwebsockets.h>

#include <pthread.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace ostrel::platform {

namespace {

// Debian's bundle of the system's trusted roots.
constexpr const char* kSystemTrustStore = "/etc/ssl/certs/ca-certificates.crt";
constexpr int kNoStatusReceived = 1005;

std::atomic<std::size_t> s_maxMessageBytes {WebSocketClient::kMaxMessageBytes};
std::atomic<std::size_t> s_maxBufferedBytes {WebSocketClient::kMaxBufferedBytes};

std::mutex s_trustMutex;
std::string s_trustFile;

std::string trustFile()
{
    std::lock_guard lock(s_trustMutex);
    return s_trustFile.empty() ? kSystemTrustStore : s_trustFile;
}

void quietLibraryLogs()
{
    static std::once_flag once;
    std::call_once(once, [] { lws_set_log_level(LLL_ERR, nullptr); });
}

struct Endpoint {
    bool valid = false;
    bool secure = false;
    std::string address; // host without IPv6 brackets
    std::string host;    // the Host header: brackets kept, port when not the default
    int port = 0;
    std::string path; // from the first '/', query included, fragment dropped
};

// The URL reaches the request line and the Host header as it is, so anything that could end a
// header line or split the request line (controls, spaces) makes it invalid.
Endpoint parseEndpoint(const std::string& url)
{
    Endpoint endpoint;
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f)
            return endpoint;
    }
    std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return endpoint;
    std::string_view scheme(url.data(), schemeEnd);
    if (equalsIgnoringAsciiCase(scheme, "wss"))
        endpoint.secure = true;
    else if (!equalsIgnoringAsciiCase(scheme, "ws"))
        return endpoint;

    std::size_t authorityStart = schemeEnd + 3;
    std::size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos)
        authorityEnd = url.size();
    std::string authority = url.substr(authorityStart, authorityEnd - authorityStart);
    if (std::size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);

    std::string portText;
    if (!authority.empty() && authority[0] == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string::npos)
            return endpoint;
        endpoint.address = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':')
                return endpoint;
            portText = authority.substr(close + 2);
        }
        endpoint.host = authority.substr(0, close + 1);
    } else {
        std::size_t colon = authority.find(':');
        endpoint.address = authority.substr(0, colon);
        if (colon != std::string::npos)
            portText = authority.substr(colon + 1);
        endpoint.host = endpoint.address;
    }
    if (endpoint.address.empty())
        return endpoint;

    int defaultPort = endpoint.secure ? 443 : 80;
    endpoint.port = defaultPort;
    if (!portText.empty()) {
        if (portText.size() > 5)
            return endpoint;
        int port = 0;
        for (char c : portText) {
            if (c < '0' || c > '9')
                return endpoint;
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535)
            return endpoint;
        endpoint.port = port;
    }
    if (endpoint.port != defaultPort)
        endpoint.host.append(":").append(std::to_string(endpoint.port));

    std::size_t fragment = url.find('#', authorityEnd);
    endpoint.path = url.substr(authorityEnd,
                               fragment == std::string::npos ? std::string::npos : fragment - authorityEnd);
    if (endpoint.path.empty() || endpoint.path[0] != '/') {
        // Built forwards: GCC 12 warns (falsely) about an insert at the front of a string.
        std::string rooted(1, '/');
        rooted += endpoint.path;
        endpoint.path = std::move(rooted);
    }
    endpoint.valid = true;
    return endpoint;
}

struct Outgoing {
    bool binary;
    // LWS_PRE bytes of headroom in front of the payload, which lws_write needs.
    std::vector<unsigned char> buffer;
};

} // namespace

struct WebSocketClient::Connection {
    using Report = std::function<void(WebSocketClientDelegate&, WebSocketClient&)>;

    // Service thread.
    void onWake();
    void onEstablished();
    int onWritable();
    int onReceive(const void* in, std::size_t length);
    int onPeerClose(const void* in, std::size_t length);
    void onConnectionError(const char* description);
    void onClosed();
    // Hands `report` to the delegate queue, unless the client is being destroyed. The final
    // report (fail or close) goes once. An open is dropped when it reaches the queue after
    // close() was called: the handshake may end on the service thread just before close() runs,
    // and a socket told to close while it connects never opens, nor hears a message.
    enum class Unless { Never, Closed, OpenDropped };
    void report(Report report, Unless unless = Unless::Never);
    void reportFinal(Report report);
    // Closes the client's state and makes `text` its final report. Any thread.
    void fail(std::string text);
    // Fails an established connection from the service thread: `text` is the final report,
    // the peer gets a close frame with `closeCode` (none for 0) and everything it still sends
    // is dropped unread until the socket is gone.
    void failConnection(std::string text, int closeCode);

    std::weak_ptr<WebSocketClient> self;
    Endpoint endpoint;
    std::string trustFile;

    mutable std::mutex mutex;
    std::weak_ptr<WebSocketClientDelegate> delegate;
    SerialQueue* queue = nullptr;
    ReadyState state = ReadyState::Connecting;
    bool opened = false;
    bool closeRequested = false;
    // What close(code, reason) asked the close frame to carry; 0: the plain 1000.
    int requestedCloseCode = 0;
    std::string requestedCloseReason;
    // The delegate queue dropped the open, so the messages after it go too.
    bool openDropped = false;
    // The client is gone: say goodbye, report nothing.
    bool stopping = false;
    std::deque<Outgoing> outgoing;
    // Payload bytes in `outgoing`.
    std::size_t buffered = 0;
    // A send found the buffer full: the service thread fails the connection.
    bool overflowed = false;

    // The service thread's own.
    lws* wsi = nullptr;
    bool established = false;
    bool closeSent = false;
    bool peerClosed = false;
    bool finalReported = false;
    // The connection failed: input is read and thrown away, no report follows.
    bool discarding = false;
    int closeCode = kNormalClosure;
    bool inMessage = false;
    bool messageBinary = false;
    int peerCode = kNoStatusReceived;
    std::string peerReason;
    std::vector<std::uint8_t> message;
};

// The one lws context of the process and the thread that services it. Connections reach it
// through `start`; every other request of a client is a flag under the connection's mutex and
// a wake-up of the service, which acts on it from its own thread.
struct WebSocketClient::Service {
    static Service* shared();
    ~Service();

    void start(std::shared_ptr<Connection> connection);
    void wake();

    static int callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t length);
    static const lws_protocols kProtocols[];

private:
    Service();
    void run();
    void onWake();
    void connect(const std::shared_ptr<Connection>& connection);
    // The vhost whose client TLS trusts `trustFile`; made on first use.
    lws_vhost* vhostFor(const std::string& trustFile);
    void forget(Connection* connection);

    lws_context* m_context = nullptr;
    lws_vhost* m_defaultVhost = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop {false};

    std::mutex m_mutex;
    std::vector<std::shared_ptr<Connection>> m_starting;

    // The service thread's own.
    std::vector<std::shared_ptr<Connection>> m_live;
    std::vector<std::pair<std::string, lws_vhost*>> m_vhosts;
};

const lws_protocols WebSocketClient::Service::kProtocols[] = {
    {"ostrel-websocket", &WebSocketClient::Service::callback, 0, 16384, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

namespace {

constexpr std::uint64_t kContextOptions = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT | LWS_SERVER_OPTION_VALIDATE_UTF8;
std::atomic<bool> s_serviceGone {false};

} // namespace

// ---- the service ----

WebSocketClient::Service* WebSocketClient::Service::shared()
{
    // Destroyed at exit, which stops its thread before the TLS library goes down.
    static Service service;
    return s_serviceGone.load() ? nullptr : &service;
}

WebSocketClient::Service::Service()
{
    quietLibraryLogs();
    lws_context_creation_info info;
    std::memset(&info, 0, sizeof info);
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = kProtocols;
    info.gid = -1;
    info.uid = -1;
    info.user = this;
    info.options = kContextOptions;
    info.client_ssl_ca_filepath = kSystemTrustStore;
    m_context = lws_create_context(&info);
    if (!m_context)
        return;
    m_defaultVhost = lws_get_vhost_by_name(m_context, "default");
    m_thread = std::thread([this] { run(); });
}

WebSocketClient::Service::~Service()
{
    s_serviceGone = true;
    if (!m_context)
        return;
    m_stop = true;
    lws_cancel_service(m_context);
    m_thread.join();
    // Sockets still open are cut; their connections see `stopping` or report to nobody.
    lws_context_destroy(m_context);
    m_live.clear();
}

void WebSocketClient::Service::run()
{
    pthread_setname_np(pthread_self(), "ostrel-ws");
    while (!m_stop.load()) {
        if (lws_service(m_context, 0) < 0)
            break;
    }
}

void WebSocketClient::Service::start(std::shared_ptr<Connection> connection)
{
    if (!m_context) {
        connection->fail("The connection could not be set up");
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_starting.push_back(std::move(connection));
    }
    lws_cancel_service(m_context);
}

void WebSocketClient::Service::wake()
{
    if (m_context)
        lws_cancel_service(m_context);
}

void WebSocketClient::Service::onWake()
{
    std::vector<std::shared_ptr<Connection>> starting;
    {
        std::lock_guard lock(m_mutex);
        starting.swap(m_starting);
    }
    for (const auto& connection : starting)
        connect(connection);
    // A copy: a connection may end, and leave the list, while it acts.
    std::vector<std::shared_ptr<Connection>> live = m_live;
    for (const auto& connection : live)
        connection->onWake();
}

lws_vhost* WebSocketClient::Service::vhostFor(const std::string& trustFile)
{
    if (trustFile == kSystemTrustStore)
        return m_defaultVhost;
    for (const auto& [file, vhost] : m_vhosts) {
        if (file == trustFile)
            return vhost;
    }
    std::string name = "trust-" + std::to_string(m_vhosts.size() + 1);
    lws_context_creation_info info;
    std::memset(&info, 0, sizeof info);
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = kProtocols;
    info.gid = -1;
    info.uid = -1;
    info.options = kContextOptions;
    info.vhost_name = name.c_str();
    info.client_ssl_ca_filepath = trustFile.c_str();
    lws_vhost* vhost = lws_create_vhost(m_context, &info);
    if (vhost)
        m_vhosts.emplace_back(trustFile, vhost);
    return vhost;
}

void WebSocketClient::Service::connect(const std::shared_ptr<Connection>& connection)
{
    Connection& c = *connection;
    bool abandoned;
    bool closedEarly;
    {
        std::lock_guard lock(c.mutex);
        abandoned = c.stopping;
        closedEarly = c.closeRequested;
        if (abandoned || closedEarly)
            c.state = ReadyState::Closed;
    }
    if (abandoned)
        return;
    if (closedEarly) {
        // Closed before the connection was even tried.
        c.reportFinal([](WebSocketClientDelegate& d, WebSocketClient& client) {
            d.webSocketDidClose(client, kNormalClosure, {}, false);
        });
        return;
    }
    lws_vhost* vhost = vhostFor(c.trustFile);
    if (!vhost) {
        c.fail("The trusted certificates could not be loaded");
        return;
    }
    m_live.push_back(connection);
    lws_client_connect_info info;
    std::memset(&info, 0, sizeof info);
    info.context = m_context;
    info.vhost = vhost;
    info.address = c.endpoint.address.c_str();
    info.port = c.endpoint.port;
    info.path = c.endpoint.path.c_str();
    info.host = c.endpoint.host.c_str();
    info.origin = c.endpoint.host.c_str();
    info.ssl_connection = c.endpoint.secure ? LCCSCF_USE_SSL : 0;
    info.local_protocol_name = kProtocols[0].name;
    info.ietf_version_or_minus_one = -1;
    info.opaque_user_data = &c;
    info.pwsi = &c.wsi;
    if (!lws_client_connect_via_info(&info)) {
        // Failed at once; lws may have reported it through the callback already.
        c.wsi = nullptr;
        c.onConnectionError(nullptr);
        forget(&c);
    }
}

void WebSocketClient::Service::forget(Connection* connection)
{
    for (auto it = m_live.begin(); it != m_live.end(); ++it) {
        if (it->get() == connection) {
            m_live.erase(it);
            return;
        }
    }
}

int WebSocketClient::Service::callback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t length)
{
    if (reason == LWS_CALLBACK_EVENT_WAIT_CANCELLED) {
        lws_context* context = lws_get_context(wsi);
        auto* service = context ? static_cast<Service*>(lws_context_user(context)) : nullptr;
        // Every vhost hears the wake-up; one of them acts on it.
        if (service && lws_get_vhost(wsi) == service->m_defaultVhost)
            service->onWake();
        return 0;
    }
    auto* c = static_cast<Connection*>(lws_get_opaque_user_data(wsi));
    if (!c)
        return 0;
    switch (reason) {
    case LWS_CALLBACK_CLIENT_ESTABLISHED:
        c->onEstablished();
        return 0;
    case LWS_CALLBACK_CLIENT_WRITEABLE:
        return c->onWritable();
    case LWS_CALLBACK_CLIENT_RECEIVE:
        return c->onReceive(in, length);
    case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE:
        return c->onPeerClose(in, length);
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
        c->onConnectionError(static_cast<const char*>(in));
        return 0;
    case LWS_CALLBACK_CLIENT_CLOSED:
        c->onClosed();
        return 0;
    case LWS_CALLBACK_WSI_DESTROY: {
        // The last word on this socket: a connection that never reported ends as a failure.
        c->wsi = nullptr;
        c->onConnectionError(nullptr);
        lws_set_opaque_user_data(wsi, nullptr);
        lws_context* context = lws_get_context(wsi);
        if (auto* service = context ? static_cast<Service*>(lws_context_user(context)) : nullptr)
            service->forget(c); // may free the connection: nothing touches it after this
        return 0;
    }
    default:
        return 0;
    }
}

// ---- the client ----

std::shared_ptr<WebSocketClient> WebSocketClient::create(std::string url)
{
    std::shared_ptr<WebSocketClient> client(new WebSocketClient(std::move(url)));
    client->m_connection->self = client;
    return client;
}

WebSocketClient::WebSocketClient(std::string url)
    : m_url(std::move(url))
    , m_connection(std::make_shared<Connection>())
{
}

WebSocketClient::~WebSocketClient()
{
    bool started;
    {
        std::lock_guard lock(m_connection->mutex);
        m_connection->stopping = true;
        started = m_connection->opened;
    }
    if (!started)
        return;
    if (Service* service = Service::shared())
        service->wake();
}

void WebSocketClient::setDelegate(std::weak_ptr<WebSocketClientDelegate> delegate, SerialQueue* queue)
{
    std::lock_guard lock(m_connection->mutex);
    m_connection->delegate = std::move(delegate);
    m_connection->queue = queue;
}

void WebSocketClient::open()
{
    Connection& c = *m_connection;
    {
        std::lock_guard lock(c.mutex);
        if (c.opened || c.closeRequested)
            return;
        c.opened = true;
        c.endpoint = parseEndpoint(m_url);
        c.trustFile = trustFile();
    }
    if (!c.endpoint.valid) {
        c.fail("Invalid URL");
        return;
    }
    Service* service = Service::shared();
    if (!service) {
        c.fail("The connection could not be set up");
        return;
    }
    service->start(m_connection);
}

void WebSocketClient::close()
{
    Connection& c = *m_connection;
    {
        std::lock_guard lock(c.mutex);
        if (c.closeRequested)
            return;
        c.closeRequested = true;
        if (!c.opened)
            c.state = ReadyState::Closed;
        else if (c.state == ReadyState::Open || c.state == ReadyState::Connecting)
            c.state = ReadyState::Closing;
        if (!c.opened)
            return;
    }
    if (Service* service = Service::shared())
        service->wake();
}

void WebSocketClient::close(int code, std::string reason)
{
    if (!isSendableCloseCode(code) || reason.size() > kMaxCloseReasonBytes) {
        close();
        return;
    }
    Connection& c = *m_connection;
    {
        std::lock_guard lock(c.mutex);
        if (c.closeRequested)
            return;
        c.requestedCloseCode = code;
        c.requestedCloseReason = std::move(reason);
    }
    close();
}

bool WebSocketClient::sendString(std::string text)
{
    return enqueue(false, text.data(), text.size());
}

bool WebSocketClient::sendData(const void* bytes, std::size_t length)
{
    return enqueue(true, bytes, length);
}

bool WebSocketClient::enqueue(bool binary, const void* bytes, std::size_t length)
{
    Connection& c = *m_connection;
    {
        // Refused before the copy: a page may keep sending to a socket that failed.
        std::lock_guard lock(c.mutex);
        if (c.state != ReadyState::Open || c.closeRequested || c.overflowed)
            return false;
    }
    Outgoing message {binary, std::vector<unsigned char>(LWS_PRE + length)};
    if (length)
        std::memcpy(message.buffer.data() + LWS_PRE, bytes, length);
    bool accepted = true;
    {
        std::lock_guard lock(c.mutex);
        if (c.state != ReadyState::Open || c.closeRequested || c.overflowed)
            return false;
        std::size_t cap = s_maxBufferedBytes.load(std::memory_order_relaxed);
        if (c.buffered > cap || length > cap - c.buffered) {
            // Kept no longer: the connection fails on the service thread, and what waited goes.
            c.overflowed = true;
            c.state = ReadyState::Closed;
            c.outgoing.clear();
            c.buffered = 0;
            accepted = false;
        } else {
            c.buffered += length;
            c.outgoing.push_back(std::move(message));
        }
    }
    if (Service* service = Service::shared())
        service->wake();
    return accepted;
}

WebSocketClient::ReadyState WebSocketClient::readyState() const
{
    std::lock_guard lock(m_connection->mutex);
    return m_connection->state;
}

std::size_t WebSocketClient::bufferedAmount() const
{
    std::lock_guard lock(m_connection->mutex);
    return m_connection->buffered;
}

void WebSocketClient::setLimitsForTesting(std::size_t maxMessageBytes, std::size_t maxBufferedBytes)
{
    s_maxMessageBytes.store(maxMessageBytes ? maxMessageBytes : kMaxMessageBytes);
    s_maxBufferedBytes.store(maxBufferedBytes ? maxBufferedBytes : kMaxBufferedBytes);
}

void WebSocketClient::setTrustedCertificatesForTesting(std::string pemFile)
{
    std::lock_guard lock(s_trustMutex);
    s_trustFile = std::move(pemFile);
}

// ---- a connection, on the service thread ----

namespace {
// lws_write's kind for a close frame. The library keeps the name to itself (it expects its own
// close to be used), but lws_write takes the value; the tests that read the server's close codes
// catch a library that stops doing so.
constexpr auto kWriteCloseFrame = static_cast<lws_write_protocol>(4);
constexpr int kFailedCloseAnswerSeconds = 2;
} // namespace

void WebSocketClient::Connection::onWake()
{
    bool closing;
    bool pending;
    bool overflow;
    {
        std::lock_guard lock(mutex);
        closing = closeRequested || stopping;
        pending = !outgoing.empty() && !stopping;
        overflow = overflowed;
    }
    if (!wsi)
        return;
    if (overflow && !discarding) {
        failConnection("Send buffer full", 0);
        return;
    }
    if (!established) {
        if (closing)
            lws_set_timeout(wsi, static_cast<pending_timeout>(1), LWS_TO_KILL_ASYNC);
        return;
    }
    if ((closing && !closeSent) || pending)
        lws_callback_on_writable(wsi);
}

void WebSocketClient::Connection::onEstablished()
{
    established = true;
    bool closing;
    {
        std::lock_guard lock(mutex);
        closing = closeRequested || stopping;
        if (!closing)
            state = ReadyState::Open;
    }
    if (closing) {
        // Closed while connecting: end the new connection politely, report no open.
        lws_callback_on_writable(wsi);
        return;
    }
    report([](WebSocketClientDelegate& d, WebSocketClient& client) { d.webSocketDidOpen(client); }, Unless::Closed);
}

int WebSocketClient::Connection::onWritable()
{
    Outgoing next;
    bool have = false;
    bool more = false;
    bool closing;
    int frameCode = closeCode;
    std::string frameReason;
    {
        std::lock_guard lock(mutex);
        closing = closeRequested || stopping || discarding;
        // A failed connection's frame says why it failed, whatever close() asked.
        if (requestedCloseCode && !discarding) {
            frameCode = requestedCloseCode;
            frameReason = requestedCloseReason;
        }
        // A client being destroyed sends nothing more but its close frame.
        if (!stopping && !discarding && !outgoing.empty()) {
            next = std::move(outgoing.front());
            outgoing.pop_front();
            buffered -= next.buffer.size() - LWS_PRE;
            have = true;
            more = !outgoing.empty();
        }
    }
    if (have) {
        std::size_t length = next.buffer.size() - LWS_PRE;
        int written = lws_write(wsi, next.buffer.data() + LWS_PRE, length,
                                next.binary ? LWS_WRITE_BINARY : LWS_WRITE_TEXT);
        if (written < 0)
            return -1;
        if (more || (closing && !closeSent))
            lws_callback_on_writable(wsi);
        return 0;
    }
    if (closing && !closeSent) {
        // The close frame is written here rather than through the library's own close, which
        // would throw away every message the peer sent before it saw ours. The connection
        // stays readable until the peer answers with its close, or the timeout ends it.
        closeSent = true;
        unsigned char frame[LWS_PRE + 2 + kMaxCloseReasonBytes];
        frame[LWS_PRE] = static_cast<unsigned char>(frameCode >> 8);
        frame[LWS_PRE + 1] = static_cast<unsigned char>(frameCode & 0xff);
        std::memcpy(frame + LWS_PRE + 2, frameReason.data(), frameReason.size());
        if (lws_write(wsi, frame + LWS_PRE, 2 + frameReason.size(), kWriteCloseFrame) < 0)
            return -1;
        // A failed connection does not wait long: the peer may be sending more than it will
        // ever answer.
        lws_set_timeout(wsi, PENDING_TIMEOUT_CLOSE_ACK, discarding ? kFailedCloseAnswerSeconds : kCloseAnswerSeconds);
    }
    return 0;
}

int WebSocketClient::Connection::onReceive(const void* in, std::size_t length)
{
    if (!wsi || discarding)
        return 0;
    if (!inMessage) {
        inMessage = true;
        messageBinary = lws_frame_is_binary(wsi);
        message.clear();
    }
    // The rest of the frame counts as soon as its header announced it: a frame longer than the
    // cap fails at its first piece instead of after the cap's worth of bytes has been kept.
    std::size_t cap = s_maxMessageBytes.load(std::memory_order_relaxed);
    std::size_t announced = lws_remaining_packet_payload(wsi);
    if (message.size() > cap || length > cap - message.size() || announced > cap - message.size() - length) {
        // Not ended from here: the library still holds the rest of the frame, and a connection
        // closed in the middle of it corrupts the library's state. The frame is read to its end
        // and dropped; our close frame goes out on the next writable turn.
        failConnection("Message too big", LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE);
        return 0;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(in);
    message.insert(message.end(), bytes, bytes + length);
    if (!lws_is_final_fragment(wsi) || lws_remaining_packet_payload(wsi))
        return 0;
    inMessage = false;
    if (messageBinary) {
        report([data = std::move(message)](WebSocketClientDelegate& d,
                                           WebSocketClient& client) { d.webSocketDidReceiveData(client, data); },
               Unless::OpenDropped);
    } else {
        report([text = std::string(message.begin(), message.end())](
                   WebSocketClientDelegate& d, WebSocketClient& client) { d.webSocketDidReceiveMessage(client, text); },
               Unless::OpenDropped);
    }
    message = {};
    return 0;
}

int WebSocketClient::Connection::onPeerClose(const void* in, std::size_t length)
{
    // The answer to our own close: nothing more to say, the connection ends here.
    if (closeSent)
        return -1;
    peerClosed = true;
    const auto* bytes = static_cast<const unsigned char*>(in);
    if (length >= 2) {
        peerCode = (bytes[0] << 8) | bytes[1];
        peerReason.assign(reinterpret_cast<const char*>(bytes) + 2, length - 2);
    }
    std::lock_guard lock(mutex);
    if (state == ReadyState::Open)
        state = ReadyState::Closing;
    return 0;
}

void WebSocketClient::Connection::onConnectionError(const char* description)
{
    wsi = nullptr;
    if (finalReported)
        return;
    bool closedByUs;
    {
        std::lock_guard lock(mutex);
        closedByUs = closeRequested;
        state = ReadyState::Closed;
    }
    if (closedByUs) {
        reportFinal([](WebSocketClientDelegate& d, WebSocketClient& client) {
            d.webSocketDidClose(client, kNormalClosure, {}, false);
        });
        return;
    }
    std::string text = description && *description ? description : "Could not connect to the server";
    reportFinal([text](WebSocketClientDelegate& d, WebSocketClient& client) { d.webSocketDidFail(client, text); });
}

void WebSocketClient::Connection::onClosed()
{
    wsi = nullptr;
    {
        std::lock_guard lock(mutex);
        state = ReadyState::Closed;
    }
    if (peerClosed) {
        reportFinal([code = peerCode, reason = peerReason](WebSocketClientDelegate& d, WebSocketClient& client) {
            d.webSocketDidClose(client, code, reason, true);
        });
    } else if (closeSent) {
        reportFinal([](WebSocketClientDelegate& d, WebSocketClient& client) {
            d.webSocketDidClose(client, kNormalClosure, {}, true);
        });
    } else {
        reportFinal([](WebSocketClientDelegate& d, WebSocketClient& client) {
            d.webSocketDidFail(client, "Stream end encountered");
        });
    }
}

void WebSocketClient::Connection::fail(std::string text)
{
    {
        std::lock_guard lock(mutex);
        state = ReadyState::Closed;
    }
    reportFinal([text = std::move(text)](WebSocketClientDelegate& d, WebSocketClient& client) {
        d.webSocketDidFail(client, text);
    });
}

void WebSocketClient::Connection::failConnection(std::string text, int code)
{
    discarding = true;
    inMessage = false;
    message = {};
    {
        std::lock_guard lock(mutex);
        outgoing.clear();
        buffered = 0;
    }
    fail(std::move(text));
    if (!wsi)
        return;
    if (code && established && !closeSent) {
        closeCode = code;
        lws_callback_on_writable(wsi);
    } else {
        // Cut without a close frame: no writable turn may send one now.
        closeSent = true;
        lws_set_timeout(wsi, static_cast<pending_timeout>(1), LWS_TO_KILL_ASYNC);
    }
}

void WebSocketClient::Connection::reportFinal(Report call)
{
    if (finalReported)
        return;
    finalReported = true;
    report(std::move(call));
}

void WebSocketClient::Connection::report(Report call, Unless unless)
{
    std::lock_guard lock(mutex);
    if (stopping || !queue)
        return;
    // The task holds the client weakly: a client destroyed before its reports ran has nobody
    // left to tell. The delegate is read when the task runs, so one removed meanwhile is not
    // called.
    queue->async([weak = self, call = std::move(call), unless] {
        std::shared_ptr<WebSocketClient> client = weak.lock();
        if (!client)
            return;
        std::shared_ptr<WebSocketClientDelegate> delegate;
        {
            std::lock_guard lock(client->m_connection->mutex);
            Connection& c = *client->m_connection;
            if (unless == Unless::Closed && c.closeRequested)
                c.openDropped = true;
            if (unless != Unless::Never && c.openDropped)
                return;
            delegate = client->m_connection->delegate.lock();
        }
        if (delegate)
            call(*delegate, *client);
    });
}

} // namespace ostrel::platform
