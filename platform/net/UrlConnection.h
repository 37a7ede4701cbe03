#pragma once

// Stands in for the URL-connection class: one HTTP request, started at once,
// whose delegate calls arrive on the main thread in order: the response (again
// for each new response), the body bytes as they come, then either the end of
// loading or a failure with the session's error code and the system's English
// description of it. A body past the request's maxBodyLength ends the
// connection with DataLengthExceedsMaximum, declared or not. Nothing is cached. A running connection is held by the
// connection system (as the loading system holds its connections) until its
// last call has run; cancel() stops every later call. All
// connections share one network queue (a thread with a libcurl multi handle)
// that lives for the process. Main thread only.

#include "platform/net/UrlError.h"
#include "platform/net/UrlRequest.h"
#include "platform/net/UrlResponse.h"
#include "platform/net/UrlSessionDelegate.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {

class UrlSession;
class UrlSessionDataTask;

class UrlConnection : public std::enable_shared_from_this<UrlConnection>, private UrlSessionDelegate {
public:
    struct Callbacks {
        std::function<void(const UrlResponse&)> didReceiveResponse;
        std::function<void(const std::vector<std::uint8_t>&)> didReceiveData;
        std::function<void()> didFinishLoading;
        std::function<void(UrlError code, const std::string& description)> didFailWithError;
    };

    static std::shared_ptr<UrlConnection> start(UrlRequest request, Callbacks callbacks);
    ~UrlConnection() override;
    UrlConnection(const UrlConnection&) = delete;
    UrlConnection& operator=(const UrlConnection&) = delete;

    // No delegate call runs after this returns.
    void cancel();
    bool isFinished() const { return m_finished; }

    // The system's English text for an error code ("The request timed out." for TimedOut).
    static std::string descriptionOf(UrlError error);

    // Cancels every running connection, so none outlives a test.
    static void cancelAllForTesting();
    static std::size_t liveCountForTesting();

private:
    UrlConnection(UrlRequest request, Callbacks callbacks);

    void didReceiveResponse(UrlSessionDataTask& task, const UrlResponse& response) override;
    bool didReceiveData(UrlSessionDataTask& task, const std::uint8_t* bytes, std::size_t length) override;
    void didComplete(UrlSessionDataTask& task, UrlError error) override;
    // Runs `call` on the main thread unless the connection was cancelled by then.
    void onMain(std::function<void(UrlConnection&)> call);
    void release();

    Callbacks m_callbacks;
    std::shared_ptr<UrlSession> m_session;
    std::shared_ptr<UrlSessionDataTask> m_task;
    std::atomic<bool> m_cancelled {false};
    bool m_finished = false;
    // The request's bound on the body, and what came of it; network thread only.
    std::int64_t m_maxBodyLength = 0;
    std::int64_t m_bodyLength = 0;
    bool m_tooLong = false;
};

} // namespace ostrel::platform
