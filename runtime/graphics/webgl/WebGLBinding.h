#pragma once

// The WebGL classes a script engine gets: the object and extension classes and
// the rendering context's class, under the registry's "WebGL" installer.

#include <JavaScriptCore/JavaScript.h>

namespace ostrel {

class ScriptRegistry;

void installWebGLClasses(JSContextRef ctx, JSObjectRef target);
void registerWebGLScript(ScriptRegistry& registry);

} // namespace ostrel
