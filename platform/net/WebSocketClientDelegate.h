#pragma once

// What a WebSocket client tells its delegate. Every call runs on the serial
// queue given with the delegate, in the order the connection produced them.

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::platform {

class WebSocketClient;

class WebSocketClientDelegate {
public:
    virtual ~WebSocketClientDelegate() = default;
    virtual void webSocketDidOpen(WebSocketClient& client) = 0;
    // A whole text message, valid UTF-8.
    virtual void webSocketDidReceiveMessage(WebSocketClient& client, const std::string& text) = 0;
    // A whole binary message.
    virtual void webSocketDidReceiveData(WebSocketClient& client, const std::vector<std::uint8_t>& data) = 0;
    // The connection could not be made or broke without a close handshake; nothing follows.
    virtual void webSocketDidFail(WebSocketClient& client, const std::string& description) = 0;
    // The close handshake ended (or the socket was closed before it opened); nothing follows.
    virtual void webSocketDidClose(WebSocketClient& client, int code, const std::string& reason, bool wasClean) = 0;
};

} // namespace ostrel::platform
