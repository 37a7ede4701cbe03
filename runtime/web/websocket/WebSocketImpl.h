#pragma once

// The bridge between a WebSocket and its connection (OstrelWebSocketIOS and
// the platform client under it). The client reports on the delegate queue;
// the bridge copies each report into a task for the main thread, where the
// owner's event runs. Its owner pointer is guarded by the mutex between the
// two threads: the delegate side reads it before queuing, the main thread
// clears it (close event, destruction of the owner).
//
// Reference counted: the owner holds one reference and the connection
// wrapper one; each queued task holds its own, so a task dropped unrun (the
// task system stopped) still releases the bridge. The last release deletes
// it, on whichever thread that happens.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace ostrel {

namespace platform {
class SerialQueue;
}

class OstrelWebSocketIOS;
class WebSocket;

// What the closing handshake carried, for the close event. A connection that failed had none:
// its code stays 0.
struct WebSocketCloseReport {
    int code = 0;
    std::string reason;
    bool wasClean = false;
};

class WebSocketImpl {
public:
    // Starts with one reference: the owner's.
    explicit WebSocketImpl(WebSocket* owner);
    virtual ~WebSocketImpl();
    WebSocketImpl(const WebSocketImpl&) = delete;
    WebSocketImpl& operator=(const WebSocketImpl&) = delete;

    void retain() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void release();
    int refCount() const { return m_refCount.load(); }

    // Main thread. Makes the wrapper on the native context's delegate queue and opens it; once.
    void open(const std::string& url, platform::SerialQueue* queue);
    void sendMessage(const std::string& text);
    void sendData(const void* bytes, std::size_t length);
    // `code` 0: no code of the caller's (the client closes with 1000 and no reason).
    void close(int code = 0, const std::string& reason = {});
    std::size_t bufferedAmount() const;
    // The owner lets go: no event reaches it from now on. Main thread.
    void clearOwner();
    // Ends the connection at once (the owner is going away). Main thread.
    void destroyConnection();

    // Delegate queue. The close event consumes the reference the wrapper held.
    void openEvent();
    void textEvent(const std::string& text);
    void binaryEvent(const std::uint8_t* bytes, std::size_t length);
    void errorEvent(const std::string& description);
    void closeEvent(WebSocketCloseReport report = {});

    // Main thread reads without the mutex: only the main thread writes it.
    WebSocket* owner() const { return m_owner; }

    static int liveCountForTesting();

private:
    template<typename Event>
    void queueOwnerEvent(Event event);

    WebSocket* m_owner;
    std::mutex m_mutex;
    std::atomic<int> m_refCount {1};
    std::shared_ptr<OstrelWebSocketIOS> m_wrapper;
};

} // namespace ostrel
