#include "platform/loop/Dispatch.h"

#include "platform/loop/RunLoopTimer.h"
#include "platform/loop/SerialQueue.h"

#include <atomic>

namespace ostrel::platform {

void dispatchAfter(DispatchDuration delay, std::function<void()> task)
{
    if (!task)
        return;
    if (delay <= DispatchDuration::zero()) {
        dispatchMain(std::move(task));
        return;
    }
    // The loop keeps a one-shot timer until it fires; the timer releases the task then.
    auto shared = std::make_shared<std::function<void()>>(std::move(task));
    RunLoopTimer::schedule(delay, false, [shared](RunLoopTimer&) { (*shared)(); });
}

SerialQueue& globalDispatchQueue()
{
    // Never destroyed: a tick may still be queued when the program ends.
    static SerialQueue* queue = new SerialQueue("com.ostrel.global-default");
    return *queue;
}

struct DispatchTimer::State {
    std::atomic<bool> cancelled {false};
    std::function<void()> handler;
    // Main thread only.
    std::shared_ptr<RunLoopTimer> repeat;
};

DispatchTimer::DispatchTimer(Queue queue, DispatchDuration start, DispatchDuration interval,
                             std::function<void()> handler)
    : m_queue(queue)
    , m_start(start)
    , m_interval(interval)
    , m_state(std::make_shared<State>())
{
    m_state->handler = std::move(handler);
}

DispatchTimer::~DispatchTimer()
{
    cancel();
}

namespace {

void tick(const std::shared_ptr<void>& stateHolder, DispatchTimer::Queue queue,
          const std::function<void(const std::shared_ptr<void>&)>& run)
{
    if (queue == DispatchTimer::Queue::Main)
        run(stateHolder);
    else
        globalDispatchQueue().async([stateHolder, run] { run(stateHolder); });
}

} // namespace

void DispatchTimer::resume()
{
    if (m_resumed || isCancelled())
        return;
    m_resumed = true;
    std::weak_ptr<State> weak = m_state;
    auto run = [](const std::shared_ptr<void>& holder) {
        auto state = std::static_pointer_cast<State>(holder);
        if (!state->cancelled && state->handler)
            state->handler();
    };
    const Queue queue = m_queue;
    auto fire = [weak, queue, run](RunLoopTimer& timer) {
        auto state = weak.lock();
        if (!state || state->cancelled) {
            // Cancelled from the global queue: the timer stops at its next date.
            timer.invalidate();
            return;
        }
        tick(state, queue, run);
    };
    const DispatchDuration interval = m_interval;
    if (m_start <= DispatchDuration::zero()) {
        // The first tick at the next turn of the loop, the others dated from now.
        dispatchMain([weak, queue, run] {
            if (auto state = weak.lock(); state && !state->cancelled)
                tick(state, queue, run);
        });
        if (interval > DispatchDuration::zero())
            m_state->repeat = RunLoopTimer::schedule(interval, true, fire);
        return;
    }
    // The repeating part starts with the first tick, so its ticks are dated from it.
    auto startRepeat = [weak, fire, interval](RunLoopTimer& first) {
        fire(first);
        auto state = weak.lock();
        if (state && !state->cancelled && interval > DispatchDuration::zero())
            state->repeat = RunLoopTimer::schedule(interval, true, fire);
    };
    m_first = RunLoopTimer::schedule(m_start, false, startRepeat);
}

void DispatchTimer::cancel()
{
    m_state->cancelled = true;
    // The run-loop timers belong to the main thread; elsewhere the flag alone stops the ticks.
    if (!RunLoop::isMainThread())
        return;
    if (m_first)
        m_first->invalidate();
    if (m_state->repeat)
        m_state->repeat->invalidate();
}

bool DispatchTimer::isCancelled() const
{
    return m_state->cancelled;
}

} // namespace ostrel::platform
