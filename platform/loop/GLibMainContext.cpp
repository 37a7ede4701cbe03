#include "platform/loop/GLibMainContext.h"

#include <glib.h>

#include <algorithm>
#include <climits>

namespace ostrel::platform {

GLibMainContext::GLibMainContext()
    : m_context(g_main_context_new())
{
    // Also makes the calling thread the context's owner, which dispatching needs.
    g_main_context_push_thread_default(m_context);
}

GLibMainContext::~GLibMainContext()
{
    g_main_context_pop_thread_default(m_context);
    g_main_context_unref(m_context);
}

bool GLibMainContext::wait(const std::function<Clock::time_point()>& until)
{
    // A source that is ready now makes the query answer a zero timeout.
    g_main_context_prepare(m_context, &m_maxPriority);
    gint timeout = -1;
    gint count = 0;
    for (;;) {
        count = g_main_context_query(m_context, m_maxPriority, &timeout, m_fds.data(), static_cast<gint>(m_fds.size()));
        if (count <= static_cast<gint>(m_fds.size()))
            break;
        m_fds.resize(static_cast<std::size_t>(count));
    }
    // Asked before the clock is read: read after, an answer of "now" lies a little ahead of the
    // clock and the poll sleeps a millisecond with work waiting.
    const auto wakeAt = until();
    const auto left = wakeAt - Clock::now();
    gint ours = 0;
    if (left > Clock::duration::zero()) {
        // Rounded up: a wake-up a little late is harmless, one early only spins.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        ours = static_cast<gint>(std::min<decltype(ms)>(ms, INT_MAX));
    }
    if (timeout < 0 || ours < timeout)
        timeout = ours;
    // Polled even when nothing may wait: the check reads what the poll found, and acknowledges
    // a wake() that came before.
    g_poll(m_fds.data(), static_cast<guint>(count), timeout);
    return g_main_context_check(m_context, m_maxPriority, m_fds.data(), count);
}

void GLibMainContext::dispatch()
{
    g_main_context_dispatch(m_context);
}

void GLibMainContext::wake()
{
    g_main_context_wakeup(m_context);
}

}
