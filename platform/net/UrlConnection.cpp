#include "platform/net/UrlConnection.h"

#include "platform/loop/RunLoop.h"
#include "platform/net/UrlSession.h"
#include "platform/net/UrlSessionDataTask.h"
#include "platform/net/UrlSessionQueue.h"

namespace ostrel::platform {

namespace {

// Made on first use and never destroyed: connections may still be running when the process
// ends, and a queue torn down at exit would have to outlive them.
UrlSessionQueue& sharedQueue()
{
    static UrlSessionQueue* queue = new UrlSessionQueue("ostrel.connection");
    return *queue;
}

// The connections still running, held here as the loading system holds its connections, so
// nobody else must. Main thread only.
std::vector<std::shared_ptr<UrlConnection>>& liveConnections()
{
    static auto* live = new std::vector<std::shared_ptr<UrlConnection>>();
    return *live;
}

} // namespace

UrlConnection::UrlConnection(UrlRequest request, Callbacks callbacks)
    : m_callbacks(std::move(callbacks))
    , m_maxBodyLength(request.maxBodyLength)
{
    m_session = UrlSession::create(sharedQueue(), this);
    m_task = m_session->dataTask(std::move(request));
}

UrlConnection::~UrlConnection()
{
    if (m_session)
        m_session->invalidateAndCancel();
}

std::shared_ptr<UrlConnection> UrlConnection::start(UrlRequest request, Callbacks callbacks)
{
    std::shared_ptr<UrlConnection> connection(new UrlConnection(std::move(request), std::move(callbacks)));
    liveConnections().push_back(connection);
    connection->m_task->resume();
    return connection;
}

void UrlConnection::cancel()
{
    m_cancelled = true;
    m_finished = true;
    release();
    // The callbacks may hold their owner, which may hold this connection.
    m_callbacks = {};
}

void UrlConnection::release()
{
    // Waits for a delegate call running on the network thread; none follows.
    if (m_session)
        m_session->invalidateAndCancel();
    m_task.reset();
    m_session.reset();
    std::erase_if(liveConnections(), [this](const auto& live) { return live.get() == this; });
}

void UrlConnection::cancelAllForTesting()
{
    auto live = liveConnections();
    for (const auto& connection : live)
        connection->cancel();
}

std::size_t UrlConnection::liveCountForTesting()
{
    return liveConnections().size();
}

void UrlConnection::onMain(std::function<void(UrlConnection&)> call)
{
    dispatchMain([self = shared_from_this(), call = std::move(call)] {
        if (!self->m_cancelled)
            call(*self);
    });
}

void UrlConnection::didReceiveResponse(UrlSessionDataTask&, const UrlResponse& response)
{
    // A redirect or a new response starts the body over.
    m_bodyLength = 0;
    onMain([response](UrlConnection& self) {
        if (self.m_callbacks.didReceiveResponse)
            self.m_callbacks.didReceiveResponse(response);
    });
}

bool UrlConnection::didReceiveData(UrlSessionDataTask&, const std::uint8_t* bytes, std::size_t length)
{
    // Counted here, on the network thread: a body without a declared length passes the
    // transfer's own check, and every chunk queued for the main thread is a copy in memory.
    m_bodyLength += static_cast<std::int64_t>(length);
    if (m_maxBodyLength > 0 && m_bodyLength > m_maxBodyLength) {
        m_tooLong = true;
        return false;
    }
    onMain([data = std::vector<std::uint8_t>(bytes, bytes + length)](UrlConnection& self) {
        if (self.m_callbacks.didReceiveData)
            self.m_callbacks.didReceiveData(data);
    });
    return true;
}

void UrlConnection::didComplete(UrlSessionDataTask&, UrlError error)
{
    if (m_tooLong)
        error = UrlError::DataLengthExceedsMaximum;
    onMain([error](UrlConnection& self) {
        // The last call: the connection lets itself go once the callback has run.
        auto keep = self.shared_from_this();
        self.m_finished = true;
        Callbacks callbacks = std::move(self.m_callbacks);
        self.m_cancelled = true;
        self.release();
        if (error == UrlError::None) {
            if (callbacks.didFinishLoading)
                callbacks.didFinishLoading();
        } else if (callbacks.didFailWithError) {
            callbacks.didFailWithError(error, descriptionOf(error));
        }
    });
}

std::string UrlConnection::descriptionOf(UrlError error)
{
    switch (error) {
    case UrlError::None:
        return {};
    case UrlError::Cancelled:
        return "cancelled";
    case UrlError::BadUrl:
        return "bad URL";
    case UrlError::TimedOut:
        return "The request timed out.";
    case UrlError::UnsupportedUrl:
        return "unsupported URL";
    case UrlError::CannotFindHost:
        return "A server with the specified hostname could not be found.";
    case UrlError::CannotConnectToHost:
        return "Could not connect to the server.";
    case UrlError::NetworkConnectionLost:
        return "The network connection was lost.";
    case UrlError::BadServerResponse:
        return "The server returned a bad response.";
    case UrlError::CannotDecodeContent:
        return "cannot decode raw data";
    case UrlError::SecureConnectionFailed:
        return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case UrlError::ServerCertificateUntrusted:
        return "The certificate for this server is invalid.";
    case UrlError::FileDoesNotExist:
        return "The requested URL was not found on this server.";
    case UrlError::DataLengthExceedsMaximum:
        return "resource exceeds maximum size";
    case UrlError::CannotWriteToFile:
        return "cannot write file";
    case UrlError::Unknown:
        break;
    }
    return "unknown error";
}

} // namespace ostrel::platform
