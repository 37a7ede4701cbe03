#include "tests/script/BoundTestObject.h"
#include "tests/support/JsHarness.h"

#include "runtime/script/BoundObject.h"
#include "runtime/script/DeferredReleaseList.h"
#include "runtime/script/ObjectRef.h"
#include "runtime/script/ScriptCallbackList.h"
#include "runtime/script/ScriptFunctionProxy.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace ostrel::test {
namespace {

// The list that script may change through `listOp(op, name)` while it is
// being invoked, as a listener that adds or removes listeners would.
ScriptCallbackList* s_list = nullptr;
std::unique_ptr<ScriptCallbackList>* s_owner = nullptr;

class ScriptCallbackListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installBoundObjectHooks();
        resetScriptTick();
        Widget::install(ctx());
        JSStringRef name = JSStringCreateWithUTF8CString("listOp");
        ScriptValue {ctx(), js.global()}.setProperty(name, JSObjectMakeFunctionWithCallback(ctx(), name, &listOp));
        JSStringRelease(name);
        js.evaluate("globalThis.log = [];"
                    "globalThis.a = function (x) { log.push('a' + x); };"
                    "globalThis.b = function (x) { log.push('b' + x); };"
                    "globalThis.c = function (x) { log.push('c' + x); };"
                    "globalThis.d = function (x) { log.push('d' + x); };");
        m_owner = std::make_unique<ScriptCallbackList>();
        s_list = m_owner.get();
        s_owner = &m_owner;
    }
    void TearDown() override
    {
        m_owner.reset();
        s_list = nullptr;
        s_owner = nullptr;
        m_kept.clear();
        releaseAllScriptBindings();
        EXPECT_EQ(scriptProxyCount(), 0u);
    }

    JSGlobalContextRef ctx() { return js.context(); }
    ScriptFunctionProxy* function(const char* name)
    {
        // The list's protection keeps the proxy; the temporary reference goes.
        ObjectRef<ScriptFunctionProxy> proxy(toScriptFunction(ctx(), js.evaluate(name)));
        m_kept[name] = ObjectRef<ScriptFunctionProxy>::retained(proxy.get());
        return proxy.get();
    }
    std::string invoke(int argument)
    {
        js.evaluate("log = []");
        Variant value = Variant::fromNumber(argument);
        m_owner ? m_owner->invoke(1, &value) : void();
        return js.string("log.join()");
    }

    static JSValueRef listOp(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[],
                             JSValueRef*)
    {
        std::string op = jsArgToString(ctx, count, arguments, 0);
        if (op == "destroy") {
            s_owner->reset();
            s_list = nullptr;
            return JSValueMakeUndefined(ctx);
        }
        if (op == "clear") {
            s_list->clear();
            return JSValueMakeUndefined(ctx);
        }
        ObjectRef<ScriptFunctionProxy> f(toScriptFunction(ctx, jsArg(count, arguments, 1)));
        if (op == "add")
            s_list->add(f.get(), nullptr);
        else if (op == "remove")
            s_list->remove(f.get(), nullptr);
        return JSValueMakeUndefined(ctx);
    }

    JsHarness js;
    std::unique_ptr<ScriptCallbackList> m_owner;
    std::map<std::string, ObjectRef<ScriptFunctionProxy>> m_kept;
};

TEST_F(ScriptCallbackListTest, PairsAreUniqueAndEachHoldsOneProtection)
{
    ScriptFunctionProxy* a = function("a");
    ObjectRef<Widget> widget(new Widget(2));
    s_list->add(a, nullptr);
    s_list->add(a, widget.get());
    EXPECT_EQ(s_list->size(), 2u);
    EXPECT_EQ(a->protectCount(), 3);
    EXPECT_EQ(widget->protectCount(), 1);

    // A pair already present, a null function, pairs not present: nothing.
    ObjectRef<Widget> other(new Widget(3));
    s_list->add(a, nullptr);
    s_list->add(nullptr, widget.get());
    s_list->remove(a, other.get());
    s_list->remove(function("b"), nullptr);
    EXPECT_EQ(s_list->size(), 2u);
    EXPECT_EQ(a->protectCount(), 3);
    EXPECT_EQ(widget->protectCount(), 1);
    EXPECT_EQ(other->protectCount(), 0);
    s_list->remove(a, nullptr);
    EXPECT_EQ(s_list->size(), 1u);
    EXPECT_EQ(a->protectCount(), 2);

    s_list->clear();
    EXPECT_EQ(s_list->size(), 0u);
    EXPECT_EQ(a->protectCount(), 1);
    EXPECT_EQ(widget->protectCount(), 0);
    EXPECT_EQ(widget->refCount(), 1);
}

TEST_F(ScriptCallbackListTest, InvokeCallsInOrderWithTheThisObject)
{
    js.evaluate("globalThis.self = function (x) { log.push(this === globalThis ? 'global' : 'w' + this.id()); }");
    ObjectRef<Widget> widget(new Widget(6));
    s_list->add(function("a"), nullptr);
    s_list->add(function("self"), widget.get());
    s_list->add(function("self"), nullptr);
    s_list->add(function("b"), nullptr);
    EXPECT_EQ(invoke(1), "a1,w6,global,b1");
}

// A listener that changes the list while it is being invoked: removed pairs
// are not called in the same invoke, added ones wait for the next.
TEST_F(ScriptCallbackListTest, MutationDuringInvoke)
{
    js.evaluate("globalThis.mutate = function (x) { log.push('m' + x); listOp('remove', c); listOp('add', d);"
                " listOp('remove', mutate); };");
    s_list->add(function("a"), nullptr);
    s_list->add(function("mutate"), nullptr);
    s_list->add(function("b"), nullptr);
    s_list->add(function("c"), nullptr);
    ScriptFunctionProxy* mutate = function("mutate");
    // The list's protection and the test's hold.
    EXPECT_EQ(mutate->refCount(), 2);

    EXPECT_EQ(invoke(1), "a1,m1,b1");
    EXPECT_EQ(s_list->size(), 3u);
    EXPECT_EQ(invoke(2), "a2,b2,d2");
    // The removed listener was kept alive by the invoke and then let go.
    EXPECT_EQ(mutate->refCount(), 1);
    EXPECT_EQ(mutate->protectCount(), 1);
}

TEST_F(ScriptCallbackListTest, ClearDuringInvokeStopsTheRest)
{
    js.evaluate("globalThis.clearer = function (x) { log.push('x' + x); listOp('clear'); };");
    s_list->add(function("a"), nullptr);
    s_list->add(function("clearer"), nullptr);
    s_list->add(function("b"), nullptr);
    EXPECT_EQ(invoke(1), "a1,x1");
    EXPECT_EQ(s_list->size(), 0u);
    EXPECT_EQ(invoke(2), "");
}

// A listener whose call frees the list itself (its owner went away): the
// invoke stops without touching the freed list.
TEST_F(ScriptCallbackListTest, ListDestroyedDuringInvoke)
{
    js.evaluate("globalThis.destroyer = function (x) { log.push('z' + x); listOp('destroy'); };");
    ObjectRef<Widget> widget(new Widget(1));
    s_list->add(function("a"), widget.get());
    s_list->add(function("destroyer"), nullptr);
    s_list->add(function("b"), nullptr);
    EXPECT_EQ(invoke(1), "a1,z1");
    EXPECT_EQ(m_owner, nullptr);
    // Only the deferred list's protection is left: it was handed to script
    // as this.
    EXPECT_TRUE(widget->isInDeferredList());
    EXPECT_EQ(widget->protectCount(), 1);
    EXPECT_EQ(m_kept["a"]->protectCount(), 1);
}

// Invokes nest when a listener fires the same event again.
TEST_F(ScriptCallbackListTest, NestedInvokeThenDestroy)
{
    static int depth = 0;
    JSStringRef name = JSStringCreateWithUTF8CString("fireAgain");
    auto fire = [](JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) -> JSValueRef {
        if (depth++ == 0 && s_list) {
            Variant value = Variant::fromNumber(9);
            s_list->invoke(1, &value);
        }
        return JSValueMakeUndefined(ctx);
    };
    ScriptValue {ctx(), js.global()}.setProperty(name, JSObjectMakeFunctionWithCallback(ctx(), name, fire));
    JSStringRelease(name);
    js.evaluate("globalThis.again = function (x) { log.push('g' + x); fireAgain(); };"
                "globalThis.destroyer = function (x) { log.push('z' + x); if (x === 9) listOp('destroy'); };");
    s_list->add(function("again"), nullptr);
    s_list->add(function("destroyer"), nullptr);
    s_list->add(function("b"), nullptr);
    depth = 0;
    // The inner invoke frees the list; the outer one must stop too.
    EXPECT_EQ(invoke(1), "g1,g9,z9");
    EXPECT_EQ(m_owner, nullptr);
}

} // namespace
} // namespace ostrel::test
