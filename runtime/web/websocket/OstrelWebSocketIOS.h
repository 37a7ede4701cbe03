#pragma once

// The wrapper that drives the platform WebSocket client for one bridge: it
// is the client's delegate and passes each report on to the bridge while it
// still holds it. A failure or a close ends its part: it leaves the client,
// hands the bridge its final events and forgets the bridge.

#include "platform/net/WebSocketClientDelegate.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace ostrel::platform {
class SerialQueue;
class WebSocketClient;
}

namespace ostrel {

class WebSocketImpl;

class OstrelWebSocketIOS final : public platform::WebSocketClientDelegate,
                                 public std::enable_shared_from_this<OstrelWebSocketIOS> {
public:
    // A client for `url` reporting to the new wrapper on `queue`; the wrapper takes a reference
    // on `ws`.
    static std::shared_ptr<OstrelWebSocketIOS> initWithUrl(const std::string& url, WebSocketImpl* ws,
                                                           platform::SerialQueue* queue);
    ~OstrelWebSocketIOS() override;

    void open();
    // `code` 0: the client's plain close. A code or reason that may not stand in a close frame
    // closes plainly too.
    void close(int code = 0, const std::string& reason = {});
    // Ends the connection at once: the client is closed and released, and the bridge forgotten
    // with its reference dropped. No report reaches the bridge afterwards.
    void destroy();
    void sendMessage(const std::string& text);
    void sendData(const void* bytes, std::size_t length);
    // The client's bytes waiting to be sent; 0 once the client is gone.
    std::size_t bufferedAmount() const;

    std::shared_ptr<platform::WebSocketClient> websocket() const;

    void webSocketDidOpen(platform::WebSocketClient& client) override;
    void webSocketDidReceiveMessage(platform::WebSocketClient& client, const std::string& text) override;
    void webSocketDidReceiveData(platform::WebSocketClient& client, const std::vector<std::uint8_t>& data) override;
    void webSocketDidFail(platform::WebSocketClient& client, const std::string& description) override;
    void webSocketDidClose(platform::WebSocketClient& client, int code, const std::string& reason,
                           bool wasClean) override;

private:
    OstrelWebSocketIOS() = default;

    // The bridge with a reference for the caller, or null once forgotten.
    WebSocketImpl* retainedImpl();
    // Leaves the client and takes the bridge with the wrapper's reference; null when it was
    // forgotten already.
    WebSocketImpl* finish();

    mutable std::mutex m_mutex;
    // Holds one reference.
    WebSocketImpl* m_wsImpl = nullptr;
    std::shared_ptr<platform::WebSocketClient> m_websocket;
};

} // namespace ostrel
