// Stands in for the dispatch calls the SDK screens make beyond dispatchMain: a task run on the main
// queue after a delay, and timer sources that tick on the main queue or on the global queue. Both
// are dated by the main run loop's clock (RunLoop::now), so a test that switches the loop to its
// manual clock moves them with RunLoop::advanceClockForTesting.
#pragma once

#include "platform/loop/RunLoop.h"

#include <chrono>
#include <functional>
#include <memory>

namespace ostrel::platform {

class RunLoopTimer;
class SerialQueue;

using DispatchDuration = std::chrono::steady_clock::duration;

// Runs `task` on the main thread once `delay` has passed; a delay of zero still waits for a later
// turn of the loop. Dropped unrun after the loop shuts down.
void dispatchAfter(DispatchDuration delay, std::function<void()> task);

// Seconds as the phone's dispatch time arithmetic takes them.
inline DispatchDuration dispatchSeconds(double seconds)
{
    return std::chrono::duration_cast<DispatchDuration>(std::chrono::duration<double>(seconds));
}

// A repeating timer source. The first tick comes `start` after resume() (zero: at the next turn of
// the main loop), later ticks every `interval`. The handler runs on the source's queue: the main
// thread, or the one global queue shared by every global source, whose handlers usually hop back
// to the main thread themselves. cancel() stops ticks that have not begun; destroying the source
// cancels it.
class DispatchTimer {
public:
    enum class Queue { Main, Global };

    DispatchTimer(Queue queue, DispatchDuration start, DispatchDuration interval, std::function<void()> handler);
    ~DispatchTimer();
    DispatchTimer(const DispatchTimer&) = delete;
    DispatchTimer& operator=(const DispatchTimer&) = delete;

    // Main thread. Starts the ticks; a second call does nothing.
    void resume();
    // Main thread, or the handler itself on the global queue (its timer then stops at its
    // next date).
    void cancel();
    bool isCancelled() const;
    Queue queue() const { return m_queue; }

private:
    struct State;
    const Queue m_queue;
    const DispatchDuration m_start;
    const DispatchDuration m_interval;
    std::shared_ptr<State> m_state;
    std::shared_ptr<RunLoopTimer> m_first;
    bool m_resumed = false;
};

// The global queue the Global sources run on, made on first use.
SerialQueue& globalDispatchQueue();

} // namespace ostrel::platform
