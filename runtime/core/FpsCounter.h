#pragma once

// Counts ticks and turns them into a frame rate about once per second, over the
// ticks of that second. The native context keeps one for frames run and one
// for frames presented, for the FPS board. They measure real time: the steady
// clock unless a test gives its own. The frame time that the page's systems
// run by comes from the display link instead (FrameClock). Main thread.

#include <cstdint>
#include <functional>

namespace ostrel {

class FpsCounter {
public:
    // Seconds and microseconds; the microseconds stay within 0..999,999.
    struct Time {
        std::int64_t seconds = 0;
        std::int32_t microseconds = 0;
        friend bool operator==(const Time&, const Time&) = default;
    };
    using Clock = std::function<Time()>;

    FpsCounter() { reset(); }
    virtual ~FpsCounter() = default;

    // Starts a new measurement; the last frame's duration is kept.
    void reset();
    // A tick at the clock's time.
    bool tick() { return tick(m_clock ? m_clock() : steadyNow()); }
    // True when a new rate was computed whose whole-number value differs from
    // the one before. The first tick after a reset only takes the time.
    bool tick(Time now);

    // The whole-number rate.
    std::int32_t fps() const { return static_cast<std::int32_t>(m_fps + 0.5f); }
    float rate() const { return m_fps; }
    Time delta() const { return m_delta; }
    double deltaSeconds() const { return static_cast<double>(m_delta.seconds) + m_delta.microseconds * 1e-6; }
    std::int32_t frames() const { return m_frames; }

    void setClockForTesting(Clock clock) { m_clock = std::move(clock); }
    static Time steadyNow();

private:
    Time m_last;
    Time m_accumulated;
    std::int32_t m_frames = 0;
    float m_fps = 0;
    Time m_delta;
    Clock m_clock;
};

} // namespace ostrel
