#pragma once

// The typed-array path for systems without the engine's typed-array
// functions: values are told apart by a hidden mark on each constructor's
// prototype, bytes are read 32 bits at a time through a native collector
// function applied to an Int32Array view, and arrays are built and filled
// with the script constructors and `set`.

#include "runtime/script/TypedArraySupport.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>

namespace ostrel {

class TypedArrayHelper {
public:
    // Marks the prototypes and installs the collector on the global object.
    static void install(JSContextRef ctx);
    // The mark's type, kTypedArrayNone without one.
    static int typeOf(JSContextRef ctx, JSValueRef value);
    // `new T(length)` with the global constructor; null when missing.
    static JSObjectRef construct(JSContextRef ctx, int type, std::size_t length);

    TypedArrayHelper(JSContextRef ctx, JSValueRef value, int type);

    // An owned copy of the bytes; empty when a view cannot be made.
    TypedArrayBytes copyBytes();
    // Writes min(size, byteLength) bytes into the array.
    void fill(const void* bytes, std::size_t size);

private:
    bool locateBuffer(JSValueRef* buffer, std::size_t* byteOffset);
    JSObjectRef makeView(int type, JSValueRef buffer, std::size_t byteOffset, std::size_t length);
    std::size_t byteLength();

    JSContextRef m_context;
    JSObjectRef m_global;
    JSObjectRef m_value;
    int m_type;
};

} // namespace ostrel
