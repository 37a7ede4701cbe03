#pragma once

// The readable form the SDK writes dictionaries and arrays in when it logs them: one
// entry per line, tab-indented, texts as they are (no quotes, no escapes), the last
// entry without its comma.
//
//   {                 [
//   	key : value,     	element,
//   	other : 2        	element
//   }                 ]

#include "sdk/channel/core/state/Value.h"

#include <string>

namespace ostrel::channel {

// Objects and arrays as above, nested ones the same way; strings as they are; numbers as
// the number's own text; true and false as 1 and 0; null as "<null>".
std::string readableDescription(const Value& value);

} // namespace ostrel::channel
