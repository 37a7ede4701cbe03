/*
 * Checks how script values turn into native numbers, booleans, strings and objects, and back.
 * Number conversion has two paths, one reading the encoded bits of a value and one using the
 * engine's public calls; a shared switch picks between them, and the parameterized tests run once
 * for each. The other tests cover text and JSON, property access and calls with their printed
 * failure reports, interned names, argument arrays under garbage collection, and classes declared
 * from function tables.
 */
#include "runtime/script/Float32ArrayArg.h"
#include "runtime/script/Int32ArrayArg.h"
#include "runtime/script/InternedNames.h"
#include "runtime/script/JSValueArray.h"
#include "runtime/script/ScriptClass.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/ValueConversions.h"
#include "tests/support/JsHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace ostrel {
namespace {

using test::JsHarness;

// One double and what each conversion must make of it. Integers come from truncation toward zero
// and then wrapping to 32 bits, so 4294967297, which is 2^32 + 1, gives 1, and -1.9 gives -1 or,
// unsigned, 4294967295.
struct NumberCase {
    const char* label;
    double value;
    std::int32_t asInt;
    std::uint32_t asUint;
    // Whether jsValueFromDouble stores the value in the integer form. -0.0 does not qualify, since
    // an integer 0 would lose the sign; nor does 2^31, which is one past INT32_MAX.
    bool intEncoded;
    bool asBool;
};

// The two saturated rows differ from script's own ToInt32, which gives 0 for both. 1e300 becomes
// 2^63 - 1, whose low 32 bits are all ones, hence -1; -1e300 becomes -2^63, whose low 32 bits are
// zero.
const NumberCase kNumberCases[] = {
    {"3.0", 3.0, 3, 3u, true, true},
    {"3.5", 3.5, 3, 3u, false, true},
    {"-0.0", -0.0, 0, 0u, false, false},
    {"NaN", std::numeric_limits<double>::quiet_NaN(), 0, 0u, false, false},
    {"2^31", 2147483648.0, INT32_MIN, 2147483648u, false, true},
    {"4294967297", 4294967297.0, 1, 1u, false, true},
    {"-1.9", -1.9, -1, 4294967295u, false, true},
    // Beyond 2^63 the truncation saturates before the modulo.
    {"1e300", 1e300, -1, 4294967295u, false, true},
    {"-1e300", -1e300, 0, 0u, false, true},
    {"-2^31", -2147483648.0, INT32_MIN, 2147483648u, true, true},
};

// A plain == would call -0.0 and 0.0 equal and NaN unequal to itself. Comparing bytes catches a
// lost sign, and the isnan test accepts NaNs with different payloads.
bool sameDouble(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// Every numeric conversion, once through the measured encoding and once
// through the engine's public calls: both paths must agree on every row.
class NumberConversionTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { setFastValuesForTesting(GetParam()); }
    // The switch outlives the fixture, so it goes back to true for the tests that follow.
    void TearDown() override { setFastValuesForTesting(true); }
    JsHarness js;
};

TEST_P(NumberConversionTest, EdgeValuesThroughEveryIntegerConversion)
{
    JSContextRef ctx = js.context();
    // If the switch did not take effect, both runs would test the same path.
    ASSERT_EQ(jsFastValues, GetParam());
    for (const NumberCase& c : kNumberCases) {
        SCOPED_TRACE(c.label);
        JSValueRef ours = jsValueFromDouble(ctx, c.value);
        JSValueRef engine = JSValueMakeNumber(ctx, c.value);
        ASSERT_TRUE(JSValueIsNumber(ctx, ours));
        EXPECT_TRUE(sameDouble(JSValueToNumber(ctx, ours, nullptr), c.value));
        // With the switch off the engine chooses the encoding, so the integer form is checked just
        // when the fast path made the value.
        if (GetParam()) {
            EXPECT_EQ(jsBitsAreInt(jsValueBits(ours)), c.intEncoded);
        }
        for (JSValueRef v : {ours, engine}) {
            EXPECT_EQ(jsValueToInt(ctx, v), c.asInt);
            EXPECT_EQ(jsValueToUint(ctx, v), c.asUint);
            EXPECT_TRUE(sameDouble(jsValueToDouble(ctx, v), c.value));
            EXPECT_EQ(jsValueToBool(ctx, v), c.asBool);
            EXPECT_EQ(jsValueType(ctx, v), kJSTypeNumber);
            EXPECT_FALSE(jsValueIsObject(ctx, v));
        }
        EXPECT_EQ(doubleToInt32(c.value), c.asInt);
        EXPECT_EQ(doubleToUint32(c.value), c.asUint);

        // The same number inside a plain array argument.
        JSObjectRef array = JSObjectMakeArray(ctx, 1, &ours, nullptr);
        Int32ArrayArg ints(ctx, array);
        ASSERT_EQ(ints.count(), 1u);
        EXPECT_EQ(ints.data()[0], c.asInt);
    }
}

TEST_P(NumberConversionTest, ImmediatesAndCells)
{
    JSContextRef ctx = js.context();
    JSValueRef undefinedValue = JSValueMakeUndefined(ctx);
    JSValueRef nullValue = JSValueMakeNull(ctx);
    JSValueRef trueValue = JSValueMakeBoolean(ctx, true);
    JSValueRef falseValue = JSValueMakeBoolean(ctx, false);

    // undefined converts to 0 here, not to NaN as in script.
    EXPECT_EQ(jsValueToDouble(ctx, undefinedValue), 0.0);
    EXPECT_EQ(jsValueToDouble(ctx, trueValue), 1.0);
    EXPECT_EQ(jsValueToDouble(ctx, nullptr), 0.0);
    EXPECT_EQ(jsValueToInt(ctx, trueValue), 1);
    for (JSValueRef v : {undefinedValue, nullValue, falseValue, static_cast<JSValueRef>(nullptr)})
        EXPECT_FALSE(jsValueToBool(ctx, v));
    EXPECT_TRUE(jsValueToBool(ctx, trueValue));
    EXPECT_TRUE(jsValueToBool(ctx, jsValueFromDouble(ctx, 0.5)));

    EXPECT_EQ(jsValueType(ctx, undefinedValue), kJSTypeUndefined);
    EXPECT_EQ(jsValueType(ctx, nullValue), kJSTypeNull);
    // A null JSValueRef counts as script null, in line with the 0.0 and false it gives above.
    EXPECT_EQ(jsValueType(ctx, nullptr), kJSTypeNull);
    EXPECT_EQ(jsValueType(ctx, trueValue), kJSTypeBoolean);
    EXPECT_EQ(jsValueType(ctx, js.evaluate("'x'")), kJSTypeString);
    EXPECT_EQ(jsValueType(ctx, js.evaluate("({})")), kJSTypeObject);

    // Cells go through the engine's own conversions.
    EXPECT_EQ(jsValueToInt(ctx, js.evaluate("'12.7'")), 12);
    EXPECT_EQ(jsValueToDouble(ctx, js.evaluate("({valueOf() { return 4.5; }})")), 4.5);
    EXPECT_FALSE(jsValueToBool(ctx, js.evaluate("''")));
    EXPECT_TRUE(jsValueToBool(ctx, js.evaluate("({})")));

    EXPECT_TRUE(jsValueIsObject(ctx, js.evaluate("[]")));
    EXPECT_TRUE(jsValueIsArray(ctx, js.evaluate("[1]")));
    EXPECT_FALSE(jsValueIsArray(ctx, js.evaluate("({length: 1})")));
    EXPECT_EQ(jsValueAsObject(ctx, js.evaluate("'s'")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, NumberConversionTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Encoding" : "PublicApi"; });

TEST(ScriptValueEncoding, MeasuredConstantsMatchTheEngine)
{
    JsHarness js;
    ASSERT_TRUE(installValueEncoding(js.context()));
    // Integer 0 has an empty payload, so its bits are the tag alone, in the upper half. The tag is
    // a run of ones from the top bit down, and zero ^ (zero << 1) leaves its lowest bit:
    // 0xFFFE000000000000 would give 2^49.
    std::uint64_t zero = jsValueBits(JSValueMakeNumber(js.context(), 0));
    EXPECT_EQ(jsIntTag, zero >> 32);
    EXPECT_EQ(jsDoubleOffset, zero ^ (zero << 1));
    // A NaN with a payload must still encode as a number the engine reads.
    std::uint64_t oddNanBits = 0xFFFFFFFFFFFFFFFFull;
    double oddNan;
    std::memcpy(&oddNan, &oddNanBits, sizeof oddNan);
    JSValueRef value = jsValueFromDouble(js.context(), oddNan);
    EXPECT_TRUE(JSValueIsNumber(js.context(), value));
    EXPECT_TRUE(std::isnan(JSValueToNumber(js.context(), value, nullptr)));
}

TEST(ScriptValueText, Utf8RoundTripAndJson)
{
    JsHarness js;
    JSContextRef ctx = js.context();
    const char bytes[] = "a\0\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    // The explicit length keeps the embedded NUL, and the minus 1 drops just the literal's
    // terminator: 1 + 1 + 2 + 3 + 4 gives 11 bytes.
    std::string text(bytes, sizeof bytes - 1);
    JSValueRef value = makeScriptString(ctx, text);
    EXPECT_EQ(ScriptValue({ctx, value}).toStdString(), text);
    JSValueRef global = js.global();
    ScriptValue {ctx, global}.setProperty("s", value);
    EXPECT_EQ(js.number("s.length"), 6); // a, NUL, é, 中, and a surrogate pair

    EXPECT_EQ(jsValueToJSONString(ctx, js.evaluate("({a: [1, 'x'], b: null})")), "{\"a\":[1,\"x\"],\"b\":null}");
    EXPECT_EQ(jsValueToJSONString(ctx, JSValueMakeUndefined(ctx)), "");
    // undefined and a cyclic object both give empty text, so the exception argument is what tells
    // a failure from a value without JSON.
    JSValueRef exception = nullptr;
    EXPECT_EQ(jsValueToJSONString(ctx, js.evaluate("var c = {}; c.c = c; c"), &exception), "");
    EXPECT_NE(exception, nullptr);
}

TEST(ScriptValueHelpers, PropertiesCallsAndFailures)
{
    JsHarness js;
    JSContextRef ctx = js.context();
    ScriptValue object {ctx, js.evaluate("({f(a, b) { return a + b + this.k; }, k: 1})")};

    JSValueRef arguments[2] = {jsValueFromDouble(ctx, 2), jsValueFromDouble(ctx, 3)};
    EXPECT_EQ(jsValueToInt(ctx, object.callMethod("f", 2, arguments).value), 6);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(object.callMethod("missing", 0, nullptr).isNull());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a missing method is not an error";

    // Hidden means left out of enumeration: Object.keys skips the property, but a direct read
    // still gives 5.
    EXPECT_TRUE(object.setHiddenProperty("hidden", jsValueFromDouble(ctx, 5)));
    ScriptValue {ctx, js.global()}.setProperty("o", object.value);
    EXPECT_EQ(js.string("Object.keys(o).join()"), "f,k");
    EXPECT_EQ(js.number("o.hidden"), 5);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(ScriptValue({ctx, JSValueMakeUndefined(ctx)}).getProperty("x").isNull());
    std::string printed = testing::internal::GetCapturedStdout();
    // rfind from position 0 tests for a prefix, because the error message and stack that follow
    // come from the engine.
    EXPECT_EQ(printed.rfind("Failed to get property\nTypeError", 0), 0u) << printed;

    testing::internal::CaptureStdout();
    EXPECT_FALSE(ScriptValue({ctx, JSValueMakeNull(ctx)}).setProperty("x", jsValueFromDouble(ctx, 1)));
    printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("Failed to set property\nTypeError", 0), 0u) << printed;

    testing::internal::CaptureStdout();
    EXPECT_EQ(ScriptValue({ctx, js.evaluate("({toString() { throw new Error('no'); }})")}).toStdString(), "");
    printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("Failed toString\nError: no\n", 0), 0u) << printed;

    ScriptValue constructor {ctx, js.evaluate("(function P(x) { this.x = x; })")};
    EXPECT_EQ(jsValueToInt(ctx, constructor.callAsConstructor(1, arguments).getProperty("x").value), 2);

    // A caller that passes an exception slot gets the thrown value itself, here 7, along with the
    // null result.
    JSValueRef thrown = nullptr;
    ScriptValue thrower {ctx, js.evaluate("(function() { throw 7; })")};
    EXPECT_TRUE(thrower.callAsFunction(nullptr, 0, nullptr, &thrown).isNull());
    EXPECT_EQ(jsValueToInt(ctx, thrown), 7);

    JSObjectRef strings = makeJSStringArray(ctx, {"a", "", "\xC3\xA9"});
    ScriptValue {ctx, js.global()}.setProperty("strings", strings);
    EXPECT_EQ(js.string("JSON.stringify(strings)"), "[\"a\",\"\",\"\xC3\xA9\"]");

    JSValueRef absent[1] = {jsValueFromDouble(ctx, 1)};
    EXPECT_EQ(jsArgToString(ctx, 1, absent, 0), "1");
    // absent has a single element, so index 1 lies past the count and gives the text of undefined.
    EXPECT_EQ(jsArgToString(ctx, 1, absent, 1), "undefined");
}

TEST(ScriptValueHelpers, InternedNamesTable)
{
    internPropertyNames();
    ASSERT_EQ(kInternedNameCount, 23);
    const struct {
        int index;
        const char* name;
    } rows[] = {
        {0, ""},           {2, "prototype"}, {3, "length"}, {17, "precision"}, {18, "onOpen"},
        {19, "onSuccess"}, {20, "onError"},  {21, "onMsg"}, {22, "onClose"},
    };
    for (const auto& row : rows) {
        EXPECT_STREQ(internedNameText(row.index), row.name);
        EXPECT_TRUE(JSStringIsEqualToUTF8CString(internedName(row.index), row.name));
    }
    // With 23 entries the valid indexes are 0 to 22; the first one past the end and a negative one
    // both give null.
    EXPECT_EQ(internedName(23), nullptr);
    EXPECT_EQ(internedName(-1), nullptr);
}

TEST(ScriptValueHelpers, AllocatedArgumentArraySurvivesCollection)
{
    JsHarness js;
    JSContextRef ctx = js.context();
    constexpr std::size_t kCount = 40;
    // The collector scans the stack but not ordinary heap memory, so strings stored in an
    // allocated array survive only if the array protects them. 40 elements force that case; the 3
    // below stay in place.
    JSValueArray values(ctx, kCount);
    ASSERT_TRUE(values.isAllocated());
    for (std::size_t i = 0; i < kCount; ++i) {
        values.set(i, makeScriptString(ctx, "value-" + std::to_string(i)));
        // Garbage made between the sets gives the collector a reason to run.
        js.evaluate("for (let i = 0; i < 2000; ++i) ({a: [i]});");
    }
    JSGarbageCollect(js.context());
    for (std::size_t i = 0; i < kCount; ++i)
        EXPECT_EQ(ScriptValue({ctx, values[i]}).toStdString(), "value-" + std::to_string(i));

    JSValueArray small(ctx, 3);
    EXPECT_FALSE(small.isAllocated());
    EXPECT_EQ(small[0], nullptr);
}

// A missing argument counts as 0, so plus(1) below gives 1, and with add(2, 3) the sum is 6.
JSValueRef addNumbers(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[],
                      JSValueRef*)
{
    return jsValueFromDouble(ctx,
                             jsValueToDouble(ctx, jsArg(count, arguments, 0))
                                 + jsValueToDouble(ctx, jsArg(count, arguments, 1)));
}

TEST(ScriptValueHelpers, ClassDeclarationPattern)
{
    JsHarness js;
    JSContextRef ctx = js.context();
    JSObjectRef target = JSObjectMake(ctx, nullptr, nullptr);
    ScriptValue {ctx, js.global()}.setProperty("ostrel_native", target);

    static const JSStaticFunction functions[] = {{"add", addNumbers, 0}, {nullptr, nullptr, 0}};
    static JSClassRef widgetClass = makeScriptClass("Widget", nullptr, functions, nullptr);
    makeClassConstructor(ctx, target, widgetClass, "Widget", illegalConstructor);
    EXPECT_EQ(js.string("typeof ostrel_native.Widget"), "object");
    js.evaluate("new ostrel_native.Widget()");
    EXPECT_EQ(js.lastException().rfind("TypeError: function is not a constructor\n", 0), 0u) << js.lastException();

    const ScriptFunctionEntry table[] = {{"add", addNumbers}, {"plus", addNumbers}};
    defineFunctionTable(ctx, target, table, 2);
    EXPECT_EQ(js.number("ostrel_native.add(2, 3) + ostrel_native.plus(1)"), 6);

    // illegalConstructor refuses new, so native code makes the instance; add reaches it through
    // the static functions of its class.
    JSObjectRef widget = JSObjectMake(ctx, widgetClass, nullptr);
    ScriptValue {ctx, js.global()}.setProperty("w", widget);
    EXPECT_EQ(js.number("w.add(4, 4)"), 8);
}

} // namespace
} // namespace ostrel
