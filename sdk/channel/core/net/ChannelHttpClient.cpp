/*
 * Runs HTTP requests over one URL session and reports each outcome on the main loop. send files a
 * Transfer under its task's address and starts the task; the session's callbacks then find that
 * entry, collect status, media type and body in it, and didComplete takes it out and posts it to
 * the main loop. The map is the only state shared between the sending threads and the callbacks,
 * and the mutex guards it. Completions run outside the lock, so they may send again.
 */
#include "sdk/channel/core/net/ChannelHttpClient.h"

#include "platform/loop/RunLoop.h"
#include "platform/net/UrlResponse.h"
#include "platform/net/UrlSession.h"
#include "platform/net/UrlSessionDataTask.h"
#include "platform/net/UrlSessionDelegate.h"
#include "platform/net/UrlSessionQueue.h"
#include "sdk/channel/core/state/ChannelLog.h"
#include "sdk/channel/core/state/ChannelSettings.h"

#include <cctype>
#include <map>
#include <mutex>

namespace ostrel::channel {

std::string ChannelHttpError::description() const
{
    using platform::UrlError;
    switch (code) {
    // No transfer error means that an answer did arrive, and its status is the reason for the
    // failure.
    case UrlError::None:
        return "the server answered with HTTP status " + std::to_string(statusCode);
    case UrlError::ServerCertificateUntrusted:
        return "the server's certificate is not trusted (error -1202)";
    case UrlError::SecureConnectionFailed:
        return "no secure connection could be made (error -1200)";
    case UrlError::TimedOut:
        return "the server did not answer in time (error -1001)";
    case UrlError::CannotConnectToHost:
        return "the server could not be reached (error -1004)";
    case UrlError::CannotFindHost:
        return "the server's host is unknown (error -1003)";
    case UrlError::CannotDecodeContent:
        return "the reply could not be read (error -1016)";
    case UrlError::DataLengthExceedsMaximum:
        return "the reply was too long (error -1103)";
    default:
        return "the request failed with error " + std::to_string(static_cast<int>(code));
    }
}

// Text without "://" is read from its first character, so "/pay?id=5" gives "/pay". A host with
// nothing after it gives "/". Without a query or fragment the length passed to substr is far too
// large, and substr cuts it at the end of the text.
std::string ChannelHttpError::pathOf(const std::string& url)
{
    std::size_t start = url.find("://");
    start = start == std::string::npos ? 0 : url.find('/', start + 3);
    if (start == std::string::npos)
        return "/";
    return url.substr(start, url.find_first_of("?#", start) - start);
}

void ChannelHttpError::log(const std::string& url) const
{
    channelLog("RVLog:request " + pathOf(url) + " failed: " + description());
}

struct ChannelHttpClient::Impl final : platform::UrlSessionDelegate {
    struct Transfer {
        // Kept alive until its completion has run on the main loop.
        std::shared_ptr<platform::UrlSessionDataTask> task;
        Completion completion;
        std::size_t limit = 0;
        // For the failure's log line.
        std::string url;
        ChannelHttpReply reply;
        bool tooLong = false;
    };

    platform::UrlSessionQueue queue {"ostrel.channel"};
    std::shared_ptr<platform::UrlSession> session;
    std::mutex mutex;
    std::map<platform::UrlSessionDataTask*, Transfer> transfers;

    void didReceiveResponse(platform::UrlSessionDataTask& task, const platform::UrlResponse& response) override
    {
        std::lock_guard lock(mutex);
        auto it = transfers.find(&task);
        if (it == transfers.end())
            return;
        it->second.reply.statusCode = response.statusCode;
        // Header names don't depend on case, so they are compared in lower case. A value such as
        // "Text/HTML ; charset=utf-8" is cut at the semicolon, loses the trailing space and ends
        // as "text/html".
        for (const auto& [name, value] : response.headerFields) {
            std::string lower;
            for (char c : name)
                lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower != "content-type")
                continue;
            std::string mime = value.substr(0, value.find(';'));
            while (!mime.empty() && mime.back() == ' ')
                mime.pop_back();
            for (char& c : mime)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            it->second.reply.mimeType = mime;
        }
    }

    bool didReceiveData(platform::UrlSessionDataTask& task, const std::uint8_t* bytes, std::size_t length) override
    {
        std::lock_guard lock(mutex);
        auto it = transfers.find(&task);
        if (it == transfers.end())
            return false;
        Transfer& transfer = it->second;
        // A body of exactly the limit still passes: with a limit of 100 and 90 bytes held, 10 more
        // are taken and 11 are refused. The refused piece is not stored, so the body never exceeds
        // the limit.
        if (transfer.reply.body.size() + length > transfer.limit) {
            transfer.tooLong = true;
            return false;
        }
        transfer.reply.body.insert(transfer.reply.body.end(), bytes, bytes + length);
        return true;
    }

    void didComplete(platform::UrlSessionDataTask& task, platform::UrlError error) override
    {
        Transfer transfer;
        {
            std::lock_guard lock(mutex);
            auto it = transfers.find(&task);
            if (it == transfers.end())
                return;
            // Moved out and erased under the lock, so the outcome can be delivered only once.
            // Until then the entry's shared pointer keeps the task alive, so no other task can
            // take the address used as its key.
            transfer = std::move(it->second);
            transfers.erase(it);
        }
        // The refusal in didReceiveData ends the transfer with whatever error the session picks;
        // the flag restores the real reason.
        if (transfer.tooLong)
            error = platform::UrlError::DataLengthExceedsMaximum;
        platform::dispatchMain([transfer = std::move(transfer), error]() {
            if (!transfer.completion)
                return;
            if (error != platform::UrlError::None) {
                // The status goes along with the error; it is 0 if the transfer broke before a
                // response came.
                ChannelHttpError failure {error, transfer.reply.statusCode};
                failure.log(transfer.url);
                transfer.completion(nullptr, &failure);
            } else if (transfer.reply.statusCode < 200 || transfer.reply.statusCode > 299) {
                // An error page is no answer: it runs the caller's failure path, not its refusal path.
                ChannelHttpError failure {platform::UrlError::None, transfer.reply.statusCode};
                failure.log(transfer.url);
                transfer.completion(nullptr, &failure);
            } else {
                // The reply belongs to this closure and is gone after the call, so a completion
                // that needs the body later must copy it. The same goes for the error objects
                // above.
                transfer.completion(&transfer.reply, nullptr);
            }
        });
    }
};

ChannelHttpClient::ChannelHttpClient(const ChannelSettings& settings)
    : m_settings(settings)
    , m_impl(std::make_unique<Impl>())
{
    // The session gets the Impl's address as its delegate, so the Impl must exist first and must
    // not move; the unique pointer keeps it in place.
    m_impl->session = platform::UrlSession::create(m_impl->queue, m_impl.get());
}

ChannelHttpClient::~ChannelHttpClient()
{
    // Runs before m_impl is destroyed, while the delegate the session points to still exists.
    m_impl->session->invalidateAndCancel();
}

void ChannelHttpClient::send(platform::UrlRequest request, Completion completion)
{
    // Read once per request, so a changed setting applies to later requests and not to running
    // ones.
    std::size_t limit = m_settings.maxReplyBody;
    request.maxBodyLength = static_cast<std::int64_t>(limit);
    // Copied before the request is moved into the task; the failure log needs it later.
    std::string url = request.url;
    auto task = m_impl->session->dataTask(std::move(request));
    {
        std::lock_guard lock(m_impl->mutex);
        Impl::Transfer& transfer = m_impl->transfers[task.get()];
        transfer.task = task;
        transfer.completion = std::move(completion);
        transfer.limit = limit;
        transfer.url = std::move(url);
    }
    // Must come after the entry is in the map. The callbacks run on another thread, and one that
    // found no entry would return early and the completion would never run.
    task->resume();
}

} // namespace ostrel::channel
