#pragma once

// The media part of ostrel_native: the classes "NativeAudio" and "NativeVideo",
// put on ostrel_native by the engine's "Media" installer.

#include <JavaScriptCore/JavaScript.h>

namespace ostrel {

class ScriptRegistry;

void installNativeAudioClass(JSContextRef ctx, JSObjectRef ostrelNative);
void installNativeVideoClass(JSContextRef ctx, JSObjectRef ostrelNative);
void installMediaClasses(JSContextRef ctx, JSObjectRef ostrelNative);
// Registers installMediaClasses as the "Media" installer.
void registerMediaClasses(ScriptRegistry& registry);

} // namespace ostrel
