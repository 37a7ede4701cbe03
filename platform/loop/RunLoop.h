// Stands in for the phone's main run loop and main dispatch queue. One thread owns the loop
// (the first to call RunLoop::main(), or the one that calls bindToCurrentThread()); script, GL
// and UI work run there. Other threads hand work to it with dispatchMain(). The loop also drives
// run-loop timers (RunLoopTimer), display links (DisplayLink) and the sources of its thread's
// GLib main context (GLibMainContext), where the libraries the main thread starts keep timers of
// their own. Stands on std::thread and GLib's poll.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ostrel::platform {

class DisplayLink;
class GLibMainContext;
class RunLoopTimer;

class RunLoop {
public:
    using Clock = std::chrono::steady_clock;

    // The loop of the main thread; the first caller becomes the main thread.
    static RunLoop& main();
    static bool isMainThread();
    void bindToCurrentThread();

    // Queues a task for a later turn of the loop; any thread. Never runs it inside this call.
    // Dropped (destroyed unrun) after shutdown().
    void post(std::function<void()> task);

    // One turn on the main thread: waits up to `wait` for work, then runs the ready GLib sources,
    // the tasks queued when the turn began, the due timers and (on the real clock) the due display
    // links. Answers whether anything ran. Off the main thread it does nothing.
    bool runOnce(Clock::duration wait = Clock::duration::zero());
    void runFor(Clock::duration duration);
    // Runs turns until `done` answers true (answers true) or the timeout passes (answers done()).
    bool runUntil(const std::function<bool()>& done, Clock::duration timeout);
    // Runs until stop() or shutdown(); the host's main loop.
    void run();
    // Makes run(), runFor() and runUntil() return after the current turn; any thread.
    void stop();

    // The clock run-loop timers are dated by: the monotonic clock, or, for tests, a manual
    // clock that stands still until advanced.
    Clock::time_point now() const;
    // Switches timers to a manual clock that starts at the present time; main thread.
    void useManualClockForTesting();
    // Moves the manual clock forward, firing the timers that fall due on the way in the order
    // of their dates (equal dates in scheduling order), each with the clock at its date; a
    // repeating timer fires once per interval passed. Main thread; nothing on the real clock.
    void advanceClockForTesting(Clock::duration duration);

    // Drops every queued task, timer and display link; later posts are dropped.
    void shutdown();
    // Back to a fresh loop for the next test: nothing queued, real clock, not shut down.
    void resetForTesting();

private:
    friend class DisplayLink;
    friend class RunLoopTimer;
    friend void dispatchMain(std::function<void()> task);

    RunLoop();
    static RunLoop& instance();

    // Gives the calling thread, now the loop's, its GLib main context (once per thread).
    void adoptThreadContext();
    // Ends the main thread's wait; any thread.
    void wake();
    bool consumeStop();
    bool fireTimers();
    bool fireOneTimer(Clock::time_point now);
    Clock::time_point nowLocked() const;
    bool fireDisplayLinks(std::uint64_t refresh);
    std::uint64_t currentRefreshLocked(Clock::time_point now) const;
    Clock::time_point nextWakeLocked(Clock::time_point now, Clock::time_point deadline) const;
    void clear(bool shutdown);

    void addTimer(const std::shared_ptr<RunLoopTimer>& timer);
    void invalidateTimer(RunLoopTimer& timer);
    void addDisplayLink(const std::shared_ptr<DisplayLink>& link);
    void invalidateDisplayLink(DisplayLink& link);
    void setStepped(bool stepped);
    bool isStepped() const;
    void stepRefreshes(int count);

    std::atomic<std::thread::id> m_thread;
    const Clock::time_point m_epoch;
    mutable std::mutex m_mutex;
    // The main thread's context: made when a thread becomes the loop's, never freed (another
    // thread may be waking it).
    std::atomic<GLibMainContext*> m_glib {nullptr};
    std::deque<std::function<void()>> m_tasks;
    std::vector<std::shared_ptr<RunLoopTimer>> m_timers;
    std::vector<std::shared_ptr<DisplayLink>> m_links;
    bool m_stopRequested {false};
    bool m_shutdown {false};
    bool m_stepped {false};
    std::uint64_t m_steppedRefresh {0};
    bool m_manualClock {false};
    Clock::time_point m_manualNow;
};

// The main dispatch queue: runs `task` on the main thread after the current call has returned.
void dispatchMain(std::function<void()> task);
bool isMainThread();

}
