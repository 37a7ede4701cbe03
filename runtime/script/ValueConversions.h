#pragma once

// Conversions between script values and plain native values. Numbers,
// booleans and the immediates are read and written through the measured
// encoding (ValueEncoding.h); only engine cells, or every value when the
// encoding check failed, go through the engine. A null JSValueRef (an absent
// argument) reads as null.

#include "platform/foundation/SaturatingCast.h"
#include "runtime/script/ValueEncoding.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

// Truncates toward zero; NaN gives 0 and values beyond +-2^63 saturate, so no
// input is undefined behaviour.
inline std::int64_t doubleToInt64Saturated(double d)
{
    return platform::saturatingCast<std::int64_t>(d);
}
// The 64-bit truncation taken modulo 2^32.
inline std::uint32_t doubleToUint32(double d)
{
    return static_cast<std::uint32_t>(doubleToInt64Saturated(d));
}
inline std::int32_t doubleToInt32(double d)
{
    return static_cast<std::int32_t>(doubleToUint32(d));
}

JSType jsValueType(JSContextRef ctx, JSValueRef value);
bool jsValueIsObject(JSContextRef ctx, JSValueRef value);
bool jsValueIsArray(JSContextRef ctx, JSValueRef value);
JSObjectRef jsValueAsObject(JSContextRef ctx, JSValueRef value);

double jsValueToDoubleSlow(JSContextRef ctx, JSValueRef value);
bool jsValueToBoolSlow(JSContextRef ctx, JSValueRef value);

inline JSValueRef jsValueFromDouble(JSContextRef ctx, double d)
{
    if (jsFastValues)
        return jsValueFromBits(jsBitsFromDouble(d));
    return JSValueMakeNumber(ctx, d);
}

inline double jsValueToDouble(JSContextRef ctx, JSValueRef value)
{
    if (jsFastValues) {
        std::uint64_t bits = jsValueBits(value);
        if (jsBitsAreNumber(bits))
            return jsBitsToDouble(bits);
        if (jsBitsAreImmediate(bits))
            return bits == kJsTrue ? 1.0 : 0.0;
    }
    return jsValueToDoubleSlow(ctx, value);
}

inline bool jsValueToBool(JSContextRef ctx, JSValueRef value)
{
    if (jsFastValues) {
        std::uint64_t bits = jsValueBits(value);
        if (jsBitsAreInt(bits))
            return static_cast<std::uint32_t>(bits) != 0;
        if (jsBitsAreNumber(bits)) {
            double d = jsBitsToDouble(bits);
            return d == d && d != 0.0;
        }
        if (jsBitsAreImmediate(bits))
            return bits == kJsTrue;
    }
    return jsValueToBoolSlow(ctx, value);
}

inline std::int32_t jsValueToInt(JSContextRef ctx, JSValueRef value)
{
    if (jsFastValues && jsBitsAreInt(jsValueBits(value)))
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(jsValueBits(value)));
    return doubleToInt32(jsValueToDouble(ctx, value));
}

inline std::uint32_t jsValueToUint(JSContextRef ctx, JSValueRef value)
{
    if (jsFastValues && jsBitsAreInt(jsValueBits(value)))
        return static_cast<std::uint32_t>(jsValueBits(value));
    return doubleToUint32(jsValueToDouble(ctx, value));
}

// Script string of all `length` UTF-8 bytes, NULs included, decoded as a browser decodes a text
// answer (a broken or cut-off sequence is U+FFFD); the caller releases it. Every native text
// that reaches script goes through here: nothing after a NUL byte may be lost on the way.
JSStringRef jsStringFromUtf8Bytes(const char* bytes, std::size_t length);
// UTF-8 text of a script string; empty for null.
std::string jsStringToStdString(JSStringRef string);
// A script string value of UTF-8 bytes.
JSValueRef makeScriptString(JSContextRef ctx, const char* bytes, std::size_t length);
inline JSValueRef makeScriptString(JSContextRef ctx, std::string_view text)
{
    return makeScriptString(ctx, text.data(), text.size());
}
// JSON text without indentation; on an exception the empty text, with the
// exception handed to `exception` when given, else printed.
std::string jsValueToJSONString(JSContextRef ctx, JSValueRef value, JSValueRef* exception = nullptr);

} // namespace ostrel
