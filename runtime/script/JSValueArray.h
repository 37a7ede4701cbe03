#pragma once

// Argument array for calls into script: 8 values in place, more allocated.
// The engine's collector scans the stack, not the heap, so values held in an
// allocated array are protected until the array goes.

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>

namespace ostrel {

class JSValueArray {
public:
    static constexpr std::size_t kInlineCount = 8;

    JSValueArray() = default;
    JSValueArray(JSContextRef ctx, std::size_t count) { init(ctx, count); }
    ~JSValueArray() { destroy(); }
    JSValueArray(const JSValueArray&) = delete;
    JSValueArray& operator=(const JSValueArray&) = delete;

    // Every slot starts as null (no value).
    void init(JSContextRef ctx, std::size_t count);
    // Frees an allocated array; the in-place slots need nothing.
    void destroy();
    void set(std::size_t index, JSValueRef value);

    JSValueRef operator[](std::size_t index) const { return m_values[index]; }
    const JSValueRef* data() const { return m_values; }
    std::size_t size() const { return m_count; }
    bool isAllocated() const { return m_values != m_inline; }

private:
    JSValueRef m_inline[kInlineCount] {};
    JSValueRef* m_values = m_inline;
    std::size_t m_count = 0;
    JSContextRef m_context = nullptr;
};

} // namespace ostrel
