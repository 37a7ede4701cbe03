#pragma once

// The proxy of a script function that native code keeps (a listener, a
// completion callback).

#include "runtime/script/ObjectRef.h"
#include "runtime/script/ScriptProxy.h"
#include "runtime/script/Variant.h"

#include <cstddef>
#include <cstdint>

namespace ostrel {

class ScriptFunctionProxy final : public ScriptProxy {
public:
    // Use toScriptFunction, which reuses the value's proxy, rather than making
    // a second one.
    static ObjectRef<ScriptFunctionProxy> create(JSContextRef ctx, JSObjectRef function);

    // Calls the function with `thisObject`'s script value as this (the
    // global object when null). `resultKind` is a Variant kind (Auto
    // detects, Ignore wants nothing). Undefined once the script value is
    // released; an exception goes to the uncaught-exception report.
    Variant call(std::uint32_t resultKind, BoundObject* thisObject, std::size_t count, const Variant* arguments);

private:
    ScriptFunctionProxy(JSContextRef ctx, JSObjectRef function)
        : ScriptProxy(ctx, function)
    {
    }
};

// The function's proxy; null when the value is not a function.
ObjectRef<ScriptFunctionProxy> toScriptFunction(JSContextRef ctx, JSValueRef value);

} // namespace ostrel
