#pragma once

// Bitmap data: one texture source that many nodes share. A node never points
// at the entry itself but holds a counted reference to the entry's handle, and
// looks the entry up at draw time: disposing of the entry clears the handle's
// pointer, so every holder sees "no texture" instead of a dangling pointer.

#include "runtime/graphics/webgl/WebGLObjects.h"
#include "runtime/nr/display/RecordTable.h"
#include "runtime/script/ObjectRef.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ostrel::nr {

class BitmapDataEntry;
class NativeBitmapData;

class BitmapDataHandle {
public:
    BitmapDataEntry* entry() const { return m_entry; }
    std::int32_t count() const { return m_count; }

private:
    friend class BitmapDataRef;
    friend class BitmapDataEntry;
    friend class DisplayList;
    BitmapDataHandle() = default;
    void retain() { ++m_count; }
    // Frees the handle with its last reference.
    void release()
    {
        if (--m_count == 0)
            delete this;
    }

    BitmapDataEntry* m_entry = nullptr;
    std::int32_t m_count = 0;
};

// One counted reference to a handle.
class BitmapDataRef {
public:
    BitmapDataRef() = default;
    ~BitmapDataRef() { reset(); }
    BitmapDataRef(const BitmapDataRef& other)
        : m_handle(other.m_handle)
    {
        if (m_handle)
            m_handle->retain();
    }
    BitmapDataRef& operator=(const BitmapDataRef& other)
    {
        BitmapDataRef copy(other);
        std::swap(m_handle, copy.m_handle);
        return *this;
    }
    BitmapDataRef(BitmapDataRef&& other) noexcept
        : m_handle(std::exchange(other.m_handle, nullptr))
    {
    }
    BitmapDataRef& operator=(BitmapDataRef&& other) noexcept
    {
        BitmapDataRef moved(std::move(other));
        std::swap(m_handle, moved.m_handle);
        return *this;
    }

    void reset()
    {
        if (BitmapDataHandle* handle = std::exchange(m_handle, nullptr))
            handle->release();
    }
    BitmapDataHandle* handle() const { return m_handle; }
    // The entry while the reference is live, else null.
    BitmapDataEntry* entry() const { return m_handle ? m_handle->entry() : nullptr; }
    bool live() const { return entry() != nullptr; }
    explicit operator bool() const { return m_handle != nullptr; }

private:
    friend class DisplayList;
    explicit BitmapDataRef(BitmapDataHandle* handle)
        : m_handle(handle)
    {
        if (m_handle)
            m_handle->retain();
    }

    BitmapDataHandle* m_handle = nullptr;
};

// Where an entry's pixels come from.
enum class BitmapSourceKind : std::int32_t { None = -1, Image = 0, RenderBuffer = 1, Compressed = 2 };

struct CompressedTextureData {
    std::vector<std::uint8_t> bytes;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t level = 0;
    std::int32_t glInternalFormat = 0;
};

class BitmapDataEntry {
public:
    BitmapDataEntry(const BitmapDataEntry&) = delete;
    BitmapDataEntry& operator=(const BitmapDataEntry&) = delete;

    std::int32_t id() const { return m_id; }
    BitmapDataHandle* handle() const { return m_handle; }
    std::int32_t sourceKind() const { return m_sourceKind; }
    std::int32_t sourceId() const { return m_sourceId; }
    std::int32_t alphaMaskId() const { return m_alphaMaskId; }
    const CompressedTextureData* compressedData() const { return m_compressed.get(); }
    const std::vector<std::int32_t>& users() const { return m_users; }
    // The script object that made the entry; cleared when that object goes.
    NativeBitmapData* owner = nullptr;

    ObjectRef<WebGLTexture>& texture() { return m_texture; }

    // The source command: kind -1 clears the source, kind 3 names the alpha
    // mask's bitmap data and leaves the source alone, any other kind is taken
    // as given with its id.
    void setSource(std::int32_t kind, std::int32_t id);
    // Replaces the compressed data with a copy and makes it the source.
    void setCompressedData(const std::uint8_t* bytes, std::size_t length, std::int32_t width, std::int32_t height,
                           std::int32_t level, std::int32_t glInternalFormat);
    // Dropped once the renderer has uploaded it.
    void freeCompressedData() { m_compressed.reset(); }

    // Enters the display list's bitmap-data table, which alone makes and deletes entries.
    explicit BitmapDataEntry(RecordTable<BitmapDataEntry>& table)
        : m_table(table)
        , m_id(table.enter(this))
    {
    }

private:
    friend class DisplayList;
    friend struct std::default_delete<BitmapDataEntry>;
    ~BitmapDataEntry() { m_table.leave(m_id); }

    RecordTable<BitmapDataEntry>& m_table;

    BitmapDataHandle* m_handle = nullptr;
    std::int32_t m_sourceKind = -1;
    std::int32_t m_sourceId = -1;
    ObjectRef<WebGLTexture> m_texture;
    std::int32_t m_id;
    std::int32_t m_alphaMaskId = -1;
    std::unique_ptr<CompressedTextureData> m_compressed;
    std::vector<std::int32_t> m_users;
};

} // namespace ostrel::nr
