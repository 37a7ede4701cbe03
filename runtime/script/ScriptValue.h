#pragma once

// A (context, value) pair with the property and call helpers every binding
// uses. Failures never escape: they print the message and the exception to
// standard output and give a null value, and the caller carries on.

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

class BoundObject;

struct ScriptValue {
    JSContextRef context = nullptr;
    JSValueRef value = nullptr;

    bool isNull() const { return value == nullptr; }
    JSObjectRef asObject() const;

    // A null result prints "Failed to get property" and the exception.
    ScriptValue getProperty(JSStringRef name) const;
    ScriptValue getProperty(const char* name) const;
    ScriptValue getPropertyAtIndex(unsigned index) const;
    // An exception prints "Failed to set property" and the exception.
    bool setProperty(JSStringRef name, JSValueRef newValue) const;
    bool setProperty(const char* name, JSValueRef newValue) const;
    // The same with DontEnum.
    bool setHiddenProperty(JSStringRef name, JSValueRef newValue) const;
    bool setHiddenProperty(const char* name, JSValueRef newValue) const;
    bool setPropertyAtIndex(unsigned index, JSValueRef newValue) const;

    // An exception goes to `exceptionSlot` when given, else it is printed.
    ScriptValue callAsFunction(JSObjectRef thisObject, std::size_t count, const JSValueRef* values,
                               JSValueRef* exceptionSlot = nullptr) const;
    // The named property called with this value as this, when it is a
    // function; a null result otherwise.
    ScriptValue callMethod(JSStringRef name, std::size_t count, const JSValueRef* values,
                           JSValueRef* exceptionSlot = nullptr) const;
    ScriptValue callMethod(const char* name, std::size_t count, const JSValueRef* values,
                           JSValueRef* exceptionSlot = nullptr) const;
    ScriptValue callAsConstructor(std::size_t count, const JSValueRef* values,
                                  JSValueRef* exceptionSlot = nullptr) const;

    // The engine's string conversion as UTF-8; on an exception "Failed
    // toString", the exception, and the empty text.
    std::string toStdString() const;
};

// Null and a printed exception on failure.
JSObjectRef makeScriptArray(JSContextRef ctx, std::size_t count, const JSValueRef* values);
// On failure prints "Failed to make array." and the exception.
JSObjectRef makeJSStringArray(JSContextRef ctx, const std::vector<std::string>& texts);
// [object 0, id 0, object 1, id 1, ...]; takes over one reference of each
// non-null object.
JSObjectRef makeJSObjectIdArray(JSContextRef ctx, std::size_t count, BoundObject* const* objects,
                                const std::int32_t* ids);

JSValueRef makeJSString(JSContextRef ctx, const char* text);
JSValueRef getPropertyByName(JSContextRef ctx, JSValueRef object, const char* name);
bool setPropertyByName(JSContextRef ctx, JSValueRef object, const char* name, JSValueRef value);
// Argument `index` of a callback, or null (no value) beyond the count.
inline JSValueRef jsArg(std::size_t count, const JSValueRef arguments[], std::size_t index)
{
    return index < count ? arguments[index] : nullptr;
}
// The argument's text; "undefined" when absent.
std::string jsArgToString(JSContextRef ctx, std::size_t count, const JSValueRef arguments[], std::size_t index);

} // namespace ostrel
