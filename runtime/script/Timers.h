#pragma once

// The native timer list behind the page's setTimeout and setInterval. Timers
// have no clock of their own: the frame loop hands them the frame time once
// per frame, and a timer fires at the first frame whose accumulated time
// reaches its interval, at most once per frame. Timers added during an update
// wait for the next one. One list per native context; main thread only.

#include "runtime/core/RuntimeSystem.h"
#include "runtime/script/ObjectRef.h"

#include <cstdint>
#include <memory>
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

    std::size_t activeCount() const { return m_active.size(); }
    std::size_t pendingCount() const { return m_pending.size(); }

private:
    struct Timer {
        std::uint32_t id = 0;
        std::int32_t interval = 0;
        ObjectRef<ScriptFunctionProxy> callback;
        bool repeat = false;
        bool finished = false;
        std::int32_t remaining = 0;
    };
    using TimerList = std::vector<std::unique_ptr<Timer>>;

    std::uint32_t m_lastId = 0;
    TimerList m_active;
    TimerList m_pending;
};

} // namespace ostrel
