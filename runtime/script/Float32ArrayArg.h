#pragma once

// A Float32Array argument, or a plain array of numbers converted to 32-bit
// floats (NaN as 0).

#include "runtime/script/NumberArrayArg.h"

namespace ostrel {

using Float32ArrayArg = NumberArrayArg<float, kElementFloat32>;

} // namespace ostrel
