#pragma once

// A script object or function that native code holds. There is one proxy per
// script value, so native listeners compare by pointer; the proxy keeps its
// value protected for its whole life, or until the engine releases it (then
// its calls do nothing and answer undefined).

#include "runtime/script/BoundObject.h"

#include <cstddef>

namespace ostrel {

class ScriptProxy : public BoundObject {
public:
    ~ScriptProxy() override;

    // A proxy never makes a script object: it wraps one.
    void createScriptObject(JSContextRef) override { }
    // Forgets the script value and drops its protection.
    virtual void releaseScriptValue();

    // The live proxy of a script value, or null.
    static ScriptProxy* find(JSValueRef value);

protected:
    // Starts with one reference (the creator's) and the value protected.
    ScriptProxy(JSContextRef ctx, JSObjectRef value);

private:
    friend void releaseAllScriptProxies();

    ScriptProxy* m_previous = nullptr;
    ScriptProxy* m_next = nullptr;
};

// Every live proxy releases its script value, newest first.
void releaseAllScriptProxies();
std::size_t scriptProxyCount();

} // namespace ostrel
