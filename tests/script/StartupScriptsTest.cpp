// The window layer of the page scripts on a started runtime: animation frames,
// error reports, host calls and the window's globals.

#include "runtime/core/NativeContext.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/ScriptMethodCall.h"
#include "runtime/script/ScriptRegistry.h"
#include "tests/support/RuntimeHarness.h"
#include "tests/support/TempContainer.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

// The tick takes the queue as it stands, so a request made inside a callback lands in a fresh
// queue. Here "again" runs in tick 16 and asks for b2, which runs in tick 33. The value onTick
// returns tells whether this tick ran callbacks, not whether more are waiting: tick 33 answers
// true though b2 leaves nothing queued behind it.
TEST(StartupScriptsTest, AnimationFramesRunInOrderAndARequestFromACallbackWaitsForTheNextTick)
{
    RuntimeHarness h;
    h.start("var ran = [];"
            "function cb(tag) { return function (time) { ran.push(tag + ':' + (typeof time)); }; }");
    // Nothing has been requested yet, so an idle tick answers false.
    EXPECT_FALSE(h.callHandler("onTick", "1", Variant::Boolean).toBool());
    EXPECT_EQ(h.json("[requestAnimationFrame(cb('a')), requestAnimationFrame(function again(t) {"
                     "  ran.push('b'); requestAnimationFrame(cb('b2')); }), requestAnimationFrame(cb('c'))]"),
              "[1,2,3]");
    // A cancel before the tick takes the callback out of the queue, so "dropped" is missing from
    // the list below. Cancelling 99, an id that was not handed out, leaves the other three
    // requests alone.
    h.run(
        "var dropped = requestAnimationFrame(cb('dropped')); cancelAnimationFrame(dropped); cancelAnimationFrame(99);");
    EXPECT_TRUE(h.callHandler("onTick", "16", Variant::Boolean).toBool());
    EXPECT_EQ(h.json("ran"), R"(["a:number","b","c:number"])");
    EXPECT_TRUE(h.callHandler("onTick", "33", Variant::Boolean).toBool());
    EXPECT_EQ(h.json("ran"), R"(["a:number","b","c:number","b2:number"])");
    EXPECT_FALSE(h.callHandler("onTick", "50", Variant::Boolean).toBool());
}

// The first callback cancels the second while both belong to the running tick. Cancelling reaches
// only requests still queued for a later tick, so "second" is recorded all the same.
TEST(StartupScriptsTest, ACancelDuringATickDoesNotStopATakenCallback)
{
    RuntimeHarness h;
    // The first callback names "second" before that variable is assigned. This works because the
    // callback reads it only when the tick runs, and by then it holds the second request's id.
    h.start("var ran = [];"
            "requestAnimationFrame(function () { ran.push('first'); cancelAnimationFrame(second); });"
            "var second = requestAnimationFrame(function () { ran.push('second'); });");
    h.step();
    EXPECT_EQ(h.json("ran"), R"(["first","second"])");
}

TEST(StartupScriptsTest, AThrowingFrameCallbackIsReportedAndTheTickGoesOn)
{
    RuntimeHarness::Options options;
    options.options["nativeGLBatch"] = "true";
    options.bundleAdditions.push_back(
        "define('glBatchEncoder', function (module) {"
        "  module.exports = { flush: function () { ostrel_native.global.ran.push('flush'); } };"
        "});");
    RuntimeHarness h(options);
    // The middle callback throws after recording "b", which shows both that it ran and that "c"
    // still follows. The timer has delay 0, so it falls due in the same tick, and its place
    // between the two flushes can be checked.
    h.start("var ran = []; var errors = [];"
            "window.onerror = function (message) { errors.push(message); };"
            "requestAnimationFrame(function () { ran.push('a'); });"
            "requestAnimationFrame(function () { ran.push('b'); throw new Error('frame failed'); });"
            "requestAnimationFrame(function () { ran.push('c'); });"
            "setTimeout(function () { ran.push('timer'); }, 0);");
    // The option was given as text and has to arrive as a true flag. Without it the flush entries
    // below could not be expected, so the test stops here.
    ASSERT_TRUE(h.boolean("ostrel_native.nativeGLBatch"));
    h.step();
    // The batch goes after the frame callbacks, and again after the timers, before the
    // canvas is shown: what a timer drew goes out with its frame.
    EXPECT_EQ(h.json("ran"), R"(["a","b","c","flush","timer","flush"])");
    // One throw is reported on two paths: window.onerror receives the bare message, while the log
    // line carries the "JS Error: Error: " prefix. Each must happen exactly once.
    EXPECT_EQ(h.json("errors"), R"(["frame failed"])");
    EXPECT_EQ(h.countLogLines("JS Error: Error: frame failed"), 1u);
    // Without a batch encoder and without callbacks the tick still answers.
    h.step();
    // The second step has no frame callbacks and no timers, yet it adds two more flushes. Flushing
    // therefore does not depend on anything having run in the tick.
    EXPECT_EQ(h.json("ran"), R"(["a","b","c","flush","timer","flush","flush","flush"])");
}

// One uncaught error takes two routes: window.onerror gets separate arguments, and the listeners
// get an event object with the same facts. Each journal is compared as a whole, so a second report
// on either route would add an entry and fail the test.
TEST(StartupScriptsTest, UncaughtErrorReachesWindowOnerrorOnceAndTheErrorListeners)
{
    RuntimeHarness h;
    h.start(
        "var calls = []; var events = [];"
        "window.onerror = function (message, source, line, column, error) {"
        "  calls.push([message, source, line, typeof column, error instanceof TypeError]); };"
        "window.addEventListener('error', function (e) {"
        "  events.push([e.type, e.message, e.filename, e.lineno, e.error instanceof TypeError, this === window]); });");
    h.run("\n\nnull.boom;", "https://game.test/broken.js");
    EXPECT_EQ(
        h.json("calls"),
        R"js([["null is not an object (evaluating 'null.boom')","https://game.test/broken.js",3,"number",true]])js");
    EXPECT_EQ(
        h.json("events"),
        R"js([["error","null is not an object (evaluating 'null.boom')","https://game.test/broken.js",3,true,true]])js");
    EXPECT_EQ(h.countLogLines("load https://game.test/broken.js error"), 1u);
}

// The handler's argument is script source: a quoted string literal whose content is JSON. In page
// mode that JSON is parsed and the function it names is looked up on the window and called with
// the value, with the window as "this".
TEST(StartupScriptsTest, InvokeCallbackInPageModeCallsTheNamedWindowFunction)
{
    RuntimeHarness h;
    h.start("var got = []; function onLogin(value) { got.push(value, this === window); }");
    h.callHandler("invokeCallback", R"('{"functionName":"onLogin","value":"tok"}')");
    EXPECT_EQ(h.json("got"), R"(["tok",true])");

    // An unknown name is logged and otherwise ignored. The journal checked at the end has no entry
    // for the value "v".
    h.callHandler("invokeCallback", R"('{"functionName":"missing","value":"v"}')");
    EXPECT_EQ(h.countLogLines(R"(window["missing"] is undefined!)"), 1u);

    // With the game engine's namespace the text is handed on unchanged.
    h.run("var ostrel = {}; ostrel_native.receivedPluginInfo = function (text) { got.push(text); };");
    // The page's onLogin still exists, but once a global "ostrel" is defined it is passed over.
    // The journal gains one entry, the raw JSON text, and not a further "x", true pair.
    h.callHandler("invokeCallback", R"('{"functionName":"onLogin","value":"x"}')");
    EXPECT_EQ(h.json("got"), R"(["tok",true,"{\"functionName\":\"onLogin\",\"value\":\"x\"}"])");
}

TEST(StartupScriptsTest, PageModeBridgeFunctions)
{
    // The list is static so that the native function can reach it without a capture. Static
    // storage outlives a run of the test, so it is emptied first in case the test is repeated in
    // one process.
    static std::vector<std::string> sent;
    sent.clear();
    RuntimeHarness::Options options;
    options.registerScript = [](ScriptRegistry& registry, NativeContext&) {
        registry.addFunction("sendInfoToPlugin", [](const NativeArgs& a) {
            sent.push_back(a.text(0));
            return a.makeUndefined();
        });
        registry.addFunction("getSystemInfo",
                             [](const NativeArgs& a) { return a.makeString(R"({"os":"iOS","width":375})"); });
    };
    RuntimeHarness h(options);
    h.start();
    // Both calls are made while no global "ostrel" exists. The first goes to the native function
    // as JSON, with the inner quotes escaped. The second sends nothing, which is why exactly one
    // message is expected.
    h.run("ExternalInterface.call('share', 'hello \"x\"'); closeLoadingView();");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], R"({"functionName":"share","value":"hello \"x\""})");
    // The native function returns JSON text, but both the window's function and the one on
    // ostrel_native hand out a parsed object here. Adding the two widths, 375 + 375 = 750, checks
    // both in one expression.
    EXPECT_EQ(h.number("getSystemInfo().width + ostrel_native.getSystemInfo().width"), 750);
    // closeLoadingView goes through the engine namespace only.
    h.run("var ostrel = { ExternalInterface: { call: function (n, v) { ostrel.last = n + '=' + v; } } };"
          "closeLoadingView();");
    EXPECT_EQ(h.string("ostrel.last"), "@ostrelCustomGameStarted=1");
}

// The download answers as the network would: the status through onHeader, then the local
// path, or an error JSON.
struct Download {
    // Handed to onHeader as its second argument. It is not used when the download fails, since no
    // header is reported then.
    int status;
    bool failed;
};
// Set by the test before each batch of loads and read when fakeLoadResource is called. It is
// shared at file level because that function is registered without any state of its own.
Download s_download;

// ostrel_native.loadResource in both its forms: (url, callbacks) and the seven arguments.
JSValueRef fakeLoadResource(const NativeArgs& a)
{
    std::string url = a.text(0);
    // The callbacks object is argument 5 in the seven-argument form and argument 1 in the short
    // one. The raw pointer below is taken from this reference, so the reference stays in scope
    // until the last callback has been made.
    ObjectRef<BoundObject> held = a.object(a.count() == 7 ? 5 : 1);
    BoundObject* callback = held.get();
    // A failed download reports only onError, with neither a header nor a success. The code in
    // this JSON is the one expected in the log line for lost.zip.
    if (s_download.failed) {
        Variant error = Variant::fromStdString(R"({"url":")" + url + R"(","code":-1001})");
        callScriptMethod(callback, Variant::Ignore, "onError", 1, &error);
        return a.makeNumber(1);
    }
    Variant header[2] = {Variant::fromStdString("{}"), Variant::fromNumber(s_download.status)};
    callScriptMethod(callback, Variant::Ignore, "onHeader", 2, header);
    Variant success[2] = {Variant::fromStdString(url),
                          Variant::fromStdString("/cache/" + url.substr(url.rfind('/') + 1))};
    callScriptMethod(callback, Variant::Ignore, "onSuccess", 2, success);
    return a.makeNumber(1);
}

// Success needs three things: a download that did not fail, an accepted status and an archive that
// mounts. Each error case breaks one of them: bad.zip does not mount, the second good.zip answers
// 404, and lost.zip fails outright. The fake answers inside the call, so every outcome is recorded
// when run returns.
TEST(StartupScriptsTest, NativeLoadArchiveReportsTheOutcome)
{
    RuntimeHarness::Options options;
    options.registerScript = [](ScriptRegistry& registry, NativeContext&) {
        registry.addFunction("loadResource", fakeLoadResource);
        // Only the archive named good.zip mounts.
        registry.addFunction("loadArchive",
                             [](const NativeArgs& a) { return a.makeBoolean(a.text(0) == "/cache/good.zip"); });
    };
    RuntimeHarness h(options);
    h.start("var outcome = [];"
            "function load(url) { nativeLoadArchive(url, { success: function () { outcome.push('ok ' + url); },"
            "  error: function () { outcome.push('error ' + url); } }); }");
    s_download = {200, false};
    // The last load passes an object without callbacks. Five loads are made in this test but only
    // four outcomes are expected, since this one has nowhere to report.
    h.run("load('https://cdn.test/good.zip'); load('https://cdn.test/bad.zip');"
          "nativeLoadArchive('https://cdn.test/good.zip', {});");
    s_download = {404, false};
    h.run("load('https://cdn.test/good.zip');");
    s_download = {0, true};
    h.run("load('https://cdn.test/lost.zip');");
    EXPECT_EQ(h.json("outcome"),
              R"(["ok https://cdn.test/good.zip","error https://cdn.test/bad.zip",)"
              R"("error https://cdn.test/good.zip","error https://cdn.test/lost.zip"])");
    EXPECT_EQ(h.countLogLines("Downloading https://cdn.test/good.zip FAILED. errorCode: 404"), 1u);
    EXPECT_EQ(h.countLogLines("Downloading https://cdn.test/lost.zip FAILED. errorCode: -1001"), 1u);
}

TEST(StartupScriptsTest, MiniGameModesKeepTheNativeSystemInfoAndHaveNoBridgeGlobals)
{
    TempContainer container;
    RuntimeHarness::Options options;
    options.runMode = 2;
    RuntimeHarness h(options);
    h.start();
    // Three typeof results joined together, so a single comparison shows that all three names are
    // missing in this mode.
    EXPECT_EQ(h.string("typeof ExternalInterface + typeof ostrel_native.invokeCallback + typeof nativeLoadArchive"),
              "undefinedundefinedundefined");
    // The result stays the native JSON text here, whereas page mode hands out a parsed object.
    EXPECT_EQ(h.string("typeof ostrel_native.getSystemInfo()"), "string");
}

TEST(StartupScriptsTest, WindowGlobalsAndHandlers)
{
    RuntimeHarness::Options options;
    options.registerScript = [](ScriptRegistry& registry, NativeContext&) {
        registry.addFunction("getUserAgent", [](const NativeArgs& a) {
            return a.makeString("Mozilla/5.0 (iPhone; CPU iPhone OS 12_0) Ostrel/2");
        });
        registry.addFunction("getPlatform", [](const NativeArgs& a) { return a.makeString("iPhone"); });
        registry.addFunction("getWindowInnerWidth", [](const NativeArgs& a) { return a.makeNumber(375); });
        registry.addFunction("getWindowInnerHeight", [](const NativeArgs& a) { return a.makeNumber(667); });
        registry.addFunction("getDevicePixelRatio", [](const NativeArgs& a) { return a.makeNumber(2.0); });
        // One native function serves both directions: the flag in argument 1 is true for btoa and
        // false for atob. The prefixes make visible which direction each global asked for.
        registry.addFunction("btoa_atob", [](const NativeArgs& a) {
            return a.makeString((a.flag(1) ? "enc:" : "dec:") + a.text(0));
        });
    };
    RuntimeHarness h(options);
    // The listeners read innerWidth when the event arrives. The recorded 800 therefore proves that
    // the global is updated before "resize" is dispatched.
    h.start("var seen = [];"
            "['resize', 'blur', 'focus'].forEach(function (type) {"
            "  window.addEventListener(type, function (e) { seen.push(e.type + ':' + innerWidth); }); });");
    // The version is the user agent without its leading "Mozilla/".
    EXPECT_EQ(h.string("navigator.appVersion"), "5.0 (iPhone; CPU iPhone OS 12_0) Ostrel/2");
    EXPECT_EQ(h.json("[navigator.vendor, navigator.language, navigator.platform]"),
              R"(["Ostrel Technology Inc.","zh-CN","iPhone"])");
    EXPECT_EQ(h.json("[innerWidth, innerHeight, screen.availWidth, screen.availHeight, devicePixelRatio,"
                     " pageXOffset, clientTop, ontouchstart]"),
              "[375,667,375,667,2,0,0,null]");
    EXPECT_EQ(h.json("[btoa('a'), atob('b'), URL.createObjectURL('blob'), window.window === this,"
                     " typeof performance.now(), typeof history]"),
              R"(["enc:a","dec:b","blob",true,"number","object"])");

    // The native size functions registered above still answer 375 and 667, so the new values can
    // only come from this call's arguments. Pausing then produces "blur" and resuming "focus".
    h.callHandler("onResize", "800, 600");
    h.context().pause();
    h.context().resume();
    EXPECT_EQ(h.json("seen"), R"(["resize:800","blur:800","focus:800"])");
    EXPECT_EQ(h.number("innerHeight"), 600);
}

TEST(StartupScriptsTest, WindowGlobalsAreSetInThePageLayersOrder)
{
    // The window module's globals, then the document, then the classes, storages and
    // indexedDB together, then the frame and timer functions; launch adds location last.
    const char* expected =
        R"(["innerWidth","innerHeight","pageXOffset","pageYOffset","clientLeft","clientTop",)"
        R"("screen","devicePixelRatio","URL","navigator","addEventListener","removeEventListener",)"
        R"("dispatchEvent","alert","scrollTo","focus","ontouchstart","performance","history","btoa",)"
        R"("atob","getSystemInfo","nativeLoadArchive","closeLoadingView","ExternalInterface",)"
        R"("document","Blob","XMLHttpRequest","WebSocket","Event","CustomEvent","localStorage",)"
        R"("sessionStorage","indexedDB","requestAnimationFrame","cancelAnimationFrame",)"
        R"("setTimeout","setInterval","clearTimeout","clearInterval","window","location"])";
    RuntimeHarness h;
    h.start();
    // Object.keys lists string keys in the order they were created, which makes the set-up order
    // observable. The filter drops names outside the list, so further globals do not disturb the
    // test, while a missing or moved one does. The expected JSON also serves as the script's array
    // literal.
    h.run("var known = " + std::string(expected)
          + ";"
            "var order = Object.keys(window).filter(function (key) { return known.indexOf(key) >= 0; });");
    EXPECT_EQ(h.json("order"), expected);
}

TEST(StartupScriptsTest, LaunchSetsTheLocationThatWasUndefinedBefore)
{
    RuntimeHarness::Options options;
    // With no URL in the options, starting leaves the location unset. A launch without an argument
    // changes nothing, and only the launch that brings a URL creates the location object.
    options.url.clear();
    RuntimeHarness h(options);
    h.start();
    EXPECT_EQ(h.string("typeof window.location"), "undefined");
    h.callHandler("launch");
    EXPECT_EQ(h.string("typeof window.location"), "undefined");
    h.callHandler("launch", "'https://game.test/a/index.html'");
    EXPECT_EQ(h.string("location.pathname"), "/a/index.html");
}

} // namespace
} // namespace ostrel::test
