/*
 * Makes data tasks on a shared network queue and gates what reaches the delegate. A task holds its
 * session strongly while the session keeps weak references to its tasks, so no cycle forms.
 * Invalidation clears the delegate first and cancels second, so the queued cancellations complete
 * unheard.
 */
#include "platform/net/UrlSession.h"

#include "platform/net/UrlSessionDataTask.h"
#include "platform/net/UrlSessionQueue.h"

namespace ostrel::platform {

UrlSession::UrlSession(UrlSessionQueue& queue, UrlSessionDelegate* delegate)
    : m_queue(queue)
    , m_delegate(delegate)
{
}

UrlSession::~UrlSession() = default;

std::shared_ptr<UrlSession> UrlSession::create(UrlSessionQueue& queue, UrlSessionDelegate* delegate)
{
    return std::shared_ptr<UrlSession>(new UrlSession(queue, delegate));
}

std::shared_ptr<UrlSessionDataTask> UrlSession::dataTask(UrlRequest request)
{
    std::shared_ptr<UrlSessionDataTask> task(new UrlSessionDataTask(shared_from_this(), std::move(request)));
    std::lock_guard lock(m_tasksMutex);
    // Expired entries go here, so the list does not keep growing with tasks long gone.
    std::erase_if(m_tasks, [](const auto& weak) { return weak.expired(); });
    m_tasks.push_back(task);
    return task;
}

void UrlSession::async(std::function<void()> job)
{
    // The weak capture lets a session die with jobs still queued; those jobs are then dropped.
    m_queue.async([weak = weak_from_this(), job = std::move(job)] {
        if (auto session = weak.lock())
            session->deliver([&](UrlSessionDelegate&) { job(); });
    });
}

void UrlSession::invalidateAndCancel()
{
    {
        // Taking the lock waits for a delegate call running on the network
        // thread; from then on deliver finds no delegate.
        std::lock_guard lock(m_delegateMutex);
        m_delegate = nullptr;
    }
    std::vector<std::weak_ptr<UrlSessionDataTask>> tasks;
    {
        std::lock_guard lock(m_tasksMutex);
        // Swapped out so that cancel runs without m_tasksMutex held.
        tasks.swap(m_tasks);
    }
    for (auto& weak : tasks) {
        if (auto task = weak.lock())
            task->cancel();
    }
}

} // namespace ostrel::platform
