/*
 * Owns the bitmap data entries and tells nodes when one goes. Nodes hold counted handles and
 * register by id as users; dispose marks those users dirty, cuts the handle from the entry and
 * deletes the entry, while the handle lives on until its last reference is dropped.
 */
#include "runtime/nr/display/DisplayList.h"

#include "runtime/nr/decode/DisplayCommandDecoder.h"
#include "runtime/nr/display/DisplayObject.h"
#include "runtime/nr/display/SceneTables.h"

#include <algorithm>

namespace ostrel::nr {

DisplayList::DisplayList(SceneTables& tables)
    : m_tables(tables)
{
    m_tables.displayList = this;
}

DisplayList::~DisplayList()
{
    m_releaseQueue.flush();
    // Ids start at 1, and dispose ignores those whose entry is already gone.
    for (std::uint64_t id = 1; id <= m_bitmapData.used(); ++id)
        dispose(static_cast<std::int32_t>(id));
    if (m_tables.displayList == this)
        m_tables.displayList = nullptr;
}

void DisplayList::applyCommandBuffer(const std::uint8_t* bytes, std::size_t length)
{
    DisplayCommandDecoder(*this).apply(bytes, length);
}

BitmapDataRef DisplayList::createBitmapData()
{
    BitmapDataEntry* entry = m_bitmapData.make<BitmapDataEntry>(m_bitmapData);
    if (!entry)
        return {};
    entry->m_handle = new BitmapDataHandle;
    entry->m_handle->m_entry = entry;
    // This count belongs to the entry and the returned reference adds a second, so the handle
    // outlives the script's reference.
    entry->m_handle->retain();
    return BitmapDataRef(entry->m_handle);
}

BitmapDataRef DisplayList::getHandle(std::int32_t id) const
{
    BitmapDataEntry* entry = bitmapData(id);
    return entry ? BitmapDataRef(entry->m_handle) : BitmapDataRef();
}

void DisplayList::addUser(std::int32_t bitmapDataId, std::int32_t nodeId)
{
    if (BitmapDataEntry* entry = bitmapData(bitmapDataId))
        entry->m_users.push_back(nodeId);
}

void DisplayList::removeUser(std::int32_t bitmapDataId, std::int32_t nodeId)
{
    if (BitmapDataEntry* entry = bitmapData(bitmapDataId)) {
        // Removes one occurrence only: a node registered twice must be removed twice.
        auto it = std::find(entry->m_users.begin(), entry->m_users.end(), nodeId);
        if (it != entry->m_users.end())
            entry->m_users.erase(it);
    }
}

void DisplayList::dispose(std::int32_t id)
{
    BitmapDataEntry* entry = bitmapData(id);
    if (!entry)
        return;
    for (std::int32_t nodeId : entry->m_users) {
        if (DisplayObject* node = m_tables.node(nodeId))
            node->markDirty(true);
    }
    BitmapDataHandle* handle = entry->m_handle;
    // Clear the pointer before the entry is deleted, so remaining holders read null. The release
    // below may free the handle and so comes last.
    handle->m_entry = nullptr;
    m_bitmapData.release(id);
    handle->release();
}

} // namespace ostrel::nr
