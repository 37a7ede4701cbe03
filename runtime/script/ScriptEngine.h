#pragma once

// Runs the game's JavaScript on one global JavaScriptCore context: makes the
// context with its globals and ostrel_native, has the script classes that the
// libraries registered with its registry installed on it, evaluates scripts, reports uncaught
// exceptions and unhandled rejections, and hooks the script console. The
// native context owns one engine and drives it through IScriptEngine. Main
// thread only.
//
// The global object's private data is the engine, so a native callback that
// has only a script context finds its engine with fromContext().

#include "runtime/core/RuntimeSystem.h"
#include "runtime/script/ScriptMemoryLimit.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/script/Variant.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace ostrel {

class CoreObject;
class NativeContext;

class ScriptEngine final : public IScriptEngine {
public:
    // nativeContext may be null (no run mode, no core object holder).
    explicit ScriptEngine(NativeContext* nativeContext);
    ~ScriptEngine() override;
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // The engine whose global context `ctx` belongs to, or null.
    static ScriptEngine* fromContext(JSContextRef ctx);
    // False once the page of `ctx` passed its memory limit, or once a stop was requested: no
    // script of it runs again, and a script running now is ended (see keepRunning).
    static bool mayRunScript(JSContextRef ctx);
    // The host was asked to end the run (SIGINT, SIGTERM); any thread may ask. The script running
    // then is ended at the next point its thread passes (see keepRunning), and no script runs
    // again, so the host's loop gets back control and ends the run the normal way. The ended
    // script is no error of the page's. For the whole process: it runs one page.
    static void requestStop();
    static bool stopRequested();
    // Counts the outermost entries into script on the script's thread as they begin and as they
    // end: odd while a script runs. Any thread may read it; an odd value that stays the same
    // while a stop is pending is a page looping in script that calls nothing native and
    // allocates nothing, which nothing in the process can end but the process.
    static std::uint64_t entrySerial();
    // Makes the calling thread, when it is the main loop's, the engine's home before any context
    // is made: the engine puts the timers of its collector there, and the main loop runs them.
    // Every engine and bare context of the process calls this first; init() does.
    static void prepareThread();
    // Brackets every call into script made from native code.
    class Entry {
    public:
        Entry();
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
    };

    void init() override;
    void release() override;
    void onTouch(int type, int count, const std::int64_t* ids, const float* xs, const float* ys) override;
    // The completion value as a raw-value Variant (not protected), or undefined after an
    // exception. Start line 0.
    Variant evaluateScriptWithResult(const std::string& text, const std::string& url);
    void evaluateScript(const std::string& text, const std::string& url, std::int32_t line) override;
    // `stack` is the Error the promise layer kept for the rejection; the promise is not used.
    void onUnhandledRejection(JSValueRef promise, JSValueRef stack);
    void enableConsole(bool enabled) override;
    void garbageCollect() override;
    void reportExtraMemory(std::uint64_t bytes) override;
    void collectYoung() override;
    void printStack();
    void tickPendingReject(bool enabled) override;
    // The one report path for exceptions that come back to native code.
    void reportUncaughtException(JSValueRef exception);
    void requireScript(const std::string& path) override;

    // The libraries register their ostrel_native functions and script classes here before init.
    ScriptRegistry& registry() { return m_registry; }
    JSGlobalContextRef globalContext() const { return m_globalContext; }
    NativeContext* nativeContext() const { return m_nativeContext; }
    // Null before init and after release.
    CoreObject* coreObject() const { return m_coreObject.get(); }
    bool remoteConsole() const;

    // Set before init: the bound on the page's memory, watched while script runs.
    ScriptMemoryLimit& memoryLimit() { return m_memoryLimit; }
    // Asked at the points a running script's thread passes anyway (every call into script, every
    // ostrel_native call, the end of every garbage collection): true while the page's script may
    // go on. Once the page passed its memory limit or a stop was requested, false, and the script
    // running now, however long it loops, is ended as soon as it runs on.
    bool keepRunning();
    // From the heap finalizer, after every garbage collection.
    void afterCollection();
    bool memoryLimitReached() const override { return m_memoryLimit.reached(); }
    std::uint64_t memoryLimitBytes() const override { return m_memoryLimit.limit(); }

private:
    struct ConsoleState;
    friend struct ConsoleAccess;

    void evaluate(const std::string& text, const std::string& url, std::int32_t line, JSValueRef* result);
    void endRunningScript();
    void sendRemoteConsoleMessage(const char* prefix, JSValueRef value);
    void setGlobals(JSObjectRef global, JSObjectRef ostrelNative);

    NativeContext* m_nativeContext;
    ScriptRegistry m_registry;
    JSGlobalContextRef m_globalContext = nullptr;
    ConsoleState* m_consoleState = nullptr;
    bool m_reportingError = false;
    ScriptMemoryLimit m_memoryLimit;
    // The engine's watchdog was armed to end the running script; it stays armed, as no script of
    // the page may run again.
    bool m_endingScript = false;
    // The page's memory is looked at on the script's thread only.
    std::thread::id m_scriptThread;
    std::shared_ptr<CoreObject> m_coreObject;
};

} // namespace ostrel
