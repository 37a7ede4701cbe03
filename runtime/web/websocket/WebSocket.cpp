#include "runtime/web/websocket/WebSocket.h"

#include "runtime/script/InternedNames.h"
#include "runtime/script/ScriptMethodCall.h"
#include "runtime/script/Variant.h"
#include "runtime/web/websocket/WebSocketImpl.h"

#include <atomic>
#include <utility>

namespace ostrel {

namespace {

// Characters that may stand in a URL as they are: the unreserved and reserved sets, the
// percent sign of escapes already made, and the fragment mark.
bool allowedInUrl(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case ':':
    case '/':
    case '?':
    case '#':
    case '[':
    case ']':
    case '@':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case '%':
        return true;
    default:
        return false;
    }
}

} // namespace

std::string WebSocket::normalizeUrl(const std::string& url)
{
    std::size_t colon = url.find(':');
    if (colon == std::string::npos)
        return url;
    std::size_t end = colon + 1;
    while (end < url.size() && (url[end] == '/' || url[end] == '\\'))
        ++end;
    return url.substr(0, colon) + "://" + url.substr(end);
}

std::string WebSocket::escapeUrl(const std::string& url)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(url.size());
    for (unsigned char c : url) {
        if (allowedInUrl(c)) {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        }
    }
    return escaped;
}

WebSocket::WebSocket() = default;

WebSocket::~WebSocket()
{
    if (m_impl) {
        WebSocketImpl* impl = std::exchange(m_impl, nullptr);
        impl->clearOwner();
        // The connection ends here rather than at its close report: nothing is left to hear
        // the report, and no client thread or delegate-queue task may outlive the runtime that
        // owns the queue.
        impl->destroyConnection();
        impl->release();
    }
    m_callbacks.reset();
}

void WebSocket::open(const std::string& url, const std::string&, BoundObject* callbacks, platform::SerialQueue* queue)
{
    assignProtectedObject(m_callbacks, callbacks);
    // A socket connects once: neither a second open nor one after close starts another.
    if (m_impl || m_state != Connecting)
        return;
    m_impl = new WebSocketImpl(this);
    m_impl->open(normalizeUrl(url), queue);
}

void WebSocket::sendText(const std::string& text)
{
    if (m_impl)
        m_impl->sendMessage(text);
}

void WebSocket::sendBinary(const void* bytes, std::size_t length)
{
    if (m_impl)
        m_impl->sendData(bytes, length);
}

std::size_t WebSocket::bufferedAmount() const
{
    return m_impl ? m_impl->bufferedAmount() : 0;
}

void WebSocket::close(int code, const std::string& reason)
{
    if (m_state == Closing || m_state == Closed)
        return;
    m_state = Closing;
    if (m_impl)
        m_impl->close(code, reason);
}

void WebSocket::releaseImpl()
{
    if (!m_impl)
        return;
    WebSocketImpl* impl = std::exchange(m_impl, nullptr);
    impl->clearOwner();
    impl->release();
}

void WebSocket::onOpenEvent()
{
    if (m_state != Connecting)
        return;
    m_state = Open;
    if (m_callbacks)
        callScriptMethodById(m_callbacks.get(), Variant::Ignore, kNameOnOpen, 0, nullptr);
}

void WebSocket::onTextEvent(const std::string& text)
{
    if ((m_state != Open && m_state != Closing) || !m_callbacks)
        return;
    Variant argument = Variant::fromString(text.data(), text.size());
    callScriptMethodById(m_callbacks.get(), Variant::Ignore, kNameOnMsg, 1, &argument);
}

void WebSocket::onBinaryEvent(const std::vector<std::uint8_t>& data)
{
    if ((m_state != Open && m_state != Closing) || !m_callbacks)
        return;
    Variant argument = Variant::fromBuffer(Variant::ArrayBufferBytes, data.data(),
                                           static_cast<std::uint32_t>(data.size()));
    callScriptMethodById(m_callbacks.get(), Variant::Ignore, kNameOnMsg, 1, &argument);
}

void WebSocket::onErrorEvent(const std::string& description)
{
    if (m_state == Closed || !m_callbacks)
        return;
    Variant argument = Variant::fromString(description.data(), description.size());
    callScriptMethodById(m_callbacks.get(), Variant::Ignore, kNameOnError, 1, &argument);
}

void WebSocket::onCloseEvent(const WebSocketCloseReport& report)
{
    if (m_state == Closed)
        return;
    m_state = Closed;
    releaseImpl();
    if (m_callbacks) {
        // The server says why it ended the connection (a game's "logged in elsewhere" or
        // "server full"); the page decides whether its own close() code stands instead.
        Variant arguments[3] = {Variant::fromNumber(report.code), Variant::fromStdString(report.reason),
                                Variant::fromBool(report.wasClean)};
        callScriptMethodById(m_callbacks.get(), Variant::Ignore, kNameOnClose, 3, arguments);
    }
    m_callbacks.reset();
}

} // namespace ostrel
