#include "runtime/graphics/gl/GraphicsMemory.h"

#include "runtime/core/CollectionPacer.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace ostrel {

namespace {

std::atomic<std::uint64_t> s_budget {GraphicsMemory::kDefaultBudget};
std::atomic<std::uint64_t> s_inUse {0};
std::atomic<std::uint64_t> s_peak {0};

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
    s_inUse.fetch_sub(bytes);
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
