#pragma once

// A loopback WebSocket server for tests, on libwebsockets, plain (ws) or with
// TLS (wss, with the test certificate for "localhost" signed by the test CA
// in tests/support/certs). It echoes every message with its exact bytes and
// kind, and obeys a few text commands:
//   "close <code> <reason>"  answers with a close frame of that code and reason
//   "drop"                   cuts the TCP connection without a close frame
//   "burst <n>"              sends the texts "1" .. "n" back to back
//   "flood"                  sends the texts "1", "2", ... back to back, without end, until the
//                            client's close frame arrives or the connection ends
//   "frame <bytes> <chunk> [<sent>]"  sends one binary frame of that many bytes, written <chunk>
//                            bytes at a time (the header first); with <sent>, only that much of
//                            its payload goes out and the frame stays unfinished
//   "fragments <n> <size>"   sends one binary message in n fragments of size bytes
// (A close frame that arrives while bytes of these still wait to go out makes the library drop
// the connection without reporting the close.)
//   "stall"                  stops reading what the client sends
// and records what it saw, for the test to check.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::test {

class WebSocketTestServer {
public:
    enum class Mode { Plain, Tls };

    explicit WebSocketTestServer(Mode mode = Mode::Plain);
    ~WebSocketTestServer();
    WebSocketTestServer(const WebSocketTestServer&) = delete;
    WebSocketTestServer& operator=(const WebSocketTestServer&) = delete;

    bool running() const;
    int port() const;
    // "ws://127.0.0.1:<port><path>" (wss:// in TLS mode); `host` replaces the address.
    std::string url(const std::string& path = "/", const std::string& host = "127.0.0.1") const;

    // What the server has seen so far (any thread).
    int connections() const;
    // Request paths of the handshakes, in order.
    std::vector<std::string> paths() const;
    // Close frames received from clients: their codes (1005 when a frame had none).
    std::vector<int> closeCodesReceived() const;
    // Their reasons, in the same order ("" when a frame had none).
    std::vector<std::string> closeReasonsReceived() const;
    // Connections that have ended, by any means.
    int disconnections() const;

    // Polls `done` until it answers true or the timeout passes. The timeout is a safety net with
    // room for a busy machine; no test waits it out to pass.
    static bool waitFor(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));
    // A loopback port on which nothing listens.
    static int refusedPort();
    // A file of tests/support/certs.
    static std::string certificatePath(const std::string& name);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace ostrel::test
