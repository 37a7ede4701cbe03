#pragma once

// A growable, always NUL-terminated text buffer with 512 bytes in place, so
// that the common log line and exception text allocate nothing.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ostrel {

class StringFormatter {
public:
    static constexpr std::size_t kInlineCapacity = 512;

    StringFormatter();
    explicit StringFormatter(const char* format, ...) __attribute__((format(printf, 2, 3)));
    ~StringFormatter();
    StringFormatter(const StringFormatter&) = delete;
    StringFormatter& operator=(const StringFormatter&) = delete;

    // length -1: up to the NUL.
    void append(const char* bytes, std::int64_t length = -1);
    void appendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void appendFormatV(const char* format, va_list arguments);
    // Clears, then appends.
    void format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void clear();

    const char* c_str() const { return m_data; }
    std::size_t length() const { return m_length; }
    std::size_t capacity() const { return m_capacity; }
    bool isInline() const { return m_data == m_inline; }
    std::string str() const { return std::string(m_data, m_length); }

private:
    bool growTo(std::size_t capacity);
    std::size_t doubledCapacity() const;

    char* m_data;
    std::size_t m_capacity;
    std::size_t m_length;
    char m_inline[kInlineCapacity];
};

} // namespace ostrel
