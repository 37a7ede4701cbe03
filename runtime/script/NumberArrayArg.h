#pragma once

// A typed-array argument of one 32-bit element type, or a plain array of
// numbers converted to that type (NaN as 0). Anything else gives an empty
// view. Lifetime rules in TypedArrayView.

#include "runtime/script/TypedArrayView.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>

namespace ostrel {

// Instantiated for Int32ArrayArg and Float32ArrayArg only.
template<typename Element, ElementKind Kind>
class NumberArrayArg : public TypedArrayView {
public:
    NumberArrayArg(JSContextRef ctx, JSValueRef value);

    const Element* data() const { return static_cast<const Element*>(bytes()); }
    std::size_t count() const { return byteLength() / sizeof(Element); }
};

extern template class NumberArrayArg<std::int32_t, kElementInt32>;
extern template class NumberArrayArg<float, kElementFloat32>;

} // namespace ostrel
