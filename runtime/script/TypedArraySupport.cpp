/*
 * Turns script typed arrays into native bytes and native bytes into script arrays, choosing
 * between the engine's functions and TypedArrayHelper by a flag set at install.
 * installTypedArraySupport has to run before the rest, since both version flags start out true and
 * the helper path depends on the prototype marks. The type number from jsTypedArrayType indexes
 * the name and size tables and is cast straight to JSTypedArrayType. Reads give borrowed storage
 * or a malloc'd copy; creation on the native path hands the storage to the engine together with
 * freeOwnedBytes, except for aliases, which get no deallocator.
 */
#include "runtime/script/TypedArraySupport.h"

#include "platform/device/Device.h"
#include "runtime/script/InternedNames.h"
#include "runtime/script/ScriptException.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/TypedArrayHelper.h"
#include "runtime/script/ValueConversions.h"
#include "runtime/script/Variant.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ostrel {

bool hasNativeTypedArrays = true;
bool hasNativeIsArray = true;

namespace {

// Indexed by TypedArrayType, like kElementSizes below, so the order of both has to follow that
// enum.
const char* const kConstructorNames[kTypedArrayNone] = {
    "Int8Array",   "Int16Array",  "Int32Array",   "Uint8Array",   "Uint8ClampedArray",
    "Uint16Array", "Uint32Array", "Float32Array", "Float64Array", "ArrayBuffer",
};
const std::size_t kElementSizes[kTypedArrayNone] = {1, 2, 4, 1, 1, 2, 4, 4, 8, 1};
// Indexed by variant kind minus Variant::Int8Buffer, an order unlike the enum's: index 1 is Uint8,
// which is type 3. Uint8Clamped has no entry, so the reverse lookup handles it apart.
const int kKindToType[9] = {kTypedArrayInt8,    kTypedArrayUint8,   kTypedArrayInt16,
                            kTypedArrayUint16,  kTypedArrayInt32,   kTypedArrayUint32,
                            kTypedArrayFloat32, kTypedArrayFloat64, kTypedArrayArrayBuffer};

// Backs empty arrays; aligned for every element size and never freed.
alignas(8) std::uint8_t s_emptyPlaceholder[8];

// Serves both malloc'd storage and the shared placeholder, which is static memory and must not
// reach free.
void freeOwnedBytes(void* bytes, void*)
{
    if (bytes != s_emptyPlaceholder)
        std::free(bytes);
}

int systemMajorVersion()
{
    // atoi stops at the first non-digit, so "9.3.5" gives 9. Text without leading digits gives 0,
    // which selects the old path.
    return std::atoi(platform::Device::systemVersion().c_str());
}

} // namespace

void installTypedArraySupport(JSContextRef ctx)
{
    installValueEncoding(ctx);
    int major = systemMajorVersion();
    hasNativeTypedArrays = major >= 10;
    hasNativeIsArray = major >= 9;
    if (!hasNativeTypedArrays)
        TypedArrayHelper::install(ctx);
}

std::size_t typedArrayElementSize(int type)
{
    return type >= 0 && type < kTypedArrayNone ? kElementSizes[type] : 0;
}

const char* typedArrayConstructorName(int type)
{
    return type >= 0 && type < kTypedArrayNone ? kConstructorNames[type] : nullptr;
}

int variantKindToTypedArrayType(std::uint32_t kind)
{
    // The kind sits in the low byte and higher bits are ignored: 0x183 becomes 0x83, index 3, and
    // gives kTypedArrayUint16.
    kind &= 0xFF;
    return kind >= Variant::Int8Buffer && kind <= Variant::ArrayBufferBytes ? kKindToType[kind - Variant::Int8Buffer]
                                                                            : -1;
}

std::uint32_t typedArrayTypeToVariantKind(int type)
{
    // Clamped arrays share the Uint8 kind, so a round trip through the variant kind brings them
    // back as plain kTypedArrayUint8.
    if (type == kTypedArrayUint8Clamped)
        return Variant::Uint8Buffer;
    for (int i = 0; i < 9; ++i) {
        if (kKindToType[i] == type)
            return Variant::Int8Buffer + i;
    }
    return 0;
}

int jsTypedArrayType(JSContextRef ctx, JSValueRef value)
{
    if (!jsValueIsObject(ctx, value))
        return kTypedArrayNone;
    if (!hasNativeTypedArrays)
        return TypedArrayHelper::typeOf(ctx, value);
    JSValueRef exception = nullptr;
    JSTypedArrayType type = JSValueGetTypedArrayType(ctx, value, &exception);
    if (exception) {
        std::puts("Failed typedArrayType");
        printJSException(ctx, exception);
        return kTypedArrayNone;
    }
    // BigInt64Array and BigUint64Array lie outside the runtime's table.
    return type >= kJSTypedArrayTypeInt8Array && type <= kJSTypedArrayTypeArrayBuffer ? static_cast<int>(type)
                                                                                      : kTypedArrayNone;
}

TypedArrayBytes getTypedArrayBytes(JSContextRef ctx, JSValueRef value, int type)
{
    TypedArrayBytes result;
    JSObjectRef object = jsValueAsObject(ctx, value);
    if (!object || type < 0 || type >= kTypedArrayNone)
        return result;
    if (!hasNativeTypedArrays)
        return TypedArrayHelper(ctx, value, type).copyBytes();
    JSValueRef exception = nullptr;
    if (type == kTypedArrayArrayBuffer) {
        result.byteLength = JSObjectGetArrayBufferByteLength(ctx, object, &exception);
        if (!exception)
            result.bytes = JSObjectGetArrayBufferBytesPtr(ctx, object, &exception);
    } else {
        result.byteLength = JSObjectGetTypedArrayByteLength(ctx, object, &exception);
        std::size_t offset = exception ? 0 : JSObjectGetTypedArrayByteOffset(ctx, object, &exception);
        auto* base = exception ? nullptr
                               : static_cast<std::uint8_t*>(JSObjectGetTypedArrayBytesPtr(ctx, object, &exception));
        // The pointer is taken as the start of the backing buffer, so the view's own offset is
        // added: a view that begins at byte 16 of its buffer reads from base + 16.
        result.bytes = base ? base + offset : nullptr;
    }
    // The length is dropped along with a missing pointer, so on this path a null pointer never
    // comes with a nonzero length.
    if (exception || !result.bytes) {
        printJSExceptionIfAny(ctx, exception);
        return TypedArrayBytes();
    }
    return result;
}

JSObjectRef makeTypedArray(JSContextRef ctx, int type, void* bytes, std::size_t byteSize, bool borrowed)
{
    // A borrowed request gives null on the old path, because an alias needs the engine's
    // functions.
    return borrowed ? makeTypedArrayAlias(ctx, type, bytes, byteSize)
                    : makeTypedArrayCopy(ctx, type, bytes, byteSize, false);
}

JSObjectRef makeTypedArrayCopy(JSContextRef ctx, int type, void* bytes, std::size_t byteSize, bool adopt)
{
    if (type < 0 || type >= kTypedArrayNone) {
        // Adopting takes ownership whatever the outcome: the block is freed here, freed after the
        // old path's copy, or passed to the engine, and the caller must not touch it again.
        if (adopt)
            std::free(bytes);
        return nullptr;
    }
    if (!bytes)
        byteSize = 0;
    if (!hasNativeTypedArrays) {
        // The constructor takes an element count, so a trailing partial element is lost: 10 bytes
        // of Float32 make 2 elements, and fill then writes 8 bytes.
        JSObjectRef array = TypedArrayHelper::construct(ctx, type, byteSize / kElementSizes[type]);
        if (array)
            TypedArrayHelper(ctx, array, type).fill(bytes, byteSize);
        if (adopt)
            std::free(bytes);
        return array;
    }
    // An empty array still gets a non-null pointer, one that freeOwnedBytes recognises and leaves
    // alone.
    void* storage = s_emptyPlaceholder;
    if (byteSize) {
        storage = adopt ? bytes : std::malloc(byteSize);
        if (!storage)
            return nullptr;
        if (!adopt)
            std::memcpy(storage, bytes, byteSize);
    } else if (adopt) {
        // The engine receives the placeholder instead, so an adopted block of size 0 would leak
        // without this.
        std::free(bytes);
    }
    // From here the engine owns the storage: it calls the deallocator even
    // when making the array fails, so the storage is never freed here.
    JSValueRef exception = nullptr;
    JSObjectRef array = type == kTypedArrayArrayBuffer
        ? JSObjectMakeArrayBufferWithBytesNoCopy(ctx, storage, byteSize, freeOwnedBytes, nullptr, &exception)
        : JSObjectMakeTypedArrayWithBytesNoCopy(ctx, static_cast<JSTypedArrayType>(type), storage, byteSize,
                                                freeOwnedBytes, nullptr, &exception);
    if (exception) {
        printJSException(ctx, exception);
        return nullptr;
    }
    return array;
}

JSObjectRef makeTypedArrayAlias(JSContextRef ctx, int type, void* bytes, std::size_t byteSize)
{
    if (!hasNativeTypedArrays || type < 0 || type >= kTypedArrayNone)
        return nullptr;
    if (!bytes || !byteSize) {
        bytes = s_emptyPlaceholder;
        byteSize = 0;
    }
    JSValueRef exception = nullptr;
    // No deallocator is passed, so the caller must keep the bytes alive for as long as script can
    // reach the array.
    JSObjectRef array = type == kTypedArrayArrayBuffer
        ? JSObjectMakeArrayBufferWithBytesNoCopy(ctx, bytes, byteSize, nullptr, nullptr, &exception)
        : JSObjectMakeTypedArrayWithBytesNoCopy(ctx, static_cast<JSTypedArrayType>(type), bytes, byteSize, nullptr,
                                                nullptr, &exception);
    if (exception) {
        printJSException(ctx, exception);
        return nullptr;
    }
    return array;
}

void writeTypedArrayBytes(JSContextRef ctx, JSObjectRef array, const void* bytes, std::size_t byteSize)
{
    // Native code has then written into the script's own storage, and nothing is left to copy.
    if (hasNativeTypedArrays)
        return;
    int type = jsTypedArrayType(ctx, array);
    if (type == kTypedArrayNone)
        return;
    TypedArrayHelper(ctx, array, type).fill(bytes, byteSize);
}

std::size_t plainArrayLength(JSContextRef ctx, JSValueRef value)
{
    if (jsTypedArrayType(ctx, value) != kTypedArrayNone || !jsValueIsArray(ctx, value))
        return 0;
    double length = jsValueToDouble(ctx, ScriptValue {ctx, value}.getProperty(internedName(kNameLength)).value);
    // The negated comparison also catches NaN, which fails every comparison. The cap of 2^26
    // elements keeps the count * 4 in copyPlainArrayAs32 at 2^28 bytes or less.
    if (!(length > 0) || length > static_cast<double>(kMaxPlainArrayElements))
        return 0;
    return static_cast<std::size_t>(length);
}

void* copyPlainArrayAs32(JSContextRef ctx, JSValueRef value, bool asFloat, std::size_t* byteLength)
{
    *byteLength = 0;
    // The length is read once and bounds both the block and the loop, so script run by an
    // element's getter or valueOf cannot make the loop write past the end.
    std::size_t count = plainArrayLength(ctx, value);
    if (!count)
        return nullptr;
    auto* words = static_cast<std::uint32_t*>(std::malloc(count * 4));
    if (!words)
        return nullptr;
    JSObjectRef array = jsValueAsObject(ctx, value);
    for (std::size_t i = 0; i < count; ++i) {
        double d = jsValueToDouble(ctx, JSObjectGetPropertyAtIndex(ctx, array, static_cast<unsigned>(i), nullptr));
        // Needed for the float form; doubleToInt32 turns NaN into 0 by itself.
        if (d != d)
            d = 0;
        if (asFloat) {
            float f = static_cast<float>(d);
            std::memcpy(&words[i], &f, 4);
        } else {
            // Wraps modulo 2^32, so 4294967295 is stored as -1, the same bits as the unsigned
            // value.
            std::int32_t n = doubleToInt32(d);
            std::memcpy(&words[i], &n, 4);
        }
    }
    *byteLength = count * 4;
    return words;
}

} // namespace ostrel
