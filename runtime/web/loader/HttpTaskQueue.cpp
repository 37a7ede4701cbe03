/*
 * Keeps raw pointers to the running tasks and owns them from a successful startTask until
 * finishTask or cancelAll deletes them. One mutex guards the running flag, the task list, the
 * paused set and the session queue. start must come first, since startTask refuses work without a
 * session queue.
 */
#include "runtime/web/loader/HttpTaskQueue.h"

#include <algorithm>

#include "platform/net/UrlSessionQueue.h"
#include "runtime/web/loader/HttpTask.h"
#include "runtime/web/loader/HttpTransport.h"

namespace ostrel {

HttpTaskQueue::HttpTaskQueue() = default;

HttpTaskQueue::~HttpTaskQueue()
{
    cancelAll();
}

void HttpTaskQueue::start()
{
    std::lock_guard lock(m_mutex);
    // A repeated start keeps the existing queue; after cancelAll a new one is made.
    if (!m_sessionQueue)
        m_sessionQueue = std::make_unique<platform::UrlSessionQueue>("ostrel.network");
    m_running = true;
}

void HttpTaskQueue::pause()
{
    std::lock_guard lock(m_mutex);
    for (HttpTask* task : m_tasks) {
        if (HttpTransport* transport = task->transport()) {
            transport->pause();
            // A task started after this is not in the set and runs on, untouched by resume.
            m_paused.insert(transport);
        }
    }
}

void HttpTaskQueue::resume()
{
    std::lock_guard lock(m_mutex);
    for (HttpTransport* transport : m_paused)
        transport->resume();
    m_paused.clear();
}

void HttpTaskQueue::cancelAll()
{
    std::vector<HttpTask*> tasks;
    std::unique_ptr<platform::UrlSessionQueue> sessionQueue;
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
        // Emptying the list under the lock means a second call, such as the destructor's after a
        // stop, finds no task to delete twice.
        tasks.swap(m_tasks);
        m_paused.clear();
        sessionQueue = std::move(m_sessionQueue);
    }
    for (HttpTask* task : tasks) {
        if (HttpTransport* transport = task->transport()) {
            transport->cancel();
            transport->clean();
        }
        delete task;
    }
    // Joins the network thread; nothing of the tasks above is reachable from it any more.
    sessionQueue.reset();
}

bool HttpTaskQueue::startTask(HttpTask* task)
{
    std::lock_guard lock(m_mutex);
    if (!m_running || !m_sessionQueue)
        return false;
    if (HttpTransport* old = task->transport()) {
        // The old transport dies when the holder is reassigned below, so a pointer left in the set
        // would dangle at the next resume.
        m_paused.erase(old);
        old->clean();
    }
    task->open();
    auto& holder = task->transportHolder();
    holder = std::make_unique<HttpTransport>();
    // A redirected task is still listed; a second entry would make cancelAll delete it twice.
    if (std::find(m_tasks.begin(), m_tasks.end(), task) == m_tasks.end())
        m_tasks.push_back(task);
    holder->download(task, *m_sessionQueue);
    return true;
}

void HttpTaskQueue::finishTask(HttpTask* task)
{
    {
        std::lock_guard lock(m_mutex);
        // Both pointers leave the shared state before the delete, which also destroys the
        // transport the task owns.
        std::erase(m_tasks, task);
        if (HttpTransport* transport = task->transport())
            m_paused.erase(transport);
    }
    if (HttpTransport* transport = task->transport())
        transport->clean();
    delete task;
}

bool HttpTaskQueue::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

std::size_t HttpTaskQueue::runningCount() const
{
    std::lock_guard lock(m_mutex);
    return m_tasks.size();
}

} // namespace ostrel
