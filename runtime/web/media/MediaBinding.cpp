/*
 * Hooks sound and video into script in two steps: the registry gets one installer, which adds both
 * classes when run.
 */
#include "runtime/web/media/MediaBinding.h"

#include "runtime/script/ScriptRegistry.h"

namespace ostrel {

void installMediaClasses(JSContextRef ctx, JSObjectRef ostrelNative)
{
    installNativeAudioClass(ctx, ostrelNative);
    installNativeVideoClass(ctx, ostrelNative);
}

void registerMediaClasses(ScriptRegistry& registry)
{
    registry.addClassInstaller("Media", installMediaClasses);
}

} // namespace ostrel
