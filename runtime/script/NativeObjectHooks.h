#pragma once

// Values carry native objects (BoundObject) without knowing their class: the
// bound-object layer installs these entry points. Until it does, object
// values convert to script null and native null, and references are not
// counted.

#include <JavaScriptCore/JavaScript.h>

#include "runtime/script/ObjectRef.h"

namespace ostrel {

class BoundObject;

struct NativeObjectHooks {
    void (*retain)(BoundObject*) = nullptr;
    void (*release)(BoundObject*) = nullptr;
    // The object's script value (made on first use), or null.
    JSValueRef (*toScriptValue)(JSContextRef, BoundObject*) = nullptr;
    // The native object of a script object.
    ObjectRef<BoundObject> (*toNativeObject)(JSContextRef, JSValueRef) = nullptr;
};

void setNativeObjectHooks(const NativeObjectHooks& hooks);
const NativeObjectHooks& nativeObjectHooks();

void retainNativeObject(BoundObject* object);
void releaseNativeObject(BoundObject* object);
// Script null when the object is null or has no script value.
JSValueRef nativeObjectToScriptValue(JSContextRef ctx, BoundObject* object);
ObjectRef<BoundObject> scriptValueToNativeObject(JSContextRef ctx, JSValueRef value);

} // namespace ostrel
