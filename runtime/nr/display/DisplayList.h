#pragma once

// The scene the page's nrInit makes: the render root, the queue of records
// whose script objects went, and the table of bitmap data the nodes share.
// Deleting it flushes the queue, then disposes of every bitmap data left.

#include "runtime/nr/display/BitmapData.h"
#include "runtime/nr/display/ReleaseQueue.h"

#include <cstdint>

namespace ostrel::nr {

class DisplayObject;
struct SceneTables;

class DisplayList {
public:
    // Becomes the tables' current display list.
    explicit DisplayList(SceneTables& tables);
    ~DisplayList();
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;

    SceneTables& tables() const { return m_tables; }
    DisplayObject* root() const { return m_root; }
    void setRoot(DisplayObject* root) { m_root = root; }
    ReleaseQueue& releaseQueue() { return m_releaseQueue; }

    // Applies one flush of the page's display command buffer: `length` bytes
    // of script memory, read as words that may be unaligned. Every command is
    // checked to lie wholly inside the buffer's end before it is read; a
    // command that does not, or an unknown id, ends the buffer with an ERROR line.
    void applyCommandBuffer(const std::uint8_t* bytes, std::size_t length);

    // A new empty entry; the reference returned is the script object's (the
    // entry holds the other one). Null reference when the table is full.
    BitmapDataRef createBitmapData();
    BitmapDataEntry* bitmapData(std::int32_t id) const { return m_bitmapData.find(id); }
    // A new reference to the entry's handle, or none.
    BitmapDataRef getHandle(std::int32_t id) const;
    void addUser(std::int32_t bitmapDataId, std::int32_t nodeId);
    void removeUser(std::int32_t bitmapDataId, std::int32_t nodeId);
    // Marks the nodes that show it dirty, then deletes the entry; its holders see no texture from then on.
    void dispose(std::int32_t id);
    std::uint64_t liveBitmapData() const { return m_bitmapData.live(); }

private:
    SceneTables& m_tables;
    DisplayObject* m_root = nullptr;
    ReleaseQueue m_releaseQueue {*this};
    RecordTable<BitmapDataEntry> m_bitmapData;
};

} // namespace ostrel::nr
