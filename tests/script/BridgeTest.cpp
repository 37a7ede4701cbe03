// The host bridge seen from the page: ostrel_native.sendInfoToPlugin into host handlers,
// host calls into ostrel_native.invokeCallback during the frame's task drain, runtime events
// and uncaught errors, all through a real engine and its ostrel_native.

#include "runtime/core/ExternalInterface.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/Options.h"
#include "runtime/core/RuntimeEvents.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptValue.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

// Each test pushes messages one way across the bridge and reads them at the far end: the page's
// `log` array for host calls, registered handlers for page calls. Nothing runs by itself, so a
// test moves queued work on with `m_context->update`, which drains host calls and then ticks, or
// with `loop.runOnce`, which delivers to the handlers. Handler registrations and options outlive a
// fixture object, so both are cleared before and after each test.
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearOptions();
        ExternalInterface::reset();
        m_context = std::make_unique<NativeContext>();
        // Makes the frame loop's task queue; the engine is driven by hand below.
        m_context->start();
        m_engine = std::make_unique<ScriptEngine>(m_context.get());
        m_engine->init();
        // Declared with `var` so that later `run` calls find `log` on the global object. Messages
        // are stored as the raw JSON text, and the tick leaves its own entry, which lets a test
        // check the order of the two.
        run("var log = [];"
            "ostrel_native.invokeCallback = function (m) { log.push(m); };"
            "ostrel_native.onTick = function () { log.push('tick'); return true; };");
    }
    void TearDown() override
    {
        // The engine was built on a raw pointer to the context, so it goes first.
        m_engine->release();
        m_engine.reset();
        m_context->stop(false);
        m_context.reset();
        // Handlers capture the test's local vectors by reference, and those are gone by now. The
        // registrations are dropped before the loop runs whatever is still queued.
        ExternalInterface::reset();
        while (loop.runOnce()) { }
        clearOptions();
    }

    // Results come back as text, so numbers are compared as "0" or "2". A script that throws fails
    // the test without ending it and yields an empty string.
    std::string run(const std::string& script)
    {
        JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
        JSValueRef exception = nullptr;
        JSValueRef value = JSEvaluateScript(m_engine->globalContext(), source, nullptr, nullptr, 0, &exception);
        JSStringRelease(source);
        EXPECT_EQ(exception, nullptr) << script;
        return value ? ScriptValue {m_engine->globalContext(), value}.toStdString() : std::string();
    }

    // Declared first, so it is constructed before the context and engine and destroyed after them.
    test::SteppedLoop loop;
    std::unique_ptr<NativeContext> m_context;
    std::unique_ptr<ScriptEngine> m_engine;
};

TEST_F(BridgeTest, PageCallReachesTheHandlerOnlyAfterTheScriptCallReturned)
{
    std::vector<std::string> calls;
    ExternalInterface::registerHandler("login", [&](const std::string& value) {
        // What the page did after its call is already visible.
        calls.push_back(run("phase") + " " + value);
    });

    // The page sees a quote and a real newline in the value. A direct call would find `phase`
    // still 'inside'; the deferred one reads 'after'.
    run("var phase = 'inside';"
        "ostrel_native.sendInfoToPlugin(JSON.stringify({ functionName: 'login', value: 'a\"b\\nc' }));"
        "phase = 'after';");
    EXPECT_TRUE(calls.empty());
    while (loop.runOnce()) { }
    EXPECT_EQ(calls, (std::vector<std::string> {"after a\"b\nc"}));
}

TEST_F(BridgeTest, HostCallArrivesInTheNextDrainBeforeTheTickWithItsValueIntact)
{
    const std::string value = "tok\"en\nsecond \\ line";
    ExternalInterface::callJSAsync("onLogin", value, m_context.get());
    EXPECT_EQ(run("log.length"), "0");

    m_context->update(0.016f);
    EXPECT_EQ(run("log.length"), "2");
    EXPECT_EQ(run("JSON.parse(log[0]).functionName"), "onLogin");
    EXPECT_EQ(run("JSON.parse(log[0]).value"), value);
    EXPECT_EQ(run("log[1]"), "tick");
}

TEST_F(BridgeTest, RuntimeEventsParseOnThePage)
{
    ExternalInterface::sendGlobalEvent(m_context.get(), RuntimeEvents::kGyroscopeChange, R"({"x":1,"y":2,"z":3})");
    // Sent without data, the event must lack the `data` key altogether; a null would still make
    // `'data' in e` true.
    ExternalInterface::sendGlobalEvent(m_context.get(), RuntimeEvents::kAudioInterruptionEnd);
    EXPECT_EQ(run("log.map(function (m) { var o = JSON.parse(m); return o.functionName; }).join()"),
              "RTGlobalEvent,RTGlobalEvent");
    // Parsed twice because the message's `value` is itself JSON text; 1 + 2 + 3 gives the 6.
    EXPECT_EQ(run("var e = JSON.parse(JSON.parse(log[0]).value); e.cmd + ' ' + (e.data.x + e.data.y + e.data.z)"),
              "GyroscopeChange 6");
    EXPECT_EQ(run("var e = JSON.parse(JSON.parse(log[1]).value); e.cmd + ' ' + ('data' in e)"),
              "AudioInterruptionEnd false");
}

TEST_F(BridgeTest, UncaughtErrorInThePageCallReachesTheHost)
{
    std::vector<std::string> errors;
    ExternalInterface::registerHandler("@onJSError", [&](const std::string& text) { errors.push_back(text); });
    run("ostrel_native.invokeCallback = function (m) { throw new TypeError('bad ' + JSON.parse(m).value); };");

    ExternalInterface::callJS("f", "v", m_context.get());
    while (loop.runOnce()) { }
    // Asserted, since the next line indexes the vector.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("TypeError: bad v"), std::string::npos) << errors[0];
}

} // namespace
