// Stands in for the phone's run-loop timer: fires on the main run loop after an interval of the
// real (monotonic) clock, or a test's manual one (RunLoop::now), once or repeatedly, until invalidated.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace ostrel::platform {

class RunLoopTimer {
public:
    using Callback = std::function<void(RunLoopTimer&)>;
    using Duration = std::chrono::steady_clock::duration;

    // Makes a timer and schedules it on the main run loop. Intervals under 0.1 ms count as 0.1 ms.
    // The loop keeps the timer until it is invalidated (a one-shot timer invalidates itself when
    // it fires), so a callback may capture a weak or plain pointer to it, not a strong one.
    static std::shared_ptr<RunLoopTimer> schedule(Duration interval, bool repeats, Callback callback);

    // Any thread. Releases the callback; the timer never fires again.
    void invalidate();
    bool isValid() const { return m_valid; }
    Duration interval() const { return m_interval; }
    // The date of the next fire on the loop's clock. Moving it reschedules the timer, a repeating
    // one counting its later fires from the new date; main thread.
    std::chrono::steady_clock::time_point fireDate() const;
    void setFireDate(std::chrono::steady_clock::time_point date);
    // A date no timer reaches: a timer set to it waits until moved again.
    static std::chrono::steady_clock::time_point distantFuture();
    bool repeats() const { return m_repeats; }

private:
    friend class RunLoop;
    RunLoopTimer(Duration interval, bool repeats, Callback callback);

    const Duration m_interval;
    const bool m_repeats;
    std::atomic<bool> m_valid {true};
    // Guarded by the main run loop's mutex.
    std::chrono::steady_clock::time_point m_fireDate;
    std::shared_ptr<Callback> m_callback;
};

}
