#include "tests/script/ScriptEngineTestFixture.h"

#include "platform/device/Device.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/core/RuntimeOptions.h"
#include "runtime/core/RuntimeSystem.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/CoreObject.h"
#include "runtime/script/DeferredReleaseList.h"
#include "runtime/script/EngineWeakHandle.h"
#include "runtime/script/ScriptClass.h"
#include "tests/script/BoundTestObject.h"
#include "tests/support/TempContainer.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace ostrel;
using ostrel::test::ScriptEngineTest;

namespace {

TEST_F(ScriptEngineTest, ThrowAtEvaluationGivesExactlyOneOfEachReport)
{
    startEngine();
    run("var errors = []; ostrel_native.onError = function (e) { errors.push(String(e)); };");

    m_engine->evaluateScript("var x = 1;\nthrow new Error('boom');", "game.js", 0);

    EXPECT_EQ(countMessages("ERROR", "load game.js error"), 1u);
    EXPECT_EQ(countMessages("ERROR", "JS Error: "), 1u);
    auto reports = hostValues("@onJSError");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Error: boom"), std::string::npos);
    // The host gets the same text the log shows.
    EXPECT_EQ(countMessages("ERROR", "JS Error: " + reports[0]), 1u);
    EXPECT_EQ(text("errors.join('|')"), "Error: boom");
    // The engine carries on: later scripts still run.
    m_engine->evaluateScript("var after = 7;", "next.js", 0);
    EXPECT_EQ(number("after"), 7);
}

TEST_F(ScriptEngineTest, ExceptionInsideTheReportIsDropped)
{
    startEngine();
    run("var calls = 0; ostrel_native.onError = function () { ++calls; throw new Error('again'); };");

    m_engine->evaluateScript("throw 'first';", "a.js", 0);

    EXPECT_EQ(number("calls"), 1);
    EXPECT_EQ(hostValues("@onJSError").size(), 1u);
    EXPECT_EQ(countMessages("ERROR", "JS Error: "), 1u);
    // The guard is cleared: the next exception is reported again.
    m_engine->evaluateScript("throw 'second';", "b.js", 0);
    EXPECT_EQ(hostValues("@onJSError").size(), 2u);
}

TEST_F(ScriptEngineTest, EvaluateWithResultGivesTheCompletionValueOrUndefined)
{
    startEngine();
    Variant value = m_engine->evaluateScriptWithResult("6 * 7", "calc.js");
    ASSERT_EQ(value.kind(), Variant::RawValue);
    EXPECT_EQ(JSValueToNumber(ctx(), value.asRawValue(), nullptr), 42);

    Variant failed = m_engine->evaluateScriptWithResult("null.x", "bad.js");
    EXPECT_TRUE(failed.isUndefined());
    EXPECT_EQ(countMessages("ERROR", "load bad.js error"), 1u);
}

TEST_F(ScriptEngineTest, LineNumbersFollowTheEngine)
{
    startEngine();
    // The engine counts from 1: a start line of 0 is read as 1.
    struct Case {
        std::int32_t startLine;
        int expected;
    } cases[] = {{0, 2}, {1, 2}, {10, 11}};
    for (const Case& c : cases) {
        run("var line = 0; ostrel_native.onError = function (e) { line = e.line; };");
        m_engine->evaluateScript("\nthrow new Error('x');", "lines.js", c.startLine);
        EXPECT_EQ(number("line"), c.expected) << "start line " << c.startLine;
    }
}

TEST_F(ScriptEngineTest, GlobalsAndCoreObject)
{
    startEngine();
    EXPECT_EQ(text("typeof nativeRender + ' ' + nativeRender"), "boolean false");
    EXPECT_EQ(text("ostrel_native.global === this"), "true");
    EXPECT_EQ(text("ostrel_native.jsengine"), "jsc");
    EXPECT_EQ(text("ostrel_native.nativeConsole"), "true");
    EXPECT_EQ(text("ostrel_native.nativeGLBatch"), "false");
    EXPECT_EQ(text("ostrel_native.mode"), "0");
    EXPECT_EQ(text("'internal' in ostrel_native"), "false");
    EXPECT_EQ(ScriptEngine::fromContext(ctx()), m_engine.get());

    // The native context calls the page's handlers through the core object.
    ASSERT_EQ(m_context->coreObject(), m_engine->coreObject());
    run("ostrel_native.onTick = function (t) { return t === 5; };");
    EXPECT_TRUE(m_context->coreObject()->callBoolMethod("onTick", 5));
    EXPECT_FALSE(m_context->coreObject()->callBoolMethod("onTick", 6));
    EXPECT_FALSE(m_context->coreObject()->callBoolMethod("missing", 1));
    run("ostrel_native.onResize = function (w, h) { ostrel_native.size = w + 'x' + h; };");
    m_context->coreObject()->callNumbersMethod("onResize", 800, 600.5);
    EXPECT_EQ(text("ostrel_native.size"), "800x600.5");
}

TEST_F(ScriptEngineTest, NativeRenderFollowsTheOptions)
{
    setOptionValue("nativeRender", "true");
    setOptionValue("nativeGLBatch", "1");
    startEngine();
    EXPECT_EQ(text("nativeRender"), "true");
    EXPECT_EQ(text("ostrel_native.nativeGLBatch"), "true");
    EXPECT_TRUE(m_context->useNativeRenderer());
}

// A context whose debug switch a test can turn on.
class DebugContext final : public NativeContext {
public:
    using NativeContext::setDebug;
};

TEST_F(ScriptEngineTest, FlagsFollowTheBuildTheDebugSwitchAndTheSystem)
{
    struct Restore {
        ~Restore() { platform::Device::resetForTesting(); }
    } restore;
    platform::Device::setDevelopmentBuildForTesting(true);
    platform::Device::setSystemVersionForTesting("9.3");
    setOptionValue("nativeRender", "true");
    setOptionValue("nativeGLBatch", "true");
    auto* context = new DebugContext;
    m_context.reset(context);
    context->setDebug(true);
    context->setOptions(RuntimeOptions::read());
    m_engine = std::make_unique<ScriptEngine>(context);
    m_engine->init();
    EXPECT_EQ(text("ostrel_native.jsinspector"), "true");
    EXPECT_EQ(text("ostrel_native.internal"), "true");
    // The system version is read once per process; an earlier engine in this process fixed it.
    if (systemVersionCode() >= (10u << 24))
        GTEST_SKIP() << "system version already read as 10 or later";
    // Before version 10 neither renderer switch holds, whatever the options say.
    EXPECT_EQ(text("nativeRender"), "false");
    EXPECT_EQ(text("ostrel_native.nativeGLBatch"), "false");
    EXPECT_FALSE(context->useNativeRenderer());
}

TEST_F(ScriptEngineTest, ReleaseLeavesNothingToCallInto)
{
    startEngine();
    JSGlobalContextRef context = ctx();
    JSGlobalContextRetain(context);
    m_engine->release();
    EXPECT_EQ(m_engine->globalContext(), nullptr);
    EXPECT_EQ(m_context->coreObject(), nullptr);
    EXPECT_EQ(ScriptEngine::fromContext(context), nullptr);
    EXPECT_EQ(scriptProxyCount(), 0u);
    // Calls after release do nothing.
    m_engine->tickPendingReject(true);
    m_engine->evaluateScript("throw 1", "late.js", 0);
    EXPECT_TRUE(hostValues("@onJSError").empty());
    JSGlobalContextRelease(context);
    m_engine.reset();
}

// The test's own handle on a widget's script object, asked from script.
OpaqueJSWeak* s_releaseProbe = nullptr;

JSValueRef releaseProbeIsDead(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return JSValueMakeBoolean(ctx, JSWeakGetObject(s_releaseProbe) == nullptr);
}

// In a frame of its own, gone before any collection: the engine scans the native stack, and a
// copy of the pointer left there would keep the script object alive.
[[gnu::noinline]] void handToScriptAndProbe(JSContextRef ctx, ostrel::test::Widget* widget)
{
    s_releaseProbe = JSWeakCreate(JSContextGetGroup(ctx), toScriptValue(ctx, widget));
}

// An object the last collection found dead, and native code asked for since, keeps its old
// binding's reference until the engine sweeps the dead script object. The engine's release
// finalizes it and lets it go then, while what the object uses is still there, not in the next
// run's first frame.
TEST_F(ScriptEngineTest, ReleaseLetsGoOfObjectsFoundDeadButNotYetSwept)
{
    using ostrel::test::Widget;
    startEngine();
    Widget::install(ctx());
    // Live neighbours, as in any page: an emptied block would be swept at once.
    run("globalThis.kept = []; for (let i = 0; i < 300; ++i) kept.push(new Widget(i));");
    ObjectRef<Widget> widget(new Widget(5));
    handToScriptAndProbe(ctx(), widget.get());
    run("for (let i = 0; i < 300; ++i) kept.push(new Widget(i));");
    for (int i = 0; i < 6; ++i)
        advanceScriptTick();
    ASSERT_FALSE(widget->isInDeferredList());
    JSStringRef name = JSStringCreateWithUTF8CString("releaseProbeIsDead");
    ScriptValue {ctx(), JSContextGetGlobalObject(ctx())}.setProperty(
        "releaseProbeIsDead", JSObjectMakeFunctionWithCallback(ctx(), name, releaseProbeIsDead));
    JSStringRelease(name);
    EXPECT_EQ(text("let i = 0; for (; !releaseProbeIsDead() && i < 50000000; ++i) globalThis.junk = [i, {i}];"
                   "String(releaseProbeIsDead())"),
              "true");
    JSWeakRelease(JSContextGetGroup(ctx()), s_releaseProbe);
    s_releaseProbe = nullptr;
    EXPECT_EQ(widget->scriptObject(), nullptr);
    m_engine->release();
    EXPECT_EQ(widget->refCount(), 1);
    EXPECT_EQ(finalizedQueueLength(), 0u);
}

// A page past its memory limit is ended in the middle of a script that never returns, at the points
// its thread passes anyway: the end of a collection for a loop that only allocates, an ostrel_native
// call for one that calls out. Each loop is bounded by count and says so when it runs to its end.
TEST_F(ScriptEngineTest, ALoopPastTheMemoryLimitIsEndedWhereItsThreadPasses)
{
    struct Case {
        const char* name;
        const char* loop;
    } cases[] = {
        {"allocating", "var kept = []; for (var i = 0; i < 5e6; ++i) kept.push({i: i}); done = 'ran to its end';"},
        // A number comes back: the loop allocates nothing.
        {"calling out",
         "for (var i = 0; i < 2e8; ++i) { if (i % 64 == 0) ostrel_native.performanceNow(); } done = 'ran to its end';"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        makeEngine();
        // Within the limit for the first looks, then past it for good.
        int looks = 0;
        m_engine->memoryLimit().set(1 << 30, [&looks] {
            return ScriptMemoryLimit::Use {++looks > 3 ? 2ull << 30 : 1ull << 20, 0};
        });
        startEngine();
        run("var done = 'not yet';");
        m_engine->evaluateScript(c.loop, "loop.js", 0);
        // Read without running script: none of the ended page's runs again.
        EXPECT_EQ(ScriptValue(ctx(), JSContextGetGlobalObject(ctx())).getProperty("done").toStdString(), "not yet");
        EXPECT_TRUE(m_engine->memoryLimitReached());
        EXPECT_GT(looks, 3);
        EXPECT_TRUE(hostValues("@onJSError").empty()) << "the ended script is no error of the page's";
    }
}

TEST_F(ScriptEngineTest, TouchesArriveAsThreeArrays)
{
    startEngine();
    run("var seen = ''; ostrel_native.onTouch = function (type, ids, xs, ys) {"
        " seen = [type, JSON.stringify(ids), JSON.stringify(xs), JSON.stringify(ys), Array.isArray(ids)].join(' '); "
        "};");
    std::int64_t ids[] = {7, 12};
    float xs[] = {1.5f, 20.0f};
    float ys[] = {-3.0f, 0.25f};
    m_engine->onTouch(2, 2, ids, xs, ys);
    EXPECT_EQ(text("seen"), "2 [7,12] [1.5,20] [-3,0.25] true");

    m_engine->onTouch(4, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(text("seen"), "4 [] [] [] true");
}

TEST_F(ScriptEngineTest, TickPendingRejectCallsTheHandlerOnlyWhenEnabled)
{
    startEngine();
    run("var ticks = 0; ostrel_native.tickPendingReject = function () { ++ticks; };");
    m_engine->tickPendingReject(false);
    m_engine->tickPendingReject(true);
    m_engine->tickPendingReject(true);
    EXPECT_EQ(number("ticks"), 2);
}

TEST_F(ScriptEngineTest, UnhandledRejectionIsLoggedButNotReportedToTheHost)
{
    startEngine();
    run("var errors = 0; ostrel_native.onError = function () { ++errors; };");
    run("ostrel_native.uncaughtPromise(Promise.reject(1), new Error('lost'));");
    EXPECT_EQ(countMessages("ERROR", "Uncaught (in promise): Error: lost"), 1u);
    EXPECT_TRUE(hostValues("@onJSError").empty());
    EXPECT_EQ(number("errors"), 0);
}

TEST_F(ScriptEngineTest, EnableConsoleTellsTheHostEveryTime)
{
    startEngine();
    m_engine->enableConsole(true);
    m_engine->enableConsole(true);
    m_engine->enableConsole(false);
    EXPECT_EQ(hostValues("@enableConsole"), (std::vector<std::string> {"true", "true", "false"}));
    EXPECT_FALSE(m_engine->remoteConsole());
    run("ostrel_native.enableConsole(1)");
    EXPECT_TRUE(m_engine->remoteConsole());
}

TEST_F(ScriptEngineTest, PrintStackLogsTheStack)
{
    startEngine();
    m_engine->printStack();
    EXPECT_EQ(countMessages("ERROR", "JS: PrintStack: Error"), 1u);
}

TEST_F(ScriptEngineTest, RequireScriptReadsEvaluatesOrSaysWhy)
{
    test::TempContainer container;
    std::string good = container.path() + "/good.js";
    std::string empty = container.path() + "/empty.js";
    std::string missing = container.path() + "/missing.js";
    std::ofstream(good) << "var required = (required || 0) + 1;\nthrow new Error('in file');";
    std::ofstream(empty).flush();
    startEngine();
    run("var required = 0;");

    m_engine->requireScript(missing);
    EXPECT_EQ(countMessages("ERROR", missing + " does not exist."), 1u);
    m_engine->requireScript(empty);
    EXPECT_EQ(countMessages("ERROR", empty + " is empty."), 1u);
    EXPECT_EQ(number("required"), 0);

    run("ostrel_native.require('" + good + "')");
    EXPECT_EQ(number("required"), 1);
    // The requested path is the source URL of the report.
    EXPECT_EQ(countMessages("ERROR", "load " + good + " error"), 1u);
}

TEST_F(ScriptEngineTest, RequireScriptGoesThroughTheLocator)
{
    test::TempContainer container;
    static std::string s_file;
    s_file = container.path() + "/located.js";
    std::ofstream(s_file) << "var located = 'yes';";
    registry().setScriptLocator(
        [](const std::string& path, std::string* filePath, std::string*, std::optional<std::string>*) {
            if (path == "http://game/located.js")
                *filePath = s_file;
        });
    startEngine();
    m_engine->requireScript("http://game/located.js");
    EXPECT_EQ(text("located"), "yes");
}

// A document parser the way the web library provides one: a bound object behind the
// context's interface.
class FakeParser final : public BoundObject, public IDomParser {
public:
    void createScriptObject(JSContextRef ctx) override
    {
        static JSClassRef s_class = makeScriptClass("FakeParser", nullptr, nullptr, boundObjectFinalize);
        wrapNativeObject(ctx, s_class, this);
    }
    void destroy() override { }
    bool loadHtml(const std::string&, const std::string&, const std::string&) override { return false; }
    void loadHtmlText(const std::string&, std::string) override { }
    void start() override { }
};

class DrivenContext final : public NativeContext {
public:
    explicit DrivenContext(std::vector<std::string>* journal)
    {
        auto engine = std::make_unique<ScriptEngine>(this);
        // Registered out of order: the engine runs them in its own.
        engine->registry().addClassInstaller("WebGL", installWebGL);
        engine->registry().addClassInstaller("DomParser", installDomParser);
        engine->registry().addClassInstaller("Dom", installDom);
        setScriptEngine(std::move(engine));
        s_journal = journal;
    }

    static void installDomParser(JSContextRef ctx, JSObjectRef target)
    {
        s_journal->push_back("DomParser");
        setPropertyByName(ctx, target, "DomParser", makeJSString(ctx, "class"));
    }
    static void installDom(JSContextRef, JSObjectRef) { s_journal->push_back("Dom"); }
    static void installWebGL(JSContextRef, JSObjectRef) { s_journal->push_back("WebGL"); }

protected:
    std::shared_ptr<IDomParser> makeDomParser(std::unique_ptr<DomParserHost>) override
    {
        return std::shared_ptr<FakeParser>(new FakeParser, [](FakeParser* parser) { parser->release(); });
    }
    void initFileSystem() override { }

private:
    inline static std::vector<std::string>* s_journal = nullptr;
};

TEST_F(ScriptEngineTest, NativeContextStartsTheEngineWithInstallersInOrderPerRunMode)
{
    struct Case {
        const char* mode;
        std::vector<std::string> installed;
        const char* domParser;
    } cases[] = {
        {"0", {"DomParser", "Dom", "WebGL"}, "object"},
        {"1", {"Dom", "WebGL"}, "undefined"},
        {"2", {"DomParser", "Dom", "WebGL"}, "object"},
    };
    for (const Case& c : cases) {
        setOptionValue("runtime.mode", c.mode);
        std::vector<std::string> journal;
        DrivenContext context(&journal);
        context.setOptions(RuntimeOptions::read());
        context.start();
        auto* engine = static_cast<ScriptEngine*>(context.scriptEngine());
        ASSERT_NE(engine->globalContext(), nullptr);
        EXPECT_EQ(journal, c.installed) << "mode " << c.mode;
        // The parser object replaces what the parser installer put under that name.
        JSValueRef parser = getPropertyByName(engine->globalContext(),
                                              getPropertyByName(engine->globalContext(),
                                                                JSContextGetGlobalObject(engine->globalContext()),
                                                                "ostrel_native"),
                                              "DomParser");
        EXPECT_EQ(JSValueIsObject(engine->globalContext(), parser)          ? "object"
                      : JSValueIsUndefined(engine->globalContext(), parser) ? "undefined"
                                                                            : "other",
                  std::string(c.domParser))
            << "mode " << c.mode;
        EXPECT_NE(context.coreObject(), nullptr);
        context.stop(false);
        EXPECT_EQ(context.coreObject(), nullptr);
    }
}

} // namespace

namespace {

class ScriptEngineConsoleTest : public ScriptEngineTest {
protected:
    // Every JS:* line of the native log, as "<tag>:<message>".
    static std::vector<std::string> scriptConsoleLines()
    {
        std::vector<std::string> found;
        for (const char* tag : {"JS:DEBUG", "JS:INFO", "JS:WARNING", "JS:ERROR"}) {
            for (const std::string& message : messages(tag))
                found.push_back(std::string(tag) + ":" + message);
        }
        return found;
    }
};

// The hooked console: what reaches the native log, by kind, and what does not.
TEST_F(ScriptEngineConsoleTest, ForwardsByKindToTheNativeLog)
{
    setOptionValue("jsConsole", "true");
    startEngine();
    run("var encoded = 0; ostrel_native.encodeArgs = function () { ++encoded; return {}; };");

    struct Case {
        const char* call;
        std::vector<std::string> lines;
    } cases[] = {
        // No arguments: no line, no encoding, no record for the host.
        {"console.log()", {}},
        {"console.error()", {}},
        {"console.log('a', 1, undefined)", {"JS:INFO:a 1 undefined"}},
        {"console.debug('d')", {"JS:DEBUG:d"}},
        {"console.info('i', null)", {"JS:INFO:i null"}},
        {"console.warn('w')", {"JS:WARNING:w"}},
        {"console.error('e', {})", {"JS:ERROR:e [object Object]"}},
    };
    for (const Case& c : cases) {
        s_lines.clear();
        m_consoleRecords.clear();
        run("encoded = 0;");
        run(c.call);
        EXPECT_EQ(scriptConsoleLines(), c.lines) << c.call;
        std::size_t sent = c.lines.empty() ? 0 : 1;
        EXPECT_EQ(m_consoleRecords.size(), sent) << c.call;
        EXPECT_EQ(number("encoded"), static_cast<double>(sent)) << c.call;
    }
}

TEST_F(ScriptEngineConsoleTest, RemoteConsoleSendsOneRecordPerCall)
{
    setOptionValue("jsConsole", "true");
    startEngine();
    run("ostrel_native.encodeArgs = function () {"
        "  if (arguments[0] === 'number') return 5;"
        "  if (arguments[0] === 'bigint') return { v: 1n };"
        "  return { n: arguments.length, first: arguments[0], last: arguments[arguments.length - 1] }; };");

    struct Case {
        const char* call;
        const char* record; // null: no record
    } cases[] = {
        {"console.log('x', 2)", R"({"type":"log","args":{"n":2,"first":"x","last":2}})"},
        {"console.debug('d')", R"({"type":"debug","args":{"n":1,"first":"d","last":"d"}})"},
        {"console.info('i')", R"({"type":"info","args":{"n":1,"first":"i","last":"i"}})"},
        {"console.warn('w')", R"({"type":"warn","args":{"n":1,"first":"w","last":"w"}})"},
        // More arguments than are kept in place all reach encodeArgs.
        {"console.log(0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19)",
         R"({"type":"log","args":{"n":20,"first":0,"last":19}})"},
        // A result that is not an object leaves args out.
        {"console.log('number')", R"({"type":"log"})"},
        // A record that cannot become JSON goes nowhere.
        {"console.log('bigint')", nullptr},
    };
    for (const Case& c : cases) {
        m_consoleRecords.clear();
        s_lines.clear();
        run(c.call);
        if (!c.record) {
            EXPECT_TRUE(m_consoleRecords.empty()) << c.call;
            EXPECT_EQ(countMessages("ERROR", "JS Error: TypeError"), 1u) << c.call;
            continue;
        }
        ASSERT_EQ(m_consoleRecords.size(), 1u) << c.call;
        EXPECT_EQ(m_consoleRecords[0], c.record) << c.call;
    }

    // console.error alone carries the stack of its caller.
    m_consoleRecords.clear();
    run("function failing() { console.error('bad'); } failing();");
    ASSERT_EQ(m_consoleRecords.size(), 1u);
    // Its first line is the caller's frame, not the console function's own.
    const std::string prefix = R"({"type":"error","args":{"n":1,"first":"bad","last":"bad"},"stack":"    at failing ()";
    EXPECT_EQ(m_consoleRecords[0].compare(0, prefix.size(), prefix), 0) << m_consoleRecords[0];
}

TEST_F(ScriptEngineConsoleTest, NoLogcatSilencesOnlyTheNativeLog)
{
    setOptionValue("jsConsole", "true");
    setOptionValue("jsConsole.noLogcat", "1");
    startEngine();
    run("ostrel_native.encodeArgs = function (a) { return { first: a }; };");
    s_lines.clear();
    run("console.log('quiet'); console.error('quiet too');");
    EXPECT_TRUE(scriptConsoleLines().empty());
    ASSERT_EQ(m_consoleRecords.size(), 2u);
    EXPECT_EQ(m_consoleRecords[0], R"({"type":"log","args":{"first":"quiet"}})");
}

TEST_F(ScriptEngineConsoleTest, RemoteConsoleOffSendsNothing)
{
    startEngine();
    run("var encoded = 0; ostrel_native.encodeArgs = function () { ++encoded; return {}; };");
    run("console.log('local only');");
    m_engine->evaluateScript("throw new Error('not sent');", "off.js", 0);
    run("ostrel_native.uncaughtPromise(null, new Error('not sent either'));");
    EXPECT_EQ(messages("JS:INFO"), (std::vector<std::string> {"local only"}));
    EXPECT_TRUE(m_consoleRecords.empty());
    EXPECT_EQ(number("encoded"), 0);
    // Switched on from script, the next call is sent.
    run("ostrel_native.enableConsole(true); console.log('now sent');");
    EXPECT_EQ(m_consoleRecords.size(), 1u);
}

TEST_F(ScriptEngineConsoleTest, RemoteConsoleGetsUncaughtErrorsAndRejectionsAsOneString)
{
    setOptionValue("jsConsole", "true");
    startEngine();
    struct Case {
        std::function<void()> raise;
        const char* args;
    } cases[] = {
        {[this] { m_engine->evaluateScript("throw new Error('boom');", "boom.js", 0); },
         R"({"type":"error","args":["Uncaught Error: boom"],"stack":")"},
        {[this] { m_engine->evaluateScript("throw 42;", "number.js", 0); },
         R"({"type":"error","args":["Uncaught 42"],"stack":")"},
        {[this] { run("ostrel_native.uncaughtPromise(Promise.resolve(), new TypeError('lost'));"); },
         R"({"type":"error","args":["Uncaught (in promise) TypeError: lost"],"stack":")"},
    };
    for (const Case& c : cases) {
        m_consoleRecords.clear();
        c.raise();
        ASSERT_EQ(m_consoleRecords.size(), 1u) << c.args;
        EXPECT_EQ(m_consoleRecords[0].compare(0, std::strlen(c.args), c.args), 0) << m_consoleRecords[0];
    }
}

} // namespace
