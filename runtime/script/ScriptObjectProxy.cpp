/*
 * Wraps a plain script object in a new proxy, returned in an ObjectRef.
 */
#include "runtime/script/ScriptObjectProxy.h"

namespace ostrel {

ObjectRef<ScriptObjectProxy> ScriptObjectProxy::create(JSContextRef ctx, JSObjectRef object)
{
    return ObjectRef<ScriptObjectProxy>(new ScriptObjectProxy(ctx, object));
}

} // namespace ostrel
