#pragma once

// Stands in for a URL session data task: one HTTP transfer on a libcurl easy
// handle. Redirects are not followed, only http and https are spoken, the
// body is delivered as it arrives, and the task ends once: completed,
// failed, timed out (no progress for the session's timeout) or cancelled.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/UrlError.h"
#include "platform/net/UrlRequest.h"
#include "platform/net/UrlResponse.h"

namespace ostrel::platform {

class UrlSession;

class UrlSessionDataTask : public std::enable_shared_from_this<UrlSessionDataTask> {
public:
    ~UrlSessionDataTask();
    UrlSessionDataTask(const UrlSessionDataTask&) = delete;
    UrlSessionDataTask& operator=(const UrlSessionDataTask&) = delete;

    // Any thread. Starts the transfer once; later calls do nothing.
    void resume();
    // Any thread. A task not yet completed ends with UrlError::Cancelled.
    void cancel();

    const UrlRequest& originalRequest() const { return m_request; }
    // Network thread, from the first didReceiveResponse on.
    const UrlResponse& response() const { return m_response; }

private:
    friend class UrlSession;
    friend class UrlSessionQueue;
    struct Curl;

    UrlSessionDataTask(std::shared_ptr<UrlSession> session, UrlRequest request);

    // Network thread only from here on.
    void start();
    void complete(UrlError error);
    void deliverResponse();
    bool timedOut(std::chrono::steady_clock::time_point now) const;
    void* easyHandle() const;

    static std::size_t onHeaderLine(char* bytes, std::size_t size, std::size_t count, void* self);
    static std::size_t onBody(char* bytes, std::size_t size, std::size_t count, void* self);
    static int onProgress(void* self, std::int64_t downloadTotal, std::int64_t downloaded, std::int64_t uploadTotal,
                          std::int64_t uploaded);

    std::shared_ptr<UrlSession> m_session;
    UrlRequest m_request;
    UrlResponse m_response;
    UrlResponse m_pendingHead;
    std::unique_ptr<Curl> m_curl;
    std::atomic<bool> m_resumed {false};
    bool m_started = false;
    // Written on the network thread; read by cancel from any thread.
    std::atomic<bool> m_completed {false};
    bool m_responseDelivered = false;
    std::size_t m_headerBytes = 0;
    // Why a callback told curl to stop; curl itself reports only a write error.
    UrlError m_refusal = UrlError::None;
    std::int64_t m_uploaded = 0;
    std::chrono::steady_clock::duration m_timeout;
    std::chrono::steady_clock::time_point m_lastActivity;
};

} // namespace ostrel::platform
