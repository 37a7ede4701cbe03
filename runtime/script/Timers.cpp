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
    timer->remaining = interval;
    m_pending.push_back(std::move(timer));
    return m_lastId;
}

bool Timers::removeTimer(std::uint32_t id)
{
    // Ids grow with creation, so an id above the newest active one can only be pending.
    TimerList& list = (!m_active.empty() && m_active.back()->id >= id) ? m_active : m_pending;
    for (auto& timer : list) {
        if (timer->id == id) {
            timer->finished = true;
            timer->callback.reset();
            return true;
        }
    }
    return false;
}

void Timers::update(float elapsed)
{
    for (auto& timer : m_pending)
        m_active.push_back(std::move(timer));
    m_pending.clear();
    if (m_active.empty())
        return;

    std::int32_t d = frameMilliseconds(elapsed);
    bool anyFinished = false;
    // Callbacks only add to the pending list and mark records, so the records present when the
    // walk began stay where they are; clear() from a callback empties the list, which the
    // bound check notices.
    std::size_t count = m_active.size();
    for (std::size_t i = 0; i < count && i < m_active.size(); ++i) {
        Timer* timer = m_active[i].get();
        if (timer->finished) {
            anyFinished = true;
            continue;
        }
        // Saturating: a long frame must not wrap a far-off timer round to the future.
        std::int64_t remaining = static_cast<std::int64_t>(timer->remaining) - d;
        timer->remaining = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(remaining, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()));
        if (timer->remaining > 0)
            continue;
        {
            // The callback may clear its own timer, which drops the record's reference.
            auto callback = ObjectRef<ScriptFunctionProxy>::retained(timer->callback.get());
            if (callback)
                callback->call(Variant::Ignore, nullptr, 0, nullptr);
        }
        if (i >= m_active.size() || m_active[i].get() != timer)
            break;
        if (timer->repeat) {
            timer->remaining = timer->interval;
        } else {
            timer->finished = true;
            timer->callback.reset();
        }
        if (timer->finished)
            anyFinished = true;
    }

    if (anyFinished) {
        std::erase_if(m_active, [](const std::unique_ptr<Timer>& timer) { return timer->finished; });
    }
}

void Timers::clear()
{
    // Moved out first: releasing a callback may run script that reaches this list.
    TimerList active = std::move(m_active);
    TimerList pending = std::move(m_pending);
    m_active.clear();
    m_pending.clear();
    active.clear();
    pending.clear();
}

} // namespace ostrel
