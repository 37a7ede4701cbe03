/*
 * Stores one process-wide set of entry points and forwards to them, checking each pointer before
 * its call so values can be used before any are installed.
 */
#include "runtime/script/NativeObjectHooks.h"

#include "runtime/script/BoundObject.h"

namespace ostrel {

namespace {
NativeObjectHooks s_hooks;
}

void setNativeObjectHooks(const NativeObjectHooks& hooks)
{
    // Install the hooks before references are taken: a retain skipped earlier would later be
    // matched by a release that counts.
    s_hooks = hooks;
}

const NativeObjectHooks& nativeObjectHooks()
{
    return s_hooks;
}

void retainNativeObject(BoundObject* object)
{
    if (object && s_hooks.retain)
        s_hooks.retain(object);
}

void releaseNativeObject(BoundObject* object)
{
    if (object && s_hooks.release)
        s_hooks.release(object);
}

JSValueRef nativeObjectToScriptValue(JSContextRef ctx, BoundObject* object)
{
    JSValueRef value = object && s_hooks.toScriptValue ? s_hooks.toScriptValue(ctx, object) : nullptr;
    // One fallback covers a null object, a hook not installed and a hook that answers null.
    return value ? value : JSValueMakeNull(ctx);
}

ObjectRef<BoundObject> scriptValueToNativeObject(JSContextRef ctx, JSValueRef value)
{
    if (!value || !s_hooks.toNativeObject)
        return {};
    return s_hooks.toNativeObject(ctx, value);
}

} // namespace ostrel
