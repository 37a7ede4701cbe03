#pragma once

// An Int32Array argument, or a plain array of numbers converted to 32-bit
// integers (NaN as 0).

#include "runtime/script/NumberArrayArg.h"

#include <cstdint>

namespace ostrel {

using Int32ArrayArg = NumberArrayArg<std::int32_t, kElementInt32>;

} // namespace ostrel
