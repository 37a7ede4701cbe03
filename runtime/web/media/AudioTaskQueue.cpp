/*
 * Keeps deferred work in a mutex-guarded vector that each drain empties in one swap.
 */
#include "runtime/web/media/AudioTaskQueue.h"

namespace ostrel {

void AudioTaskQueue::post(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tasks.push_back(std::move(task));
}

void AudioTaskQueue::drain()
{
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The swap frees the lock before tasks run, so a task may post without deadlocking.
        tasks.swap(m_tasks);
    }
    for (auto& task : tasks)
        task();
}

bool AudioTaskQueue::empty() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tasks.empty();
}

} // namespace ostrel
