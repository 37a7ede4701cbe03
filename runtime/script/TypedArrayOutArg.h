#pragma once

// A typed-array argument that native code fills. From system version 10 on
// the bytes are the script's storage; before, they are a zeroed copy written
// back into the array when the view goes. Same lifetime rules as
// TypedArrayArg.

#include "runtime/script/TypedArrayArg.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>

namespace ostrel {

class TypedArrayOutArg {
public:
    TypedArrayOutArg(JSContextRef ctx, JSValueRef value);
    ~TypedArrayOutArg();
    TypedArrayOutArg(const TypedArrayOutArg&) = delete;
    TypedArrayOutArg& operator=(const TypedArrayOutArg&) = delete;
    static void* operator new(std::size_t) = delete;
    static void* operator new[](std::size_t) = delete;

    void* bytes() const { return m_bytes; }
    std::size_t byteLength() const { return m_byteLength; }
    std::uint8_t elementKind() const { return m_elementKind; }
    bool empty() const { return !m_bytes || !m_byteLength; }
    // Copies the bytes into the target array (old path); the destructor
    // does this too.
    void writeBack();

private:
    void* m_bytes = nullptr;
    std::size_t m_byteLength = 0;
    std::uint8_t m_elementKind = kElementNone;
    bool m_owned = false;
    JSContextRef m_context = nullptr;
    JSObjectRef m_target = nullptr;
};

} // namespace ostrel
