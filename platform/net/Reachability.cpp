#include "platform/net/Reachability.h"

#include "platform/loop/RunLoopTimer.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace ostrel::platform {

namespace {

std::mutex s_mutex;
std::optional<std::uint32_t> s_testFlags;
// Scheduled monitors, so a test override reaches them at once. Main thread.
std::vector<Reachability*> s_scheduled;

std::optional<std::uint32_t> measuredFlags()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    bool up = false;
    for (ifaddrs* entry = list; entry && !up; entry = entry->ifa_next) {
        // An interface without an address cannot carry traffic, whatever its state.
        if (!entry->ifa_addr)
            continue;
        unsigned flags = entry->ifa_flags;
        up = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    // A wired or wireless link alike is what the phone calls Wi-Fi: reachable, no connection needed.
    return up ? std::uint32_t {Reachability::Reachable} : 0u;
}

} // namespace

Reachability::Reachability() = default;

Reachability::~Reachability()
{
    unschedule();
}

std::optional<std::uint32_t> Reachability::flags() const
{
    {
        std::lock_guard lock(s_mutex);
        if (s_testFlags)
            return s_testFlags;
    }
    return measuredFlags();
}

void Reachability::scheduleWithMainLoop()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    m_lastFlags = flags();
    s_scheduled.push_back(this);
    m_timer = RunLoopTimer::schedule(kPollInterval, true, [this](RunLoopTimer&) { check(); });
}

void Reachability::unschedule()
{
    if (!m_scheduled)
        return;
    m_scheduled = false;
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
    s_scheduled.erase(std::remove(s_scheduled.begin(), s_scheduled.end(), this), s_scheduled.end());
}

void Reachability::check()
{
    std::optional<std::uint32_t> now = flags();
    if (!now || now == m_lastFlags)
        return;
    m_lastFlags = now;
    if (m_callback)
        m_callback(*now);
}

void Reachability::setFlagsForTesting(std::optional<std::uint32_t> flags)
{
    {
        std::lock_guard lock(s_mutex);
        s_testFlags = flags;
    }
    // A copy: a callback may unschedule its monitor.
    std::vector<Reachability*> scheduled = s_scheduled;
    for (Reachability* monitor : scheduled) {
        if (std::find(s_scheduled.begin(), s_scheduled.end(), monitor) != s_scheduled.end())
            monitor->check();
    }
}

} // namespace ostrel::platform
