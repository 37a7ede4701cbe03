#pragma once

// The page's millisecond clock: time since `start` on the steady clock, with a
// fraction. It answers performance.now and the argument of the per-frame call.

#include <chrono>
#include <cstdint>
#include <functional>

namespace ostrel {

class Performance {
public:
    // Nanoseconds on a monotonic clock; a test can give its own.
    using Clock = std::function<std::int64_t()>;

    void start();
    // Milliseconds since start; 0 before.
    double now() const;
    bool started() const { return m_started; }

    void setClockForTesting(Clock clock) { m_clock = std::move(clock); }

private:
    std::int64_t read() const;

    std::int64_t m_start = 0;
    bool m_started = false;
    Clock m_clock;
};

} // namespace ostrel
