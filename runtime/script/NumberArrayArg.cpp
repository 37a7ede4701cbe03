/*
 * Builds the view in one of two ways: matching typed arrays go through takeArrayBytes, and values
 * that are no typed array are converted into a copy the view adopts. Typed arrays of another
 * element kind match neither branch and leave it empty.
 */
#include "runtime/script/NumberArrayArg.h"

#include "runtime/script/TypedArraySupport.h"

#include <cstdint>
#include <type_traits>

namespace ostrel {

template<typename Element, ElementKind Kind>
NumberArrayArg<Element, Kind>::NumberArrayArg(JSContextRef ctx, JSValueRef value)
    : TypedArrayView(ctx)
{
    static_assert(sizeof(Element) == 4, "plain arrays are copied as 32-bit words");
    int type = jsTypedArrayType(ctx, value);
    if (elementKindOfType(type) == Kind) {
        takeArrayBytes(value, type);
    } else if (type == kTypedArrayNone) {
        std::size_t byteLength = 0;
        void* copy = copyPlainArrayAs32(ctx, value, std::is_floating_point_v<Element>, &byteLength);
        adoptCopy(copy, byteLength);
    }
    if (bytes())
        setElementKind(Kind);
}

// The header declares these extern, so users link against the code made here; another element type
// needs a line in both places.
template class NumberArrayArg<std::int32_t, kElementInt32>;
template class NumberArrayArg<float, kElementFloat32>;

} // namespace ostrel
