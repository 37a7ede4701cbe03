#pragma once

// Reading and making script typed arrays. From system version 10 on the
// engine's typed-array functions work on the script's own storage; before,
// everything goes through script (TypedArrayHelper), with the prototypes of
// the ten constructors marked so that a value's type can be told.

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>

namespace ostrel {

// The engine's numbering, kept for both paths.
enum TypedArrayType : int {
    kTypedArrayInt8 = 0,
    kTypedArrayInt16 = 1,
    kTypedArrayInt32 = 2,
    kTypedArrayUint8 = 3,
    kTypedArrayUint8Clamped = 4,
    kTypedArrayUint16 = 5,
    kTypedArrayUint32 = 6,
    kTypedArrayFloat32 = 7,
    kTypedArrayFloat64 = 8,
    kTypedArrayArrayBuffer = 9,
    kTypedArrayNone = 10,
};

extern bool hasNativeTypedArrays;
extern bool hasNativeIsArray;

// Value encoding, version switches from the system version, and on the old
// path the prototype marks and the byte collector.
void installTypedArraySupport(JSContextRef ctx);

// kTypedArrayNone for non-objects, plain objects and types outside the table.
int jsTypedArrayType(JSContextRef ctx, JSValueRef value);
std::size_t typedArrayElementSize(int type);
const char* typedArrayConstructorName(int type);
// Variant buffer kinds (0x80..0x88) <-> types; -1 / 0 outside the tables.
int variantKindToTypedArrayType(std::uint32_t kind);
std::uint32_t typedArrayTypeToVariantKind(int type);

struct TypedArrayBytes {
    void* bytes = nullptr;
    std::size_t byteLength = 0;
    bool owned = false; // malloc'd copy (old path) the caller frees
};

// Borrowed script storage from version 10 on (valid only until script runs
// again); an owned copy before.
TypedArrayBytes getTypedArrayBytes(JSContextRef ctx, JSValueRef value, int type);

// A new typed array or ArrayBuffer: an alias over `bytes` when borrowed,
// else a copy.
JSObjectRef makeTypedArray(JSContextRef ctx, int type, void* bytes, std::size_t byteSize, bool borrowed);
// An array with its own bytes: `bytes` themselves when adopting (malloc'd;
// the engine frees them), else a copy. Size 0 gives an empty array.
JSObjectRef makeTypedArrayCopy(JSContextRef ctx, int type, void* bytes, std::size_t byteSize, bool adopt);
// From version 10: an array over native bytes it never frees. Before: null.
JSObjectRef makeTypedArrayAlias(JSContextRef ctx, int type, void* bytes, std::size_t byteSize);
// Old path only: copies bytes into an existing array (at most its length).
void writeTypedArrayBytes(JSContextRef ctx, JSObjectRef array, const void* bytes, std::size_t byteSize);

// A plain script array of n numbers as n 32-bit integers or floats (NaN as 0)
// in a malloc'd block of 4n bytes; null for anything else, for an empty
// array, and for arrays too long to copy within a bounded cost.
void* copyPlainArrayAs32(JSContextRef ctx, JSValueRef value, bool asFloat, std::size_t* byteLength);
// The element count of a plain script array, 0 for anything else or one
// longer than kMaxPlainArrayElements.
std::size_t plainArrayLength(JSContextRef ctx, JSValueRef value);
constexpr std::size_t kMaxPlainArrayElements = std::size_t(1) << 26;

} // namespace ostrel
