#pragma once

// The running HttpTasks of the network and the session queue their transfers
// report on. Paused transfers are remembered so that resume restarts exactly
// those. Main thread (and the thread of a synchronous request).

#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace ostrel::platform {
class UrlSessionQueue;
}

namespace ostrel {

class HttpTask;
class HttpTransport;

class HttpTaskQueue {
public:
    HttpTaskQueue();
    // Cancels what still runs, without callbacks.
    ~HttpTaskQueue();
    HttpTaskQueue(const HttpTaskQueue&) = delete;
    HttpTaskQueue& operator=(const HttpTaskQueue&) = delete;

    // Running flag on, with a new session queue.
    void start();
    void pause();
    void resume();
    // Running flag off; every running transfer is cancelled and its task
    // deleted without a callback.
    void cancelAll();
    // Opens the task and starts a new transport for it; false (nothing
    // started) when the queue is not running. A task that is already running
    // (a redirect going round) gets a new transport in place of the old one.
    bool startTask(HttpTask* task);
    // Takes the task out of the running set, cleans its transport and deletes it.
    void finishTask(HttpTask* task);

    bool running() const;
    std::size_t runningCount() const;

private:
    mutable std::mutex m_mutex;
    bool m_running = false;
    std::vector<HttpTask*> m_tasks;
    std::set<HttpTransport*> m_paused;
    std::unique_ptr<platform::UrlSessionQueue> m_sessionQueue;
};

} // namespace ostrel
