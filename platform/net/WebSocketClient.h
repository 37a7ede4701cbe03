#pragma once

// Stands in for the phone's WebSocket client: one connection to a ws:// or
// wss:// URL, opened and closed on request, sending text and binary
// messages, and reporting to a delegate on a serial queue of the caller's
// choosing. Sits on libwebsockets: every client of the process shares one lws
// context serviced by one thread (libwebsockets 4.1 loses its trust store
// whenever two TLS contexts overlap, so there is never a second). wss
// verifies the server's certificate chain against the system's trust store
// and its host name; there is no switch to turn either off.
//
// The client only holds its delegate weakly. Destroying the client ends the
// connection without waiting: a close frame is sent when the socket is open
// and the service finishes the handshake on its own; no delegate call is
// queued from then on.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {

class SerialQueue;
class WebSocketClientDelegate;

class WebSocketClient : public std::enable_shared_from_this<WebSocketClient> {
public:
    enum class ReadyState { Connecting, Open, Closing, Closed };

    // The largest message accepted from the peer. A larger one fails the connection: the peer
    // gets a close frame with 1009, the rest of its input is dropped unread, and the delegate
    // hears of it once, as a failure.
    static constexpr std::size_t kMaxMessageBytes = 64u << 20;
    // The most bytes of messages waiting to be sent. A send that would pass it fails the
    // connection, as a browser does when its buffer is full: the waiting messages are dropped
    // and the socket is cut.
    static constexpr std::size_t kMaxBufferedBytes = 64u << 20;
    // How long a close we started waits for the peer's answer before the connection is dropped.
    static constexpr int kCloseAnswerSeconds = 5;
    static constexpr int kNormalClosure = 1000;

    // Any URL is accepted here; one that is not ws:// or wss:// fails at open.
    static std::shared_ptr<WebSocketClient> create(std::string url);
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Reports made after this call go to `delegate` on `queue`; an empty delegate stops them.
    // The queue must outlive the client.
    void setDelegate(std::weak_ptr<WebSocketClientDelegate> delegate, SerialQueue* queue);

    // Starts the connection once; later calls do nothing. Any thread.
    void open();
    // Closes with 1000 after the messages already queued; a second call does nothing. Before
    // the connection is open it is abandoned and reported closed. Any thread.
    void close();
    // The same with the code and reason the close frame carries, when they may stand in one: a
    // code of 1000 or 3000 to 4999 and a reason of at most kMaxCloseReasonBytes. Anything else
    // closes as close() does. A second call, of either form, does nothing.
    void close(int code, std::string reason);
    static constexpr std::size_t kMaxCloseReasonBytes = 123;
    static bool isSendableCloseCode(int code) { return code == kNormalClosure || (code >= 3000 && code <= 4999); }
    // Queue a message; false (and nothing sent) unless the socket is open. Any thread.
    bool sendString(std::string text);
    bool sendData(const void* bytes, std::size_t length);

    ReadyState readyState() const;
    // Bytes of messages queued and not yet handed to the socket. Any thread.
    std::size_t bufferedAmount() const;
    const std::string& url() const { return m_url; }

    // The PEM file of certificates wss trusts instead of the system's; empty restores them.
    static void setTrustedCertificatesForTesting(std::string pemFile);
    // Lower caps in place of kMaxMessageBytes and kMaxBufferedBytes, so a test crosses them
    // without shipping tens of megabytes; zeros restore the constants.
    static void setLimitsForTesting(std::size_t maxMessageBytes, std::size_t maxBufferedBytes);

private:
    struct Connection;
    struct Service;
    explicit WebSocketClient(std::string url);

    bool enqueue(bool binary, const void* bytes, std::size_t length);

    const std::string m_url;
    // Shared with the service, which keeps a connection until its socket is gone.
    std::shared_ptr<Connection> m_connection;
};

} // namespace ostrel::platform
