#pragma once

// The WebGL classes a script engine gets: the object and extension classes and
// the rendering context's class. The graphics library installs them under the
// registry's "WebGL" installer, with the batching classes after them.

#include <JavaScriptCore/JavaScript.h>

namespace ostrel {

void installWebGLClasses(JSContextRef ctx, JSObjectRef target);

} // namespace ostrel
