/*
 * Gives native code writable bytes for a Uint8 or plain array; plainArrayLength returns 0 for
 * other untyped values, which leaves the view empty.
 */
#include "runtime/script/Uint8ArrayArg.h"

#include "runtime/script/ScriptValue.h"
#include "runtime/script/TypedArraySupport.h"
#include "runtime/script/ValueConversions.h"

namespace ostrel {

Uint8ArrayArg::Uint8ArrayArg(JSContextRef ctx, JSValueRef value)
    : TypedArrayView(ctx)
{
    int type = jsTypedArrayType(ctx, value);
    if (type == kTypedArrayUint8 || type == kTypedArrayUint8Clamped) {
        // Elements are one byte wide, so on the old path "length" doubles as the byte count.
        if (hasNativeTypedArrays)
            takeArrayBytes(value, type);
        else
            takeZeroedCopy(value, jsValueToUint(ctx, ScriptValue {ctx, value}.getProperty("length").value), false);
    } else if (type == kTypedArrayNone) {
        takeZeroedCopy(value, plainArrayLength(ctx, value), true);
    }
    if (bytes())
        setElementKind(kElementUint8);
}

} // namespace ostrel
