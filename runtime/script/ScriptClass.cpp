/*
 * Wraps the JavaScriptCore C API calls that declare native classes and functions to script. A
 * class made from static tables is handed to the constructor maker, which can also publish the
 * constructor on a target object. Functions that need no class are set on a target straight from a
 * table.
 */
#include "runtime/script/ScriptClass.h"

#include "runtime/script/ScriptValue.h"
#include "runtime/script/ValueConversions.h"

namespace ostrel {

JSClassRef makeScriptClass(const char* name, const JSStaticValue* values, const JSStaticFunction* functions,
                           JSObjectFinalizeCallback finalize, JSClassRef parent)
{
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = name;
    definition.parentClass = parent;
    definition.staticValues = values;
    definition.staticFunctions = functions;
    definition.finalize = finalize;
    // The reference JSClassCreate returns passes to the caller; nothing here releases it.
    return JSClassCreate(&definition);
}

JSObjectRef makeClassConstructor(JSContextRef ctx, JSObjectRef target, JSClassRef jsClass, const char* name,
                                 JSObjectCallAsConstructorCallback construct)
{
    JSObjectRef constructor = JSObjectMakeConstructor(ctx, jsClass, construct);
    // Without a target or a name the constructor is just returned, unpublished.
    if (target && name)
        ScriptValue {ctx, target}.setProperty(name, constructor);
    return constructor;
}

JSObjectRef illegalConstructor(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[], JSValueRef* exception)
{
    if (exception)
        *exception = makeScriptString(ctx, "TypeError: function is not a constructor");
    return nullptr;
}

void defineFunctionTable(JSContextRef ctx, JSObjectRef target, const ScriptFunctionEntry* table, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        JSStringRef name = JSStringCreateWithUTF8CString(table[i].name);
        JSObjectRef function = JSObjectMakeFunctionWithCallback(ctx, name, table[i].callback);
        ScriptValue {ctx, target}.setProperty(name, function);
        // Balances the create above; each round owns one name string.
        JSStringRelease(name);
    }
}

} // namespace ostrel
