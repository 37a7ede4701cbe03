/*
 * Stores a starting reading in nanoseconds and reports later readings as fractional milliseconds,
 * so 1,500,000 ns gives 1.5; starting again moves the zero.
 */
#include "runtime/core/Performance.h"

namespace ostrel {

std::int64_t Performance::read() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Performance::start()
{
    m_start = read();
    m_started = true;
}

double Performance::now() const
{
    if (!m_started)
        return 0;
    return static_cast<double>(read() - m_start) / 1000000.0;
}

} // namespace ostrel
