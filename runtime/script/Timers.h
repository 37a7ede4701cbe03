#pragma once

// The native timer list behind the page's setTimeout and setInterval. Timers
// have no clock of their own: the frame loop hands them the frame time once
// per frame, and a timer fires at the first frame whose accumulated time
// reaches its interval, at most once per frame. Due timers run in the order
// they fell due (creation order among equals); timers added during an update
// wait for the next one, and an update that has run timers for its time budget
// leaves the rest, still first in line, to the next frame: a page whose timers
// multiply cannot hold back its later ones, nor the frame, for ever. One list
// per native context; main thread only.

#include "runtime/core/RuntimeSystem.h"
#include "runtime/script/ObjectRef.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrel {

class ScriptFunctionProxy;
class ScriptRegistry;

class Timers final : public ITimers {
public:
    Timers();
    ~Timers() override;
    // ostrel_native.addTimer and removeTimer reach this object; the engine that owns the
    // registry must go before it.
    void registerScriptFunctions(ScriptRegistry& registry);
    Timers(const Timers&) = delete;
    Timers& operator=(const Timers&) = delete;

    bool start() override { return true; }
    // `elapsed` in seconds.
    void update(float elapsed) override;
    void clear() override;

    // Holds a reference to `callback` until the timer finishes; the new id (never 0).
    std::uint32_t addTimer(bool repeat, std::int32_t interval, ScriptFunctionProxy* callback);
    // True when a live or finished-but-listed timer had that id.
    bool removeTimer(std::uint32_t id);

    std::size_t activeCount() const { return m_due.size(); }
    std::size_t pendingCount() const { return m_pending.size(); }

    // What one update may spend running timers before it leaves the rest to the next frame:
    // half a display interval, so that the frame's drawing still fits. The first
    // kTimersWithinAnyBudget due timers run whatever they take, so a page with a handful of
    // slow timers sees them in the frame they fell due, on a slow machine as on a fast one.
    static constexpr std::chrono::milliseconds kUpdateBudget {8};
    static constexpr int kTimersWithinAnyBudget = 64;

private:
    struct Timer {
        std::uint32_t id = 0;
        std::int32_t interval = 0;
        ObjectRef<ScriptFunctionProxy> callback;
        bool repeat = false;
        bool finished = false;
        // On the list's clock, set when the timer joins an update.
        std::int64_t due = 0;
    };
    // Ordered by due time, then by id (creation order).
    using DueKey = std::pair<std::int64_t, std::uint32_t>;

    // Ends a timer that is no longer listed anywhere.
    void forget(Timer& timer);

    std::uint32_t m_lastId = 0;
    // Milliseconds of frame time handed to the list so far.
    std::int64_t m_clock = 0;
    std::map<DueKey, std::unique_ptr<Timer>> m_due;
    std::vector<std::unique_ptr<Timer>> m_pending;
    // Every timer that is listed or running, by id.
    std::unordered_map<std::uint32_t, Timer*> m_byId;
    // Counts clear() calls, so an update notices one made by a callback.
    std::uint64_t m_clears = 0;
};

} // namespace ostrel
