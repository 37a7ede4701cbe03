#pragma once

// The native side of the page's WebSocket: the script class "WebSocket" on
// ostrel_native. It keeps the connection state and calls the methods onOpen,
// onMsg, onError and onClose of the callbacks object that script hands to
// open. The connection itself runs through a WebSocketImpl bridge on the
// native context's delegate queue; every event reaches this object on the
// main thread, in the task drain of a later frame.

#include "runtime/script/BoundObject.h"
#include "runtime/script/ScriptRef.h"
#include "runtime/web/websocket/WebSocketImpl.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::platform {
class SerialQueue;
}

namespace ostrel {

class NativeContext;

class WebSocket final : public BoundObject {
public:
    enum State : std::int32_t { Connecting = 0, Open = 1, Closing = 2, Closed = 3 };

    WebSocket();
    ~WebSocket() override;

    // The script object is made by the script constructor.
    void createScriptObject(JSContextRef) override { }

    // `callbacks` is borrowed (the socket protects it while it holds it). A socket opens once;
    // a later call only replaces the callbacks object. The protocols are not used. The
    // connection reports on `queue` (the native context's "com.ostrel.jsthread" queue); without
    // one it does not open.
    void open(const std::string& url, const std::string& protocols, BoundObject* callbacks,
              platform::SerialQueue* queue);
    void sendText(const std::string& text);
    void sendBinary(const void* bytes, std::size_t length);
    // The code and reason go to the server in the close frame when they may stand there (1000 or
    // 3000 to 4999, at most 123 bytes of reason); `code` 0, or anything else, closes with 1000 and
    // no reason. Only the first call of a socket counts.
    void close(int code = 0, const std::string& reason = {});
    // Bytes of sent messages still waiting for the socket; 0 without a connection.
    std::size_t bufferedAmount() const;

    // The bridge's events, on the main thread.
    void onOpenEvent();
    void onTextEvent(const std::string& text);
    void onBinaryEvent(const std::vector<std::uint8_t>& data);
    void onErrorEvent(const std::string& description);
    // `report` is what the closing handshake carried (code 0 when there was none); the
    // callbacks' onClose gets its code, reason and clean flag.
    void onCloseEvent(const WebSocketCloseReport& report = {});

    State state() const { return m_state; }
    WebSocketImpl* impl() const { return m_impl; }
    BoundObject* callbacks() const { return m_callbacks.get(); }

    // The first ':' and the run of '/' and '\' right after it become "://".
    static std::string normalizeUrl(const std::string& url);
    // Percent-escapes, as UTF-8, every byte that may not stand in a URL as it is.
    static std::string escapeUrl(const std::string& url);

    static JSClassRef scriptClass();

private:
    // Lets go of the bridge: its owner is cleared and this object's reference dropped.
    void releaseImpl();

    ScriptRef<BoundObject> m_callbacks;
    // The owner's reference on the bridge.
    WebSocketImpl* m_impl = nullptr;
    State m_state = Connecting;
};

// Puts the class "WebSocket" on ostrel_native.
void installWebSocketClass(JSContextRef ctx, JSObjectRef ostrelNative);
class ScriptRegistry;
// Registers installWebSocketClass alone as the "FsAndWebSocket" installer; the web library
// registers installFsAndWebSocketClasses there instead (fs/FsObject.h).
void registerWebSocketClass(ScriptRegistry& registry);

} // namespace ostrel
