#pragma once

// Variant <-> script value. Buffer Variants become typed arrays over the same
// bytes when borrowed, copies when owned; typed arrays read back borrow the
// script's storage (from system version 10 on), valid only until script runs
// again.

#include "runtime/script/Variant.h"

#include <JavaScriptCore/JavaScript.h>

namespace ostrel {

JSValueRef variantToJSValue(JSContextRef ctx, const Variant& variant);
Variant jsValueToVariant(JSContextRef ctx, JSValueRef value);
// `kind` is a Variant::Kind requested by the caller (Auto detects).
Variant jsValueToVariantAs(JSContextRef ctx, JSValueRef value, std::uint32_t kind);

} // namespace ostrel
