/*
 * Builds report text from a script value by reading its string conversion and properties such as
 * its stack through the JavaScriptCore C API. Those reads can run page code (a toString, a
 * getter), so the quiet helpers drop whatever it throws, and a depth counter shared by the file
 * keeps one format from nesting in another. The stack capture makes a fresh Error to read the
 * current frames; it shares the line rewriting but not the depth counter.
 */
#include "runtime/script/ScriptException.h"

#include "runtime/script/InternedNames.h"
#include "runtime/script/ValueConversions.h"

#include <cstdio>
#include <cstring>

namespace ostrel {

namespace {

// Above zero while formatScriptException runs. A plain int, so formatting has to stay on one
// thread.
int s_formatDepth = 0;

// The engine's string conversion, quietly: an exception inside exception
// formatting must not start another report.
std::string quietText(JSContextRef ctx, JSValueRef value)
{
    // quietProperty returns null after a throw, so a null reference is an ordinary input here.
    if (!value)
        return "undefined";
    JSValueRef exception = nullptr;
    JSStringRef string = JSValueToStringCopy(ctx, value, &exception);
    // The conversion threw, for example in the value's own toString; the text is then empty and
    // the exception goes no further.
    if (!string)
        return {};
    std::string text = jsStringToStdString(string);
    JSStringRelease(string);
    return text;
}

// Null when the value has no object form (null, undefined) or the getter threw; a property that is
// merely missing comes back as the undefined value instead.
JSValueRef quietProperty(JSContextRef ctx, JSValueRef value, const char* name)
{
    JSValueRef exception = nullptr;
    JSObjectRef object = JSValueToObject(ctx, value, &exception);
    if (!object)
        return nullptr;
    JSStringRef key = JSStringCreateWithUTF8CString(name);
    JSValueRef result = JSObjectGetProperty(ctx, object, key, &exception);
    JSStringRelease(key);
    return exception ? nullptr : result;
}

// "fn@location" frames become "    at fn (location)"; others "    at line".
// An empty line ends the list.
void appendStackLines(const std::string& stack, StringFormatter& out, int skip)
{
    std::size_t start = 0;
    int index = 0;
    while (start <= stack.size()) {
        std::size_t end = stack.find('\n', start);
        if (end == std::string::npos)
            end = stack.size();
        if (end == start)
            break;
        std::string line = stack.substr(start, end - start);
        if (index++ >= skip) {
            std::size_t at = line.find('@');
            if (at != std::string::npos)
                out.appendFormat("    at %s (%s)\n", line.substr(0, at).c_str(), line.c_str() + at + 1);
            else
                out.appendFormat("    at %s\n", line.c_str());
        }
        start = end + 1;
    }
}

} // namespace

void formatScriptException(JSContextRef ctx, JSValueRef exception, StringFormatter& out)
{
    if (s_formatDepth > 0) {
        out.append("[!!recursive exception!!]\n");
        return;
    }
    ++s_formatDepth;
    std::string text = quietText(ctx, exception);
    out.clear();
    out.appendFormat("%s\n", text.c_str());
    if (jsValueIsObject(ctx, exception)) {
        // Matched by the name's text, so an object of any class that calls itself SyntaxError gets
        // the location line too.
        if (quietText(ctx, quietProperty(ctx, exception, "name")) == "SyntaxError") {
            // A missing URL counts as empty, not as the text "undefined".
            JSValueRef urlValue = quietProperty(ctx, exception, "sourceURL");
            std::string url = urlValue && !JSValueIsUndefined(ctx, urlValue) ? quietText(ctx, urlValue) : std::string();
            std::uint32_t line = jsValueToUint(ctx, quietProperty(ctx, exception, "line"));
            std::uint32_t column = jsValueToUint(ctx, quietProperty(ctx, exception, "column"));
            if (line || column || !url.empty())
                out.appendFormat("%s:%u:%u\n", url.c_str(), line, column);
        }
    }
    // A value without a stack still gets one frame line: throwing the string "x" gives "x" and
    // then "    at undefined".
    JSValueRef stack = exception ? quietProperty(ctx, exception, "stack") : nullptr;
    appendStackLines(stack ? quietText(ctx, stack) : std::string("undefined"), out, 0);
    // Every path past the increment has to get here; an early return in between would turn all
    // later reports into the recursive marker.
    s_formatDepth = 0;
}

std::string scriptExceptionText(JSContextRef ctx, JSValueRef exception)
{
    StringFormatter formatter;
    formatScriptException(ctx, exception, formatter);
    return formatter.str();
}

void printJSException(JSContextRef ctx, JSValueRef exception)
{
    StringFormatter formatter;
    formatScriptException(ctx, exception, formatter);
    std::fputs(formatter.c_str(), stdout);
    std::fflush(stdout);
}

void printJSExceptionIfAny(JSContextRef ctx, JSValueRef exception)
{
    if (exception)
        printJSException(ctx, exception);
}

void captureScriptStack(JSContextRef ctx, StringFormatter& out, int skip)
{
    JSValueRef message = JSValueMakeString(ctx, internedName(kNameEmpty));
    JSValueRef exception = nullptr;
    JSObjectRef error = JSObjectMakeError(ctx, 1, &message, &exception);
    // If making the Error itself threw, the stack of that exception is used instead.
    JSValueRef source = error ? static_cast<JSValueRef>(error) : exception;
    if (!source)
        return;
    JSValueRef stack = quietProperty(ctx, source, "stack");
    appendStackLines(stack ? quietText(ctx, stack) : std::string("undefined"), out, skip);
}

} // namespace ostrel
