/*
 * Converts Variants to script values and back. variantToJSValue switches on the kind with its flag
 * bits masked off; jsValueToVariant picks a kind from the engine's type of the value, and
 * jsValueToVariantAs follows the kind its caller asks for. The two readers share the helpers
 * below. Those for objects, arrays and buffers answer unsuitable input with a null object or a
 * zero count of their own kind, so callers have to look at the payload or count and not just the
 * kind.
 */
#include "runtime/script/VariantConversions.h"

#include "runtime/script/BoundObject.h"
#include "runtime/script/InternedNames.h"
#include "runtime/script/JSValueArray.h"
#include "runtime/script/NativeObjectHooks.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/TypedArraySupport.h"
#include "runtime/script/ValueConversions.h"

#include <cstdlib>

namespace ostrel {

namespace {

Variant numberVariant(JSContextRef ctx, JSValueRef value)
{
    double d = jsValueToDouble(ctx, value);
    // Only NaN is unequal to itself, so native code receives it as 0.
    return Variant::fromNumber(d == d ? d : 0.0);
}

Variant stringVariant(JSContextRef ctx, JSValueRef value)
{
    std::string text = ScriptValue {ctx, value}.toStdString();
    // data() is not null even for empty text, so that stays a String with count 0 and does not
    // become a null object.
    return Variant::fromString(text.data(), text.size());
}

Variant objectVariant(JSContextRef ctx, JSValueRef value)
{
    ObjectRef<BoundObject> object;
    if (jsValueIsObject(ctx, value))
        object = scriptValueToNativeObject(ctx, value);
    // Adopt stores what take() returns without adding a reference; the Variant releases it later.
    // A value that is no object gives a null object.
    return Variant::fromObject(object.take(), Variant::Adopt);
}

// Whole elements only, so byteLength() never exceeds the bytes held.
Variant bufferVariant(JSContextRef ctx, JSValueRef value, int type)
{
    std::uint32_t kind = typedArrayTypeToVariantKind(type);
    TypedArrayBytes bytes = getTypedArrayBytes(ctx, value, type);
    // The division drops a partial element: 10 bytes of 4-byte elements give count 2, and
    // byteLength() then reports 8.
    std::size_t count = bytes.byteLength / typedArrayElementSize(type);
    // A count beyond 32 bits would wrap in the cast below, so it gives an empty buffer. Owned
    // bytes are freed here because no Variant takes them over.
    if (!bytes.bytes || count > UINT32_MAX) {
        if (bytes.owned)
            std::free(bytes.bytes);
        return Variant::fromBuffer(static_cast<Variant::Kind>(kind), nullptr, 0, Variant::Borrowed);
    }
    return Variant::fromBuffer(static_cast<Variant::Kind>(kind), bytes.bytes, static_cast<std::uint32_t>(count),
                               bytes.owned ? Variant::Adopt : Variant::Borrowed);
}

Variant objectArrayVariant(JSContextRef ctx, JSValueRef value)
{
    if (!jsValueIsArray(ctx, value))
        return Variant::objectArray(nullptr, 0);
    ScriptValue array {ctx, value};
    std::uint32_t length = jsValueToUint(ctx, array.getProperty(internedName(kNameLength)).value);
    if (!length)
        return Variant::objectArray(nullptr, 0);
    // calloc leaves null in the slots of elements that are not objects, which keeps positions: [a,
    // 5, b] becomes a, null, b with count 3.
    auto* objects = static_cast<BoundObject**>(std::calloc(length, sizeof(BoundObject*)));
    if (!objects)
        return Variant::objectArray(nullptr, 0);
    for (std::uint32_t i = 0; i < length; ++i) {
        JSValueRef element = JSObjectGetPropertyAtIndex(ctx, array.asObject(), i, nullptr);
        if (jsValueIsObject(ctx, element))
            objects[i] = scriptValueToNativeObject(ctx, element).take();
    }
    // Adopt passes on both the block and its references; a copy would reference each element again
    // and leave this block unfreed.
    return Variant::objectArray(objects, length, Variant::Adopt);
}

} // namespace

JSValueRef variantToJSValue(JSContextRef ctx, const Variant& variant)
{
    std::uint32_t kind = variant.kind();
    switch (kind) {
    case Variant::Number:
        return jsValueFromDouble(ctx, variant.asNumber());
    case Variant::Boolean:
        return JSValueMakeBoolean(ctx, variant.asBool());
    case Variant::String:
        return makeScriptString(ctx, variant.asText(), variant.count());
    case Variant::Object:
        return nativeObjectToScriptValue(ctx, variant.asObject());
    case Variant::InternedName: {
        JSStringRef name = internedName(variant.asInternedName());
        return name ? JSValueMakeString(ctx, name) : JSValueMakeUndefined(ctx);
    }
    case Variant::RawValue:
        // Compares the whole kind word, so a raw value with an extra flag bit becomes undefined,
        // as does a null one.
        if (variant.kindWord() == Variant::RawValue && variant.asRawValue())
            return variant.asRawValue();
        return JSValueMakeUndefined(ctx);
    case Variant::ObjectArray: {
        JSValueArray values(ctx, variant.count());
        for (std::uint32_t i = 0; i < variant.count(); ++i)
            values.set(i, nativeObjectToScriptValue(ctx, variant.asObjects()[i]));
        JSObjectRef array = makeScriptArray(ctx, values.size(), values.data());
        return array ? static_cast<JSValueRef>(array) : JSValueMakeUndefined(ctx);
    }
    default:
        break;
    }
    if (Variant::isBufferKind(kind)) {
        // The last argument is true only with bytes present: bufferVariant marks its empty results
        // Borrowed although their payload is null.
        JSObjectRef array = makeTypedArray(ctx, variantKindToTypedArrayType(kind), variant.asBytes(),
                                           variant.byteLength(), variant.isBorrowed() && variant.asBytes());
        return array ? static_cast<JSValueRef>(array) : JSValueMakeUndefined(ctx);
    }
    return JSValueMakeUndefined(ctx);
}

Variant jsValueToVariant(JSContextRef ctx, JSValueRef value)
{
    switch (jsValueType(ctx, value)) {
    case kJSTypeUndefined:
    case kJSTypeSymbol:
        return Variant();
    case kJSTypeNull:
        // A null JSValueRef reported as this type gives Undefined, while script null gives an
        // object Variant holding null.
        return value ? Variant::fromObject(nullptr) : Variant();
    case kJSTypeBoolean:
        return Variant::fromBool(jsValueToBool(ctx, value));
    case kJSTypeNumber:
        return numberVariant(ctx, value);
    case kJSTypeString:
        return stringVariant(ctx, value);
    case kJSTypeObject: {
        // Typed arrays are objects to the engine too, so they are picked out first. Plain arrays
        // go on to objectVariant; an ObjectArray has to be requested through jsValueToVariantAs.
        int type = jsTypedArrayType(ctx, value);
        if (type != kTypedArrayNone)
            return bufferVariant(ctx, value, type);
        return objectVariant(ctx, value);
    }
    default:
        // BigInt and whatever the engine adds later.
        return Variant();
    }
}

// Undefined (the same number as Ignore) and InternedName match no case and end as an Undefined
// Variant.
Variant jsValueToVariantAs(JSContextRef ctx, JSValueRef value, std::uint32_t kind)
{
    switch (kind) {
    case Variant::Auto:
        return jsValueToVariant(ctx, value);
    case Variant::Number:
        return numberVariant(ctx, value);
    case Variant::Boolean:
        return Variant::fromBool(jsValueToBool(ctx, value));
    case Variant::String:
        return stringVariant(ctx, value);
    case Variant::Object:
        return objectVariant(ctx, value);
    case Variant::RawValue:
        return Variant::fromRawValue(value);
    case Variant::ObjectArray:
        return objectArrayVariant(ctx, value);
    default:
        break;
    }
    if (Variant::isBufferKind(kind)) {
        int wanted = variantKindToTypedArrayType(kind);
        int type = jsTypedArrayType(ctx, value);
        // Clamped bytes pass as Uint8 because the stored elements have the same layout. Other
        // mismatches are not converted: an Int16 array requested as Float32 gives an empty Float32
        // buffer.
        bool matches = type == wanted || (wanted == kTypedArrayUint8 && type == kTypedArrayUint8Clamped);
        if (matches)
            return bufferVariant(ctx, value, type);
        return Variant::fromBuffer(static_cast<Variant::Kind>(kind), nullptr, 0, Variant::Borrowed);
    }
    return Variant();
}

} // namespace ostrel
