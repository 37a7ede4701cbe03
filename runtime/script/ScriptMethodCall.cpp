/*
 * Lets native code call script with Variant arguments and get a Variant back. The entry points
 * that take a name or an index share one lookup, which reads the property from the target's script
 * object and passes the function on, with that object as this, to callScriptFunction. There the
 * arguments are converted, the call is run and the result is converted to the kind asked for. An
 * exception from the lookup or the call goes to reportScriptException, which uses the process-wide
 * handler if one is set and prints otherwise.
 */
#include "runtime/script/ScriptMethodCall.h"

#include "runtime/script/BoundObject.h"
#include "runtime/script/InternedNames.h"
#include "runtime/script/JSValueArray.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptException.h"
#include "runtime/script/ValueConversions.h"
#include "runtime/script/VariantConversions.h"

namespace ostrel {

namespace {

UncaughtExceptionHandler s_uncaughtExceptionHandler = nullptr;

Variant callMethod(BoundObject* target, std::uint32_t resultKind, JSStringRef name, std::size_t count,
                   const Variant* arguments)
{
    JSObjectRef self = target ? target->scriptObject() : nullptr;
    // A ScriptProxy whose value was released has neither script object nor context, so its calls
    // must end here, before the context is used.
    if (!self || !name)
        return Variant::undefined();
    JSGlobalContextRef ctx = target->scriptContext();
    // A missing method is not an error: no report.
    JSValueRef exception = nullptr;
    JSValueRef property = JSObjectGetProperty(ctx, self, name, &exception);
    if (exception) {
        reportScriptException(ctx, exception);
        return Variant::undefined();
    }
    JSObjectRef function = jsValueAsObject(ctx, property);
    if (!function || !JSObjectIsFunction(ctx, function))
        return Variant::undefined();
    return callScriptFunction(ctx, function, self, resultKind, count, arguments);
}

} // namespace

Variant callScriptFunction(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, std::uint32_t resultKind,
                           std::size_t count, const Variant* arguments)
{
    // When the engine refuses to run script, the caller gets the same converted null as after an
    // exception.
    if (!ScriptEngine::mayRunScript(ctx))
        return resultKind == Variant::Ignore ? Variant::undefined()
                                             : jsValueToVariantAs(ctx, JSValueMakeNull(ctx), resultKind);
    JSValueArray values(ctx, count);
    for (std::size_t i = 0; i < count; ++i)
        values.set(i, variantToJSValue(ctx, arguments[i]));
    JSValueRef exception = nullptr;
    JSValueRef result = nullptr;
    {
        // The entry covers the call alone: it has ended before an exception is reported or the
        // result converted.
        ScriptEngine::Entry entry;
        result = JSObjectCallAsFunction(ctx, function, thisObject, count, values.data(), &exception);
    }
    if (exception) {
        reportScriptException(ctx, exception);
        result = nullptr;
    }
    if (resultKind == Variant::Ignore)
        return Variant::undefined();
    return jsValueToVariantAs(ctx, result ? result : JSValueMakeNull(ctx), resultKind);
}

Variant callScriptMethod(BoundObject* target, std::uint32_t resultKind, const char* name, std::size_t count,
                         const Variant* arguments)
{
    if (!name)
        return Variant::undefined();
    JSStringRef string = JSStringCreateWithUTF8CString(name);
    Variant result = callMethod(target, resultKind, string, count, arguments);
    // The string was created here and callMethod does not release it, so it is released once the
    // call is done.
    JSStringRelease(string);
    return result;
}

Variant callScriptMethodById(BoundObject* target, std::uint32_t resultKind, int nameIndex, std::size_t count,
                             const Variant* arguments)
{
    return callMethod(target, resultKind, internedName(nameIndex), count, arguments);
}

void setUncaughtExceptionHandler(UncaughtExceptionHandler handler)
{
    s_uncaughtExceptionHandler = handler;
}

void reportScriptException(JSContextRef ctx, JSValueRef exception)
{
    if (!exception)
        return;
    if (s_uncaughtExceptionHandler)
        s_uncaughtExceptionHandler(ctx, exception);
    else
        printJSException(ctx, exception);
}

} // namespace ostrel
