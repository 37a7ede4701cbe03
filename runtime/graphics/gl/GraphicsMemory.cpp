#include "runtime/graphics/gl/GraphicsMemory.h"

#include "runtime/core/CollectionPacer.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <thread>

namespace ostrel {

namespace {

std::atomic<std::uint64_t> s_budget {GraphicsMemory::kDefaultBudget};
std::atomic<std::uint64_t> s_inUse {0};
std::atomic<std::uint64_t> s_peak {0};
// The least in use since the last reclaim ran: what is in use above it was leased since and
// is still held, so it may be garbage by now. A lease given back again (a canvas made at one
// size and sized at once, a texture replaced) is no such evidence.
std::atomic<std::uint64_t> s_lowSinceRun {0};

// The reclaimer and its pace. Set and cleared by its owner's thread; read under the lock by
// any thread that was refused, though only the owner's thread runs it.
struct ReclaimState {
    std::mutex lock;
    const void* owner = nullptr;
    std::thread::id thread;
    GraphicsMemory::Reclaimer reclaimer;
    // Frames to wait after a run that made no progress, and the first frame allowed again.
    std::uint64_t wait = 0;
    std::uint64_t allowedFrom = 0;
    // The frame of the last run.
    std::uint64_t lastRunFrame = 0;
    bool ran = false;
};

ReclaimState& reclaimState()
{
    static ReclaimState state;
    return state;
}

thread_local bool t_reclaiming = false;
thread_local int t_scriptCalls = 0;
constexpr std::uint64_t kLongestWait = 64;

} // namespace

void GraphicsMemory::setBudget(std::uint64_t bytes)
{
    s_budget = bytes;
    s_peak = s_inUse.load();
}

std::uint64_t GraphicsMemory::budget()
{
    return s_budget;
}

std::uint64_t GraphicsMemory::inUse()
{
    return s_inUse;
}

std::uint64_t GraphicsMemory::peak()
{
    return s_peak;
}

bool GraphicsMemory::canvasSizeAllowed(std::int64_t width, std::int64_t height, std::int32_t maxTextureSide)
{
    const std::int64_t side = std::min<std::int64_t>(kMaxCanvasSide,
                                                     maxTextureSide > 0 ? maxTextureSide : kMaxCanvasSide);
    return width >= 0 && height >= 0 && width <= side && height <= side
        && std::max<std::int64_t>(width, 1) * std::max<std::int64_t>(height, 1) <= kMaxCanvasArea;
}

std::uint64_t GraphicsMemory::canvasBytes(std::int64_t width, std::int64_t height)
{
    // Sides are int32 at most, so the product of two and four stays within 64 bits.
    const auto w = static_cast<std::uint64_t>(
        std::clamp<std::int64_t>(width, 1, std::numeric_limits<std::int32_t>::max()));
    const auto h = static_cast<std::uint64_t>(
        std::clamp<std::int64_t>(height, 1, std::numeric_limits<std::int32_t>::max()));
    return w * h * 4;
}

bool GraphicsMemory::available(std::uint64_t bytes)
{
    const std::uint64_t budget = s_budget, used = s_inUse;
    return used <= budget && bytes <= budget - used;
}

void GraphicsMemory::setReclaimer(const void* owner, Reclaimer reclaimer)
{
    ReclaimState& state = reclaimState();
    std::lock_guard lock(state.lock);
    state.owner = owner;
    state.thread = std::this_thread::get_id();
    state.reclaimer = std::move(reclaimer);
    state.wait = 0;
    state.allowedFrom = 0;
    state.ran = false;
}

void GraphicsMemory::clearReclaimer(const void* owner)
{
    ReclaimState& state = reclaimState();
    std::lock_guard lock(state.lock);
    if (state.owner != owner)
        return;
    state.owner = nullptr;
    state.thread = {};
    state.reclaimer = {};
}

bool GraphicsMemory::makeRoom(std::uint64_t bytes, Ask ask)
{
    return available(bytes) || (reclaim(bytes, ask) && available(bytes));
}

GraphicsMemory::ScriptCall::ScriptCall()
{
    ++t_scriptCalls;
}

GraphicsMemory::ScriptCall::~ScriptCall()
{
    --t_scriptCalls;
}

bool GraphicsMemory::makeRoomInCall(std::uint64_t bytes)
{
    return t_scriptCalls > 0 ? makeRoom(bytes) : available(bytes);
}

std::uint64_t GraphicsMemory::heldSinceReclaim()
{
    const std::uint64_t used = s_inUse, low = s_lowSinceRun;
    return used > low ? used - low : 0;
}

bool GraphicsMemory::reclaim(std::uint64_t bytes, Ask ask)
{
    if (t_reclaiming || bytes > s_budget)
        return false;
    ReclaimState& state = reclaimState();
    Reclaimer reclaimer;
    std::uint64_t frame = 0;
    // A quarter of the request, freed or newly held, counts.
    const std::uint64_t share = std::max<std::uint64_t>(bytes / 4, 1);
    {
        std::lock_guard lock(state.lock);
        if (!state.owner || state.thread != std::this_thread::get_id() || !state.reclaimer.collectAndRelease)
            return false;
        frame = state.reclaimer.frame ? state.reclaimer.frame() : 0;
        const bool evidence = state.ran
            && ((ask == Ask::Once && frame > state.lastRunFrame) || heldSinceReclaim() >= share);
        if (frame < state.allowedFrom && !evidence)
            return false;
        // A copy: the release may end the runtime that gave it.
        reclaimer = state.reclaimer;
    }
    const std::uint64_t before = s_inUse;
    t_reclaiming = true;
    reclaimer.collectAndRelease();
    t_reclaiming = false;
    const std::uint64_t after = s_inUse;
    const bool progress = available(bytes) || (after < before && before - after >= share);

    std::lock_guard lock(state.lock);
    state.ran = true;
    state.lastRunFrame = frame;
    s_lowSinceRun = after;
    if (progress) {
        state.wait = 0;
        state.allowedFrom = 0;
    } else {
        state.wait = std::min(kLongestWait, state.wait ? 2 * state.wait : 1);
        state.allowedFrom = frame + state.wait;
    }
    return true;
}

bool GraphicsMemory::take(std::uint64_t bytes)
{
    std::uint64_t used = s_inUse.load();
    do {
        const std::uint64_t budget = s_budget;
        if (used > budget || bytes > budget - used)
            return false;
    } while (!s_inUse.compare_exchange_weak(used, used + bytes));
    // Counted as made whether or not the budget in use grows over time: a page that shrinks
    // each canvas it drops (as engines do on destroy) still leaves the rest of it to collect.
    CollectionPacer::noteMade(bytes);
    std::uint64_t peak = s_peak.load();
    while (used + bytes > peak && !s_peak.compare_exchange_weak(peak, used + bytes)) { }
    return true;
}

void GraphicsMemory::takeAnyway(std::uint64_t bytes)
{
    const std::uint64_t used = s_inUse.fetch_add(bytes) + bytes;
    CollectionPacer::noteMade(bytes);
    std::uint64_t peak = s_peak.load();
    while (used > peak && !s_peak.compare_exchange_weak(peak, used)) { }
}

void GraphicsMemory::give(std::uint64_t bytes)
{
    const std::uint64_t used = s_inUse.fetch_sub(bytes) - bytes;
    std::uint64_t low = s_lowSinceRun.load();
    while (used < low && !s_lowSinceRun.compare_exchange_weak(low, used)) { }
}

GraphicsMemoryLease& GraphicsMemoryLease::operator=(GraphicsMemoryLease&& other) noexcept
{
    if (this != &other) {
        reset();
        m_bytes = other.m_bytes;
        other.m_bytes = 0;
    }
    return *this;
}

bool GraphicsMemoryLease::resize(std::uint64_t bytes)
{
    if (bytes > m_bytes) {
        if (!GraphicsMemory::take(bytes - m_bytes))
            return false;
    } else if (bytes < m_bytes) {
        GraphicsMemory::give(m_bytes - bytes);
    }
    m_bytes = bytes;
    return true;
}

void GraphicsMemoryLease::hold(std::uint64_t bytes)
{
    if (bytes > m_bytes)
        GraphicsMemory::takeAnyway(bytes - m_bytes);
    else if (bytes < m_bytes)
        GraphicsMemory::give(m_bytes - bytes);
    m_bytes = bytes;
}

} // namespace ostrel
