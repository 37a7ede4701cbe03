#include "runtime/core/CollectionPacer.h"

#include <algorithm>
#include <atomic>

namespace ostrel {

namespace {

std::atomic<std::uint64_t> s_made {0};
std::atomic<std::uint64_t> s_objectsMade {0};

} // namespace

void CollectionPacer::noteMade(std::uint64_t bytes)
{
    s_made.fetch_add(bytes, std::memory_order_relaxed);
}

void CollectionPacer::noteObjectMade(std::uint64_t bytes)
{
    s_objectsMade.fetch_add(bytes, std::memory_order_relaxed);
}

std::uint64_t CollectionPacer::madeTotal()
{
    return s_made.load(std::memory_order_relaxed);
}

std::uint64_t CollectionPacer::heldTotal()
{
    return s_made.load(std::memory_order_relaxed) + s_objectsMade.load(std::memory_order_relaxed);
}

CollectionPacer::CollectionPacer(std::uint64_t floor, std::uint64_t ceiling)
{
    setBounds(floor, ceiling);
}

void CollectionPacer::setBounds(std::uint64_t floor, std::uint64_t ceiling)
{
    m_floor = std::max<std::uint64_t>(floor, 1);
    m_ceiling = std::max(ceiling, m_floor);
    // Half of what survived: the collector's work per byte made then stays about the same
    // whatever the page keeps.
    m_allowance = std::clamp(m_survived / 2, m_floor, m_ceiling);
}

bool CollectionPacer::due(std::uint64_t madeTotal) const
{
    // The count only grows; a reading older than the last collection's is not due.
    return madeTotal >= m_madeAtCollection && madeTotal - m_madeAtCollection >= m_allowance;
}

void CollectionPacer::collected(std::uint64_t madeTotal, std::uint64_t survived)
{
    m_madeAtCollection = madeTotal;
    m_survived = survived;
    m_allowance = std::clamp(m_survived / 2, m_floor, m_ceiling);
}

} // namespace ostrel
