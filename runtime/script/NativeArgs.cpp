/*
 * Reads call arguments by index and builds results in the same context. Reads go through at(), so
 * an index past the end yields a null pointer, which text and object handle themselves and the
 * numeric and flag readers pass on to the shared conversions. The argument array is borrowed and
 * must outlive this object.
 */
#include "runtime/script/NativeArgs.h"

#include "runtime/script/BoundObject.h"
#include "runtime/script/ScriptException.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/ValueConversions.h"

namespace ostrel {

namespace {

// UTF-16 units the UTF-8 text stands for: one per sequence, two for a four-byte one.
std::size_t utf16Units(const std::string& text)
{
    std::size_t units = 0;
    for (unsigned char byte : text) {
        // Continuation bytes (10xxxxxx) add nothing, and a lead byte from 0xF0 up stands for a
        // surrogate pair. The bytes C3 A9 F0 9F 98 80 count 1 + 2 = 3 units.
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

} // namespace

bool NativeArgs::isAbsent(std::size_t i) const
{
    JSValueRef value = at(i);
    return !value || JSValueIsUndefined(m_ctx, value) || JSValueIsNull(m_ctx, value);
}

// The engine's own UTF-8 copy is one pass for 8-bit strings but stops at a lone surrogate; a
// text that came out short takes the lenient conversion instead, so the result is always the
// whole string.
std::string NativeArgs::text(std::size_t i) const
{
    JSValueRef value = at(i);
    // Matches what script's own string conversion gives for undefined; callers that want another
    // default test isAbsent first.
    if (!value)
        return "undefined";
    JSValueRef exception = nullptr;
    JSStringRef string = JSValueToStringCopy(m_ctx, value, &exception);
    if (!string || exception) {
        if (string)
            JSStringRelease(string);
        // A throwing toString ends here: the exception is printed and the caller gets an empty
        // text.
        printJSExceptionIfAny(m_ctx, exception);
        return {};
    }
    std::string text;
    if (std::size_t units = JSStringGetLength(string)) {
        text.resize(JSStringGetMaximumUTF8CStringSize(string));
        std::size_t written = JSStringGetUTF8CString(string, text.data(), text.size());
        // The count written includes the terminating zero, which std::string must not hold as
        // text; 0 means nothing was written.
        text.resize(written ? written - 1 : 0);
        // Fewer units than the script string has means the copy stopped early, so the text is
        // converted again from the start.
        if (utf16Units(text) != units)
            text = jsStringToStdString(string);
    }
    JSStringRelease(string);
    return text;
}

std::int32_t NativeArgs::i32(std::size_t i) const
{
    return jsValueToInt(m_ctx, at(i));
}

std::uint32_t NativeArgs::u32(std::size_t i) const
{
    return jsValueToUint(m_ctx, at(i));
}

double NativeArgs::number(std::size_t i) const
{
    return jsValueToDouble(m_ctx, at(i));
}

float NativeArgs::f32(std::size_t i) const
{
    double d = number(i);
    // Only NaN differs from itself, so this test is what turns it into 0.
    return d == d ? static_cast<float>(d) : 0.0f;
}

bool NativeArgs::flag(std::size_t i) const
{
    return jsValueToBool(m_ctx, at(i));
}

ObjectRef<BoundObject> NativeArgs::object(std::size_t i) const
{
    JSValueRef value = at(i);
    return value ? toNativeObject(m_ctx, value) : ObjectRef<BoundObject>();
}

JSValueRef NativeArgs::makeString(const std::string& text) const
{
    return makeScriptString(m_ctx, text);
}

JSValueRef NativeArgs::makeNumber(double value) const
{
    return jsValueFromDouble(m_ctx, value);
}

JSValueRef NativeArgs::makeOptionalString(const std::optional<std::string>& text) const
{
    return text ? makeScriptString(m_ctx, *text) : JSValueMakeNull(m_ctx);
}

JSValueRef NativeArgs::makeObject(BoundObject* object, JSValueRef whenNull) const
{
    if (!object)
        return whenNull;
    JSObjectRef value = toScriptValue(m_ctx, object);
    return value ? value : whenNull;
}

std::size_t rgbaByteLength(std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // The sides are widened before multiplying: 30000 x 20000 x 4 is 2400000000, too large for a
    // signed 32-bit result.
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

} // namespace ostrel
