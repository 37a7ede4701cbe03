#pragma once

// View of a typed-array or ArrayBuffer argument for the length of one
// binding callback. The bytes are the script's own storage (valid only inside
// the callback) or a copy the view frees; either way they must not outlive
// the view, so views are neither copied, moved nor made on the heap.

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>

namespace ostrel {

// elementKind codes of the views; 0 is an empty view.
enum ElementKind : std::uint8_t {
    kElementNone = 0,
    kElementUint8 = 1,
    kElementInt8 = 2,
    kElementUint16 = 3,
    kElementInt16 = 4,
    kElementUint32 = 5,
    kElementInt32 = 6,
    kElementFloat32 = 7,
    kElementFloat64 = 8,
    kElementArrayBuffer = 9,
};

// The element kind of a typed-array type; kElementNone outside the table.
std::uint8_t elementKindOfType(int type);

class TypedArrayArg {
public:
    TypedArrayArg(JSContextRef ctx, JSValueRef value);
    ~TypedArrayArg();
    TypedArrayArg(const TypedArrayArg&) = delete;
    TypedArrayArg& operator=(const TypedArrayArg&) = delete;
    static void* operator new(std::size_t) = delete;
    static void* operator new[](std::size_t) = delete;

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
