#include "platform/loop/RunLoop.h"

#include "platform/loop/DisplayLink.h"
#include "platform/loop/GLibMainContext.h"
#include "platform/loop/RunLoopTimer.h"

#include <algorithm>

namespace ostrel::platform {

namespace {

constexpr std::int64_t kRefreshesPerSecond = 60;
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
// run() and runUntil() look at their exit conditions at least this often, so a flag set by
// another thread without a post is still seen.
constexpr auto kPollSlice = std::chrono::milliseconds(10);

}

RunLoop::RunLoop()
    : m_epoch(Clock::now())
{
}

RunLoop& RunLoop::instance()
{
    // Never destroyed: threads that outlive main() may still post, and their posts must find a
    // live loop that drops them rather than freed memory.
    static RunLoop* loop = new RunLoop;
    return *loop;
}

RunLoop& RunLoop::main()
{
    RunLoop& loop = instance();
    std::thread::id unbound;
    if (loop.m_thread.compare_exchange_strong(unbound, std::this_thread::get_id()))
        loop.adoptThreadContext();
    return loop;
}

bool RunLoop::isMainThread()
{
    return instance().m_thread.load() == std::this_thread::get_id();
}

void RunLoop::bindToCurrentThread()
{
    m_thread = std::this_thread::get_id();
    adoptThreadContext();
}

void RunLoop::adoptThreadContext()
{
    // A library attaches its timers to the GLib context that is its thread's default when it
    // starts on that thread, so the context is made as soon as the thread is the loop's: before
    // the runtime starts anything there.
    // Each context is kept, listed, for the process's life, not its thread's: another thread may
    // still wake the loop through it after the thread that bound the loop has ended, and a
    // context is let go only on the thread whose default it is.
    static std::mutex s_keptMutex;
    static auto* s_kept = new std::vector<GLibMainContext*>;
    thread_local GLibMainContext* context = nullptr;
    if (!context) {
        context = new GLibMainContext;
        std::lock_guard lock(s_keptMutex);
        s_kept->push_back(context);
    }
    m_glib.store(context);
    wake();
}

void RunLoop::wake()
{
    if (GLibMainContext* context = m_glib.load())
        context->wake();
}

void RunLoop::post(std::function<void()> task)
{
    if (!task)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_shutdown)
            return; // `task` is destroyed unrun, outside the lock
        m_tasks.push_back(std::move(task));
    }
    wake();
}

bool RunLoop::runOnce(Clock::duration wait)
{
    GLibMainContext* glib = m_glib.load();
    if (!isMainThread() || !glib)
        return false;
    const auto start = Clock::now();
    // Far-off deadlines would overflow the clock's arithmetic; a day is "forever" here.
    const auto deadline = start + std::min<Clock::duration>(wait, std::chrono::hours(24));
    bool sourcesReady = false;
    for (;;) {
        bool workNow = false;
        Clock::time_point until;
        {
            std::lock_guard lock(m_mutex);
            if (m_shutdown)
                return false;
            const auto now = Clock::now();
            workNow = !m_tasks.empty() || m_stopRequested;
            until = workNow ? now : nextWakeLocked(now, deadline);
        }
        // Looked at again once the context is prepared: GLib may take back a wake-up that came
        // before its prepare, so work posted after the look above would otherwise wait for the
        // next timer.
        sourcesReady = glib->wait([&] {
            std::lock_guard lock(m_mutex);
            const auto now = Clock::now();
            workNow = workNow || !m_tasks.empty() || m_stopRequested;
            until = workNow || m_shutdown ? now : std::min(until, nextWakeLocked(now, deadline));
            return until;
        });
        {
            std::lock_guard lock(m_mutex);
            if (m_shutdown)
                return false;
        }
        if (sourcesReady || workNow || Clock::now() >= until)
            break;
    }
    if (sourcesReady)
        glib->dispatch();
    std::deque<std::function<void()>> tasks;
    std::uint64_t refresh = 0;
    bool realClockLinks = false;
    {
        std::lock_guard lock(m_mutex);
        // Only the tasks queued before this turn: a task that posts runs its successor next turn.
        tasks.swap(m_tasks);
        realClockLinks = !m_stepped;
        refresh = currentRefreshLocked(Clock::now());
    }
    bool ran = sourcesReady || !tasks.empty();
    for (auto& task : tasks) {
        task();
        task = nullptr; // release what it captured before the next one runs
    }
    ran |= fireTimers();
    if (realClockLinks)
        ran |= fireDisplayLinks(refresh);
    return ran;
}

bool RunLoop::consumeStop()
{
    std::lock_guard lock(m_mutex);
    const bool stop = m_stopRequested || m_shutdown;
    m_stopRequested = false;
    return stop;
}

void RunLoop::runFor(Clock::duration duration)
{
    if (!isMainThread())
        return;
    const auto end = Clock::now() + duration;
    while (!consumeStop()) {
        const auto now = Clock::now();
        if (now >= end)
            return;
        runOnce(end - now);
    }
}

bool RunLoop::runUntil(const std::function<bool()>& done, Clock::duration timeout)
{
    if (!isMainThread())
        return done();
    const auto end = Clock::now() + timeout;
    while (!done()) {
        const auto now = Clock::now();
        if (now >= end || consumeStop())
            return done();
        runOnce(std::min<Clock::duration>(end - now, kPollSlice));
    }
    return true;
}

void RunLoop::run()
{
    if (!isMainThread())
        return;
    while (!consumeStop())
        runOnce(std::chrono::seconds(1));
}

void RunLoop::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
    }
    wake();
}

void RunLoop::shutdown()
{
    clear(true);
}

void RunLoop::resetForTesting()
{
    clear(false);
}

void RunLoop::clear(bool shutdown)
{
    std::deque<std::function<void()>> tasks;
    std::vector<std::shared_ptr<RunLoopTimer>> timers;
    std::vector<std::shared_ptr<DisplayLink>> links;
    std::vector<std::shared_ptr<RunLoopTimer::Callback>> timerCallbacks;
    std::vector<std::shared_ptr<DisplayLink::Callback>> linkCallbacks;
    {
        std::lock_guard lock(m_mutex);
        tasks.swap(m_tasks);
        timers.swap(m_timers);
        links.swap(m_links);
        for (auto& timer : timers) {
            timer->m_valid = false;
            timerCallbacks.push_back(std::move(timer->m_callback));
        }
        for (auto& link : links) {
            link->m_valid = false;
            linkCallbacks.push_back(std::move(link->m_callback));
        }
        m_shutdown = shutdown;
        m_stopRequested = false;
        m_stepped = false;
        m_manualClock = false;
    }
    wake();
    // Everything released here, outside the lock: a destructor may post (and be dropped).
}

RunLoop::Clock::time_point RunLoop::nextWakeLocked(Clock::time_point now, Clock::time_point deadline) const
{
    auto next = deadline;
    // On the manual clock a timer falls due only when a test advances the clock.
    for (const auto& timer : m_timers) {
        if (!m_manualClock)
            next = std::min(next, timer->m_fireDate);
        else if (timer->m_fireDate <= m_manualNow)
            return now;
    }
    if (!m_stepped && !m_links.empty()) {
        const std::uint64_t current = currentRefreshLocked(now);
        for (const auto& link : m_links) {
            const std::uint64_t due = link->m_lastRefresh + static_cast<std::uint64_t>(link->m_interval.load());
            if (due <= current)
                return now;
            // Rounded up, so the wake-up lands in the refresh and not a nanosecond before it.
            const auto nanos = static_cast<std::int64_t>((due * kNanosPerSecond + kRefreshesPerSecond - 1)
                                                         / kRefreshesPerSecond);
            next = std::min(next, m_epoch + std::chrono::nanoseconds(nanos));
        }
    }
    return next;
}

std::uint64_t RunLoop::currentRefreshLocked(Clock::time_point now) const
{
    if (m_stepped)
        return m_steppedRefresh;
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_epoch).count();
    return static_cast<std::uint64_t>(nanos) * kRefreshesPerSecond / kNanosPerSecond;
}

bool RunLoop::fireTimers()
{
    const auto now = this->now();
    bool fired = false;
    while (fireOneTimer(now))
        fired = true;
    return fired;
}

bool RunLoop::fireOneTimer(Clock::time_point now)
{
    std::shared_ptr<RunLoopTimer> timer;
    std::shared_ptr<RunLoopTimer::Callback> callback;
    {
        std::lock_guard lock(m_mutex);
        // Earliest fire date first; equal dates in scheduling order.
        auto due = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if ((*it)->m_fireDate <= now && (due == m_timers.end() || (*it)->m_fireDate < (*due)->m_fireDate))
                due = it;
        }
        if (due == m_timers.end())
            return false;
        timer = *due;
        if (timer->m_repeats) {
            // Missed fires are skipped, and the new date is after `now`, so a timer fires at
            // most once per turn however late the loop is.
            const auto missed = (now - timer->m_fireDate) / timer->m_interval + 1;
            timer->m_fireDate += missed * timer->m_interval;
            callback = timer->m_callback;
        } else {
            timer->m_valid = false;
            callback = std::move(timer->m_callback);
            m_timers.erase(due);
        }
    }
    if (callback && *callback)
        (*callback)(*timer);
    return true;
}

RunLoop::Clock::time_point RunLoop::now() const
{
    std::lock_guard lock(m_mutex);
    return nowLocked();
}

RunLoop::Clock::time_point RunLoop::nowLocked() const
{
    return m_manualClock ? m_manualNow : Clock::now();
}

void RunLoop::useManualClockForTesting()
{
    std::lock_guard lock(m_mutex);
    if (m_manualClock)
        return;
    m_manualNow = Clock::now();
    m_manualClock = true;
}

void RunLoop::advanceClockForTesting(Clock::duration duration)
{
    if (!isMainThread())
        return;
    Clock::time_point target;
    {
        std::lock_guard lock(m_mutex);
        if (!m_manualClock)
            return;
        target = m_manualNow + duration;
    }
    for (;;) {
        // The earliest date on the way; a callback may schedule or invalidate timers.
        Clock::time_point next = target;
        bool any = false;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& timer : m_timers) {
                if (timer->m_fireDate <= target && (!any || timer->m_fireDate < next)) {
                    next = timer->m_fireDate;
                    any = true;
                }
            }
            if (!any) {
                m_manualNow = target;
                return;
            }
            m_manualNow = std::max(m_manualNow, next);
        }
        fireOneTimer(next);
    }
}

bool RunLoop::fireDisplayLinks(std::uint64_t refresh)
{
    std::vector<std::shared_ptr<DisplayLink>> due;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& link : m_links) {
            if (refresh - link->m_lastRefresh >= static_cast<std::uint64_t>(link->m_interval.load())) {
                link->m_lastRefresh = refresh;
                due.push_back(link);
            }
        }
    }
    // Links added by a callback wait for a later refresh; links invalidated by an earlier
    // callback of this refresh are skipped.
    for (const auto& link : due) {
        std::shared_ptr<DisplayLink::Callback> callback;
        {
            std::lock_guard lock(m_mutex);
            if (link->m_valid)
                callback = link->m_callback;
        }
        // The copy of the callback and the entry in `due` keep both alive while the callback
        // invalidates its own link and drops every other reference to it.
        if (callback && *callback) {
            link->m_timestamp = static_cast<double>(refresh) / static_cast<double>(kRefreshesPerSecond);
            (*callback)(*link);
        }
    }
    return !due.empty();
}

void RunLoop::addTimer(const std::shared_ptr<RunLoopTimer>& timer)
{
    std::shared_ptr<RunLoopTimer::Callback> dropped;
    {
        std::lock_guard lock(m_mutex);
        if (m_shutdown) {
            timer->m_valid = false;
            dropped = std::move(timer->m_callback);
            return;
        }
        m_timers.push_back(timer);
    }
    wake();
}

void RunLoop::invalidateTimer(RunLoopTimer& timer)
{
    std::shared_ptr<RunLoopTimer> entry; // may be the last reference: released last, unlocked
    std::shared_ptr<RunLoopTimer::Callback> callback;
    {
        std::lock_guard lock(m_mutex);
        timer.m_valid = false;
        callback = std::move(timer.m_callback);
        auto it = std::find_if(m_timers.begin(), m_timers.end(), [&](const auto& t) { return t.get() == &timer; });
        if (it != m_timers.end()) {
            entry = std::move(*it);
            m_timers.erase(it);
        }
    }
}

void RunLoop::addDisplayLink(const std::shared_ptr<DisplayLink>& link)
{
    std::shared_ptr<DisplayLink::Callback> dropped;
    {
        std::lock_guard lock(m_mutex);
        if (!link->m_valid || link->m_added)
            return;
        if (m_shutdown) {
            link->m_valid = false;
            dropped = std::move(link->m_callback);
            return;
        }
        link->m_added = true;
        link->m_lastRefresh = currentRefreshLocked(Clock::now());
        m_links.push_back(link);
    }
    wake();
}

void RunLoop::invalidateDisplayLink(DisplayLink& link)
{
    std::shared_ptr<DisplayLink> entry; // may be the last reference: released last, unlocked
    std::shared_ptr<DisplayLink::Callback> callback;
    {
        std::lock_guard lock(m_mutex);
        link.m_valid = false;
        callback = std::move(link.m_callback);
        auto it = std::find_if(m_links.begin(), m_links.end(), [&](const auto& l) { return l.get() == &link; });
        if (it != m_links.end()) {
            entry = std::move(*it);
            m_links.erase(it);
        }
    }
}

void RunLoop::setStepped(bool stepped)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stepped == stepped)
            return;
        // Stepped refreshes go on from where the real clock stands, so a frame's timestamp
        // never falls behind one the real clock gave before.
        if (stepped)
            m_steppedRefresh = std::max(m_steppedRefresh, currentRefreshLocked(Clock::now()));
        m_stepped = stepped;
        // Counting starts afresh on the new clock, or a link would see a jump of refreshes.
        const std::uint64_t current = currentRefreshLocked(Clock::now());
        for (auto& link : m_links)
            link->m_lastRefresh = current;
    }
    wake();
}

bool RunLoop::isStepped() const
{
    std::lock_guard lock(m_mutex);
    return m_stepped;
}

void RunLoop::stepRefreshes(int count)
{
    if (!isMainThread())
        return;
    setStepped(true);
    for (int i = 0; i < count; ++i) {
        std::uint64_t refresh;
        {
            std::lock_guard lock(m_mutex);
            refresh = ++m_steppedRefresh;
        }
        fireDisplayLinks(refresh);
        runOnce();
    }
}

void dispatchMain(std::function<void()> task)
{
    RunLoop::instance().post(std::move(task));
}

bool isMainThread()
{
    return RunLoop::isMainThread();
}

}
