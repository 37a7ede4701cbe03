#pragma once

// View of a typed-array or ArrayBuffer argument for the length of one
// binding callback; lifetime rules in TypedArrayView.

#include "runtime/script/TypedArrayView.h"

#include <JavaScriptCore/JavaScript.h>

namespace ostrel {

class TypedArrayArg : public TypedArrayView {
public:
    TypedArrayArg(JSContextRef ctx, JSValueRef value);
};

} // namespace ostrel
