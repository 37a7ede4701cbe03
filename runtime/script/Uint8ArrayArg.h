#pragma once

// A Uint8Array, Uint8ClampedArray or plain array that native code fills.
// A typed array gives its storage (from system version 10 on) or a zeroed
// copy written back when the view goes; a plain array of n elements gives n
// zeroed bytes written back as numbers element by element. Anything else is
// an empty view. Same lifetime rules as TypedArrayArg.

#include "runtime/script/TypedArrayArg.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>

namespace ostrel {

class Uint8ArrayArg {
public:
    Uint8ArrayArg(JSContextRef ctx, JSValueRef value);
    ~Uint8ArrayArg();
    Uint8ArrayArg(const Uint8ArrayArg&) = delete;
    Uint8ArrayArg& operator=(const Uint8ArrayArg&) = delete;
    static void* operator new(std::size_t) = delete;
    static void* operator new[](std::size_t) = delete;

    std::uint8_t* data() const { return static_cast<std::uint8_t*>(m_bytes); }
    void* bytes() const { return m_bytes; }
    std::size_t byteLength() const { return m_byteLength; }
    std::uint8_t elementKind() const { return m_elementKind; }
    bool isPlainArray() const { return m_plainArray; }
    bool empty() const { return !m_bytes || !m_byteLength; }

private:
    void* m_bytes = nullptr;
    std::size_t m_byteLength = 0;
    std::uint8_t m_elementKind = kElementNone;
    bool m_owned = false;
    JSContextRef m_context = nullptr;
    JSObjectRef m_target = nullptr;
    bool m_plainArray = false;
};

} // namespace ostrel
