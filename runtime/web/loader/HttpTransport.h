#pragma once

// Carries one HttpTask over a URL session of its own on the network's session
// queue: builds the request from the RequestInfo, runs one data task, and
// turns the session's reports into the task's onStatus, writeBody and finish.
// Pause cancels the data task without finishing the task; resume starts a new
// one that asks for the rest with a Range header. Redirects are not followed
// here: the 3xx answer reaches the task, and the network decides.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/net/UrlRequest.h"
#include "platform/net/UrlSessionDelegate.h"

namespace ostrel::platform {
class UrlSession;
class UrlSessionDataTask;
class UrlSessionQueue;
}

namespace ostrel {

class HttpTask;

class HttpTransport final : private platform::UrlSessionDelegate {
public:
    HttpTransport();
    // Cleans up: no report reaches the task after this.
    ~HttpTransport() override;
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    // Builds the request and starts the transfer; every report arrives on the queue's thread.
    void download(HttpTask* task, platform::UrlSessionQueue& queue);
    // Main thread.
    void pause();
    void resume();
    void cancel();
    // Ends the task with code 4, also when it is paused.
    void abort();
    std::int64_t getTotalLength() const;
    // Invalidates the session and waits for a report in progress; safe to delete afterwards.
    void clean();

    // Percent-encodes every byte outside the URL query characters; a '%' that
    // already starts an escape is kept, so an encoded URL is not encoded twice.
    static std::string encodeUrl(std::string_view url);
    const platform::UrlRequest& request() const { return m_request; }

private:
    void didReceiveResponse(platform::UrlSessionDataTask& task, const platform::UrlResponse& response) override;
    bool didReceiveData(platform::UrlSessionDataTask& task, const std::uint8_t* bytes, std::size_t length) override;
    void didComplete(platform::UrlSessionDataTask& task, platform::UrlError error) override;
    // On the session's thread.
    void finishTask(std::int32_t code);

    std::shared_ptr<platform::UrlSession> m_session;
    std::shared_ptr<platform::UrlSessionDataTask> m_dataTask;
    platform::UrlRequest m_request;
    HttpTask* m_task = nullptr;
    std::atomic<std::int64_t> m_loadedLength {0};
    std::atomic<std::int64_t> m_contentLength {0};
    std::int64_t m_code = 0;
    mutable std::mutex m_mutex;
    std::atomic<bool> m_isAbort {false};
};

} // namespace ostrel
