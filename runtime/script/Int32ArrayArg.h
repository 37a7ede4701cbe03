#pragma once

// An Int32Array argument, or a plain array of numbers converted to 32-bit
// integers (NaN as 0). Anything else gives an empty view. Same
// lifetime rules as TypedArrayArg.

#include "runtime/script/TypedArrayArg.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>

namespace ostrel {

class Int32ArrayArg {
public:
    Int32ArrayArg(JSContextRef ctx, JSValueRef value);
    ~Int32ArrayArg();
    Int32ArrayArg(const Int32ArrayArg&) = delete;
    Int32ArrayArg& operator=(const Int32ArrayArg&) = delete;
    static void* operator new(std::size_t) = delete;
    static void* operator new[](std::size_t) = delete;

    const std::int32_t* data() const { return static_cast<const std::int32_t*>(m_bytes); }
    std::size_t count() const { return m_byteLength / sizeof(std::int32_t); }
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
