#pragma once

// A Float32Array argument, or a plain array of numbers converted to 32-bit
// floats (NaN as 0). Anything else gives an empty view. Same
// lifetime rules as TypedArrayArg.

#include "runtime/script/TypedArrayArg.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>

namespace ostrel {

class Float32ArrayArg {
public:
    Float32ArrayArg(JSContextRef ctx, JSValueRef value);
    ~Float32ArrayArg();
    Float32ArrayArg(const Float32ArrayArg&) = delete;
    Float32ArrayArg& operator=(const Float32ArrayArg&) = delete;
    static void* operator new(std::size_t) = delete;
    static void* operator new[](std::size_t) = delete;

    const float* data() const { return static_cast<const float*>(m_bytes); }
    std::size_t count() const { return m_byteLength / sizeof(float); }
    void* bytes() const { return m_bytes; }
    std::size_t byteLength() const { return m_byteLength; }
    std::uint8_t elementKind() const { return m_elementKind; }
    bool empty() const { return !m_bytes || !m_byteLength; }

private:
    void* m_bytes = nullptr;
    std::size_t m_byteLength = 0;
    std::uint8_t m_elementKind = kElementNone;
    bool m_owned = false;
};

} // namespace ostrel
