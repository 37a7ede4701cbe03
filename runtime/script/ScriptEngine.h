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
    // script of it runs again.
    static bool mayRunScript(JSContextRef ctx);
    // The host was asked to end the run (SIGINT, SIGTERM); any thread may ask. A script that
    // never returns to the frame loop is ended at the watchdog's next look, and no script runs
    // again, so the host's loop gets back control and ends the run the normal way. The ended
    // script is no error of the page's. For the whole process: it runs one page.
    static void requestStop();
    static bool stopRequested();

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

    // Set before init: the bound on the page's memory, watched while script runs. The watchdog
    // that watches it also ends a script once a stop was requested.
    ScriptMemoryLimit& memoryLimit() { return m_memoryLimit; }
    bool memoryLimitReached() const override { return m_memoryLimit.reached(); }
    std::uint64_t memoryLimitBytes() const override { return m_memoryLimit.limit(); }

private:
    struct ConsoleState;
    friend struct ConsoleAccess;

    void evaluate(const std::string& text, const std::string& url, std::int32_t line, JSValueRef* result);
    void sendRemoteConsoleMessage(const char* prefix, JSValueRef value);
    void setGlobals(JSObjectRef global, JSObjectRef ostrelNative);

    NativeContext* m_nativeContext;
    ScriptRegistry m_registry;
    JSGlobalContextRef m_globalContext = nullptr;
    ConsoleState* m_consoleState = nullptr;
    bool m_reportingError = false;
    ScriptMemoryLimit m_memoryLimit;
    std::shared_ptr<CoreObject> m_coreObject;
};

} // namespace ostrel
