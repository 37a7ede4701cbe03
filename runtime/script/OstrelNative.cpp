/*
 * Registers the functions script calls on the native side and implements them. Each lambda
 * converts its arguments through NativeArgs, calls the matching OstrelNative function or the
 * bridge, and converts the answer back. Functions that need the engine look it up from the calling
 * context, while those that need the NativeContext use the pointer captured at registration.
 */
#include "runtime/script/OstrelNative.h"

#include "runtime/core/ExternalInterface.h"
#include "runtime/core/FPSBoardIos.h"
#include "runtime/core/Log.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/Options.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/script/VariantConversions.h"

namespace ostrel {

namespace {

JSValueRef undefinedAfter(const NativeArgs& a)
{
    return a.makeUndefined();
}

} // namespace

// `context` is captured as a plain pointer by reload, performanceNow and sendInfoToPlugin, so it
// must outlive the registered functions.
void registerScriptFunctions(ScriptRegistry& registry, NativeContext* context)
{
    registry.addFunction("getVersion", [](const NativeArgs& a) { return a.makeString(OstrelNative::getVersion()); });
    registry.addFunction("loglevel", [](const NativeArgs& a) {
        OstrelNative::loglevel(a.text(0));
        return undefinedAfter(a);
    });
    registry.addFunction("reload", [context](const NativeArgs& a) {
        // Without a text the scripts want the same page again, not a page named "undefined".
        OstrelNative::reload(context, a.isAbsent(0) ? std::string() : a.text(0));
        return undefinedAfter(a);
    });
    registry.addFunction("enableConsole", [](const NativeArgs& a) {
        OstrelNative::enableConsole(a.ctx(), a.flag(0));
        return undefinedAfter(a);
    });
    registry.addFunction("require", [](const NativeArgs& a) {
        OstrelNative::require(a.ctx(), a.text(0));
        return undefinedAfter(a);
    });
    registry.addFunction("requireSource", [](const NativeArgs& a) {
        Variant result = OstrelNative::requireSource(a.ctx(), a.text(0), a.text(1));
        return variantToJSValue(a.ctx(), result);
    });
    registry.addFunction("gc", [](const NativeArgs& a) {
        OstrelNative::gc(a.ctx());
        return undefinedAfter(a);
    });
    registry.addFunction("uncaughtPromise", [](const NativeArgs& a) {
        // A missing argument is a null pointer, not a script value, so it is replaced by undefined
        // before the engine sees it.
        JSValueRef promise = a.at(0) ? a.at(0) : a.makeUndefined();
        JSValueRef reason = a.at(1) ? a.at(1) : a.makeUndefined();
        OstrelNative::uncaughtPromise(a.ctx(), promise, reason);
        return undefinedAfter(a);
    });
    // An empty optional reaches script as null, so a caller can tell it from an option whose text
    // is empty.
    registry.addFunction("getOption",
                         [](const NativeArgs& a) { return a.makeOptionalString(OstrelNative::getOption(a.text(0))); });
    registry.addFunction("performanceNow", [context](const NativeArgs& a) {
        return a.makeNumber(OstrelNative::performanceNow(context));
    });
    registry.addFunction("log", [](const NativeArgs& a) {
        std::uint32_t level = a.u32(0);
        // The level is tested before the text is read, so a dropped message never pays for the
        // string conversion or runs a script toString.
        if (level <= 3)
            OstrelNative::log(level, a.text(1));
        return undefinedAfter(a);
    });
    // The bridge lives below this library; a later registration only replaces it (tests watch
    // the page).
    registry.addFunction("sendInfoToPlugin", [context](const NativeArgs& a) {
        ExternalInterface::callNativeFromJSON(a.text(0), context);
        return undefinedAfter(a);
    });
    registry.addFunction("capability",
                         [](const NativeArgs& a) { return a.makeBoolean(OstrelNative::capability(a.text(0))); });
    registry.addFunction("sendFpsLog", [](const NativeArgs& a) {
        OstrelNative::sendFpsLog(a.text(0), a.u32(1));
        return undefinedAfter(a);
    });
}

namespace OstrelNative {

std::string getVersion()
{
    return "1.1.2";
}

void loglevel(const std::string&)
{
}

// An empty `entry` asks for the current page again; without a context the request is dropped.
void reload(NativeContext* context, const std::string& entry)
{
    if (context)
        context->requestReload(entry);
}

void enableConsole(JSContextRef ctx, bool enabled)
{
    if (ScriptEngine* engine = ScriptEngine::fromContext(ctx))
        engine->enableConsole(enabled);
}

void require(JSContextRef ctx, const std::string& path)
{
    if (ScriptEngine* engine = ScriptEngine::fromContext(ctx))
        engine->requireScript(path);
}

// The result goes back as a Variant, which the registered function converts in the caller's
// context. A context with no engine answers undefined, the same as a script without a result.
Variant requireSource(JSContextRef ctx, const std::string& source, const std::string& url)
{
    ScriptEngine* engine = ScriptEngine::fromContext(ctx);
    return engine ? engine->evaluateScriptWithResult(source, url) : Variant::undefined();
}

void gc(JSContextRef ctx)
{
    if (ScriptEngine* engine = ScriptEngine::fromContext(ctx))
        engine->garbageCollect();
}

void uncaughtPromise(JSContextRef ctx, JSValueRef promise, JSValueRef reason)
{
    if (ScriptEngine* engine = ScriptEngine::fromContext(ctx))
        engine->onUnhandledRejection(promise, reason);
}

std::optional<std::string> getOption(const std::string& key)
{
    // This test comes before the lookup, so the value of a secret option is never fetched for
    // script, which sees null.
    if (isSecretOption(key))
        return std::nullopt;
    return getOptionString(key);
}

bool capability(const std::string& name)
{
    // The comparison is exact: "Promise" answers true, while "promise" and any other name answer
    // false.
    return name == "Promise";
}

double performanceNow(NativeContext* context)
{
    // Without a context the time reads as 0.0, so script still gets a number it can calculate
    // with.
    return context ? context->performance().now() : 0.0;
}

void log(std::uint32_t level, const std::string& text)
{
    // Levels 0 to 3 pass and higher ones are dropped. The check is repeated here because native
    // code can call this function without going through the registered one.
    if (level <= 3)
        jsLog(static_cast<int>(level), text);
}

void sendFpsLog(const std::string& text, std::uint32_t type)
{
    // The type is passed on without a range check; a value above 2147483647 turns negative in the
    // cast, 4294967295 becoming -1.
    fpsBoardLog(text, static_cast<int>(type));
}

} // namespace OstrelNative

} // namespace ostrel
