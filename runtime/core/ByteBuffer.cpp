/*
 * Keeps one malloc'ed block and its length as a pair. Move assignment, assign, adopt and the
 * destructor release the old block through clear(), which leaves null and 0, so clearing twice is
 * harmless.
 */
#include "runtime/core/ByteBuffer.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace ostrel {

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : m_bytes(std::exchange(other.m_bytes, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    if (this != &other) {
        // Emptied first, so the swap leaves `other` empty instead of holding the old block.
        clear();
        swap(other);
    }
    return *this;
}

ByteBuffer::~ByteBuffer()
{
    clear();
}

void ByteBuffer::clear()
{
    std::free(m_bytes);
    m_bytes = nullptr;
    m_size = 0;
}

void ByteBuffer::swap(ByteBuffer& other) noexcept
{
    std::swap(m_bytes, other.m_bytes);
    std::swap(m_size, other.m_size);
}

bool ByteBuffer::assign(const void* bytes, std::uint64_t n)
{
    // The old block is freed before the copy, so `bytes` must not point into it.
    clear();
    // A null source with a count would be a read from address 0.
    if (!n || !bytes)
        return true;
    auto* block = static_cast<std::uint8_t*>(std::malloc(n));
    if (!block)
        return false;
    std::memcpy(block, bytes, n);
    m_bytes = block;
    m_size = n;
    return true;
}

void ByteBuffer::adopt(void* block, std::uint64_t n)
{
    clear();
    m_bytes = static_cast<std::uint8_t*>(block);
    // A size without bytes would let readers walk from address 0.
    m_size = block ? n : 0;
}

void ByteBuffer::dropFront(std::uint64_t n)
{
    if (!n)
        return;
    if (n >= m_size) {
        clear();
        return;
    }
    m_size -= n;
    // The ranges may overlap, hence memmove: dropping 3 of 10 bytes moves the last 7 to the front.
    std::memmove(m_bytes, m_bytes + n, m_size);
}

} // namespace ostrel
