/*
 * Carries a bridge's calls down to a platform WebSocket client and the client's reports back up.
 * The mutex is held just long enough to copy or take the two pointers, so calls into the client or
 * the bridge run without it. Open and message reports borrow the bridge with an extra reference;
 * destroy(), a failure and a close take both pointers out, so whichever comes first ends the
 * wrapper's part and the later ones find null.
 */
#include "runtime/web/websocket/OstrelWebSocketIOS.h"

#include "platform/net/WebSocketClient.h"
#include "runtime/web/websocket/WebSocketImpl.h"

#include <utility>

namespace ostrel {

std::shared_ptr<OstrelWebSocketIOS> OstrelWebSocketIOS::initWithUrl(const std::string& url, WebSocketImpl* ws,
                                                                    platform::SerialQueue* queue)
{
    // Plain new, since std::make_shared cannot reach the private constructor.
    std::shared_ptr<OstrelWebSocketIOS> wrapper(new OstrelWebSocketIOS);
    wrapper->m_websocket = platform::WebSocketClient::create(url);
    wrapper->m_websocket->setDelegate(wrapper, queue);
    if (ws) {
        ws->retain();
        wrapper->m_wsImpl = ws;
    }
    return wrapper;
}

OstrelWebSocketIOS::~OstrelWebSocketIOS()
{
    // The bridge deletes its wrapper only after the wrapper's reference went, so nothing is
    // held here but, possibly, the client.
    if (m_websocket)
        m_websocket->setDelegate({}, nullptr);
}

std::shared_ptr<platform::WebSocketClient> OstrelWebSocketIOS::websocket() const
{
    std::lock_guard lock(m_mutex);
    return m_websocket;
}

void OstrelWebSocketIOS::open()
{
    // The local shared pointer keeps the client alive through the call even if destroy() or
    // finish() empties the member meanwhile.
    if (auto client = websocket())
        client->open();
}

void OstrelWebSocketIOS::close(int code, const std::string& reason)
{
    if (auto client = websocket())
        client->close(code, reason);
}

void OstrelWebSocketIOS::destroy()
{
    // Dropping the bridge's reference may delete the bridge, which destroys this wrapper in turn.
    std::shared_ptr<OstrelWebSocketIOS> keep = shared_from_this();
    std::shared_ptr<platform::WebSocketClient> client;
    WebSocketImpl* impl;
    {
        std::lock_guard lock(m_mutex);
        client = std::move(m_websocket);
        // Taken out under the lock, so a second destroy(), or one after finish(), finds null and
        // does not release the reference twice.
        impl = std::exchange(m_wsImpl, nullptr);
    }
    if (client) {
        client->setDelegate({}, nullptr);
        client->close();
        // The client's destructor says goodbye to the server and stops its thread; after it no
        // report of this connection is queued.
        client.reset();
    }
    if (impl)
        impl->release();
}

void OstrelWebSocketIOS::sendMessage(const std::string& text)
{
    if (auto client = websocket())
        client->sendString(text);
}

void OstrelWebSocketIOS::sendData(const void* bytes, std::size_t length)
{
    if (auto client = websocket())
        client->sendData(bytes, length);
}

std::size_t OstrelWebSocketIOS::bufferedAmount() const
{
    auto client = websocket();
    return client ? client->bufferedAmount() : 0;
}

WebSocketImpl* OstrelWebSocketIOS::retainedImpl()
{
    std::lock_guard lock(m_mutex);
    // Retained under the lock: otherwise destroy() could drop the wrapper's reference between the
    // read and the retain, and the bridge might already be deleted.
    if (m_wsImpl)
        m_wsImpl->retain();
    return m_wsImpl;
}

WebSocketImpl* OstrelWebSocketIOS::finish()
{
    // Declared outside the locked block so that, if this is the last reference, the client's
    // destructor runs with the mutex free.
    std::shared_ptr<platform::WebSocketClient> client;
    WebSocketImpl* impl;
    {
        std::lock_guard lock(m_mutex);
        impl = std::exchange(m_wsImpl, nullptr);
        client = std::move(m_websocket);
    }
    if (client)
        client->setDelegate({}, nullptr);
    return impl;
}

void OstrelWebSocketIOS::webSocketDidOpen(platform::WebSocketClient&)
{
    // Null once the bridge is forgotten, so a report that arrives late is dropped.
    if (WebSocketImpl* impl = retainedImpl()) {
        impl->openEvent();
        impl->release();
    }
}

void OstrelWebSocketIOS::webSocketDidReceiveMessage(platform::WebSocketClient&, const std::string& text)
{
    if (WebSocketImpl* impl = retainedImpl()) {
        impl->textEvent(text);
        impl->release();
    }
}

void OstrelWebSocketIOS::webSocketDidReceiveData(platform::WebSocketClient&, const std::vector<std::uint8_t>& data)
{
    if (WebSocketImpl* impl = retainedImpl()) {
        impl->binaryEvent(data.data(), data.size());
        impl->release();
    }
}

void OstrelWebSocketIOS::webSocketDidFail(platform::WebSocketClient&, const std::string& description)
{
    if (WebSocketImpl* impl = finish()) {
        // The error goes before the close because WebSocket ignores errors once its state is
        // Closed.
        impl->errorEvent(description);
        impl->closeEvent();
    }
}

void OstrelWebSocketIOS::webSocketDidClose(platform::WebSocketClient&, int code, const std::string& reason,
                                           bool wasClean)
{
    // After a failure finish() gives null here, so the bridge does not get a second close event.
    if (WebSocketImpl* impl = finish())
        impl->closeEvent({code, reason, wasClean});
}

} // namespace ostrel
