#pragma once

// Stands in for a URL session: a configuration (the idle timeout), a
// delegate, and the data tasks made in it, all running on one
// UrlSessionQueue. After invalidateAndCancel returns the delegate is never
// called again, so its owner may be destroyed right away.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/net/UrlRequest.h"

namespace ostrel::platform {

class UrlSessionDataTask;
class UrlSessionDelegate;
class UrlSessionQueue;

class UrlSession : public std::enable_shared_from_this<UrlSession> {
public:
    // The queue must outlive the session and its tasks.
    static std::shared_ptr<UrlSession> create(UrlSessionQueue& queue, UrlSessionDelegate* delegate);
    ~UrlSession();
    UrlSession(const UrlSession&) = delete;
    UrlSession& operator=(const UrlSession&) = delete;

    // A suspended task; resume starts it.
    std::shared_ptr<UrlSessionDataTask> dataTask(UrlRequest request);
    // Any thread, also from inside a delegate call: cancels every task and
    // waits until no delegate call of this session is running.
    void invalidateAndCancel();
    // Runs job on the network thread in order with the transfers' commands,
    // like a delegate call: not at all once the session is invalidated.
    void async(std::function<void()> job);

    UrlSessionQueue& queue() const { return m_queue; }

private:
    friend class UrlSessionDataTask;
    UrlSession(UrlSessionQueue& queue, UrlSessionDelegate* delegate);

    // Runs call with the delegate unless the session was invalidated.
    template<typename Call>
    void deliver(Call&& call)
    {
        std::lock_guard lock(m_delegateMutex);
        if (m_delegate)
            call(*m_delegate);
    }

    UrlSessionQueue& m_queue;
    // Recursive: a delegate call may invalidate its own session.
    std::recursive_mutex m_delegateMutex;
    UrlSessionDelegate* m_delegate;
    std::mutex m_tasksMutex;
    std::vector<std::weak_ptr<UrlSessionDataTask>> m_tasks;
};

} // namespace ostrel::platform
