#include "platform/loop/SerialQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>

namespace ostrel::platform {

// Shared with the thread, so a queue destroyed from one of its own tasks leaves the thread
// something valid to finish with.
struct SerialQueue::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping {false};
};

namespace {

// Linux keeps 15 bytes of a thread name; the end of a reverse-DNS label is the telling part.
std::string threadNameFor(const std::string& label)
{
    constexpr std::size_t kMax = 15;
    return label.size() <= kMax ? label : label.substr(label.size() - kMax);
}

}

SerialQueue::SerialQueue(std::string label)
    : m_label(std::move(label))
    , m_state(std::make_shared<State>())
    , m_thread(&SerialQueue::work, m_state, threadNameFor(m_label))
{
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

void SerialQueue::async(std::function<void()> task)
{
    if (!task)
        return;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stopping)
            return; // dropped; `task` is destroyed outside the lock
        m_state->tasks.push_back(std::move(task));
    }
    m_state->wake.notify_one();
}

void SerialQueue::work(std::shared_ptr<State> state, std::string threadName)
{
    pthread_setname_np(pthread_self(), threadName.c_str());
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return !state->tasks.empty() || state->stopping; });
            if (state->tasks.empty())
                return;
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
        }
        task();
    }
}

}
