#pragma once

// A Uint8Array, Uint8ClampedArray or plain array that native code fills.
// A typed array gives its storage (from system version 10 on) or a zeroed
// copy written back when the view goes; a plain array of n elements gives n
// zeroed bytes written back as numbers element by element. Anything else is
// an empty view. Lifetime rules in TypedArrayView.

#include "runtime/script/TypedArrayView.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>

namespace ostrel {

class Uint8ArrayArg : public TypedArrayView {
public:
    Uint8ArrayArg(JSContextRef ctx, JSValueRef value);

    std::uint8_t* data() const { return static_cast<std::uint8_t*>(bytes()); }
    using TypedArrayView::isPlainArray;
};

} // namespace ostrel
