#pragma once

// A growable array of plain values whose growth can fail without throwing: the
// painter's command buffer, point, path and vertex lists grow by the rules of
// their owners, and a list that cannot grow drops the one command or build that
// needed the room instead of taking the process down. Sizes are size_t and every
// product is checked, so a count from a huge path never wraps into a small block.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <utility>

namespace ostrel {

// Sums and products of sizes that report an overflow instead of wrapping.
inline bool checkedAdd(std::size_t a, std::size_t b, std::size_t& out)
{
    return !__builtin_add_overflow(a, b, &out);
}

inline bool checkedMultiply(std::size_t a, std::size_t b, std::size_t& out)
{
    return !__builtin_mul_overflow(a, b, &out);
}

template<typename T>
requires std::is_trivially_copyable_v<T>
class PainterArray {
public:
    PainterArray() = default;
    ~PainterArray() { std::free(m_data); }
    PainterArray(const PainterArray&) = delete;
    PainterArray& operator=(const PainterArray&) = delete;

    // Makes the capacity exactly `capacity` elements (never below the count).
    // False, with the array unchanged, when that many cannot be allocated.
    bool setCapacity(std::size_t capacity)
    {
        if (capacity < m_count)
            return false;
        std::size_t bytes = 0;
        if (!checkedMultiply(capacity, sizeof(T), bytes)
            || bytes > std::size_t(std::numeric_limits<std::ptrdiff_t>::max()))
            return false;
        if (bytes == 0)
            bytes = sizeof(T);
        void* grown = std::realloc(m_data, bytes);
        if (!grown)
            return false;
        m_data = static_cast<T*>(grown);
        m_capacity = capacity;
        return true;
    }

    // Room for `needed` elements in all; when short, grows to `grownCapacity`
    // (raised to `needed` when smaller).
    bool ensure(std::size_t needed, std::size_t grownCapacity)
    {
        if (needed <= m_capacity)
            return true;
        return setCapacity(grownCapacity < needed ? needed : grownCapacity);
    }

    T* data() { return m_data; }
    const T* data() const { return m_data; }
    std::size_t size() const { return m_count; }
    std::size_t capacity() const { return m_capacity; }
    bool empty() const { return m_count == 0; }
    T& operator[](std::size_t index) { return m_data[index]; }
    const T& operator[](std::size_t index) const { return m_data[index]; }
    T& back() { return m_data[m_count - 1]; }

    // Within the capacity only.
    void resize(std::size_t count) { m_count = count; }
    void clear() { m_count = 0; }
    void append(const T& value) { m_data[m_count++] = value; }

private:
    T* m_data = nullptr;
    std::size_t m_count = 0;
    std::size_t m_capacity = 0;
};

} // namespace ostrel
