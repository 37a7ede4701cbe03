#pragma once

// What every typed-array argument view shares: bytes that are the script's
// own storage (valid only inside the binding callback) or a copy the view
// frees, and, for views native code fills, the array the copy goes back into
// when the view goes. The bytes must not outlive the view, so views are
// neither copied, moved nor made on the heap.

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

class TypedArrayView {
public:
    TypedArrayView(const TypedArrayView&) = delete;
    TypedArrayView& operator=(const TypedArrayView&) = delete;
    static void* operator new(std::size_t) = delete;
    static void* operator new[](std::size_t) = delete;

    void* bytes() const { return m_bytes; }
    std::size_t byteLength() const { return m_byteLength; }
    std::uint8_t elementKind() const { return m_elementKind; }
    bool empty() const { return !m_bytes || !m_byteLength; }

protected:
    explicit TypedArrayView(JSContextRef ctx)
        : m_context(ctx)
    {
    }
    // Writes back, then frees an owned copy.
    ~TypedArrayView();

    // The bytes of a typed array or ArrayBuffer of the given type: script
    // storage, or an owned copy on the old path.
    void takeArrayBytes(JSValueRef value, int type);
    // `length` zeroed bytes written back into `value` when the view goes: as
    // the array's bytes, or element by element into a plain array.
    void takeZeroedCopy(JSValueRef value, std::size_t length, bool plainArray);
    // Copies the bytes into the target array, if there is one.
    void writeBack();
    void setElementKind(std::uint8_t kind) { m_elementKind = kind; }
    void adoptCopy(void* bytes, std::size_t byteLength);
    bool isPlainArray() const { return m_plainArray; }

private:
    JSContextRef m_context = nullptr;
    void* m_bytes = nullptr;
    std::size_t m_byteLength = 0;
    std::uint8_t m_elementKind = kElementNone;
    bool m_owned = false;
    JSObjectRef m_target = nullptr;
    bool m_plainArray = false;
};

} // namespace ostrel
