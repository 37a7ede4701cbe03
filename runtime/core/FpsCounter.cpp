/*
 * Adds up the time between ticks until at least a whole second has gathered, then divides the
 * frames counted by that time and starts the next span.
 */
#include "runtime/core/FpsCounter.h"

#include <chrono>

namespace ostrel {

static FpsCounter::Time normalized(std::int64_t seconds, std::int64_t microseconds)
{
    seconds += microseconds / 1000000;
    microseconds %= 1000000;
    // The remainder keeps the sign of its dividend, so a negative one borrows a second: (1,
    // -200000) becomes (0, 800000).
    if (microseconds < 0) {
        microseconds += 1000000;
        --seconds;
    }
    return {seconds, static_cast<std::int32_t>(microseconds)};
}

FpsCounter::Time FpsCounter::steadyNow()
{
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    return normalized(0, micros);
}

void FpsCounter::reset()
{
    // Negative seconds mark that no tick has been taken yet.
    m_last = {-1, 0};
    m_accumulated = {};
    m_frames = 0;
    m_fps = 0;
}

bool FpsCounter::tick(Time now)
{
    if (m_last.seconds < 0) {
        m_last = now;
        return false;
    }
    ++m_frames;
    m_delta = normalized(now.seconds - m_last.seconds, std::int64_t(now.microseconds) - m_last.microseconds);
    m_accumulated = normalized(m_accumulated.seconds + m_delta.seconds,
                               std::int64_t(m_accumulated.microseconds) + m_delta.microseconds);
    m_last = now;
    if (m_accumulated.seconds < 1)
        return false;

    std::int32_t old = fps();
    // Divides by the measured span, not by one second: 61 frames in 1.02 s give about 59.8, shown
    // as 60.
    m_fps = static_cast<float>(m_frames
                               / (m_accumulated.microseconds * 1e-6 + static_cast<double>(m_accumulated.seconds)));
    m_frames = 0;
    m_accumulated = {};
    return old != fps();
}

} // namespace ostrel
