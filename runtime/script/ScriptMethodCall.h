#pragma once

// Calls from native code into script with Variant arguments. Exceptions never
// come back to the caller: they go to the uncaught-exception report that the
// engine installs, and the caller gets the converted null result.

#include "runtime/script/Variant.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>

namespace ostrel {

class BoundObject;

// The method `name` of the target's script object called with it as this.
// Undefined, running nothing, when the target has no script object or the
// property is not a function.
Variant callScriptMethod(BoundObject* target, std::uint32_t resultKind, const char* name, std::size_t count,
                         const Variant* arguments);
// The same with an interned property name (InternedNames.h).
Variant callScriptMethodById(BoundObject* target, std::uint32_t resultKind, int nameIndex, std::size_t count,
                             const Variant* arguments);
// Converts the arguments, calls `function` and converts the result.
Variant callScriptFunction(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, std::uint32_t resultKind,
                           std::size_t count, const Variant* arguments);

using UncaughtExceptionHandler = void (*)(JSContextRef ctx, JSValueRef exception);
// The engine's report; without one, exceptions are printed to standard output.
void setUncaughtExceptionHandler(UncaughtExceptionHandler handler);
void reportScriptException(JSContextRef ctx, JSValueRef exception);

} // namespace ostrel
