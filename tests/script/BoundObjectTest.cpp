#include "tests/script/BoundTestObject.h"
#include "tests/support/JsHarness.h"

#include "runtime/script/BoundObject.h"
#include "runtime/script/DeferredReleaseList.h"
#include "runtime/script/EngineWeakHandle.h"
#include "runtime/script/ObjectRef.h"
#include "runtime/script/ScriptProxy.h"
#include "runtime/script/ScriptRef.h"
#include "runtime/script/Variant.h"
#include "runtime/script/VariantConversions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test {
namespace {

class BoundObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installBoundObjectHooks();
        resetScriptTick();
        Widget::install(js.context());
    }
    void TearDown() override
    {
        releaseAllScriptBindings();
        EXPECT_EQ(boundObjectCount(), 0u);
        EXPECT_EQ(DeferredReleaseList::size(), 0u);
        EXPECT_EQ(finalizedQueueLength(), 0u);
    }
    void setGlobal(const char* name, JSValueRef value) { ScriptValue {ctx(), js.global()}.setProperty(name, value); }
    JSGlobalContextRef ctx() { return js.context(); }

    JsHarness js;
};

TEST_F(BoundObjectTest, HandingToScriptBindsAndProtectsForTheDeferredRelease)
{
    ObjectRef<Widget> widget(new Widget(7));
    EXPECT_EQ(widget->refCount(), 1);
    EXPECT_EQ(widget->protectCount(), 0);
    EXPECT_EQ(widget->scriptObject(), nullptr);

    JSObjectRef object = toScriptValue(ctx(), widget.get());
    ASSERT_NE(object, nullptr);
    // Creator + binding + the deferred list's protection.
    EXPECT_EQ(widget->refCount(), 3);
    EXPECT_EQ(widget->protectCount(), 1);
    EXPECT_TRUE(widget->isInDeferredList());
    EXPECT_EQ(boundObjectCount(), 1u);

    // A second hand-over is the same script object and adds nothing.
    EXPECT_EQ(toScriptValue(ctx(), widget.get()), object);
    EXPECT_EQ(widget->refCount(), 3);
    EXPECT_EQ(DeferredReleaseList::size(), 1u);

    setGlobal("w", object);
    EXPECT_EQ(js.number("w.id()"), 7);
    EXPECT_EQ(js.string("w instanceof Widget"), "true");

    // Script hands it back: the very native object, one reference more.
    ObjectRef<BoundObject> back = toNativeObject(ctx(), js.evaluate("w"));
    EXPECT_EQ(back.get(), widget.get());
    EXPECT_EQ(widget->refCount(), 4);
    back.reset();

    widget->unbind();
    EXPECT_EQ(widget->scriptObject(), nullptr);
    EXPECT_FALSE(widget->isInDeferredList());
    EXPECT_EQ(widget->refCount(), 1);
    EXPECT_EQ(boundObjectCount(), 0u);
    // The script object no longer points at the native object.
    EXPECT_EQ(js.string("String(w.id())"), "undefined");
}

TEST_F(BoundObjectTest, NullAndRefusedObjectsConvertToNull)
{
    EXPECT_EQ(toScriptValue(ctx(), nullptr), nullptr);
    Widget::s_refuseScriptObject = true;
    ObjectRef<Widget> widget(new Widget);
    EXPECT_EQ(toScriptValue(ctx(), widget.get()), nullptr);
    EXPECT_FALSE(widget->isInDeferredList());
    EXPECT_EQ(widget->refCount(), 1);
    for (const char* script : {"null", "undefined", "3", "'text'", "true"})
        EXPECT_EQ(toNativeObject(ctx(), js.evaluate(script)).get(), nullptr) << script;
}

// The per-call check of bindings: only a live binding's own script object finds its object,
// and a finalizer's cut counts at once, before the drain has settled it.
TEST_F(BoundObjectTest, BoundObjectOfFindsOnlyLiveBindings)
{
    ObjectRef<Widget> widget(new Widget(3));
    JSObjectRef object = toScriptValue(ctx(), widget.get());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(boundObjectOf(object), widget.get());
    EXPECT_EQ(boundObjectAs<Widget>(object), widget.get());
    EXPECT_EQ(boundObjectOf(nullptr), nullptr);
    for (const char* script : {"null", "undefined", "3", "1.5", "'text'", "true", "({})", "Widget.prototype"})
        EXPECT_EQ(boundObjectOf(js.evaluate(script)), nullptr) << script;

    widget->unbind();
    EXPECT_EQ(boundObjectOf(object), nullptr);

    JSObjectRef again = toScriptValue(ctx(), widget.get());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(boundObjectOf(again), widget.get());
    boundObjectFinalize(again);
    EXPECT_EQ(boundObjectOf(again), nullptr);
    drainFinalizedObjects();
    EXPECT_EQ(boundObjectOf(again), nullptr);
    EXPECT_EQ(widget->scriptObject(), nullptr);
}

TEST_F(BoundObjectTest, ScriptConstructedObjectsAreOwnedByScriptAndNeverDeferred)
{
    JSValueRef made = js.evaluate("globalThis.made = new Widget(5); made");
    ASSERT_NE(made, nullptr);
    ObjectRef<BoundObject> widget(toNativeObject(ctx(), made));
    ASSERT_NE(widget.get(), nullptr);
    EXPECT_EQ(static_cast<Widget*>(widget.get())->id(), 5);
    EXPECT_FALSE(widget->isInDeferredList());
    // The binding's reference and ours.
    EXPECT_EQ(widget->refCount(), 2);
    EXPECT_EQ(toScriptValue(ctx(), widget.get()), made);
    EXPECT_FALSE(widget->isInDeferredList());
}

TEST_F(BoundObjectTest, ProtectionFollowsTheCountAndSurvivesRebinding)
{
    ObjectRef<Widget> widget(new Widget);
    widget->protect();
    widget->protect();
    EXPECT_EQ(widget->protectCount(), 2);
    EXPECT_EQ(widget->refCount(), 3);
    // A protected object protects its script object as soon as it has one.
    JSObjectRef object = JSObjectMake(ctx(), Widget::scriptClass(), nullptr);
    bindNativeObject(ctx(), widget.get(), object);
    EXPECT_EQ(JSObjectGetPrivate(object), widget.get());
    widget->unprotect();
    widget->unprotect();
    EXPECT_EQ(widget->protectCount(), 0);
    EXPECT_EQ(widget->refCount(), 2);
    widget->unbind();
    EXPECT_EQ(widget->refCount(), 1);
}

TEST_F(BoundObjectTest, ObjectRefAndScriptRefHoldOneReferenceOrProtectionEach)
{
    auto* first = new Widget(1);
    auto* second = new Widget(2);
    int liveBefore = Widget::s_live;
    {
        ObjectRef<Widget> ref(first);
        ref = second; // adopts second's reference, releases first
        EXPECT_EQ(Widget::s_live, liveBefore - 1);
        ScriptRef<Widget> script;
        assignProtectedObject(script, ref.get());
        EXPECT_EQ(second->protectCount(), 1);
        EXPECT_EQ(second->refCount(), 2);
        assignProtectedObject(script, ref.get());
        EXPECT_EQ(second->protectCount(), 1);
        EXPECT_EQ(second->refCount(), 2);
        // The protection alone keeps it alive.
        ref.reset();
        EXPECT_EQ(second->refCount(), 1);
        assignProtectedObject(script, second);
        EXPECT_EQ(Widget::s_live, liveBefore - 1);
    }
    EXPECT_EQ(Widget::s_live, liveBefore - 2);
}

// Frames are numbered by the script tick. A value handed to script in some
// frames is released at the end of the frame given, and stays bound.
struct AgingCase {
    const char* name;
    std::uint32_t startTick;
    std::vector<std::uint32_t> useFrames; // offsets from startTick
    std::uint32_t releasedAfterFrame;     // offset
};

TEST_F(BoundObjectTest, DeferredListAgesByPresentedFrames)
{
    const AgingCase cases[] = {
        {"used once in frame 10", 0, {10}, 15},
        {"used again in frame 13", 0, {10, 13}, 18},
        {"used every frame until 12", 0, {10, 11, 12}, 17},
        {"used in the first frame", 0, {0}, 5},
        {"tick wraps around", 0xFFFFFFFDu, {0, 2}, 7},
    };
    for (const AgingCase& test : cases) {
        SCOPED_TRACE(test.name);
        resetScriptTick(test.startTick);
        ObjectRef<Widget> widget(new Widget);
        std::set<std::uint32_t> uses(test.useFrames.begin(), test.useFrames.end());
        std::uint32_t releasedAfter = UINT32_MAX;
        for (std::uint32_t frame = 0; frame <= test.releasedAfterFrame + 3; ++frame) {
            ASSERT_EQ(scriptTick(), test.startTick + frame);
            if (uses.count(frame)) {
                ASSERT_NE(toScriptValue(ctx(), widget.get()), nullptr);
            }
            bool listed = widget->isInDeferredList();
            advanceScriptTick();
            if (listed && !widget->isInDeferredList())
                releasedAfter = frame;
        }
        EXPECT_EQ(releasedAfter, test.releasedAfterFrame);
        // Released from the list, still bound: script may go on using it.
        EXPECT_EQ(widget->protectCount(), 0);
        EXPECT_NE(widget->scriptObject(), nullptr);
        EXPECT_EQ(widget->refCount(), 2);
        widget->unbind();
    }
}

TEST_F(BoundObjectTest, AgingKeepsTheOrderOfTheSurvivors)
{
    ObjectRef<Widget> a(new Widget(1)), b(new Widget(2)), c(new Widget(3));
    toScriptValue(ctx(), a.get());
    advanceScriptTick();
    toScriptValue(ctx(), b.get());
    toScriptValue(ctx(), c.get());
    for (int i = 0; i < 4; ++i)
        advanceScriptTick();
    // Tick 5 ages a out (used at 0), keeps b and c (used at 1).
    advanceScriptTick();
    ASSERT_EQ(DeferredReleaseList::size(), 2u);
    EXPECT_EQ(DeferredReleaseList::at(0), b.get());
    EXPECT_EQ(DeferredReleaseList::at(1), c.get());
    // Taking out the first entry moves the last into its place.
    b->unbind();
    ASSERT_EQ(DeferredReleaseList::size(), 1u);
    EXPECT_EQ(DeferredReleaseList::at(0), c.get());
    EXPECT_TRUE(c->isInDeferredList());
    releaseDeferredList();
    EXPECT_EQ(c->protectCount(), 0);
    EXPECT_FALSE(c->isInDeferredList());
}

TEST_F(BoundObjectTest, VariantsCountObjectsAndConvertThem)
{
    ObjectRef<Widget> widget(new Widget(9));
    {
        Variant held = Variant::fromObject(widget.get());
        EXPECT_EQ(widget->refCount(), 2);
        JSValueRef value = variantToJSValue(ctx(), held);
        setGlobal("v", value);
        EXPECT_EQ(js.number("v.id()"), 9);
        Variant back = jsValueToVariant(ctx(), js.evaluate("v"));
        EXPECT_EQ(back.asObject(), widget.get());
    }
    // Binding + list + ours.
    EXPECT_EQ(widget->refCount(), 3);
}

// A finalizer only detaches; the drain releases. Objects kept by native code
// survive their script objects and can be handed to script again.
TEST_F(BoundObjectTest, CollectedScriptObjectsAreReleasedByTheDrain)
{
    std::vector<ObjectRef<Widget>> kept;
    int ownedByScript = 0;
    int liveBefore = Widget::s_live;
    auto handOver = [&] {
        for (int i = 0; i < 64; ++i) {
            kept.emplace_back(new Widget(i));
            toScriptValue(ctx(), kept.back().get());
            auto* loose = new Widget(1000 + i);
            toScriptValue(ctx(), loose);
            loose->release(); // the binding and the list keep it
            ++ownedByScript;
        }
    };
    handOver();
    for (int i = 0; i < 6; ++i)
        advanceScriptTick();
    EXPECT_EQ(DeferredReleaseList::size(), 0u);
    EXPECT_EQ(Widget::s_live, liveBefore + 128);

    int finalizedBefore = Widget::s_finalized;
    JSGarbageCollect(ctx());
    JSSynchronousGarbageCollectForDebugging(ctx());
    int finalized = Widget::s_finalized - finalizedBefore;
    ASSERT_GT(finalized, 0);
    EXPECT_EQ(finalizedQueueLength(), static_cast<std::size_t>(finalized));
    // Nothing is released before the drain.
    EXPECT_EQ(Widget::s_live, liveBefore + 128);

    drainFinalizedObjects();
    EXPECT_EQ(finalizedQueueLength(), 0u);
    int detachedKept = 0;
    for (auto& widget : kept) {
        if (widget->scriptObject())
            continue;
        ++detachedKept;
        EXPECT_EQ(widget->refCount(), 1);
        EXPECT_EQ(widget->protectCount(), 0);
        // Handed over again, it gets a fresh script object.
        JSObjectRef again = toScriptValue(ctx(), widget.get());
        ASSERT_NE(again, nullptr);
        setGlobal("again", again);
        EXPECT_EQ(js.number("again.id()"), widget->id());
    }
    int freed = liveBefore + 128 - Widget::s_live;
    EXPECT_EQ(freed + detachedKept, finalized);
    EXPECT_EQ(boundObjectCount(), static_cast<std::size_t>(128 - finalized + detachedKept));
}

// The frame loop's drain releases a share of a large queue and leaves the rest
// for later frames; an object still waiting there that native code hands to
// script again keeps its new binding when its old one is released at last.
TEST_F(BoundObjectTest, FrameDrainReleasesAShareAndLaterFramesTheRest)
{
    std::vector<ObjectRef<Widget>> kept;
    int liveBefore = Widget::s_live;
    for (int i = 0; i < 4096; ++i) {
        auto* loose = new Widget(i);
        toScriptValue(ctx(), loose);
        loose->release();
        if (i % 512 == 0) {
            kept.emplace_back(new Widget(10000 + i));
            toScriptValue(ctx(), kept.back().get());
        }
    }
    for (int i = 0; i < 6; ++i)
        advanceScriptTick();
    JSGarbageCollect(ctx());
    JSSynchronousGarbageCollectForDebugging(ctx());
    const std::size_t queued = finalizedQueueLength();
    // Too few to show a share left waiting: the engine kept most script objects.
    if (queued < 4 * kFinalizedShare)
        GTEST_SKIP() << "the engine finalized only " << queued;
    const int live = Widget::s_live;

    // No time at all: the least share, in whole steps, and no more than a step beyond it.
    drainFinalizedObjectsFor(std::chrono::steady_clock::duration::zero());
    const std::size_t first = queued - finalizedQueueLength();
    EXPECT_GE(first, queued / kFinalizedShare);
    EXPECT_LT(first, queued);
    // Those released and not kept by native code are freed.
    EXPECT_LT(Widget::s_live, live);

    // A kept object still waiting is handed to script again: it binds anew at once.
    std::vector<JSObjectRef> rebound;
    for (auto& widget : kept) {
        if (widget->scriptObject())
            continue;
        JSObjectRef again = toScriptValue(ctx(), widget.get());
        ASSERT_NE(again, nullptr);
        rebound.push_back(again);
        JSValueProtect(ctx(), again);
    }

    // Each later frame releases its share again: the queue empties within a bounded count.
    int frames = 0;
    while (finalizedQueueLength() > 0 && frames < 1000) {
        drainFinalizedObjectsFor(std::chrono::steady_clock::duration::zero());
        ++frames;
    }
    EXPECT_EQ(finalizedQueueLength(), 0u);
    EXPECT_LE(frames, static_cast<int>(queued));
    // Every loose object whose script object went is freed; the kept ones stay.
    const int looseFreed = static_cast<int>(queued - rebound.size());
    EXPECT_EQ(Widget::s_live, liveBefore + 4096 + static_cast<int>(kept.size()) - looseFreed);
    // The new bindings survived the release of the old ones.
    std::size_t stillBound = 0;
    for (auto& widget : kept) {
        if (widget->scriptObject())
            ++stillBound;
    }
    EXPECT_EQ(stillBound, kept.size());
    for (JSObjectRef again : rebound) {
        setGlobal("again", again);
        EXPECT_GE(js.number("again.id()"), 10000);
        JSValueUnprotect(ctx(), again);
    }
}

// Hands the object to script in a frame of its own, which has returned before any collection:
// the engine scans the native stack for script objects, and a copy of the pointer left there
// would keep the script object alive.
[[gnu::noinline]] void handToScript(JSContextRef ctx, Widget* widget)
{
    toScriptValue(ctx, widget);
}

// A finalizer that ran before the main thread used the object again: the object forgets the
// dead script object at once, without calling the engine.
TEST_F(BoundObjectTest, FinalizedObjectsSettleBeforeAnyUse)
{
    ObjectRef<Widget> listed(new Widget(1));
    handToScript(ctx(), listed.get());
    for (int i = 0; i < 6; ++i)
        advanceScriptTick();
    // Whole collections, swept at once, until the finalizer has run.
    for (int i = 0; i < 20 && finalizedQueueLength() == 0; ++i)
        JSSynchronousGarbageCollectForDebugging(ctx());
    ASSERT_EQ(finalizedQueueLength(), 1u);
    EXPECT_EQ(listed->scriptObject(), nullptr);
    EXPECT_FALSE(listed->isInDeferredList());
    drainFinalizedObjects();
    EXPECT_EQ(listed->refCount(), 1);
    EXPECT_EQ(boundObjectCount(), 0u);
}

// A binding keeps its context: an owner that lets the context go first frees nothing the
// binding still protects, and the engine's release, cutting the binding, lets it go.
TEST_F(BoundObjectTest, ABindingOutlivesItsContextsOwner)
{
    ObjectRef<Widget> protectedOne(new Widget(2));
    {
        JsHarness other;
        toScriptValue(other.context(), protectedOne.get());
        protectedOne->protect();
    }
    JSObjectRef kept = protectedOne->scriptObject();
    ASSERT_NE(kept, nullptr);
    JSSynchronousGarbageCollectForDebugging(protectedOne->scriptContext());
    EXPECT_TRUE(JSValueIsObjectOfClass(protectedOne->scriptContext(), kept, Widget::scriptClass()));
    EXPECT_EQ(boundObjectOf(kept), protectedOne.get());
    protectedOne->unprotect();
    releaseAllScriptBindings();
    EXPECT_EQ(protectedOne->scriptObject(), nullptr);
    EXPECT_EQ(protectedOne->refCount(), 1);
}

// What a dead-object check answers from script: the test's own handle on the widget's first
// script object, and the widget native code hands back.
OpaqueJSWeak* s_firstProbe = nullptr;
Widget* s_handedBack = nullptr;

JSValueRef firstIsDead(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return JSValueMakeBoolean(ctx, JSWeakGetObject(s_firstProbe) == nullptr);
}

JSValueRef finalizedCount(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return JSValueMakeNumber(ctx, Widget::s_finalized);
}

JSValueRef handBack(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return toScriptValue(ctx, s_handedBack);
}

// Made in a frame of its own, which has returned before the collection: the engine scans the
// native stack for script objects, and a copy of the pointer left there would keep it alive.
[[gnu::noinline]] void handOverAndLetGo(JsHarness& js, Widget* widget)
{
    JSContextRef ctx = js.context();
    // Live neighbours around it, as in any page: an emptied block would be swept at once.
    js.evaluate("globalThis.kept = []; for (let i = 0; i < 300; ++i) kept.push(new Widget(i));");
    JSObjectRef first = toScriptValue(ctx, widget);
    js.evaluate("for (let i = 0; i < 300; ++i) kept.push(new Widget(i));");
    s_firstProbe = JSWeakCreate(JSContextGetGroup(ctx), first);
    ScriptValue {ctx, js.global()}.setProperty("first", first);
    js.evaluate("first.tag = 'dead'; delete globalThis.first;");
}

// The collector decides at the end of a collection that a script object is dead, and finalizes it
// only when it sweeps its block, which may be long after. Native code handing the object to script
// in between makes it a new script object: the dead one would read back what it held until the
// sweep, and then be freed under script.
TEST_F(BoundObjectTest, AScriptObjectFoundDeadIsNeverHandedOutBeforeItsFinalizer)
{
    ObjectRef<Widget> widget(new Widget(7));
    s_handedBack = widget.get();
    handOverAndLetGo(js, widget.get());
    for (int i = 0; i < 6; ++i)
        advanceScriptTick();
    ASSERT_FALSE(widget->isInDeferredList());
    for (auto [name, callback] : {std::pair {"firstIsDead", &firstIsDead}, std::pair {"handBack", &handBack},
                                  std::pair {"finalizedCount", &finalizedCount}}) {
        JSStringRef text = JSStringCreateWithUTF8CString(name);
        setGlobal(name, JSObjectMakeFunctionWithCallback(ctx(), text, callback));
        JSStringRelease(text);
    }
    // Young objects until a collection finds the first one dead, then at once, in the same turn
    // of script, the widget again: found dead, not yet finalized, is the time this is about.
    EXPECT_EQ(js.string("let junk; let i = 0; const before = finalizedCount();"
                        "for (; !firstIsDead() && i < 50000000; ++i) junk = [i, {i}];"
                        "const window = finalizedCount() == before;"
                        "globalThis.again = handBack();"
                        "String(firstIsDead()) + ' ' + String(window) + ' ' + String(again.tag)"),
              "true true undefined");
    JSWeakRelease(JSContextGetGroup(ctx()), s_firstProbe);
    s_firstProbe = nullptr;

    // The new script object stays the widget's through the sweep of the old one and its drain,
    // with script alone holding it.
    for (int i = 0; i < 6; ++i)
        advanceScriptTick();
    // The old binding's reference goes with the old script object's finalizer, whenever the
    // engine sweeps it.
    for (int i = 0; i < 20 && widget->refCount() > 2; ++i) {
        JSSynchronousGarbageCollectForDebugging(ctx());
        drainFinalizedObjects();
    }
    EXPECT_EQ(widget->refCount(), 2); // ours and the new binding's
    EXPECT_EQ(js.number("again.id()"), 7);
    JSValueRef again = js.evaluate("again");
    EXPECT_EQ(widget->scriptObject(), again);
    EXPECT_EQ(boundObjectOf(again), widget.get());
}

TEST_F(BoundObjectTest, EngineReleaseCutsEveryBinding)
{
    ObjectRef<Widget> kept(new Widget(3));
    setGlobal("kept", toScriptValue(ctx(), kept.get()));
    js.evaluate("globalThis.owned = new Widget(4)");
    ObjectRef<BoundObject> proxy(toNativeObject(ctx(), js.evaluate("({})")));
    ASSERT_NE(proxy.get(), nullptr);
    EXPECT_EQ(boundObjectCount(), 2u);
    EXPECT_EQ(scriptProxyCount(), 1u);

    releaseAllScriptBindings();
    EXPECT_EQ(boundObjectCount(), 0u);
    EXPECT_EQ(DeferredReleaseList::size(), 0u);
    EXPECT_EQ(kept->refCount(), 1);
    EXPECT_EQ(kept->scriptObject(), nullptr);
    EXPECT_EQ(proxy->scriptObject(), nullptr);
    // No script object points at a native object any more.
    EXPECT_EQ(js.string("String(kept.id()) + String(owned.id())"), "undefinedundefined");
    // The script-owned widget lost its last reference with its binding.
    EXPECT_EQ(Widget::s_live, 1);
}

} // namespace
} // namespace ostrel::test
