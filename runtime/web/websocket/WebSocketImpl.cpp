#include "runtime/web/websocket/WebSocketImpl.h"

#include "runtime/core/AsyncTaskSystem.h"
#include "runtime/core/Log.h"
#include "runtime/core/NativeContext.h"
#include "runtime/web/websocket/OstrelWebSocketIOS.h"
#include "runtime/web/websocket/WebSocket.h"

#include <utility>
#include <vector>

namespace ostrel {

namespace {

std::atomic<int> s_liveCount {0};

// One reference on a bridge for a queued task; copyable because the task queue keeps
// std::function. A task destroyed unrun releases it all the same.
class ImplRef {
public:
    // `adopt`: take over a reference the caller holds instead of adding one.
    ImplRef(WebSocketImpl* impl, bool adopt)
        : m_impl(impl)
    {
        if (!adopt)
            m_impl->retain();
    }
    ImplRef(const ImplRef& other)
        : m_impl(other.m_impl)
    {
        if (m_impl)
            m_impl->retain();
    }
    ImplRef(ImplRef&& other) noexcept
        : m_impl(std::exchange(other.m_impl, nullptr))
    {
    }
    ImplRef& operator=(const ImplRef&) = delete;
    ~ImplRef()
    {
        if (m_impl)
            m_impl->release();
    }
    WebSocketImpl* get() const { return m_impl; }

private:
    WebSocketImpl* m_impl;
};

// Holds the owner for the length of one event: script run by the event must not free it.
template<typename Call>
void withOwner(WebSocketImpl* impl, Call call)
{
    WebSocket* owner = impl->owner();
    if (!owner)
        return;
    owner->retain();
    call(*owner);
    owner->release();
}

} // namespace

WebSocketImpl::WebSocketImpl(WebSocket* owner)
    : m_owner(owner)
{
    ++s_liveCount;
}

WebSocketImpl::~WebSocketImpl()
{
    if (m_wrapper) {
        m_wrapper->destroy();
        m_wrapper.reset();
    }
    --s_liveCount;
}

int WebSocketImpl::liveCountForTesting()
{
    return s_liveCount.load();
}

void WebSocketImpl::release()
{
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void WebSocketImpl::open(const std::string& url, platform::SerialQueue* queue)
{
    if (m_wrapper)
        return;
    if (!queue) {
        nativeLog(LogLevel::Error, "WebSocket: no delegate queue, the connection is not opened");
        return;
    }
    m_wrapper = OstrelWebSocketIOS::initWithUrl(WebSocket::escapeUrl(url), this, queue);
    m_wrapper->open();
}

void WebSocketImpl::sendMessage(const std::string& text)
{
    if (m_wrapper)
        m_wrapper->sendMessage(text);
}

void WebSocketImpl::sendData(const void* bytes, std::size_t length)
{
    if (m_wrapper)
        m_wrapper->sendData(bytes, length);
}

void WebSocketImpl::close(int code, const std::string& reason)
{
    if (m_wrapper)
        m_wrapper->close(code, reason);
}

std::size_t WebSocketImpl::bufferedAmount() const
{
    return m_wrapper ? m_wrapper->bufferedAmount() : 0;
}

void WebSocketImpl::clearOwner()
{
    std::lock_guard lock(m_mutex);
    m_owner = nullptr;
}

void WebSocketImpl::destroyConnection()
{
    if (m_wrapper)
        m_wrapper->destroy();
}

template<typename Event>
void WebSocketImpl::queueOwnerEvent(Event event)
{
    std::lock_guard lock(m_mutex);
    if (!m_owner)
        return;
    // The owner's reference keeps this bridge alive while the mutex is held, even when the task
    // is dropped on the spot.
    AsyncTaskSystem::runOnMainThread(
        [ref = ImplRef(this, false), event = std::move(event)] { withOwner(ref.get(), event); });
}

void WebSocketImpl::openEvent()
{
    queueOwnerEvent([](WebSocket& owner) { owner.onOpenEvent(); });
}

void WebSocketImpl::textEvent(const std::string& text)
{
    queueOwnerEvent([text](WebSocket& owner) { owner.onTextEvent(text); });
}

void WebSocketImpl::binaryEvent(const std::uint8_t* bytes, std::size_t length)
{
    queueOwnerEvent(
        [data = std::vector<std::uint8_t>(bytes, bytes + length)](WebSocket& owner) { owner.onBinaryEvent(data); });
}

void WebSocketImpl::errorEvent(const std::string& description)
{
    queueOwnerEvent([description](WebSocket& owner) { owner.onErrorEvent(description); });
}

void WebSocketImpl::closeEvent(WebSocketCloseReport report)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_owner) {
            // The task takes over the wrapper's reference: it goes when the task has run, or
            // when the task is dropped unrun.
            AsyncTaskSystem::runOnMainThread([wrapperRef = ImplRef(this, true), report = std::move(report)] {
                WebSocketImpl* impl = wrapperRef.get();
                withOwner(impl, [&report](WebSocket& owner) { owner.onCloseEvent(report); });
                impl->clearOwner();
            });
            return;
        }
    }
    // Nobody is listening: drop the wrapper's reference now, outside the mutex, since it may be
    // the last.
    release();
}

} // namespace ostrel
