#include "runtime/script/ScriptObjectProxy.h"

namespace ostrel {

ScriptObjectProxy* ScriptObjectProxy::create(JSContextRef ctx, JSObjectRef object)
{
    return new ScriptObjectProxy(ctx, object);
}

} // namespace ostrel
