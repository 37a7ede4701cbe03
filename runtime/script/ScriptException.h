#pragma once

// Text of script exceptions and of the current script stack: the value's
// text, a SyntaxError's location, then one "    at ..." line per stack frame.

#include "runtime/script/StringFormatter.h"

#include <JavaScriptCore/JavaScript.h>

#include <string>

namespace ostrel {

// Replaces the formatter's content with the exception text. Re-entered while
// running (a toString that throws into native code that formats again), it
// only appends "[!!recursive exception!!]\n".
void formatScriptException(JSContextRef ctx, JSValueRef exception, StringFormatter& out);
std::string scriptExceptionText(JSContextRef ctx, JSValueRef exception);
// The text on standard output.
void printJSException(JSContextRef ctx, JSValueRef exception);
void printJSExceptionIfAny(JSContextRef ctx, JSValueRef exception);
// Appends the current script stack without its first `skip` lines.
void captureScriptStack(JSContextRef ctx, StringFormatter& out, int skip);

} // namespace ostrel
