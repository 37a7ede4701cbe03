/*
 * Checks the text made from script exceptions and the growing buffer that holds it. An exception
 * becomes the result of its toString, followed by its stack frames or, for a syntax error with a
 * location, by that location. Two tests install native callbacks, so that formatting or stack
 * capture happens while script is running. The buffer tests pin down when StringFormatter leaves
 * its inline storage and how far it grows.
 */
#include "runtime/script/ScriptException.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/StringFormatter.h"
#include "runtime/script/ValueConversions.h"
#include "tests/support/JsHarness.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace ostrel {
namespace {

using test::JsHarness;

// A stack line name@place becomes name (place), and one without @ is kept as it is. An empty line
// ends the listing, so after-empty does not appear, and a missing stack gives a single undefined
// frame. A SyntaxError with a URL shows its location instead of frames, even at 0:0.
TEST(ScriptExceptionText, Fixtures)
{
    JsHarness js;
    const struct {
        const char* label;
        const char* script;
        const char* expected;
    } rows[] = {
        {"object without stack", "throw {toString() { return 'boom'; }}", "boom\n    at undefined\n"},
        {"primitive", "throw 'plain'", "plain\n    at undefined\n"},
        {"stack line forms", "throw {toString() { return 'E'; }, stack: 'f@a.js:1:2\\nanonymous\\n\\nafter-empty'}",
         "E\n    at f (a.js:1:2)\n    at anonymous\n"},
        {"SyntaxError without location",
         "throw {name: 'SyntaxError', toString() { return 'SyntaxError: m'; }, line: 0, column: 0, sourceURL: '',"
         " stack: 'g@b.js:3:4'}",
         "SyntaxError: m\n    at g (b.js:3:4)\n"},
        {"SyntaxError with a location only in the URL",
         "throw {name: 'SyntaxError', toString() { return 'SyntaxError: m'; }, line: 0, column: 0, sourceURL: 'u.js',"
         " stack: ''}",
         "SyntaxError: m\nu.js:0:0\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        JSValueRef exception = js.evaluateForException(row.script);
        ASSERT_NE(exception, nullptr);
        EXPECT_EQ(scriptExceptionText(js.context(), exception), row.expected);
    }
}

TEST(ScriptExceptionText, ParserSyntaxErrorCarriesItsLocation)
{
    JsHarness js;
    JSValueRef exception = js.evaluateForException("var ok = 1;\nvar = ;", "http://game.test/main.js");
    ASSERT_NE(exception, nullptr);
    std::string text = scriptExceptionText(js.context(), exception);
    EXPECT_EQ(text.rfind("SyntaxError: ", 0), 0u) << text;
    // The check stops after the line number, 2 for the second declaration, and leaves the column
    // to the engine.
    EXPECT_NE(text.find("\nhttp://game.test/main.js:2:"), std::string::npos) << text;
}

TEST(ScriptExceptionText, RuntimeErrorListsItsFrames)
{
    JsHarness js;
    JSValueRef exception =
        js.evaluateForException("function inner() { null.x; }\nfunction outer() { inner(); }\nouter();", "s.js");
    std::string text = scriptExceptionText(js.context(), exception);
    EXPECT_EQ(text.rfind("TypeError: ", 0), 0u) << text;
    EXPECT_NE(text.find("    at inner (s.js:1:"), std::string::npos) << text;
    EXPECT_NE(text.find("    at outer (s.js:2:"), std::string::npos) << text;
}

// Formats whatever script passes it, from inside a running format.
JSValueRef formatNested(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[],
                        JSValueRef*)
{
    StringFormatter inner;
    inner.append("inner:");
    formatScriptException(ctx, jsArg(count, arguments, 0), inner);
    return makeScriptString(ctx, inner.str());
}

// The outer format calls toString, which formats the same exception again; the guard answers with
// the marker line. That text, newline included, becomes the outer message, which gets a newline of
// its own, hence the blank line.
TEST(ScriptExceptionText, RecursionIsCutShort)
{
    JsHarness js;
    JSStringRef name = JSStringCreateWithUTF8CString("formatNested");
    ScriptValue {js.context(), js.global()}.setProperty(name,
                                                        JSObjectMakeFunctionWithCallback(js.context(), name,
                                                                                         formatNested));
    JSStringRelease(name);

    JSValueRef exception = js.evaluateForException("throw {toString() { return formatNested(this); }}");
    EXPECT_EQ(scriptExceptionText(js.context(), exception), "inner:[!!recursive exception!!]\n\n    at undefined\n");
    // The guard resets: the next exception formats normally.
    EXPECT_EQ(scriptExceptionText(js.context(), js.evaluateForException("throw 'again'")), "again\n    at undefined\n");
}

JSValueRef captureStack(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[],
                        JSValueRef*)
{
    StringFormatter out;
    out.append("stack:\n");
    captureScriptStack(ctx, out, jsValueToInt(ctx, jsArg(count, arguments, 0)));
    return makeScriptString(ctx, out.str());
}

TEST(ScriptExceptionText, CurrentStackSkipsLines)
{
    JsHarness js;
    JSStringRef name = JSStringCreateWithUTF8CString("captureStack");
    ScriptValue {js.context(), js.global()}.setProperty(name,
                                                        JSObjectMakeFunctionWithCallback(js.context(), name,
                                                                                         captureStack));
    JSStringRelease(name);
    js.evaluate("function b(skip) { return captureStack(skip); } function a(skip) { return b(skip); }", "k.js");
    std::string all = js.string("a(0)");
    std::string skipped = js.string("a(1)");
    EXPECT_NE(all.find("    at b (k.js:1:"), std::string::npos) << all;
    EXPECT_NE(all.find("    at a (k.js:1:"), std::string::npos) << all;
    // Skipping one line drops exactly the first frame line.
    std::size_t first = all.find('\n', all.find("    at "));
    // The search starts at the first frame line and stops at its newline, so the substring holds
    // the later frames. The header is put back because the callback writes it itself and skipping
    // does not count it.
    EXPECT_EQ("stack:\n" + all.substr(first + 1), skipped);
}

TEST(ScriptExceptionText, PrintedToStandardOutput)
{
    JsHarness js;
    testing::internal::CaptureStdout();
    // A null exception prints nothing, so the captured text comes from the second call alone.
    printJSExceptionIfAny(js.context(), nullptr);
    printJSException(js.context(), js.evaluateForException("throw 'printed'"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "printed\n    at undefined\n");
}

TEST(StringFormatterGrowth, AppendAndFormatFollowTheGrowthRule)
{
    std::string six(600, 'a');
    StringFormatter appended;
    EXPECT_TRUE(appended.isInline());
    EXPECT_EQ(appended.capacity(), 512u);
    // 600 characters do not fit the 512 bytes in place. 512 + 600 + 32 is 1144, and rounding down
    // to a multiple of 32 gives 1120, above the minimum of 1024.
    appended.append(six.c_str(), 600);
    EXPECT_FALSE(appended.isInline());
    EXPECT_EQ(appended.capacity(), 1120u) << "max(1024, (512 + 600 + 32) rounded down to 32)";
    EXPECT_EQ(appended.str(), six);
    EXPECT_EQ(appended.c_str()[600], '\0');

    StringFormatter formatted;
    // The text needs 601 bytes with its terminator, 89 more than 512; rounded up that is 96, and
    // 608 stays under the minimum, so 1024 applies.
    formatted.appendFormat("%s", six.c_str());
    EXPECT_EQ(formatted.capacity(), 1024u) << "max(1024, 512 + 89 missing rounded up to 32)";
    EXPECT_EQ(formatted.str(), six);

    // Past 1 MiB the capacity grows by 1 MiB steps, not by doubling.
    StringFormatter large;
    std::string mib(1024 * 1024, 'b');
    large.append(mib.c_str(), static_cast<std::int64_t>(mib.size()));
    std::size_t before = large.capacity();
    ASSERT_GE(before, 1024u * 1024u + 1);
    // Filling up to exactly the capacity leaves no room for the terminator, so this append has to
    // grow the buffer although the text alone would fit.
    large.append(mib.c_str(), static_cast<std::int64_t>(before - large.length()));
    EXPECT_EQ(large.capacity(), before + 1024 * 1024);
    EXPECT_EQ(large.length(), before);
}

TEST(StringFormatterGrowth, SmallOperationsStayInPlace)
{
    StringFormatter f("%d-%s", 7, "x");
    EXPECT_EQ(f.str(), "7-x");
    f.append("", 0);
    f.append("yz");
    f.append("abc", 1);
    // 2.25 is exact in binary, so one decimal rounds the tie to the even digit, 2.2, and width 5
    // pads it with zeros to 002.2.
    f.appendFormat("|%05.1f", 2.25);
    EXPECT_EQ(f.str(), "7-xyza|002.2");
    f.format("%s", "new");
    EXPECT_EQ(f.str(), "new");
    EXPECT_TRUE(f.isInline());
}

TEST(StringFormatterGrowth, EncodingErrorKeepsEarlierContent)
{
    StringFormatter f("kept");
    // In the C locale a wide character outside ASCII cannot be converted.
    f.appendFormat("%ls", L"\u00e9\u00e9\u00e9");
    // The failed conversion must leave the length at 4 and a terminator at that index, since the
    // call may already have written into the buffer.
    EXPECT_EQ(f.str(), "kept");
    EXPECT_EQ(f.length(), 4u);
    EXPECT_EQ(f.c_str()[4], '\0');
}

} // namespace
} // namespace ostrel
