#pragma once

// A typed-array argument that native code fills. From system version 10 on
// the bytes are the script's storage; before, they are a zeroed copy written
// back into the array when the view goes. Lifetime rules in TypedArrayView.

#include "runtime/script/TypedArrayView.h"

#include <JavaScriptCore/JavaScript.h>

namespace ostrel {

class TypedArrayOutArg : public TypedArrayView {
public:
    TypedArrayOutArg(JSContextRef ctx, JSValueRef value);
    // Copies the bytes into the target array (old path); the destructor
    // does this too.
    using TypedArrayView::writeBack;
};

} // namespace ostrel
