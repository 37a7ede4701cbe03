// Stands in for a labelled serial dispatch queue: one thread, named after the label, runs the
// tasks one at a time in the order they were queued. Stands on std::thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace ostrel::platform {

class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    // Lets the tasks already queued finish, then ends the thread. Tasks queued from then on are
    // dropped.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Any thread; never runs the task inside this call.
    void async(std::function<void()> task);
    const std::string& label() const { return m_label; }

private:
    struct State;
    static void work(std::shared_ptr<State> state, std::string threadName);

    const std::string m_label;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

}
