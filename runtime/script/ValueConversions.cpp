/*
 * Does the conversions that the header's inline fast paths cannot settle from a value's bits, and
 * carries text between UTF-8 and engine strings. Type questions test the bits first and ask the
 * engine about cells, or about every value when jsFastValues is false. An exception from a number
 * or JSON conversion is printed, or handed out where a slot is given, and the caller gets a plain
 * fallback value.
 */
#include "runtime/script/ValueConversions.h"

#include "runtime/core/Utf8.h"
#include "runtime/script/ScriptException.h"
#include "runtime/script/TypedArraySupport.h"

#include <cmath>
#include <cstring>

namespace ostrel {

double jsValueToDoubleSlow(JSContextRef ctx, JSValueRef value)
{
    if (!value)
        return 0;
    if (JSValueIsNumber(ctx, value))
        return JSValueToNumber(ctx, value, nullptr);
    // Null, undefined and symbols give 0 here without JSValueToNumber, which would make undefined
    // NaN and throw for a symbol.
    if (!JSValueIsObject(ctx, value) && !JSValueIsString(ctx, value))
        return JSValueIsBoolean(ctx, value) && JSValueToBoolean(ctx, value) ? 1.0 : 0.0;
    JSValueRef exception = nullptr;
    // May run script such as an object's valueOf, so it can throw; the NaN returned then becomes 0
    // in the integer conversions.
    double d = JSValueToNumber(ctx, value, &exception);
    if (exception) {
        printJSException(ctx, exception);
        return std::nan("");
    }
    return d;
}

bool jsValueToBoolSlow(JSContextRef ctx, JSValueRef value)
{
    return value && JSValueToBoolean(ctx, value);
}

JSType jsValueType(JSContextRef ctx, JSValueRef value)
{
    std::uint64_t bits = jsValueBits(value);
    if (!jsFastValues || !jsBitsAreImmediate(bits)) {
        if (jsFastValues && jsBitsAreNumber(bits))
            return kJSTypeNumber;
        return value ? JSValueGetType(ctx, value) : kJSTypeNull;
    }
    switch (bits) {
    case 0:
    case kJsNull:
        return kJSTypeNull;
    case kJsFalse:
    case kJsTrue:
        return kJSTypeBoolean;
    default:
        return kJSTypeUndefined;
    }
}

bool jsValueIsObject(JSContextRef ctx, JSValueRef value)
{
    if (jsFastValues) {
        std::uint64_t bits = jsValueBits(value);
        if (jsBitsAreNumber(bits) || jsBitsAreImmediate(bits))
            return false;
    }
    return value && JSValueIsObject(ctx, value);
}

JSObjectRef jsValueAsObject(JSContextRef ctx, JSValueRef value)
{
    return jsValueIsObject(ctx, value) ? const_cast<JSObjectRef>(value) : nullptr;
}

bool jsValueIsArray(JSContextRef ctx, JSValueRef value)
{
    if (!jsValueIsObject(ctx, value))
        return false;
    if (hasNativeIsArray)
        return JSValueIsArray(ctx, value);
    // Made once and kept for the life of the process, so it is not released.
    static JSStringRef arrayName = JSStringCreateWithUTF8CString("Array");
    JSObjectRef global = JSContextGetGlobalObject(ctx);
    JSValueRef constructor = JSObjectGetProperty(ctx, global, arrayName, nullptr);
    // Script can replace the global Array, so the value is checked before the cast.
    if (!jsValueIsObject(ctx, constructor))
        return false;
    JSValueRef exception = nullptr;
    // The test follows the prototype chain, so an array made under another global object does not
    // match.
    bool result = JSValueIsInstanceOfConstructor(ctx, value, const_cast<JSObjectRef>(constructor), &exception);
    printJSExceptionIfAny(ctx, exception);
    return result && !exception;
}

JSStringRef jsStringFromUtf8Bytes(const char* bytes, std::size_t length)
{
    // Short ASCII text, the common case, becomes an 8-bit engine string:
    // several times cheaper to make than the UTF-16 form.
    constexpr std::size_t kAsciiLimit = 256;
    if (bytes && length < kAsciiLimit) {
        std::size_t i = 0;
        // Subtracting 1 as unsigned lets one comparison check both ends: 0x01 to 0x7F pass, 0x80
        // gives 0x7F and fails, and NUL wraps to 0xFFFFFFFF and fails. NUL has to fail because the
        // C-string constructor below would stop at it.
        while (i < length && static_cast<unsigned char>(bytes[i]) - 1u < 0x7Fu)
            ++i;
        if (i == length) {
            char text[kAsciiLimit];
            std::memcpy(text, bytes, length);
            // The length is at most 255 here, which leaves room for the terminator.
            text[length] = 0;
            return JSStringCreateWithUTF8CString(text);
        }
    }
    std::size_t count = 0;
    std::unique_ptr<std::uint16_t[]> units;
    if (bytes && length)
        units = utf8ToUtf16Text(bytes, length, &count);
    static const JSChar empty = 0;
    return JSStringCreateWithCharacters(units ? reinterpret_cast<const JSChar*>(units.get()) : &empty, count);
}

std::string jsStringToStdString(JSStringRef string)
{
    if (!string)
        return {};
    std::size_t count = JSStringGetLength(string);
    if (!count)
        return {};
    std::size_t length = 0;
    auto utf8 = utf16ToUtf8Buffer(reinterpret_cast<const std::uint16_t*>(JSStringGetCharactersPtr(string)),
                                  static_cast<std::int64_t>(count), &length);
    return utf8 ? std::string(utf8.get(), length) : std::string();
}

JSValueRef makeScriptString(JSContextRef ctx, const char* bytes, std::size_t length)
{
    JSStringRef string = jsStringFromUtf8Bytes(bytes, length);
    JSValueRef value = JSValueMakeString(ctx, string);
    // The script value keeps the text alive by itself, so the local reference can go.
    JSStringRelease(string);
    return value;
}

std::string jsValueToJSONString(JSContextRef ctx, JSValueRef value, JSValueRef* exceptionSlot)
{
    if (!value)
        return {};
    JSValueRef exception = nullptr;
    JSStringRef json = JSValueCreateJSONString(ctx, value, 0, &exception);
    if (exception) {
        if (exceptionSlot)
            *exceptionSlot = exception;
        else
            printJSException(ctx, exception);
    }
    // Also reached without an exception: undefined and functions have no JSON form and give the
    // empty text.
    if (!json)
        return {};
    std::string text = jsStringToStdString(json);
    JSStringRelease(json);
    return text;
}

} // namespace ostrel
