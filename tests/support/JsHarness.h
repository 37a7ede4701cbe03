#pragma once

// A global script context for tests: evaluates a script and returns its
// result, keeping the text of an uncaught exception. The values toolkit
// (interned names, value encoding, typed-array support) is installed on it
// as the engine would.

#include <JavaScriptCore/JavaScript.h>

#include <string>

namespace ostrel::test {

class JsHarness {
public:
    JsHarness();
    ~JsHarness();
    JsHarness(const JsHarness&) = delete;
    JsHarness& operator=(const JsHarness&) = delete;

    JSGlobalContextRef context() const { return m_context; }
    JSObjectRef global() const { return JSContextGetGlobalObject(m_context); }

    // The completion value, or null after an exception (kept in
    // lastException()). The value is unprotected: use it before more script runs.
    JSValueRef evaluate(const std::string& script, const std::string& sourceUrl = {});
    // The same, returning the thrown value itself (null when nothing threw).
    JSValueRef evaluateForException(const std::string& script, const std::string& sourceUrl = {});
    double number(const std::string& script);
    std::string string(const std::string& script);
    bool hadException() const { return !m_lastException.empty(); }
    const std::string& lastException() const { return m_lastException; }

private:
    JSValueRef run(const std::string& script, const std::string& sourceUrl, JSValueRef* exception);

    JSGlobalContextRef m_context;
    std::string m_lastException;
};

} // namespace ostrel::test
