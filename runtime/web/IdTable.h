#pragma once

#include <cstdint>

namespace ostrel {

// Hands out small 1-based ids for objects that script or other components
// refer to by number. Freed slots form a chain inside the array itself (an
// odd word: next free index * 2 + 1) and are reused, oldest first, only once
// more than 100 of them have piled up, so a stale id stays dead for a while.
// One thread per table.
class IdTable {
public:
    IdTable() = default;
    IdTable(const IdTable&) = delete;
    IdTable& operator=(const IdTable&) = delete;
    ~IdTable();

    // The id of the stored pointer, or 0 when it cannot be stored (an odd
    // pointer, which would read as a free slot, or no memory).
    std::int32_t add(void* object);
    // Frees the slot; unknown and already freed ids are ignored.
    void remove(std::int32_t id);
    // Doubles the capacity (4096 slots for an empty table).
    bool grow();

    // The object stored under id, or null when the id is not live.
    void* lookup(std::int32_t id) const
    {
        if (id <= 0 || static_cast<std::uint64_t>(id) > m_used)
            return nullptr;
        std::uintptr_t word = m_entries[id - 1];
        return word & 1 ? nullptr : reinterpret_cast<void*>(word);
    }

    std::uint64_t capacity() const { return m_capacity; }
    std::uint64_t used() const { return m_used; }
    std::uint64_t live() const { return m_live; }

private:
    std::uintptr_t* m_entries = nullptr;
    std::uint64_t m_capacity = 0;
    std::uint64_t m_used = 0;
    std::uint64_t m_live = 0;
    std::int64_t m_freeHead = -1;
    std::int64_t m_freeTail = -1;
};

} // namespace ostrel
