/*
 * Evaluates script source in one JavaScriptCore global context that lives as long as the object.
 * Evaluations all pass through run, which first drops the exception text of the one before, so
 * hadException and lastException speak of the latest script alone. evaluate hands out the
 * completion value and evaluateForException the thrown one, while number and string convert what
 * evaluate returns.
 */
#include "tests/support/JsHarness.h"

#include "runtime/script/InternedNames.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptException.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/TypedArraySupport.h"
#include "runtime/script/ValueConversions.h"

namespace ostrel::test {

namespace {

// As the engine does, so that the collector's timers land where the main loop runs them.
JSGlobalContextRef makeContext()
{
    ScriptEngine::prepareThread();
    return JSGlobalContextCreate(nullptr);
}

} // namespace

JsHarness::JsHarness()
    : m_context(makeContext())
{
    internPropertyNames();
    installTypedArraySupport(m_context);
}

JsHarness::~JsHarness()
{
    JSGlobalContextRelease(m_context);
}

JSValueRef JsHarness::run(const std::string& script, const std::string& sourceUrl, JSValueRef* exception)
{
    m_lastException.clear();
    JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
    JSStringRef url = sourceUrl.empty() ? nullptr : JSStringCreateWithUTF8CString(sourceUrl.c_str());
    JSValueRef result = JSEvaluateScript(m_context, source, nullptr, url, 0, exception);
    JSStringRelease(source);
    if (url)
        JSStringRelease(url);
    // JavaScriptCore writes the exception only when the script throws, so callers must pass the
    // address of a value already set to null.
    if (*exception) {
        m_lastException = scriptExceptionText(m_context, *exception);
        return nullptr;
    }
    return result;
}

JSValueRef JsHarness::evaluate(const std::string& script, const std::string& sourceUrl)
{
    JSValueRef exception = nullptr;
    return run(script, sourceUrl, &exception);
}

JSValueRef JsHarness::evaluateForException(const std::string& script, const std::string& sourceUrl)
{
    JSValueRef exception = nullptr;
    run(script, sourceUrl, &exception);
    return exception;
}

double JsHarness::number(const std::string& script)
{
    return jsValueToDouble(m_context, evaluate(script));
}

std::string JsHarness::string(const std::string& script)
{
    JSValueRef value = evaluate(script);
    // A throw yields an empty string here, just as a script whose result is "" does.
    return value ? ScriptValue {m_context, value}.toStdString() : std::string();
}

} // namespace ostrel::test
