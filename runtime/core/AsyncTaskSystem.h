#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace ostrel {

class NativeContext;

// The worker pool and the main-thread queue. Slow work (files, image decoding, zip) runs on
// one of four workers; every result comes back to the main thread through one queue that the
// frame loop drains at the start of each frame within a time budget.
//
// The pool is process-wide so that any code can post without holding the native context;
// `start` makes it, the destructor stops it. Callables own whatever they capture: a task or a
// main-thread function that is dropped (posted after a stop, or still queued when the system
// stops) is destroyed without running, which releases what it carries.
class AsyncTaskSystem {
public:
    using Work = std::function<void()>;
    using Completion = std::function<void()>;
    // Microseconds on a monotonic clock; replaceable so that a test can play the time.
    using Clock = std::function<int64_t()>;

    static constexpr int kWorkerCount = 4;
    static constexpr int64_t kDrainBudgetMicros = 16000;

    explicit AsyncTaskSystem(NativeContext* context = nullptr);
    virtual ~AsyncTaskSystem();
    AsyncTaskSystem(const AsyncTaskSystem&) = delete;
    AsyncTaskSystem& operator=(const AsyncTaskSystem&) = delete;

    // Makes the pool and its four workers (replacing an earlier pool). False when a worker
    // thread could not be started; no pool exists then.
    virtual bool start();
    // Runs the main-thread queue in batches until it is empty or a batch ends past the budget.
    virtual void update(float dt);

    // Runs `work` on the least-loaded worker, then `completion` (may be empty) on the main
    // thread. Dropped when no pool exists or the chosen worker is stopping.
    static void postTask(Completion completion, Work work);
    // Runs `function` on the main thread at the next drain; any thread may call it. An empty
    // callable is ignored; without a pool the function is dropped.
    static void runOnMainThread(std::function<void()> function);
    // The same on the pool this system made: dropped when that pool is gone or replaced, so the
    // function runs only while this system, and the context that owns it, still live.
    void runOnOwnMainThreadQueue(std::function<void()> function);

    // Asked (from any thread) when work reaches an empty main-thread queue, at most once until
    // the next drain begins: the owner of the frame loop arranges a drain between frames, so a
    // chain of answers is not paced by the display. Without one the queue waits for the frame.
    // Set after start; a new pool starts without one.
    void setDrainRequest(std::function<void()> request);

    NativeContext* context() const { return m_context; }

    void setClockForTesting(Clock clock);
    // Waiting items per worker in creation order; empty without a pool.
    static std::vector<size_t> workQueueLengthsForTesting();
    static size_t mainQueueLengthForTesting();
    // Lets only `count` worker threads start, so a test sees the platform refuse a thread;
    // a negative count lifts the limit.
    static void setThreadLimitForTesting(int count);

private:
    NativeContext* m_context;
    Clock m_clock;
    // Which pool this system made; an older system's destructor leaves a newer pool alone.
    uint64_t m_generation = 0;
};

} // namespace ostrel
