#include "runtime/script/Timers.h"

#include "platform/foundation/SaturatingCast.h"
#include "runtime/script/ObjectRef.h"
#include "runtime/script/ScriptFunctionProxy.h"
#include "runtime/script/ScriptRegistry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ostrel {

namespace {

// Milliseconds of one frame, truncated toward zero; out-of-range values are clamped rather
// than left to an undefined conversion.
std::int32_t frameMilliseconds(float elapsed)
{
    return platform::saturatingCast<std::int32_t>(elapsed * 1000.0f);
}

} // namespace

Timers::Timers() = default;

void Timers::registerScriptFunctions(ScriptRegistry& registry)
{
    registry.addFunction("addTimer", [this](const NativeArgs& a) {
        ObjectRef<ScriptFunctionProxy> callback = toScriptFunction(a.ctx(), a.at(0));
        if (!callback)
            return a.makeNumber(0);
        // The script's delay arrives as an unsigned conversion; the list counts in signed milliseconds.
        return a.makeNumber(addTimer(a.flag(2), static_cast<std::int32_t>(a.u32(1)), callback.get()));
    });
    registry.addFunction("removeTimer", [this](const NativeArgs& a) {
        removeTimer(a.u32(0));
        return a.makeUndefined();
    });
}

Timers::~Timers()
{
    clear();
}

std::uint32_t Timers::addTimer(bool repeat, std::int32_t interval, ScriptFunctionProxy* callback)
{
    auto timer = std::make_unique<Timer>();
    timer->id = ++m_lastId;
    timer->interval = interval;
    timer->callback = ObjectRef<ScriptFunctionProxy>::retained(callback).take();
    timer->repeat = repeat;
    m_byId[timer->id] = timer.get();
    m_pending.push_back(std::move(timer));
    return m_lastId;
}

bool Timers::removeTimer(std::uint32_t id)
{
    auto found = m_byId.find(id);
    if (found == m_byId.end())
        return false;
    Timer* timer = found->second;
    timer->finished = true;
    timer->callback.reset();
    // A due timer goes at once: a page that keeps setting and clearing far-off timeouts must
    // not fill the list. A pending one goes when the next update takes the pending list, and
    // a running one when its callback returns.
    auto listed = m_due.find(DueKey {timer->due, id});
    if (listed != m_due.end() && listed->second.get() == timer) {
        m_byId.erase(found);
        m_due.erase(listed);
    }
    return true;
}

void Timers::forget(Timer& timer)
{
    timer.finished = true;
    timer.callback.reset();
    m_byId.erase(timer.id);
}

void Timers::update(float elapsed)
{
    // A timer joins with the clock as it was before this frame, so its interval counts from
    // the frame it was added in.
    std::vector<std::unique_ptr<Timer>> joining = std::move(m_pending);
    m_pending.clear();
    for (auto& timer : joining) {
        if (timer->finished) {
            forget(*timer);
            continue;
        }
        timer->due = m_clock + timer->interval;
        DueKey key {timer->due, timer->id};
        m_due.emplace(key, std::move(timer));
    }
    m_clock += frameMilliseconds(elapsed);

    const std::uint64_t clears = m_clears;
    const auto deadline = std::chrono::steady_clock::now() + kUpdateBudget;
    int ran = 0;
    while (!m_due.empty() && m_due.begin()->first.first <= m_clock) {
        if (ran >= kTimersWithinAnyBudget && std::chrono::steady_clock::now() >= deadline)
            break;
        // Out of the list while it runs; a repeating timer comes back through the pending
        // list, so it fires at most once per frame.
        std::unique_ptr<Timer> timer = std::move(m_due.extract(m_due.begin()).mapped());
        ++ran;
        {
            // The callback may clear its own timer, which drops the record's reference.
            auto callback = ObjectRef<ScriptFunctionProxy>::retained(timer->callback.get());
            if (callback)
                callback->call(Variant::Ignore, nullptr, 0, nullptr);
        }
        if (m_clears != clears) {
            // clear() from a callback: the list is gone, and this timer with it.
            timer->callback.reset();
            return;
        }
        if (timer->repeat && !timer->finished)
            m_pending.push_back(std::move(timer));
        else
            forget(*timer);
    }
}

void Timers::clear()
{
    ++m_clears;
    // Moved out first: releasing a callback may run script that reaches this list.
    std::map<DueKey, std::unique_ptr<Timer>> due = std::move(m_due);
    std::vector<std::unique_ptr<Timer>> pending = std::move(m_pending);
    m_due.clear();
    m_pending.clear();
    m_byId.clear();
    due.clear();
    pending.clear();
}

} // namespace ostrel
