/*
 * Tells the argument's type, then lends native code the array's own storage or a zeroed copy of
 * equal size; the element kind is set last and only when bytes were obtained, so an empty view
 * keeps kElementNone.
 */
#include "runtime/script/TypedArrayOutArg.h"

#include "runtime/script/ScriptValue.h"
#include "runtime/script/TypedArraySupport.h"
#include "runtime/script/ValueConversions.h"

namespace ostrel {

TypedArrayOutArg::TypedArrayOutArg(JSContextRef ctx, JSValueRef value)
    : TypedArrayView(ctx)
{
    int type = jsTypedArrayType(ctx, value);
    if (type == kTypedArrayNone)
        return;
    if (hasNativeTypedArrays)
        takeArrayBytes(value, type);
    else
        takeZeroedCopy(value, jsValueToUint(ctx, ScriptValue {ctx, value}.getProperty("byteLength").value), false);
    // Bytes of an ArrayBuffer are written as Uint8.
    if (bytes())
        setElementKind(type == kTypedArrayArrayBuffer ? std::uint8_t(kElementUint8) : elementKindOfType(type));
}

} // namespace ostrel
