#pragma once

// A reply's JSON value kept as the SDK's Foundation-like value, for pages that hold the
// server's dictionaries as they came and read them with Foundation's rules.

#include "sdk/channel/core/Value.h"

#include <rapidjson/document.h>

namespace ostrel::channel {

Value valueFromReply(const rapidjson::Value& reply);

} // namespace ostrel::channel
