#pragma once

// The pattern by which a native class is declared to script: a script class
// made once per process from static value and function tables, a constructor
// object set on the target (usually ostrel_native) under the class name, and
// plain objects that carry only functions.

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>

namespace ostrel {

struct ScriptFunctionEntry {
    const char* name;
    JSObjectCallAsFunctionCallback callback;
};

// `values` and `functions` end with an empty entry (either may be null);
// `finalize` is the common finalizer of bound classes. The class is kept for
// the life of the process.
JSClassRef makeScriptClass(const char* name, const JSStaticValue* values, const JSStaticFunction* functions,
                           JSObjectFinalizeCallback finalize, JSClassRef parent = nullptr);
// Makes the constructor object of `jsClass` and sets it on `target` under
// `name` (attributes none). Returns the constructor.
JSObjectRef makeClassConstructor(JSContextRef ctx, JSObjectRef target, JSClassRef jsClass, const char* name,
                                 JSObjectCallAsConstructorCallback construct);
// The construct callback of classes script may not construct: throws
// "TypeError: function is not a constructor" and makes no object.
JSObjectRef illegalConstructor(JSContextRef ctx, JSObjectRef constructor, size_t argumentCount,
                               const JSValueRef arguments[], JSValueRef* exception);
// Sets one native function per entry on `target` (attributes none).
void defineFunctionTable(JSContextRef ctx, JSObjectRef target, const ScriptFunctionEntry* table, std::size_t count);

} // namespace ostrel
