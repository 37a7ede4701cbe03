// The GLib main context of the main thread, dispatched by the main run loop. Libraries on Linux
// that keep timers of their own put them on the GLib context that is their thread's default when
// they start, and only a loop that iterates that context ever runs them: the script engine's
// collection timers and its incremental sweeper are such sources. The main run loop makes one
// context for its thread, makes it that thread's default, and in each turn waits on it as well as
// on its own work, so those sources run on the main thread when they fall due, and a source made
// ready from another thread wakes the loop. Stands on GLib.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

struct _GMainContext;
struct _GPollFD;

namespace ostrel::platform {

class GLibMainContext {
public:
    using Clock = std::chrono::steady_clock;

    // Makes a context, owned by the calling thread, and pushes it as that thread's default: what
    // the thread starts later attaches its sources here.
    GLibMainContext();
    ~GLibMainContext();
    GLibMainContext(const GLibMainContext&) = delete;
    GLibMainContext& operator=(const GLibMainContext&) = delete;

    // One wait of the owning thread: prepares the sources, sleeps until one is ready, `until`
    // passes or wake() is called, and answers whether sources are ready to dispatch. `until` at
    // or before now only looks. GLib times its sources by the monotonic clock; a later time is
    // rounded up to the next millisecond, so the wait never ends just short of a due wake-up.
    // `until` is asked for once the context is prepared, just before the sleep, so that what was
    // posted up to then counts.
    bool wait(const std::function<Clock::time_point()>& until);
    // Runs the sources the last wait() found ready; owning thread.
    void dispatch();
    // Ends a wait() on the owning thread, or the next one if none is under way; any thread.
    void wake();

    _GMainContext* context() const { return m_context; }

private:
    _GMainContext* m_context;
    std::vector<_GPollFD> m_fds;
    int m_maxPriority = 0;
};

}
