#pragma once

#include <cstdint>

namespace ostrel {

// An owned block of bytes from the C allocator: whole-file reads, package
// entries, downloads and request bodies. Ownership moves; it is never copied.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer();

    // Frees the block; the buffer stays usable.
    void clear();
    void swap(ByteBuffer& other) noexcept;
    // Copies n bytes into a new block; n == 0 leaves the buffer empty
    // without allocating. False only when the allocation fails.
    bool assign(const void* bytes, std::uint64_t n);
    // Takes ownership of a malloc'ed block holding n valid bytes.
    void adopt(void* block, std::uint64_t n);
    // Removes n bytes from the front; the block is not shrunk.
    void dropFront(std::uint64_t n);

    std::uint8_t* data() { return m_bytes; }
    const std::uint8_t* data() const { return m_bytes; }
    std::uint64_t size() const { return m_size; }
    bool empty() const { return !m_bytes || !m_size; }

private:
    std::uint8_t* m_bytes = nullptr;
    std::uint64_t m_size = 0;
};

} // namespace ostrel
