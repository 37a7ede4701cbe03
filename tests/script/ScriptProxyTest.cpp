/*
 * Tests how native code holds script functions and objects through proxies, and how it calls back
 * into script with them. Values evaluated in the harness context become proxies or bound objects,
 * are held in counted references and called with Variant arguments; the checks then look at
 * counts, results and reported exceptions. The fixture sets up the hooks and the exception handler
 * before each test and releases the bindings after it. Calls that must run nothing are covered as
 * well, such as missing names, unbound objects and released bindings.
 */
#include "tests/script/BoundTestObject.h"
#include "tests/support/JsHarness.h"

#include "runtime/script/BoundObject.h"
#include "runtime/script/DeferredReleaseList.h"
#include "runtime/script/InternedNames.h"
#include "runtime/script/ObjectRef.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptFunctionProxy.h"
#include "runtime/script/ScriptMethodCall.h"
#include "runtime/script/ScriptObjectProxy.h"
#include "runtime/script/ScriptRef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel::test {
namespace {

// The exception handler is a plain function with no argument for test state, so the reports go to
// this file-level vector; SetUp empties it before each test.
std::vector<std::string> s_reports;

void recordReport(JSContextRef ctx, JSValueRef exception)
{
    s_reports.push_back(ScriptValue {ctx, exception}.toStdString());
}

// googletest calls TearDown before it destroys the fixture and with it js, so
// releaseAllScriptBindings still runs against a live context.
class ScriptProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installBoundObjectHooks();
        resetScriptTick();
        Widget::install(ctx());
        s_reports.clear();
        setUncaughtExceptionHandler(recordReport);
    }
    void TearDown() override
    {
        setUncaughtExceptionHandler(nullptr);
        releaseAllScriptBindings();
    }
    JSGlobalContextRef ctx() { return js.context(); }
    // The collections come first because they are what finalizes objects; the drain then handles
    // those objects before the caller compares counts.
    void collect()
    {
        JSGarbageCollect(ctx());
        JSSynchronousGarbageCollectForDebugging(ctx());
        drainFinalizedObjects();
    }

    JsHarness js;
};

// first, second and generic each hold a reference to the proxy of f, so its refCount goes 1, 2, 3,
// while o gets a proxy of its own and is the one left after the resets.
TEST_F(ScriptProxyTest, OneProxyPerScriptValue)
{
    js.evaluate("globalThis.f = function () {}; globalThis.o = {}");
    ObjectRef<ScriptFunctionProxy> first(toScriptFunction(ctx(), js.evaluate("f")));
    ObjectRef<ScriptFunctionProxy> second(toScriptFunction(ctx(), js.evaluate("f")));
    ASSERT_NE(first.get(), nullptr);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first->refCount(), 2);
    EXPECT_EQ(first->protectCount(), 1);

    // The generic conversion finds the same proxy.
    ObjectRef<BoundObject> generic(toNativeObject(ctx(), js.evaluate("f")));
    EXPECT_EQ(generic.get(), first.get());
    EXPECT_EQ(first->refCount(), 3);

    ObjectRef<BoundObject> object(toNativeObject(ctx(), js.evaluate("o")));
    EXPECT_NE(dynamic_cast<ScriptObjectProxy*>(object.get()), nullptr);
    EXPECT_EQ(toScriptFunction(ctx(), js.evaluate("o")).get(), nullptr);
    EXPECT_EQ(toScriptFunction(ctx(), js.evaluate("42")).get(), nullptr);
    EXPECT_EQ(scriptProxyCount(), 2u);

    second.reset();
    generic.reset();
    first.reset();
    EXPECT_EQ(scriptProxyCount(), 1u);
    // A new proxy once the old one is gone.
    ObjectRef<ScriptFunctionProxy> again(toScriptFunction(ctx(), js.evaluate("f")));
    EXPECT_EQ(again->refCount(), 1);
}

TEST_F(ScriptProxyTest, GlobalObjectWithForeignPrivateDataIsAPlainProxy)
{
    // The engine's global object carries the engine, never a bound object.
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    // The custom class matters: JSObjectSetPrivate works only on objects whose class provides
    // private storage, so the ASSERT below would fail with a default global object.
    JSClassRef globalClass = JSClassCreate(&definition);
    ScriptEngine::prepareThread();
    JSGlobalContextRef context = JSGlobalContextCreate(globalClass);
    JSClassRelease(globalClass);
    int engineStandIn = 0;
    JSObjectRef global = JSContextGetGlobalObject(context);
    ASSERT_TRUE(JSObjectSetPrivate(global, &engineStandIn));

    ObjectRef<BoundObject> native = toNativeObject(context, global);
    ASSERT_NE(native.get(), nullptr);
    EXPECT_NE(static_cast<void*>(native.get()), static_cast<void*>(&engineStandIn));
    EXPECT_NE(dynamic_cast<ScriptObjectProxy*>(native.get()), nullptr);
    EXPECT_EQ(native->scriptObject(), global);
    // The proxy refers to an object of this context, so it goes before the context does.
    native.reset();
    JSGlobalContextRelease(context);
}

TEST_F(ScriptProxyTest, ProxiesKeepTheirScriptObjectsAliveWhileHeld)
{
    // Each holder keeps a bound widget; while the holder's proxy is held,
    // neither may be collected, though script has dropped them.
    constexpr int kHolders = 50;
    std::vector<ObjectRef<BoundObject>> proxies;
    js.evaluate("globalThis.holders = []; for (let i = 0; i < 50; ++i)"
                " holders.push({ widget: new Widget(i), value: () => i * 3 });");
    for (int i = 0; i < kHolders; ++i) {
        std::string script = "holders[" + std::to_string(i) + "]";
        proxies.emplace_back(toNativeObject(ctx(), js.evaluate(script)));
    }
    // The trailing 0 becomes the result of the script, so the evaluated value refers to no holder;
    // the garbage loop ends the same way.
    js.evaluate("holders = null; 0");
    int finalizedBefore = Widget::s_finalized;
    for (int round = 0; round < 3; ++round) {
        js.evaluate("for (let i = 0; i < 20000; ++i) ({ garbage: [i, i] }); 0");
        collect();
    }
    // Each widget is reachable just through its holder, and the holder just through its proxy, so
    // one finalized widget would mean a proxy failed to protect its object.
    EXPECT_EQ(Widget::s_finalized, finalizedBefore);
    for (int i = 0; i < kHolders; ++i) {
        Variant value = callScriptMethod(proxies[i].get(), Variant::Number, "value", 0, nullptr);
        EXPECT_EQ(value.asNumber(), i * 3);
    }

    // Let go: now they may be collected.
    proxies.clear();
    EXPECT_EQ(scriptProxyCount(), 0u);
    collect();
    // One is enough here: the collector scans the stack conservatively, and a stale pointer may
    // keep some widgets alive.
    EXPECT_GT(Widget::s_finalized, finalizedBefore);
}

TEST_F(ScriptProxyTest, CallScriptMethodConvertsArgumentsAndResults)
{
    // describe reports the type each argument has in script as well as its value, and c.id() works
    // only if the widget arrives as a bound object, giving 8.
    JSValueRef target = js.evaluate(
        "({ describe(a, b, c, d) {"
        " return [typeof a, a, typeof b, b, c === null ? 'null' : c.id(), String(d)].join(); },"
        " twice(n) { return n * 2; },"
        " fail() { throw new Error('boom'); },"
        " notAFunction: 3 })");
    ObjectRef<BoundObject> proxy(toNativeObject(ctx(), target));
    ObjectRef<Widget> widget(new Widget(8));
    Variant arguments[4] = {Variant::fromNumber(1.5), Variant::fromCString("x"), Variant::fromObject(widget.get()),
                            Variant::undefined()};
    Variant text = callScriptMethod(proxy.get(), Variant::String, "describe", 4, arguments);
    EXPECT_STREQ(text.asText(), "number,1.5,string,x,8,undefined");

    Variant seven = Variant::fromNumber(7);
    EXPECT_EQ(callScriptMethod(proxy.get(), Variant::Auto, "twice", 1, &seven).asNumber(), 14);
    // Ignore discards the 14 that twice returns.
    EXPECT_TRUE(callScriptMethod(proxy.get(), Variant::Ignore, "twice", 1, &seven).isUndefined());

    // More arguments than the in-place slots.
    js.evaluate("globalThis.sum = function () { let s = 0; for (const a of arguments) s += a; return s; }");
    ObjectRef<BoundObject> global(toNativeObject(ctx(), js.global()));
    std::vector<Variant> many;
    for (int i = 1; i <= 12; ++i)
        many.push_back(Variant::fromNumber(i));
    // The numbers 1 to 12 add up to 78, so a lost or repeated argument would show in the sum.
    EXPECT_EQ(callScriptMethod(global.get(), Variant::Number, "sum", many.size(), many.data()).asNumber(), 78);

    EXPECT_TRUE(s_reports.empty());
    // Missing names and non-functions run nothing and report nothing.
    EXPECT_TRUE(callScriptMethod(proxy.get(), Variant::Auto, "absent", 0, nullptr).isUndefined());
    EXPECT_TRUE(callScriptMethod(proxy.get(), Variant::Auto, "notAFunction", 0, nullptr).isUndefined());
    EXPECT_TRUE(callScriptMethod(nullptr, Variant::Auto, "twice", 0, nullptr).isUndefined());
    EXPECT_TRUE(s_reports.empty());

    // A throw is reported once and converts as a null result.
    Variant failed = callScriptMethod(proxy.get(), Variant::Auto, "fail", 0, nullptr);
    ASSERT_EQ(s_reports.size(), 1u);
    EXPECT_EQ(s_reports[0], "Error: boom");
    // A null object tells a throw apart from a missing method, which gives undefined.
    EXPECT_EQ(failed.kind(), Variant::Object);
    EXPECT_EQ(failed.asObject(), nullptr);
}

TEST_F(ScriptProxyTest, CallByInternedNameAndOnBoundObjects)
{
    js.evaluate("globalThis.w = new Widget(4); w.onSuccess = function (n) { return this.id() + n; }");
    ObjectRef<BoundObject> widget(toNativeObject(ctx(), js.evaluate("w")));
    ASSERT_NE(dynamic_cast<Widget*>(widget.get()), nullptr);
    Variant ten = Variant::fromNumber(10);
    // this is the widget itself: its id 4 plus 10 gives 14. onError is not set on w, so the next
    // call gives undefined.
    EXPECT_EQ(callScriptMethodById(widget.get(), Variant::Number, kNameOnSuccess, 1, &ten).asNumber(), 14);
    EXPECT_TRUE(callScriptMethodById(widget.get(), Variant::Number, kNameOnError, 1, &ten).isUndefined());
    // An unbound object has nothing to call.
    ObjectRef<Widget> loose(new Widget(1));
    EXPECT_TRUE(callScriptMethodById(loose.get(), Variant::Number, kNameOnSuccess, 1, &ten).isUndefined());
    // The failed call must not create a script object as a side effect.
    EXPECT_EQ(loose->scriptObject(), nullptr);
}

TEST_F(ScriptProxyTest, FunctionCallsUseTheGivenThisOrTheGlobalObject)
{
    js.evaluate("globalThis.calls = 0; globalThis.f = function (n) {"
                " ++calls; return this === globalThis ? 'global' : this.id() + n; }");
    ObjectRef<ScriptFunctionProxy> f(toScriptFunction(ctx(), js.evaluate("f")));
    ObjectRef<Widget> widget(new Widget(30));
    Variant five = Variant::fromNumber(5);
    // Without a this object the function sees globalThis; with the widget it returns 30 + 5.
    EXPECT_STREQ(f->call(Variant::String, nullptr, 1, &five).asText(), "global");
    EXPECT_EQ(f->call(Variant::Number, widget.get(), 1, &five).asNumber(), 35);
    // The this object was handed to script: bound and deferred.
    EXPECT_TRUE(widget->isInDeferredList());
    EXPECT_EQ(js.number("calls"), 2);
}

TEST_F(ScriptProxyTest, AfterEngineReleaseARetainedProxyRunsNothing)
{
    js.evaluate("globalThis.calls = 0; globalThis.f = function () { ++calls; return 1; }");
    ObjectRef<ScriptFunctionProxy> f(toScriptFunction(ctx(), js.evaluate("f")));
    ScriptRef<BoundObject> core;
    {
        ObjectRef<BoundObject> object(toNativeObject(ctx(), js.global()));
        // Assigning to core adds both a reference and a protection, giving 2 and 2. When the scope
        // ends, core alone keeps the proxy of the global object.
        assignProtectedObject(core, object.get());
        EXPECT_EQ(object->refCount(), 2);
        EXPECT_EQ(object->protectCount(), 2);
    }
    // TearDown makes this call a second time, so it has to cope with bindings that are already
    // released.
    releaseAllScriptBindings();
    EXPECT_EQ(f->scriptObject(), nullptr);
    EXPECT_TRUE(f->call(Variant::Auto, nullptr, 0, nullptr).isUndefined());
    EXPECT_TRUE(callScriptMethod(core.get(), Variant::Auto, "f", 0, nullptr).isUndefined());
    // f still exists in script, so calls staying at 0 shows that the proxies themselves did not
    // run it.
    EXPECT_EQ(js.number("calls"), 0);
    // Both still alive, held by native code; the tables are empty.
    EXPECT_EQ(scriptProxyCount(), 2u);
    EXPECT_EQ(ScriptProxy::find(js.evaluate("f")), nullptr);
    core.reset();
    f.reset();
    EXPECT_EQ(scriptProxyCount(), 0u);
}

} // namespace
} // namespace ostrel::test
