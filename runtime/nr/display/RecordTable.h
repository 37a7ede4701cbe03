#pragma once

// The id table of one kind of scene record (display nodes, filters, render buffers):
// script names records by these 1-based ids. A record enters the table in its constructor
// and leaves it in its destructor, so an id names a live record or nothing. Records made
// with make() belong to the table until release() or releaseAll() deletes them; a record
// owned elsewhere (a sprite's own graphics, a test's local) is only listed. One thread.

#include "runtime/web/IdTable.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ostrel::nr {

template<typename T>
class RecordTable {
public:
    RecordTable() = default;
    // The records still owned go first, each while the table can still let it leave.
    ~RecordTable() { releaseAll(); }
    RecordTable(const RecordTable&) = delete;
    RecordTable& operator=(const RecordTable&) = delete;

    // A new record of type R (T or derived from it), owned by the table; its constructor
    // entered it. Null when the table is full.
    template<typename R, typename... Args>
    R* make(Args&&... args)
    {
        auto record = std::make_unique<R>(std::forward<Args>(args)...);
        const std::int32_t id = record->id();
        if (id <= 0)
            return nullptr;
        if (m_owned.size() < static_cast<std::size_t>(id))
            m_owned.resize(static_cast<std::size_t>(id));
        m_owned[static_cast<std::size_t>(id) - 1] = std::move(record);
        return static_cast<R*>(m_owned[static_cast<std::size_t>(id) - 1].get());
    }

    // The record under `id`, or null when the id names none.
    T* find(std::int32_t id) const { return static_cast<T*>(m_ids.lookup(id)); }

    // Deletes the record under `id` when the table owns it; others are left to their owners.
    void release(std::int32_t id)
    {
        if (id > 0 && static_cast<std::size_t>(id) <= m_owned.size())
            m_owned[static_cast<std::size_t>(id) - 1].reset();
    }
    // Deletes every record the table owns, in id order.
    void releaseAll()
    {
        for (std::size_t id = 1; id <= m_owned.size(); ++id)
            release(static_cast<std::int32_t>(id));
    }

    // For the records' constructors and destructors.
    std::int32_t enter(T* record) { return m_ids.add(record); }
    void leave(std::int32_t id)
    {
        m_ids.remove(id);
        // A record deleted by other hands than release() is no longer the table's.
        if (id > 0 && static_cast<std::size_t>(id) <= m_owned.size())
            (void)m_owned[static_cast<std::size_t>(id) - 1].release();
    }

    std::uint64_t used() const { return m_ids.used(); }
    std::uint64_t live() const { return m_ids.live(); }

private:
    IdTable m_ids;
    // By id - 1: the records the table made.
    std::vector<std::unique_ptr<T>> m_owned;
};

} // namespace ostrel::nr
