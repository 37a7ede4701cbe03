/*
 * Wraps the JavaScriptCore calls for properties, calls, construction, text and arrays, so that a
 * script exception becomes a null, false or empty answer for native code. A ScriptValue pairs a
 * context with a value; a failed step answers the same context with a null value, and a property
 * access on that fails in turn. Property errors are printed here, while call errors go to the
 * caller's exceptionSlot when there is one and are printed otherwise. The overloads that take a
 * const char* name make a temporary string and forward to those that take a JSStringRef.
 */
#include "runtime/script/ScriptValue.h"

#include "runtime/script/JSValueArray.h"
#include "runtime/script/NativeObjectHooks.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptException.h"
#include "runtime/script/ValueConversions.h"

#include <cstdio>

namespace ostrel {

namespace {

// Primitives are boxed as script would; undefined and null throw.
JSObjectRef toObject(JSContextRef ctx, JSValueRef value, JSValueRef* exception)
{
    // A null value has no script exception to go with it, so the callers get a null object and a
    // null exception, and report prints its message alone.
    if (!value) {
        *exception = nullptr;
        return nullptr;
    }
    if (jsValueIsObject(ctx, value))
        return const_cast<JSObjectRef>(value);
    return JSValueToObject(ctx, value, exception);
}

// Writes the message to standard output and the exception after it. With no exception to print,
// the output is flushed here, so the line does not wait in the buffer.
void report(JSContextRef ctx, const char* message, JSValueRef exception)
{
    std::puts(message);
    if (exception)
        printJSException(ctx, exception);
    else
        std::fflush(stdout);
}

// Owns a JSStringRef for the length of a scope, so the string is released on every way out.
// Copying is deleted because two owners would release the same string twice.
class NameString {
public:
    explicit NameString(const char* name)
        : m_string(JSStringCreateWithUTF8CString(name ? name : ""))
    {
    }
    ~NameString() { JSStringRelease(m_string); }
    NameString(const NameString&) = delete;
    NameString& operator=(const NameString&) = delete;
    JSStringRef get() const { return m_string; }

private:
    JSStringRef m_string;
};

// Turns the outcome of a call into a ScriptValue, with the exception taking precedence over the
// result. The slot is written only when there is an exception, so a caller must set it to null
// beforehand to tell the outcomes apart.
ScriptValue finishCall(JSContextRef ctx, JSValueRef result, JSValueRef exception, JSValueRef* exceptionSlot)
{
    if (exception) {
        if (exceptionSlot)
            *exceptionSlot = exception;
        else
            printJSException(ctx, exception);
        return {ctx, nullptr};
    }
    return {ctx, result};
}

} // namespace

JSObjectRef ScriptValue::asObject() const
{
    return jsValueAsObject(context, value);
}

ScriptValue ScriptValue::getProperty(JSStringRef name) const
{
    JSValueRef exception = nullptr;
    JSObjectRef object = toObject(context, value, &exception);
    JSValueRef result = object ? JSObjectGetProperty(context, object, name, &exception) : nullptr;
    // Both tests are needed: a failed toObject leaves no result, and a getter that throws sets the
    // exception.
    if (!result || exception) {
        report(context, "Failed to get property", exception);
        return {context, nullptr};
    }
    return {context, result};
}

ScriptValue ScriptValue::getProperty(const char* name) const
{
    NameString string(name);
    return getProperty(string.get());
}

ScriptValue ScriptValue::getPropertyAtIndex(unsigned index) const
{
    JSValueRef exception = nullptr;
    JSObjectRef object = toObject(context, value, &exception);
    JSValueRef result = object ? JSObjectGetPropertyAtIndex(context, object, index, &exception) : nullptr;
    if (!result || exception) {
        report(context, "Failed to get property", exception);
        return {context, nullptr};
    }
    return {context, result};
}

// Shared by the plain and the hidden setters, which differ only in the attributes: DontEnum keeps
// a property out of for-in loops and Object.keys. A null newValue is stored as undefined.
static bool setWithAttributes(const ScriptValue& target, JSStringRef name, JSValueRef newValue,
                              JSPropertyAttributes attributes)
{
    JSValueRef exception = nullptr;
    JSObjectRef object = toObject(target.context, target.value, &exception);
    // For a primitive target the property is set on the temporary box, so setting one on the
    // number 5 can answer true and leave the number as it was.
    if (object)
        JSObjectSetProperty(target.context, object, name, newValue ? newValue : JSValueMakeUndefined(target.context),
                            attributes, &exception);
    if (!object || exception) {
        report(target.context, "Failed to set property", exception);
        return false;
    }
    return true;
}

bool ScriptValue::setProperty(JSStringRef name, JSValueRef newValue) const
{
    return setWithAttributes(*this, name, newValue, kJSPropertyAttributeNone);
}

bool ScriptValue::setProperty(const char* name, JSValueRef newValue) const
{
    NameString string(name);
    return setProperty(string.get(), newValue);
}

bool ScriptValue::setHiddenProperty(JSStringRef name, JSValueRef newValue) const
{
    return setWithAttributes(*this, name, newValue, kJSPropertyAttributeDontEnum);
}

bool ScriptValue::setHiddenProperty(const char* name, JSValueRef newValue) const
{
    NameString string(name);
    return setHiddenProperty(string.get(), newValue);
}

bool ScriptValue::setPropertyAtIndex(unsigned index, JSValueRef newValue) const
{
    JSValueRef exception = nullptr;
    JSObjectRef object = toObject(context, value, &exception);
    if (object)
        JSObjectSetPropertyAtIndex(context, object, index, newValue ? newValue : JSValueMakeUndefined(context),
                                   &exception);
    if (!object || exception) {
        report(context, "Failed to set property", exception);
        return false;
    }
    return true;
}

ScriptValue ScriptValue::callAsFunction(JSObjectRef thisObject, std::size_t count, const JSValueRef* values,
                                        JSValueRef* exceptionSlot) const
{
    JSObjectRef function = asObject();
    // A value that is not a function, or a refusal by the engine, gives a null value with nothing
    // printed and the slot unwritten. The function test comes first, so the engine is asked only
    // when there is something to run.
    if (!function || !JSObjectIsFunction(context, function) || !ScriptEngine::mayRunScript(context))
        return {context, nullptr};
    JSValueRef exception = nullptr;
    JSValueRef result = nullptr;
    {
        ScriptEngine::Entry entry;
        result = JSObjectCallAsFunction(context, function, thisObject, count, values, &exception);
    }
    return finishCall(context, result, exception, exceptionSlot);
}

ScriptValue ScriptValue::callMethod(JSStringRef name, std::size_t count, const JSValueRef* values,
                                    JSValueRef* exceptionSlot) const
{
    JSObjectRef object = asObject();
    if (!object)
        return {context, nullptr};
    JSValueRef exception = nullptr;
    JSValueRef method = JSObjectGetProperty(context, object, name, &exception);
    // A getter that throws is treated as if the call itself had thrown: into the slot, or printed
    // without one.
    if (exception)
        return finishCall(context, nullptr, exception, exceptionSlot);
    // The object goes along as this. A missing property arrives as undefined and is stopped by the
    // function test in callAsFunction.
    return ScriptValue {context, method}.callAsFunction(object, count, values, exceptionSlot);
}

ScriptValue ScriptValue::callMethod(const char* name, std::size_t count, const JSValueRef* values,
                                    JSValueRef* exceptionSlot) const
{
    NameString string(name);
    return callMethod(string.get(), count, values, exceptionSlot);
}

ScriptValue ScriptValue::callAsConstructor(std::size_t count, const JSValueRef* values, JSValueRef* exceptionSlot) const
{
    JSObjectRef constructor = asObject();
    // A value that cannot be used with new gives a null value, and the slot stays as it was.
    if (!constructor || !JSObjectIsConstructor(context, constructor))
        return {context, nullptr};
    JSValueRef exception = nullptr;
    JSValueRef result = JSObjectCallAsConstructor(context, constructor, count, values, &exception);
    return finishCall(context, result, exception, exceptionSlot);
}

std::string ScriptValue::toStdString() const
{
    // A null value is not handed to the engine; it reads the same as script's own undefined.
    if (!value)
        return "undefined";
    JSValueRef exception = nullptr;
    // The conversion can run a toString written in script, and it throws for a Symbol. A failure
    // gives an empty string, which looks the same as converting empty text. The copy belongs to
    // this method, so both paths release it.
    JSStringRef string = JSValueToStringCopy(context, value, &exception);
    if (!string || exception) {
        report(context, "Failed toString", exception);
        if (string)
            JSStringRelease(string);
        return {};
    }
    std::string text = jsStringToStdString(string);
    JSStringRelease(string);
    return text;
}

JSObjectRef makeScriptArray(JSContextRef ctx, std::size_t count, const JSValueRef* values)
{
    JSValueRef exception = nullptr;
    JSObjectRef array = JSObjectMakeArray(ctx, count, values, &exception);
    printJSExceptionIfAny(ctx, exception);
    // The exception decides the answer, so a caller needs to test only for null.
    return exception ? nullptr : array;
}

JSObjectRef makeJSStringArray(JSContextRef ctx, const std::vector<std::string>& texts)
{
    JSValueArray values(ctx, texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        values.set(i, makeScriptString(ctx, texts[i]));
    JSValueRef exception = nullptr;
    JSObjectRef array = JSObjectMakeArray(ctx, values.size(), values.data(), &exception);
    if (exception)
        report(ctx, "Failed to make array.", exception);
    return array;
}

// Lays the pairs out flat, object i at 2 * i and its id at 2 * i + 1: two objects with ids 7 and 9
// give [first, 7, second, 9]. Both inputs must hold count entries. Each entry is released once, so
// an object listed twice is released twice.
JSObjectRef makeJSObjectIdArray(JSContextRef ctx, std::size_t count, BoundObject* const* objects,
                                const std::int32_t* ids)
{
    JSValueArray values(ctx, count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        values.set(2 * i, nativeObjectToScriptValue(ctx, objects[i]));
        // The release comes after the conversion, which still needs the object.
        releaseNativeObject(objects[i]);
        values.set(2 * i + 1, jsValueFromDouble(ctx, ids[i]));
    }
    JSValueRef exception = nullptr;
    JSObjectRef array = JSObjectMakeArray(ctx, values.size(), values.data(), &exception);
    if (exception)
        report(ctx, "Failed to make array.", exception);
    return array;
}

JSValueRef makeJSString(JSContextRef ctx, const char* text)
{
    return makeScriptString(ctx, text ? text : "");
}

// Null means that the read failed and was printed. A missing property is no failure: it gives the
// script value undefined, which is not a null pointer.
JSValueRef getPropertyByName(JSContextRef ctx, JSValueRef object, const char* name)
{
    return ScriptValue {ctx, object}.getProperty(name).value;
}

bool setPropertyByName(JSContextRef ctx, JSValueRef object, const char* name, JSValueRef value)
{
    return ScriptValue {ctx, object}.setProperty(name, value);
}

// A null from jsArg gives the same text as an undefined passed by script, so the result does not
// tell the two apart.
std::string jsArgToString(JSContextRef ctx, std::size_t count, const JSValueRef arguments[], std::size_t index)
{
    JSValueRef value = jsArg(count, arguments, index);
    return value ? ScriptValue {ctx, value}.toStdString() : std::string("undefined");
}

} // namespace ostrel
