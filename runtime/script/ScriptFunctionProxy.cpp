/*
 * Lets native code hold a script function and call it later. A value is first looked up among the
 * existing proxies and gets a new one only if none is found; a call then runs in the proxy's own
 * context, not in one the caller supplies.
 */
#include "runtime/script/ScriptFunctionProxy.h"

#include "runtime/script/ObjectRef.h"
#include "runtime/script/ScriptMethodCall.h"
#include "runtime/script/ValueConversions.h"

namespace ostrel {

ObjectRef<ScriptFunctionProxy> ScriptFunctionProxy::create(JSContextRef ctx, JSObjectRef function)
{
    return ObjectRef<ScriptFunctionProxy>(new ScriptFunctionProxy(ctx, function));
}

Variant ScriptFunctionProxy::call(std::uint32_t resultKind, BoundObject* thisObject, std::size_t count,
                                  const Variant* arguments)
{
    JSObjectRef function = scriptObject();
    if (!function)
        return Variant::undefined();
    JSGlobalContextRef ctx = scriptContext();
    // The call may drop the last native reference to this proxy.
    auto hold = ObjectRef<ScriptFunctionProxy>::retained(this);
    JSObjectRef self = thisObject ? toScriptValue(ctx, thisObject) : nullptr;
    return callScriptFunction(ctx, function, self, resultKind, count, arguments);
}

ObjectRef<ScriptFunctionProxy> toScriptFunction(JSContextRef ctx, JSValueRef value)
{
    JSObjectRef function = jsValueAsObject(ctx, value);
    if (!function || !JSObjectIsFunction(ctx, function))
        return {};
    // The lookup yields the base type, so the cast is checked at run time: a proxy of another kind
    // becomes null here, and no second proxy is made for the same object.
    if (ScriptProxy* found = ScriptProxy::find(function))
        return ObjectRef<ScriptFunctionProxy>::retained(dynamic_cast<ScriptFunctionProxy*>(found));
    return ScriptFunctionProxy::create(ctx, function);
}

} // namespace ostrel
