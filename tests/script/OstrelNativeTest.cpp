/*
 * Checks the ostrel_native object that scripts see: which functions it has and in what order, how
 * script arguments become native text, and what a function answers when nothing is bound to it.
 * Most tests set options and bind operations through the registry first, then start the engine and
 * evaluate small scripts whose results are compared as text. Recording handlers put what they
 * received into one global, which outlives a single test and so must be reset or overwritten
 * before it is read. Log lines captured by the fixture show the warnings and levels.
 */
#include "tests/script/ScriptEngineTestFixture.h"

#include "runtime/script/BoundObject.h"
#include "runtime/script/OstrelNative.h"
#include "runtime/script/ScriptFunctionProxy.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/script/Timers.h"
#include "tests/support/JsHarness.h"

#include <cstring>

using namespace ostrel;
using ostrel::test::ScriptEngineTest;

namespace {

using OstrelNativeTest = ScriptEngineTest;

// Script lists string keys in the order they were added, so a new function needs its name here at
// the same position as in the native table, not just anywhere in the list.
const char* const kDeclarationOrder[] = {
    "getUserAgent",
    "getPlatform",
    "getSystemInfo",
    "getVersion",
    "loglevel",
    "reload",
    "alert",
    "enableConsole",
    "loadArchive",
    "setKeepScreenOn",
    "getBatteryInfo",
    "setClipboardData",
    "getClipboardData",
    "onNetworkStatusChange",
    "getNetworkType",
    "setScreenBrightness",
    "getScreenBrightness",
    "startSensor",
    "stopSensor",
    "vibrate",
    "btoa_atob",
    "require",
    "requireSource",
    "gc",
    "uncaughtPromise",
    "getWindowInnerWidth",
    "getWindowInnerHeight",
    "setCanvasStyleLeft",
    "setCanvasStyleTop",
    "setCanvasStyleWidth",
    "setCanvasStyleHeight",
    "getCanvasStyleTop",
    "getCanvasStyleLeft",
    "getCanvasStyleWidth",
    "getCanvasStyleHeight",
    "setCanvasStyleTransform",
    "getDevicePixelRatio",
    "createCanvas",
    "getContext",
    "nrSetCanvasScaleFactor",
    "getOption",
    "setFrameRate",
    "loadResource",
    "loadResourceSync",
    "httpRequest",
    "abortNetworkTask",
    "readResource",
    "addTimer",
    "removeTimer",
    "performanceNow",
    "log",
    "sendInfoToPlugin",
    "localStorageGetItemKeyList",
    "localStorageSetItem",
    "localStorageGetItem",
    "localStorageRemoveItem",
    "localStorageClear",
    "sessionStorageSetItem",
    "sessionStorageGetItem",
    "sessionStorageRemoveItem",
    "sessionStorageClear",
    "capability",
    "sendFpsLog",
    "nrInit",
    "nrSetRenderMode",
    "nrResize",
    "nrUpdate",
    "nrUpdateCallbackList",
    "nrRender",
    "nrRenderDisplayObject",
    "nrRenderDisplayObject2",
    "nrSendTextFieldData",
    "nrLocalToGlobal",
    "nrGlobalToLocal",
    "nrGetPixels",
    "nrActiveBuffer",
    "nrSetCustomFont",
    "nrGetTextFieldWidth",
    "nrGetTextFieldHeight",
    "nrGetTextWidth",
    "nrGetTextHeight",
    "toDataUrl",
    "saveToFile",
    "gameLoadFont",
    "getTextHeight",
};

// Joins with a bare comma, as join() does in script, so the two texts can be compared directly.
// The first name gets no comma because joined is still empty then: "getUserAgent,getPlatform,...".
std::string expectedKeys()
{
    std::string joined;
    for (const char* name : kDeclarationOrder)
        joined += std::string(joined.empty() ? "" : ",") + name;
    return joined;
}

TEST(OstrelNativeObject, HasExactlyTheFunctionsInDeclarationOrder)
{
    // A name added on one side only stops the build here, before the key comparison can run.
    static_assert(std::size(kDeclarationOrder) == OstrelNative::kFunctionCount);
    static_assert(std::size(kDeclarationOrder) == ScriptRegistry::kFunctionCount);
    // A bare context and registry, with no engine: the object must hold the table's functions and
    // nothing else. The engine adds its flags later, which the next test covers.
    test::JsHarness js;
    ScriptRegistry registry;
    registry.installNativeObject(js.context(), js.global());
    EXPECT_EQ(js.string("Object.keys(ostrel_native).join()"), expectedKeys());
    EXPECT_EQ(js.string("Object.keys(ostrel_native).every(k => typeof ostrel_native[k] === 'function')"), "true");
}

TEST_F(OstrelNativeTest, EngineObjectStartsWithTheTableThenItsFlags)
{
    startEngine();
    // The 85 here and in the next check is the length of kDeclarationOrder written out. When a
    // function is added, both must grow with it, or the last name slides into the list of flags.
    EXPECT_EQ(text("Object.keys(ostrel_native).slice(0, 85).join()"), expectedKeys());
    EXPECT_EQ(text("Object.keys(ostrel_native).slice(85).join()"),
              "global,nativeConsole,jsengine,jsinspector,nativeGLBatch,mode");
}

// Records what the bound operations received.
struct Received {
    std::string text;
    std::int32_t id = 0;
    int calls = 0;
    std::vector<double> numbers;
};
// The recording lambdas capture nothing and write here instead. The value carries over from one
// test to the next within the process.
Received g_received;

TEST_F(OstrelNativeTest, ArgumentConventions)
{
    g_received = {};
    // Given a value on purpose: the null expected for encKey below then means that the option is
    // withheld, not that it is unset. The log check at the end searches for the start of this
    // value.
    setOptionValue("encKey", "s3cret-key");
    setOptionValue("gameName", "demo");
    setOptionValue("emptyOne", "");
    registry().addFunction("alert", [](const NativeArgs& a) {
        g_received.text = a.text(0);
        ++g_received.calls;
        return a.makeUndefined();
    });
    // The timers' own functions: the list counts the calls that reached it.
    Timers timers;
    // Binds the real addTimer. Without it the call would answer 0 even for a function, as the test
    // of unbound operations shows.
    timers.registerScriptFunctions(registry());
    startEngine();

    struct Case {
        const char* script;
        const char* result;
    } cases[] = {
        {"String(ostrel_native.getOption('notSet'))", "null"},
        {"String(ostrel_native.getOption('encKey'))", "null"},
        {"ostrel_native.getOption('gameName')", "demo"},
        {"JSON.stringify(ostrel_native.getOption('emptyOne'))", "\"\""},
        {"ostrel_native.addTimer('not a function', 10, true)", "0"},
        {"ostrel_native.addTimer()", "0"},
        // Only a function makes a timer: this is the first.
        {"ostrel_native.addTimer(function () {}, -1, 1)", "1"},
        {"ostrel_native.getVersion()", "1.1.2"},
        {"ostrel_native.capability('Promise') + ',' + ostrel_native.capability('promise')", "true,false"},
        {"ostrel_native.requireSource('[1, 2].length', 'src.js')", "2"},
        {"typeof ostrel_native.performanceNow()", "number"},
    };
    // The order of the rows matters for the timers: the two refused calls answer 0 and use up no
    // id, so the first real timer gets 1 and the one added after the loop gets 2.
    for (const Case& c : cases)
        EXPECT_EQ(text(c.script), c.result) << c.script;

    EXPECT_EQ(text("ostrel_native.addTimer(function () {}, 5, false)"), "2");

    // A missing text argument reads "undefined".
    run("ostrel_native.alert()");
    EXPECT_EQ(g_received.text, "undefined");
    // Nothing of the secret reached the log on the way.
    for (const std::string& line : s_lines)
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST_F(OstrelNativeTest, TextArgumentsArriveWhole)
{
    registry().addFunction("alert", [](const NativeArgs& a) {
        g_received.text = a.text(0);
        return a.makeUndefined();
    });
    startEngine();
    struct Case {
        const char* argument;
        std::string expected;
    } cases[] = {
        {"'plain'", "plain"},
        {"'\\u00e9\\u20ac\\ud834\\udd1e'", "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"},
        {"'a\\u0000b'", std::string("a\0b", 3)},
        {"''", ""},
        {"12.5", "12.5"},
        {"null", "null"},
        {"{toString() { return '\\u00ff!'; }}", "\xC3\xBF!"},
    };
    for (const Case& c : cases) {
        // A marker that no case expects. Without it the case of the empty string could pass on an
        // old empty value though the handler never ran.
        g_received.text = "not called";
        run(std::string("ostrel_native.alert(") + c.argument + ")");
        EXPECT_EQ(g_received.text, c.expected) << c.argument;
    }
    // A lone surrogate does not cut the text short: it converts as the values layer converts it.
    run("var lone = 'x\\ud800y'; ostrel_native.alert(lone)");
    EXPECT_EQ(g_received.text, text("lone"));
    // Stops the test here if the text is empty, because back() on an empty string is undefined
    // behaviour.
    ASSERT_FALSE(g_received.text.empty());
    EXPECT_EQ(g_received.text.back(), 'y');
    // A throwing conversion gives the empty text and never escapes into script.
    run("ostrel_native.alert({toString() { throw new Error('no'); }})");
    // The text before this call ended in 'y', so an empty one proves that the handler did run and
    // received the empty text.
    EXPECT_EQ(g_received.text, "");
}

TEST_F(OstrelNativeTest, ReloadWithoutTextKeepsTheEntry)
{
    setOptionValue("Entry", "http://game/index.html");
    startEngine();
    // Unlike alert, which reads a missing argument as "undefined", reload must not turn it into
    // text: Entry would then become "undefined" and the page's address would be lost.
    run("ostrel_native.reload()");
    EXPECT_TRUE(m_context->reloadRequested());
    EXPECT_EQ(getOptionString("Entry", ""), "http://game/index.html");
    run("ostrel_native.reload(undefined)");
    EXPECT_EQ(getOptionString("Entry", ""), "http://game/index.html");
    run("ostrel_native.reload('http://game/next.html')");
    EXPECT_EQ(getOptionString("Entry", ""), "http://game/next.html");
}

TEST_F(OstrelNativeTest, UnboundOperationsAnswerNeutralAndLogOnce)
{
    startEngine();
    // Each neutral answer has the type the caller expects: empty text, 0, false, null, undefined,
    // or -1 for the two requests. String() and JSON.stringify() keep null, undefined and the empty
    // text apart in the comparison.
    struct Case {
        const char* script;
        const char* result;
    } cases[] = {
        {"JSON.stringify(ostrel_native.getUserAgent())", "\"\""},
        {"ostrel_native.getWindowInnerWidth()", "0"},
        {"String(ostrel_native.alert('x'))", "undefined"},
        {"ostrel_native.loadArchive('a.zip')", "false"},
        {"String(ostrel_native.createCanvas(true))", "null"},
        {"String(ostrel_native.getContext({}, 0, 0))", "undefined"},
        {"String(ostrel_native.localStorageGetItem('k'))", "null"},
        {"ostrel_native.httpRequest('u', 'get', '', '', false, {}, 0)", "-1"},
        {"String(ostrel_native.loadResource('u', 'get', '', '', false, {}, 0))", "-1"},
        {"ostrel_native.addTimer(function () {}, 1, false)", "0"},
        {"ostrel_native.nrLocalToGlobal(1, 2, 3)", "0,0"},
        {"ostrel_native.nrGetTextWidth(1)", "0"},
        {"JSON.stringify(ostrel_native.toDataUrl(new Uint8Array(4), 1, 1))", "\"\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.script), c.result) << c.script;
    // getUserAgent was already called once by the table and nrInit is called twice here, yet each
    // may leave a single warning.
    run("ostrel_native.getUserAgent(); ostrel_native.nrInit(); ostrel_native.nrInit();");
    EXPECT_EQ(countMessages("WARNING", "ostrel_native.getUserAgent is not available"), 1u);
    EXPECT_EQ(countMessages("WARNING", "ostrel_native.nrInit is not available"), 1u);
}

TEST_F(OstrelNativeTest, LogAndFpsLogKeepTheirLevels)
{
    startEngine();
    run("ostrel_native.log(2, 'careful'); ostrel_native.log(0, 'detail'); ostrel_native.log(4, 'dropped');"
        " ostrel_native.log(-1, 'dropped too');");
    // Comparing whole lists shows that levels outside the range are dropped and not clamped: a -1
    // read as 0 would add a second DEBUG line.
    EXPECT_EQ(messages("JS:WARNING"), (std::vector<std::string> {"careful"}));
    EXPECT_EQ(messages("JS:DEBUG"), (std::vector<std::string> {"detail"}));
    EXPECT_TRUE(messages("JS:ERROR").empty());
}

} // namespace
