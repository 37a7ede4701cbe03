/*
 * Classifies a script value and loads a recognised array's bytes and element kind into the base
 * view.
 */
#include "runtime/script/TypedArrayArg.h"

#include "runtime/script/TypedArraySupport.h"

namespace ostrel {

TypedArrayArg::TypedArrayArg(JSContextRef ctx, JSValueRef value)
    : TypedArrayView(ctx)
{
    int type = jsTypedArrayType(ctx, value);
    if (type == kTypedArrayNone)
        return;
    takeArrayBytes(value, type);
    setElementKind(elementKindOfType(type));
}

} // namespace ostrel
