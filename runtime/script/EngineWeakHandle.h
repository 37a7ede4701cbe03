#pragma once

// Exported by the engine's library, declared in its private headers: a handle on a script object
// that the collector clears at the end of the collection that finds the object dead, before any
// sweep finalizes it. Create and release take the engine's lock; reading is a plain load.

#include <JavaScriptCore/JavaScript.h>

struct OpaqueJSWeak;

extern "C" {
JS_EXPORT OpaqueJSWeak* JSWeakCreate(JSContextGroupRef group, JSObjectRef object);
JS_EXPORT void JSWeakRelease(JSContextGroupRef group, OpaqueJSWeak* weak);
JS_EXPORT JSObjectRef JSWeakGetObject(OpaqueJSWeak* weak);
}
