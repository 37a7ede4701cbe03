#include "runtime/web/IdTable.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace ostrel {

namespace {

// Freed slots are reused only when more than this many are waiting.
constexpr std::uint64_t kReuseThreshold = 100;
constexpr std::uint64_t kInitialCapacity = 4096;
// Ids are 32-bit signed numbers handed to script.
constexpr std::uint64_t kMaxSlots = INT32_MAX;

} // namespace

IdTable::~IdTable()
{
    std::free(m_entries);
}

std::int32_t IdTable::add(void* object)
{
    auto word = reinterpret_cast<std::uintptr_t>(object);
    assert(!(word & 1) && "IdTable stores only even (aligned) pointers");
    if (word & 1)
        return 0;

    std::uint64_t index;
    if (m_used < m_capacity) {
        index = m_used++;
    } else if (m_live + kReuseThreshold < m_used) {
        // More than 100 are free, so the chain holds more than one slot and
        // the head's word names a real successor.
        index = static_cast<std::uint64_t>(m_freeHead);
        m_freeHead = static_cast<std::int64_t>(m_entries[index] >> 1);
    } else {
        if (m_used >= kMaxSlots || !grow())
            return 0;
        index = m_used++;
    }
    m_entries[index] = word;
    ++m_live;
    return static_cast<std::int32_t>(index + 1);
}

void IdTable::remove(std::int32_t id)
{
    if (id <= 0 || static_cast<std::uint64_t>(id) > m_used)
        return;
    std::uint64_t index = static_cast<std::uint64_t>(id) - 1;
    if (m_entries[index] & 1)
        return;
    m_entries[index] = 1;
    if (m_freeTail < 0)
        m_freeHead = static_cast<std::int64_t>(index);
    else
        m_entries[m_freeTail] = index * 2 + 1;
    m_freeTail = static_cast<std::int64_t>(index);
    --m_live;
}

bool IdTable::grow()
{
    std::uint64_t capacity = m_capacity ? m_capacity * 2 : kInitialCapacity;
    auto* entries = static_cast<std::uintptr_t*>(std::malloc(capacity * sizeof(std::uintptr_t)));
    if (!entries)
        return false;
    if (m_used)
        std::memcpy(entries, m_entries, m_used * sizeof(std::uintptr_t));
    std::free(m_entries);
    m_entries = entries;
    m_capacity = capacity;
    return true;
}

} // namespace ostrel
