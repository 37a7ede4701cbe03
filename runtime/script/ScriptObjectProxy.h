#pragma once

// The proxy of a plain script object (such as ostrel_native, through which
// native code calls the script handlers).

#include "runtime/script/ObjectRef.h"
#include "runtime/script/ScriptProxy.h"

namespace ostrel {

class ScriptObjectProxy final : public ScriptProxy {
public:
    // Use toNativeObject, which reuses the value's proxy, rather than making a
    // second one.
    static ObjectRef<ScriptObjectProxy> create(JSContextRef ctx, JSObjectRef object);

private:
    ScriptObjectProxy(JSContextRef ctx, JSObjectRef object)
        : ScriptProxy(ctx, object)
    {
    }
};

} // namespace ostrel
