#pragma once

// Work the engine defers to its next update (decoding and load completions):
// posted from anywhere, run on the main thread in the order posted.

#include <functional>
#include <mutex>
#include <vector>

namespace ostrel {

class AudioTaskQueue {
public:
    void post(std::function<void()> task);
    // Runs the tasks queued so far, outside the lock; tasks they queue wait for the next drain.
    void drain();
    bool empty() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::function<void()>> m_tasks;
};

} // namespace ostrel
