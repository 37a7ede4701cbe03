#include "tests/script/BoundTestObject.h"
#include "tests/support/JsHarness.h"

#include "runtime/script/BoundObject.h"
#include "runtime/script/DeferredReleaseList.h"
#include "runtime/script/ObjectRef.h"
#include "runtime/script/ScriptCallbackList.h"
#include "runtime/script/ScriptFunctionProxy.h"
#include "runtime/script/ScriptMethodCall.h"
#include "runtime/script/ScriptRef.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ostrel::test {
namespace {

class GcStressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installBoundObjectHooks();
        resetScriptTick();
        m_js = std::make_unique<JsHarness>();
        Widget::install(ctx());
        ASSERT_EQ(Widget::s_live, 0);
    }
    void TearDown() override
    {
        if (m_js) {
            releaseAllScriptBindings();
            m_js.reset();
        }
        drainFinalizedObjects();
        // Nothing of ours outlives the engine: every table is empty and
        // every native object is gone.
        EXPECT_EQ(boundObjectCount(), 0u);
        EXPECT_EQ(scriptProxyCount(), 0u);
        EXPECT_EQ(DeferredReleaseList::size(), 0u);
        EXPECT_EQ(finalizedQueueLength(), 0u);
        EXPECT_EQ(Widget::s_live, 0);
    }
    JSGlobalContextRef ctx() { return m_js->context(); }
    JsHarness& js() { return *m_js; }
    void forceCollection()
    {
        JSGarbageCollect(ctx());
        JSSynchronousGarbageCollectForDebugging(ctx());
    }

    std::unique_ptr<JsHarness> m_js;
};

// Many wrapped objects made in every way the runtime makes them, then
// dropped, collected and drained, frame after frame.
TEST_F(GcStressTest, ManyWrappedObjectsCreatedAndDropped)
{
    constexpr int kFrames = 40;
    constexpr int kPerFrame = 150;
    std::vector<ObjectRef<Widget>> nativeHeld;
    ScriptRef<BoundObject> handlers;
    ScriptCallbackList listeners;
    {
        ObjectRef<BoundObject> object(toNativeObject(ctx(), js().evaluate("({ onTick(n) { return n + 1; } })")));
        assignProtectedObject(handlers, object.get());
    }
    int created = 0;
    int finalizedBefore = Widget::s_finalized;
    for (int frame = 0; frame < kFrames; ++frame) {
        drainFinalizedObjects();
        for (int i = 0; i < kPerFrame; ++i) {
            int id = frame * kPerFrame + i;
            // Handed to script with no owner there: only the deferred list
            // and the binding keep it.
            auto* loose = new Widget(id);
            ++created;
            JSObjectRef object = toScriptValue(ctx(), loose);
            loose->release();
            ASSERT_NE(object, nullptr);
            if (i % 10 == 0) {
                // Also kept by native code, which outlives its script object.
                nativeHeld.emplace_back(new Widget(id));
                ++created;
                toScriptValue(ctx(), nativeHeld.back().get());
            }
        }
        // Made by script, some kept a while in a script array.
        js().evaluate("globalThis.keep = globalThis.keep || [];"
                      "for (let i = 0; i < 100; ++i) { const w = new Widget(i); if (i % 7 == 0) keep.push(w); }"
                      "if (keep.length > 120) keep = keep.slice(60); 0");
        created += 100;
        // Proxies come and go; some become listeners for a while.
        for (int i = 0; i < 20; ++i) {
            ObjectRef<ScriptFunctionProxy> f(
                toScriptFunction(ctx(), js().evaluate("(function (x) { return [x, new Widget(x)]; })")));
            if (i % 5 == 0)
                listeners.add(f.get(), nativeHeld.empty() ? nullptr : nativeHeld[i % nativeHeld.size()].get());
        }
        Variant argument = Variant::fromNumber(frame);
        listeners.invoke(1, &argument);
        if (frame % 8 == 7)
            listeners.clear();
        Variant tick = callScriptMethod(handlers.get(), Variant::Number, "onTick", 1, &argument);
        ASSERT_EQ(tick.asNumber(), frame + 1);
        if (frame % 3 == 0)
            nativeHeld.erase(nativeHeld.begin(), nativeHeld.begin() + static_cast<long>(nativeHeld.size() / 2));
        forceCollection();
        advanceScriptTick();
    }
    // Collection really ran and the drains released what it freed: far
    // fewer objects are alive than were made.
    EXPECT_GT(Widget::s_finalized - finalizedBefore, created / 2);
    drainFinalizedObjects();
    EXPECT_LT(Widget::s_live, created / 4);

    listeners.destroy();
    handlers.reset();
    nativeHeld.clear();
}

// The collector may finalize on a thread other than the main one: the
// finalizer only queues, and the main thread's drain releases.
TEST_F(GcStressTest, FinalizersOnACollectorThread)
{
    std::vector<ObjectRef<Widget>> nativeHeld;
    for (int i = 0; i < 300; ++i) {
        auto* loose = new Widget(i);
        toScriptValue(ctx(), loose);
        loose->release();
        nativeHeld.emplace_back(new Widget(i));
        toScriptValue(ctx(), nativeHeld.back().get());
    }
    releaseDeferredList();
    int finalizedBefore = Widget::s_finalized;
    int liveBefore = Widget::s_live;
    std::thread collector([context = ctx()] {
        JSGarbageCollect(context);
        JSSynchronousGarbageCollectForDebugging(context);
    });
    collector.join();
    int finalized = Widget::s_finalized - finalizedBefore;
    EXPECT_GT(finalized, 0);
    // Nothing was released off the main thread.
    EXPECT_EQ(Widget::s_live, liveBefore);
    EXPECT_EQ(finalizedQueueLength(), static_cast<std::size_t>(finalized));
    drainFinalizedObjects();
    EXPECT_LT(Widget::s_live, liveBefore);
    for (auto& widget : nativeHeld) {
        if (!widget->scriptObject()) {
            EXPECT_EQ(widget->refCount(), 1);
        }
    }
}

// Releasing the engine with objects in every state, then the context itself.
TEST_F(GcStressTest, EngineReleaseWithObjectsInEveryState)
{
    std::vector<ObjectRef<Widget>> nativeHeld;
    for (int i = 0; i < 200; ++i) {
        nativeHeld.emplace_back(new Widget(i));
        toScriptValue(ctx(), nativeHeld.back().get());
        if (i % 2)
            nativeHeld.back()->protect();
    }
    js().evaluate("globalThis.owned = []; for (let i = 0; i < 200; ++i) owned.push(new Widget(i)); 0");
    // Native references to script-owned objects.
    std::vector<ObjectRef<BoundObject>> fromScript;
    for (int i = 0; i < 50; ++i)
        fromScript.emplace_back(toNativeObject(ctx(), js().evaluate("owned[" + std::to_string(i) + "]")));
    for (int i = 0; i < 6; ++i)
        advanceScriptTick();
    forceCollection();

    releaseAllScriptBindings();
    m_js.reset();
    drainFinalizedObjects();
    EXPECT_EQ(finalizedQueueLength(), 0u);
    for (std::size_t i = 0; i < nativeHeld.size(); ++i) {
        EXPECT_EQ(nativeHeld[i]->scriptObject(), nullptr);
        if (i % 2)
            nativeHeld[i]->unprotect();
        EXPECT_EQ(nativeHeld[i]->refCount(), 1);
    }
    fromScript.clear();
    nativeHeld.clear();
}

} // namespace
} // namespace ostrel::test
