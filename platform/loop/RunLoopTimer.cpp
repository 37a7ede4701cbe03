#include "platform/loop/RunLoopTimer.h"

#include "platform/loop/RunLoop.h"

#include <algorithm>

namespace ostrel::platform {

namespace {

// The phone's timers refuse anything shorter, which keeps a repeating timer from spinning the loop.
constexpr RunLoopTimer::Duration kMinimumInterval = std::chrono::microseconds(100);

}

RunLoopTimer::RunLoopTimer(Duration interval, bool repeats, Callback callback)
    : m_interval(std::max(interval, kMinimumInterval))
    , m_repeats(repeats)
    , m_fireDate(RunLoop::instance().now() + m_interval)
    , m_callback(std::make_shared<Callback>(std::move(callback)))
{
}

std::shared_ptr<RunLoopTimer> RunLoopTimer::schedule(Duration interval, bool repeats, Callback callback)
{
    std::shared_ptr<RunLoopTimer> timer(new RunLoopTimer(interval, repeats, std::move(callback)));
    RunLoop::instance().addTimer(timer);
    return timer;
}

std::chrono::steady_clock::time_point RunLoopTimer::fireDate() const
{
    std::lock_guard lock(RunLoop::instance().m_mutex);
    return m_fireDate;
}

void RunLoopTimer::setFireDate(std::chrono::steady_clock::time_point date)
{
    {
        std::lock_guard lock(RunLoop::instance().m_mutex);
        m_fireDate = date;
    }
    RunLoop::instance().wake();
}

std::chrono::steady_clock::time_point RunLoopTimer::distantFuture()
{
    // Far enough to never come, near enough that adding an interval cannot overflow the clock.
    return std::chrono::steady_clock::time_point::max() - std::chrono::hours(24 * 365 * 100);
}

void RunLoopTimer::invalidate()
{
    RunLoop::instance().invalidateTimer(*this);
}

}
