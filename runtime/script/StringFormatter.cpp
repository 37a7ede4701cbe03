/*
 * Builds text in a buffer that begins as the object's own 512-byte array and moves to the heap
 * once the text outgrows it. Both append paths work out the room they need, take the larger of
 * that and the doubled capacity, and let growTo move the text. m_length leaves out the NUL, so the
 * capacity must stay above it.
 */
#include "runtime/script/StringFormatter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ostrel {

namespace {
constexpr std::size_t kMiB = 1024 * 1024;
}

StringFormatter::StringFormatter()
    : m_data(m_inline)
    , m_capacity(kInlineCapacity)
    , m_length(0)
{
    m_inline[0] = 0;
}

StringFormatter::StringFormatter(const char* format, ...)
    : StringFormatter()
{
    va_list arguments;
    va_start(arguments, format);
    appendFormatV(format, arguments);
    va_end(arguments);
}

StringFormatter::~StringFormatter()
{
    if (m_data != m_inline)
        std::free(m_data);
}

void StringFormatter::clear()
{
    m_length = 0;
    m_data[0] = 0;
}

std::size_t StringFormatter::doubledCapacity() const
{
    // Small buffers double, large ones grow by a fixed step: 512 gives 1024, 2 MiB gives 3 MiB.
    return m_capacity < kMiB ? m_capacity * 2 : m_capacity + kMiB;
}

bool StringFormatter::growTo(std::size_t capacity)
{
    // Runs inside engine callbacks, where an exception cannot unwind: a failed
    // allocation leaves the text as it was.
    auto* data = static_cast<char*>(std::malloc(capacity));
    if (!data)
        return false;
    // The extra byte carries the NUL along.
    std::memcpy(data, m_data, m_length + 1);
    if (m_data != m_inline)
        std::free(m_data);
    m_data = data;
    m_capacity = capacity;
    return true;
}

void StringFormatter::append(const char* bytes, std::int64_t length)
{
    if (!bytes)
        return;
    // Any negative length, not just -1, means up to the NUL.
    std::size_t count = length < 0 ? std::strlen(bytes) : static_cast<std::size_t>(length);
    if (!count)
        return;
    if (m_capacity - m_length < count + 1) {
        // Rounded to a multiple of 32: 600 bytes into an empty 512 buffer need 1120, which beats
        // the doubled 1024.
        std::size_t needed = (m_capacity + count + 32) & ~std::size_t(31);
        std::size_t doubled = doubledCapacity();
        if (!growTo(doubled > needed ? doubled : needed))
            return;
    }
    std::memcpy(m_data + m_length, bytes, count);
    m_length += count;
    m_data[m_length] = 0;
}

void StringFormatter::appendFormatV(const char* format, va_list arguments)
{
    // The first vsnprintf uses up `arguments`, so a second pass needs its own copy.
    va_list retry;
    va_copy(retry, arguments);
    std::size_t space = m_capacity - m_length;
    int written = std::vsnprintf(m_data + m_length, space, format, arguments);
    // vsnprintf returns the full length without the NUL, so a result equal to `space` was already
    // cut short.
    if (written >= 0 && static_cast<std::size_t>(written) >= space) {
        std::size_t missing = static_cast<std::size_t>(written) + 1 - space;
        // Cuts off the partial output, so that growTo copies, or a failed growth keeps, only the
        // earlier text.
        m_data[m_length] = 0;
        std::size_t needed = (m_capacity + missing + 31) & ~std::size_t(31);
        std::size_t doubled = doubledCapacity();
        written = growTo(doubled > needed ? doubled : needed)
            ? std::vsnprintf(m_data + m_length, m_capacity - m_length, format, retry)
            : -1;
    }
    va_end(retry);
    if (written < 0) {
        // An encoding error (EILSEQ) keeps what was there before the call.
        m_data[m_length] = 0;
        return;
    }
    m_length += static_cast<std::size_t>(written);
}

void StringFormatter::appendFormat(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    appendFormatV(format, arguments);
    va_end(arguments);
}

void StringFormatter::format(const char* format, ...)
{
    clear();
    va_list arguments;
    va_start(arguments, format);
    appendFormatV(format, arguments);
    va_end(arguments);
}

} // namespace ostrel
