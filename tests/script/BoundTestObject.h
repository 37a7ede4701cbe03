#pragma once

// A script-visible native class for the bound-object tests: counts its live
// instances, can be made by native code (wrapped on first use) or by script
// (`new Widget(id)`), and answers `id()` from script.

#include "runtime/script/BoundObject.h"
#include "runtime/script/ScriptClass.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/ValueConversions.h"

#include <atomic>

namespace ostrel::test {

class Widget : public BoundObject {
public:
    explicit Widget(int id = 0)
        : m_id(id)
    {
        ++s_live;
    }
    ~Widget() override { --s_live; }

    void createScriptObject(JSContextRef ctx) override
    {
        if (!s_refuseScriptObject)
            wrapNativeObject(ctx, scriptClass(), this);
    }
    int id() const { return m_id; }

    static JSClassRef scriptClass()
    {
        static const JSStaticFunction functions[] = {
            {"id", &Widget::scriptId, kJSPropertyAttributeNone},
            {nullptr, nullptr, 0},
        };
        static JSClassRef made = makeScriptClass("Widget", nullptr, functions, &Widget::finalize);
        return made;
    }

    // Puts the constructor `Widget` on the global object; every test starts
    // with widgets that can make script objects.
    static void install(JSContextRef ctx)
    {
        s_refuseScriptObject = false;
        makeClassConstructor(ctx, JSContextGetGlobalObject(ctx), scriptClass(), "Widget", &Widget::construct);
    }

    static inline int s_live = 0;
    static inline std::atomic<int> s_finalized {0};
    static inline bool s_refuseScriptObject = false;

private:
    static void finalize(JSObjectRef object)
    {
        if (JSObjectGetPrivate(object))
            ++s_finalized;
        boundObjectFinalize(object);
    }

    static JSObjectRef construct(JSContextRef ctx, JSObjectRef, size_t count, const JSValueRef arguments[], JSValueRef*)
    {
        auto* widget = new Widget(jsValueToInt(ctx, jsArg(count, arguments, 0)));
        JSObjectRef object = JSObjectMake(ctx, scriptClass(), widget);
        bindNativeObject(ctx, widget, object);
        // Script owns it now: only the binding's reference stays.
        widget->release();
        return object;
    }

    static JSValueRef scriptId(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t, const JSValueRef[], JSValueRef*)
    {
        auto* widget = static_cast<Widget*>(static_cast<BoundObject*>(JSObjectGetPrivate(self)));
        return widget ? JSValueMakeNumber(ctx, widget->id()) : JSValueMakeUndefined(ctx);
    }

    int m_id;
};

} // namespace ostrel::test

// The engine's synchronous full collection (sweeping included), exported by
// the library though not declared in its public headers. JSGarbageCollect
// alone only asks for a collection some time later.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);
