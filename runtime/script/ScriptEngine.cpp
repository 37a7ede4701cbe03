#include "runtime/script/ScriptEngine.h"

#include "platform/loop/RunLoop.h"
#include "runtime/core/ExternalInterface.h"
#include "runtime/core/FPSBoardIos.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/Log.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/core/RuntimeOptions.h"
#include "runtime/core/SystemLog.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/CoreObject.h"
#include "runtime/script/DeferredReleaseList.h"
#include "runtime/script/InternedNames.h"
#include "runtime/script/JSValueArray.h"
#include "runtime/script/OstrelNative.h"
#include "runtime/script/ScriptException.h"
#include "runtime/script/ScriptMethodCall.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/StringFormatter.h"
#include "runtime/script/TypedArraySupport.h"
#include "runtime/script/ValueConversions.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// JavaScriptCore's watchdog and heap finalizers, exported by the library though their headers are
// not installed. The watchdog's callback runs on the script's thread once a script ran `limit`
// seconds in one entry; true terminates that script. A heap finalizer runs after every garbage
// collection.
extern "C" {
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);
JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                   JSShouldTerminateCallback callback, void* context);
JS_EXPORT void JSContextGroupClearExecutionTimeLimit(JSContextGroupRef group);
typedef void (*JSHeapFinalizer)(JSContextGroupRef group, void* userData);
JS_EXPORT void JSContextGroupAddHeapFinalizer(JSContextGroupRef group, JSHeapFinalizer finalizer, void* userData);
JS_EXPORT void JSContextGroupRemoveHeapFinalizer(JSContextGroupRef group, JSHeapFinalizer finalizer, void* userData);
}

// Exported by the engine's library but declared only in its private headers: a full collection
// done before the call returns.
extern "C" JS_EXPORT void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);
extern "C" JS_EXPORT void JSReportExtraMemoryCost(JSContextRef ctx, size_t size);
extern "C" JS_EXPORT void JSSynchronousEdenCollectForDebugging(JSContextRef ctx);

// Exported by the engine's library, declared in its private headers: makes the calling thread the
// one its own code takes for the main thread, with the run loop that code puts timers on.
namespace WTF {
void initializeMainThread();
}

namespace ostrel {

namespace {

constexpr int kConsoleKinds = 5;
constexpr const char* kConsoleNames[kConsoleKinds] = {"debug", "info", "log", "warn", "error"};
// jsLog levels by kind: log prints as info.
constexpr int kConsoleLevels[kConsoleKinds] = {0, 1, 1, 2, 3};
constexpr int kConsoleError = 4;
// encodeArgs gets this many arguments without an allocation.
constexpr std::size_t kInlineConsoleArgs = 16;
// The engine's watchdog is never armed while a page plays. Armed, it fires from a timer thread of
// its own once per period of script, also after entries that already returned, and each firing
// races with the script's thread entering, leaving or trapping: now and then the engine's
// consistency check loses that race and aborts the whole program (a chance per firing, so a
// certainty over a long game). It is armed only once a script must end, to fire at once and end it.
// A script that runs in one entry for a long while, and the stop of one stuck there, are therefore
// watched at the points its thread passes anyway: every call into script, every ostrel_native
// call and the end of every garbage collection, which a script that allocates cannot avoid.
constexpr double kEndNow = 0;
// Arming the watchdog the first time makes the exception it terminates with, a garbage-collected
// object, which cannot be made from inside a collection; a limit this long never fires.
constexpr double kNeverSeconds = 1e9;

// Written by the host's signal thread, read on the main thread.
std::atomic<bool> s_stopRequested {false};
// Written on the script's thread, read by the host's signal thread.
std::atomic<std::uint64_t> s_entrySerial {0};
thread_local int t_entryDepth = 0;

// The engines alive now (one in the runtime; tests may make more). A global object's private
// data counts as an engine only when it is listed here.
std::vector<ScriptEngine*> s_liveEngines;

// Armed only once the page must end: the script running now is terminated.
bool endScript(JSContextRef, void*)
{
    return true;
}

// A script that allocates in a loop, calling nothing native, passes here again and again.
void collectionEnded(JSContextGroupRef, void* engine)
{
    static_cast<ScriptEngine*>(engine)->afterCollection();
}

void reportThroughEngine(JSContextRef ctx, JSValueRef exception)
{
    if (ScriptEngine* engine = ScriptEngine::fromContext(ctx))
        engine->reportUncaughtException(exception);
    else
        printJSException(ctx, exception);
}

void setValue(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value)
{
    ScriptValue {ctx, object}.setProperty(name, value);
}

// Sends a remote-console record to the host's console view, or logs why it could not be made.
void sendConsoleRecord(JSContextRef ctx, JSObjectRef record)
{
    JSValueRef exception = nullptr;
    std::string json = jsValueToJSONString(ctx, record, &exception);
    if (exception) {
        nativeLog(LogLevel::Error, "JS Error: %s", scriptExceptionText(ctx, exception).c_str());
        return;
    }
    forwardConsoleLine(json);
}

} // namespace

struct ScriptEngine::ConsoleState {
    JSGlobalContextRef context = nullptr;
    JSObjectRef consoleObject = nullptr;
    JSObjectRef builtinFunctions[kConsoleKinds] = {};
    bool forwardToNativeLog = true;
    bool callBuiltin = false;
    bool remoteConsole = false;

    ~ConsoleState()
    {
        if (!context)
            return;
        JSValueUnprotect(context, consoleObject);
        for (JSObjectRef function : builtinFunctions) {
            if (function)
                JSValueUnprotect(context, function);
        }
    }
};

// The console callbacks reach the engine's private state through here.
struct ConsoleAccess {
    static void hook(ScriptEngine::ConsoleState& state, JSGlobalContextRef ctx, JSObjectRef console);
    static void output(int kind, JSContextRef ctx, JSObjectRef thisObject, std::size_t count,
                       const JSValueRef arguments[]);
};

namespace {

template<int Kind>
JSValueRef consoleCallback(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count,
                           const JSValueRef arguments[], JSValueRef*)
{
    ConsoleAccess::output(Kind, ctx, thisObject, count, arguments);
    return JSValueMakeUndefined(ctx);
}

constexpr JSObjectCallAsFunctionCallback kConsoleCallbacks[kConsoleKinds] = {
    consoleCallback<0>, consoleCallback<1>, consoleCallback<2>, consoleCallback<3>, consoleCallback<4>,
};

} // namespace

void ConsoleAccess::hook(ScriptEngine::ConsoleState& state, JSGlobalContextRef ctx, JSObjectRef console)
{
    if (state.context)
        return;
    state.context = ctx;
    state.consoleObject = console;
    JSValueProtect(ctx, console);
    for (int kind = 0; kind < kConsoleKinds; ++kind) {
        JSObjectRef builtin = jsValueAsObject(ctx, getPropertyByName(ctx, console, kConsoleNames[kind]));
        if (!builtin || !JSObjectIsFunction(ctx, builtin))
            continue;
        JSValueProtect(ctx, builtin);
        state.builtinFunctions[kind] = builtin;
        JSStringRef name = JSStringCreateWithUTF8CString(kConsoleNames[kind]);
        JSObjectRef replacement = JSObjectMakeFunctionWithCallback(ctx, name, kConsoleCallbacks[kind]);
        ScriptValue {ctx, console}.setProperty(name, replacement);
        JSStringRelease(name);
    }
}

void ConsoleAccess::output(int kind, JSContextRef ctx, JSObjectRef thisObject, std::size_t count,
                           const JSValueRef arguments[])
{
    if (!count)
        return;
    ScriptEngine* engine = ScriptEngine::fromContext(ctx);
    ScriptEngine::ConsoleState* state = engine ? engine->m_consoleState : nullptr;
    if (!state)
        return;

    StringFormatter stack;
    if (kind == kConsoleError)
        captureScriptStack(ctx, stack, 1);

    if (state->forwardToNativeLog) {
        StringFormatter line;
        for (std::size_t i = 0; i < count; ++i) {
            if (i)
                line.append(" ", 1);
            std::string text = ScriptValue {ctx, arguments[i]}.toStdString();
            line.append(text.data(), static_cast<std::int64_t>(text.size()));
        }
        jsLog(kConsoleLevels[kind], std::string_view(line.c_str(), line.length()));
    }

    if (state->callBuiltin && state->builtinFunctions[kind]) {
        JSValueRef exception = nullptr;
        JSObjectCallAsFunction(ctx, state->builtinFunctions[kind], thisObject, count, arguments, &exception);
        if (exception)
            printJSException(ctx, exception);
    }

    if (state->remoteConsole) {
        JSObjectRef record = JSObjectMake(ctx, nullptr, nullptr);
        setValue(ctx, record, "type", makeScriptString(ctx, kConsoleNames[kind]));
        if (CoreObject* core = engine->coreObject()) {
            Variant inlineArgs[kInlineConsoleArgs];
            std::unique_ptr<Variant[]> allocated;
            Variant* args = inlineArgs;
            if (count > kInlineConsoleArgs) {
                allocated = std::make_unique<Variant[]>(count);
                args = allocated.get();
            }
            for (std::size_t i = 0; i < count; ++i)
                args[i] = Variant::fromRawValue(arguments[i]);
            Variant encoded = core->call("encodeArgs", Variant::RawValue, count, args);
            if (encoded.kind() == Variant::RawValue && jsValueIsObject(ctx, encoded.asRawValue()))
                setValue(ctx, record, "args", encoded.asRawValue());
        }
        if (kind == kConsoleError)
            setValue(ctx, record, "stack", makeScriptString(ctx, std::string_view(stack.c_str(), stack.length())));
        sendConsoleRecord(ctx, record);
    }
}

ScriptEngine::ScriptEngine(NativeContext* nativeContext)
    : m_nativeContext(nativeContext)
{
    registerScriptFunctions(m_registry, m_nativeContext);
    s_liveEngines.push_back(this);
}

ScriptEngine::~ScriptEngine()
{
    s_liveEngines.erase(std::remove(s_liveEngines.begin(), s_liveEngines.end(), this), s_liveEngines.end());
}

ScriptEngine* ScriptEngine::fromContext(JSContextRef ctx)
{
    if (!ctx || s_liveEngines.empty())
        return nullptr;
    void* data = JSObjectGetPrivate(JSContextGetGlobalObject(ctx));
    if (!data)
        return nullptr;
    for (ScriptEngine* engine : s_liveEngines) {
        if (engine == data)
            return engine;
    }
    return nullptr;
}

bool ScriptEngine::mayRunScript(JSContextRef ctx)
{
    ScriptEngine* engine = fromContext(ctx);
    return engine ? engine->keepRunning() : !s_stopRequested.load();
}

bool ScriptEngine::keepRunning()
{
    if (!s_stopRequested.load() && !m_memoryLimit.check())
        return true;
    endRunningScript();
    return false;
}

void ScriptEngine::afterCollection()
{
    if (std::this_thread::get_id() == m_scriptThread)
        keepRunning();
}

void ScriptEngine::endRunningScript()
{
    // Once: the page is over, so no firing follows this one.
    if (!m_globalContext || m_endingScript)
        return;
    m_endingScript = true;
    JSContextGroupSetExecutionTimeLimit(JSContextGetGroup(m_globalContext), kEndNow, endScript, nullptr);
}

ScriptEngine::Entry::Entry()
{
    // Release: what the script's thread did before it went into script is seen by a thread
    // that reads the serial.
    if (t_entryDepth++ == 0)
        s_entrySerial.fetch_add(1, std::memory_order_release);
}

ScriptEngine::Entry::~Entry()
{
    if (--t_entryDepth == 0)
        s_entrySerial.fetch_add(1, std::memory_order_release);
}

std::uint64_t ScriptEngine::entrySerial()
{
    return s_entrySerial.load(std::memory_order_acquire);
}

void ScriptEngine::requestStop()
{
    s_stopRequested.store(true);
}

bool ScriptEngine::stopRequested()
{
    return s_stopRequested.load();
}

bool ScriptEngine::remoteConsole() const
{
    return m_consoleState && m_consoleState->remoteConsole;
}

void ScriptEngine::prepareThread()
{
    // The engine's collector paces itself by timers (its young and full collections, and its
    // sweeper, which finalizes what they found dead) put on the GLib context that is the thread's
    // default when the thread's first context is made. The main loop makes that context its own
    // when the thread becomes the loop's, so that comes first; otherwise the timers never run,
    // and the engine collects only when an allocation runs past a limit, which the frame loop's
    // own young collections keep putting off. The full collection's timer also asks after memory
    // pressure through the engine's main run loop, which exists only once the engine has a main
    // thread: the loop's thread is it.
    platform::RunLoop::main();
    if (platform::isMainThread())
        WTF::initializeMainThread();
}

void ScriptEngine::init()
{
    if (m_globalContext)
        return;

    prepareThread();
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    JSClassRef globalClass = JSClassCreate(&definition);
    JSContextGroupRef group = JSContextGroupCreate();
    m_globalContext = JSGlobalContextCreateInGroup(group, globalClass);
    JSContextGroupRelease(group);
    JSClassRelease(globalClass);
    JSGlobalContextRef ctx = m_globalContext;
    JSObjectRef global = JSContextGetGlobalObject(ctx);
    JSObjectSetPrivate(global, this);
    setUncaughtExceptionHandler(reportThroughEngine);
    // The watchdog is armed and cleared once before any script runs, so that arming it to end a
    // script makes nothing the collector manages, and so can be done after a collection too.
    JSContextGroupRef contextGroup = JSContextGetGroup(ctx);
    JSContextGroupSetExecutionTimeLimit(contextGroup, kNeverSeconds, endScript, nullptr);
    JSContextGroupClearExecutionTimeLimit(contextGroup);
    JSContextGroupAddHeapFinalizer(contextGroup, collectionEnded, this);
    m_endingScript = false;
    m_scriptThread = std::this_thread::get_id();

    const RuntimeOptions options = m_nativeContext ? m_nativeContext->options() : RuntimeOptions {};
    m_consoleState = new ConsoleState;
    m_consoleState->remoteConsole = options.jsConsole;
    m_consoleState->callBuiltin = isDevelopmentBuild();
    JSObjectRef console = jsValueAsObject(ctx, getPropertyByName(ctx, global, "console"));
    if (console)
        ConsoleAccess::hook(*m_consoleState, ctx, console);
    if (options.jsConsoleNoLogcat)
        m_consoleState->forwardToNativeLog = false;

    internPropertyNames();
    installTypedArraySupport(ctx);
    installBoundObjectHooks();

    releaseDeferredList();
    resetScriptTick(0);

    // The native renderer and GL batching need the engine features of system version 10.
    bool modernSystem = systemVersionCode() >= (10u << 24);
    bool nativeRender = modernSystem && options.nativeRender;
    if (m_nativeContext)
        m_nativeContext->setUseNativeRenderer(nativeRender);
    setValue(ctx, global, "nativeRender", JSValueMakeBoolean(ctx, nativeRender));

    JSObjectRef ostrelNative = m_registry.installNativeObject(ctx, global);
    setGlobals(global, ostrelNative);

    ObjectRef<ScriptObjectProxy> proxy(static_cast<ScriptObjectProxy*>(toNativeObject(ctx, ostrelNative).take()));
    m_coreObject = std::make_shared<CoreObject>(std::move(proxy));
    if (m_nativeContext)
        m_nativeContext->setCoreObject(m_coreObject);

    std::int32_t mode = m_nativeContext ? m_nativeContext->runMode() : 0;
    setValue(ctx, ostrelNative, "nativeGLBatch", JSValueMakeBoolean(ctx, modernSystem && options.nativeGLBatch));
    setValue(ctx, ostrelNative, "mode", JSValueMakeNumber(ctx, mode));

    m_registry.runInstallers(ctx, ostrelNative, mode == 1);

    if (!m_nativeContext)
        return;
    // The text input and the document parser are bound objects of the libraries above; the
    // context holds them by interface.
    if (auto* textInput = dynamic_cast<BoundObject*>(m_nativeContext->textInput())) {
        if (JSObjectRef object = toScriptValue(ctx, textInput))
            setValue(ctx, ostrelNative, "textInput", object);
    }
    if (mode != 1) {
        if (auto* parser = dynamic_cast<BoundObject*>(m_nativeContext->domParser())) {
            if (JSObjectRef object = toScriptValue(ctx, parser))
                setValue(ctx, ostrelNative, "DomParser", object);
        }
    }
}

void ScriptEngine::setGlobals(JSObjectRef global, JSObjectRef ostrelNative)
{
    JSContextRef ctx = m_globalContext;
    setValue(ctx, ostrelNative, "global", global);
    setValue(ctx, ostrelNative, "nativeConsole", JSValueMakeBoolean(ctx, true));
    setValue(ctx, ostrelNative, "jsengine", makeScriptString(ctx, "jsc"));
    setValue(ctx, ostrelNative, "jsinspector", JSValueMakeBoolean(ctx, isDevelopmentBuild()));
    if (m_nativeContext && m_nativeContext->debug())
        setValue(ctx, ostrelNative, "internal", JSValueMakeBoolean(ctx, true));
}

void ScriptEngine::release()
{
    if (!m_globalContext)
        return;
    // Nothing may call into script once the context starts going.
    if (m_nativeContext && m_nativeContext->coreObject() == m_coreObject.get())
        m_nativeContext->setCoreObject(nullptr);
    m_coreObject.reset();
    releaseAllScriptBindings();
    delete m_consoleState;
    m_consoleState = nullptr;
    JSObjectSetPrivate(JSContextGetGlobalObject(m_globalContext), nullptr);
    JSContextGroupRef contextGroup = JSContextGetGroup(m_globalContext);
    JSContextGroupRemoveHeapFinalizer(contextGroup, collectionEnded, this);
    JSContextGroupClearExecutionTimeLimit(contextGroup);
    JSGlobalContextRelease(m_globalContext);
    m_globalContext = nullptr;
    // Objects the last collection found dead but had not swept yet still held what the binding
    // gave them: the engine's end finalized them, and they go now, while what they use is there.
    drainFinalizedObjects();
}

void ScriptEngine::evaluate(const std::string& text, const std::string& url, std::int32_t line, JSValueRef* result)
{
    if (!m_globalContext || !keepRunning())
        return;
    JSGlobalContextRef ctx = m_globalContext;
    JSStringRef source = jsStringFromUtf8Bytes(text.data(), text.size());
    JSStringRef sourceUrl = url.empty() ? nullptr : jsStringFromUtf8Bytes(url.data(), url.size());
    JSValueRef exception = nullptr;
    JSValueRef value = nullptr;
    {
        Entry entry;
        value = JSEvaluateScript(ctx, source, nullptr, sourceUrl, line, &exception);
    }
    JSStringRelease(source);
    if (sourceUrl)
        JSStringRelease(sourceUrl);
    if (exception && (m_memoryLimit.reached() || stopRequested()))
        return;
    if (exception) {
        StringFormatter message("load %s error", url.c_str());
        nativeLog(LogLevel::Error, "%s", message.c_str());
        fpsBoardLog(message.str(), 2);
        reportUncaughtException(exception);
        return;
    }
    if (result)
        *result = value;
}

void ScriptEngine::evaluateScript(const std::string& text, const std::string& url, std::int32_t line)
{
    evaluate(text, url, line, nullptr);
}

Variant ScriptEngine::evaluateScriptWithResult(const std::string& text, const std::string& url)
{
    JSValueRef value = nullptr;
    evaluate(text, url, 0, &value);
    return value ? Variant::fromRawValue(value) : Variant::undefined();
}

void ScriptEngine::reportUncaughtException(JSValueRef exception)
{
    // A script the watchdog terminated is no error of the page's: the page has ended, for its
    // memory (and said why) or because the host's run was asked to end.
    if (m_reportingError || !m_globalContext || !exception || m_memoryLimit.reached() || stopRequested())
        return;
    m_reportingError = true;
    JSGlobalContextRef ctx = m_globalContext;

    sendRemoteConsoleMessage("Uncaught", exception);
    if (m_coreObject) {
        Variant argument = Variant::fromRawValue(exception);
        m_coreObject->call("onError", Variant::Ignore, 1, &argument);
    }
    fpsBoardLog(ScriptValue {ctx, exception}.toStdString(), 2);
    std::string text = scriptExceptionText(ctx, exception);
    nativeLog(LogLevel::Error, "JS Error: %s", text.c_str());
    ExternalInterface::reportJSError(text);

    m_reportingError = false;
}

void ScriptEngine::sendRemoteConsoleMessage(const char* prefix, JSValueRef value)
{
    if (!remoteConsole())
        return;
    JSGlobalContextRef ctx = m_globalContext;
    StringFormatter stack;
    captureScriptStack(ctx, stack, 1);
    std::string message = std::string(prefix) + " " + ScriptValue {ctx, value}.toStdString();
    JSValueRef entry = makeScriptString(ctx, message);
    JSObjectRef record = JSObjectMake(ctx, nullptr, nullptr);
    setValue(ctx, record, "type", makeScriptString(ctx, "error"));
    setValue(ctx, record, "args", makeScriptArray(ctx, 1, &entry));
    setValue(ctx, record, "stack", makeScriptString(ctx, std::string_view(stack.c_str(), stack.length())));
    sendConsoleRecord(ctx, record);
}

void ScriptEngine::onUnhandledRejection(JSValueRef, JSValueRef stack)
{
    if (!m_globalContext)
        return;
    JSGlobalContextRef ctx = m_globalContext;
    if (m_consoleState)
        sendRemoteConsoleMessage("Uncaught (in promise)", stack);
    StringFormatter board("%s: %s", "Uncaught (in promise)", ScriptValue {ctx, stack}.toStdString().c_str());
    fpsBoardLog(board.str(), 2);
    nativeLog(LogLevel::Error, "Uncaught (in promise): %s", scriptExceptionText(ctx, stack).c_str());
}

void ScriptEngine::enableConsole(bool enabled)
{
    if (!m_consoleState)
        return;
    m_consoleState->remoteConsole = enabled;
    ExternalInterface::callNative(ExternalInterface::kEnableConsole, enabled ? "true" : "false");
}

void ScriptEngine::garbageCollect()
{
    // JSGarbageCollect only tells the engine that objects were abandoned; it may collect
    // nothing for a long while. A page (or the frame loop, for the memory its canvases hold)
    // asks for a collection to have one.
    if (m_globalContext)
        JSSynchronousGarbageCollectForDebugging(m_globalContext);
}

void ScriptEngine::collectYoung()
{
    if (m_globalContext)
        JSSynchronousEdenCollectForDebugging(m_globalContext);
}

void ScriptEngine::reportExtraMemory(std::uint64_t bytes)
{
    if (m_globalContext && bytes > 0)
        JSReportExtraMemoryCost(m_globalContext, static_cast<size_t>(bytes));
}

void ScriptEngine::printStack()
{
    if (!m_globalContext)
        return;
    JSStringRef source = JSStringCreateWithUTF8CString("throw new Error()");
    JSValueRef exception = nullptr;
    JSEvaluateScript(m_globalContext, source, nullptr, nullptr, 0, &exception);
    JSStringRelease(source);
    if (exception)
        nativeLog(LogLevel::Error, "JS: PrintStack: %s", scriptExceptionText(m_globalContext, exception).c_str());
}

void ScriptEngine::tickPendingReject(bool enabled)
{
    if (enabled && m_coreObject)
        m_coreObject->callMethod("tickPendingReject");
}

void ScriptEngine::requireScript(const std::string& path)
{
    std::string filePath = path;
    std::string charset;
    std::optional<std::string> source;
    if (const ScriptLocator& locator = m_registry.scriptLocator())
        locator(path, &filePath, &charset, &source);
    if (source) {
        evaluateScript(*source, path, 0);
        return;
    }
    if (!FileUtils::fileExists(filePath)) {
        nativeLog(LogLevel::Error, "%s does not exist.", filePath.c_str());
        return;
    }
    ByteBuffer content = FileUtils::readFile(filePath, false, charset.empty() ? nullptr : charset.c_str());
    if (content.empty()) {
        nativeLog(LogLevel::Error, "%s is empty.", filePath.c_str());
        return;
    }
    evaluateScript(std::string(reinterpret_cast<const char*>(content.data()), content.size()), path, 0);
}

void ScriptEngine::onTouch(int type, int count, const std::int64_t* ids, const float* xs, const float* ys)
{
    if (!m_coreObject || !m_globalContext || count < 0)
        return;
    JSGlobalContextRef ctx = m_globalContext;
    auto n = static_cast<std::size_t>(count);
    JSValueArray values(ctx, n);
    for (std::size_t i = 0; i < n; ++i)
        values.set(i, jsValueFromDouble(ctx, static_cast<double>(ids[i])));
    JSObjectRef idArray = makeScriptArray(ctx, n, values.data());
    for (std::size_t i = 0; i < n; ++i)
        values.set(i, jsValueFromDouble(ctx, xs[i]));
    JSObjectRef xArray = makeScriptArray(ctx, n, values.data());
    for (std::size_t i = 0; i < n; ++i)
        values.set(i, jsValueFromDouble(ctx, ys[i]));
    JSObjectRef yArray = makeScriptArray(ctx, n, values.data());
    Variant arguments[4] = {Variant::fromNumber(type), Variant::fromRawValue(idArray), Variant::fromRawValue(xArray),
                            Variant::fromRawValue(yArray)};
    m_coreObject->call("onTouch", Variant::Ignore, 4, arguments);
}

} // namespace ostrel
