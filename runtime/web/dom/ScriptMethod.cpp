/*
 * Lets native code run a method of a wrapper's own script object, with that object as `this`. The
 * property is read at call time, so a replaced method takes effect at once.
 */
#include "runtime/web/dom/ScriptMethod.h"

#include "runtime/script/BoundObject.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptValue.h"

namespace ostrel {

void callOwnScriptMethod(BoundObject* object, const char* name)
{
    JSObjectRef scriptObject = object ? object->scriptObject() : nullptr;
    JSGlobalContextRef ctx = object ? object->scriptContext() : nullptr;
    if (!scriptObject || !ctx)
        return;
    ScriptValue self {ctx, scriptObject};
    ScriptValue method = self.getProperty(name);
    // The object test must precede JSObjectIsFunction, which takes an object, not a plain value.
    if (method.isNull() || !JSValueIsObject(ctx, method.value) || !JSObjectIsFunction(ctx, method.asObject()))
        return;
    JSValueRef exception = nullptr;
    method.callAsFunction(scriptObject, 0, nullptr, &exception);
    if (exception) {
        if (ScriptEngine* engine = ScriptEngine::fromContext(ctx))
            engine->reportUncaughtException(exception);
    }
}

} // namespace ostrel
