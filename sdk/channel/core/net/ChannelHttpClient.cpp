#include "sdk/channel/core/net/ChannelHttpClient.h"

#include "platform/loop/RunLoop.h"
#include "platform/net/UrlResponse.h"
#include "platform/net/UrlSession.h"
#include "platform/net/UrlSessionDataTask.h"
#include "platform/net/UrlSessionDelegate.h"
#include "platform/net/UrlSessionQueue.h"
#include "sdk/channel/core/state/ChannelSettings.h"

#include <cctype>
#include <map>
#include <mutex>

namespace ostrel::channel {

std::string ChannelHttpError::description() const
{
    if (code == platform::UrlError::None)
        return "the server answered with HTTP status " + std::to_string(statusCode);
    return "the request failed with error " + std::to_string(static_cast<int>(code));
}

struct ChannelHttpClient::Impl final : platform::UrlSessionDelegate {
    struct Transfer {
        // Kept alive until its completion has run on the main loop.
        std::shared_ptr<platform::UrlSessionDataTask> task;
        Completion completion;
        std::size_t limit = 0;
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
            transfer = std::move(it->second);
            transfers.erase(it);
        }
        if (transfer.tooLong)
            error = platform::UrlError::DataLengthExceedsMaximum;
        platform::dispatchMain([transfer = std::move(transfer), error]() {
            if (!transfer.completion)
                return;
            if (error != platform::UrlError::None) {
                ChannelHttpError failure {error, transfer.reply.statusCode};
                transfer.completion(nullptr, &failure);
            } else if (transfer.reply.statusCode < 200 || transfer.reply.statusCode > 299) {
                // An error page is no answer: it runs the caller's failure path, not its refusal path.
                ChannelHttpError failure {platform::UrlError::None, transfer.reply.statusCode};
                transfer.completion(nullptr, &failure);
            } else {
                transfer.completion(&transfer.reply, nullptr);
            }
        });
    }
};

ChannelHttpClient::ChannelHttpClient(const ChannelSettings& settings)
    : m_settings(settings)
    , m_impl(std::make_unique<Impl>())
{
    m_impl->session = platform::UrlSession::create(m_impl->queue, m_impl.get());
}

ChannelHttpClient::~ChannelHttpClient()
{
    m_impl->session->invalidateAndCancel();
}

void ChannelHttpClient::send(platform::UrlRequest request, Completion completion)
{
    std::size_t limit = m_settings.maxReplyBody;
    request.maxBodyLength = static_cast<std::int64_t>(limit);
    auto task = m_impl->session->dataTask(std::move(request));
    {
        std::lock_guard lock(m_impl->mutex);
        Impl::Transfer& transfer = m_impl->transfers[task.get()];
        transfer.task = task;
        transfer.completion = std::move(completion);
        transfer.limit = limit;
    }
    task->resume();
}

} // namespace ostrel::channel
