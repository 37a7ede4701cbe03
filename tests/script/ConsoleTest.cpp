// encodeArgs, the record the host's console view shows for one console call,
// and the fallback console of engines without the native hook.

#include "tests/support/RuntimeHarness.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

// Console calls are run in a real runtime and their results compared as exact JSON text, so key
// order matters too. In a record, `a` has one entry per argument, while objects are listed once in
// `o` and referred to by index as `{"t":6,"v":index}`. The first two tests call the encoder
// directly, the second at its limit on listed objects. The last one starts two runtimes whose
// preludes put recorders in place, to tell from what was recorded which console handled the calls.
struct EncodeCase {
    // Source text of a comma-separated argument list, pasted between the call's parentheses.
    const char* arguments;
    const char* record;
};

TEST(ConsoleTest, EncodeArgs)
{
    // Values JSON can't carry get a tagged entry: undefined becomes `{"t":0}` and 10n keeps its
    // digits as the string "10". `o` appears only when an object was listed. Inherited properties
    // are listed beside own ones, as `y` from Point's prototype shows, and a getter that throws
    // yields its message as the property's text while the remaining properties are still encoded.
    // The error case overwrites `stack` to make the expected text fixed.
    const EncodeCase cases[] = {
        // A string and an object that refers to itself: one record whose property refers back.
        {"'s', (function () { var o = { k: 1 }; o.self = o; return o; })()",
         R"({"a":["s",{"t":6,"v":0}],"o":[{"p":{"k":1,"self":{"t":6,"v":0}}}]})"},
        {"undefined, null, true, 1.5, function named() {}", R"({"a":[{"t":0},null,true,1.5,{"t":4,"v":"named"}]})"},
        {"new Date(5), /a+/gi", R"({"a":[{"t":6,"v":0},{"t":6,"v":1}],"o":[{"t":4,"v":5},{"t":5,"s":"a+","f":"gi"}]})"},
        {"[7, 8], new Uint8Array(3), new Float64Array(2), new ArrayBuffer(4), new DataView(new ArrayBuffer(2))",
         R"({"a":[{"t":6,"v":0},{"t":6,"v":1},{"t":6,"v":2},{"t":6,"v":3},{"t":6,"v":4}],)"
         R"("o":[{"t":10,"l":2,"p":{"0":7,"1":8}},{"t":32,"l":3,"p":{"0":0,"1":0,"2":0}},)"
         R"({"t":39,"l":2,"p":{"0":0,"1":0}},{"t":30,"l":4},{"t":40}]})"},
        {"new Set([1]), new Map(), new WeakSet(), new WeakMap()",
         R"({"a":[{"t":6,"v":0},{"t":6,"v":1},{"t":6,"v":2},{"t":6,"v":3}],"o":[{"t":11,"s":1},{"t":12,"s":0},{"t":13},{"t":14}]})"},
        {"new String('ab'), new Number(2), new Boolean(false)",
         R"({"a":[{"t":6,"v":0},{"t":6,"v":1},{"t":6,"v":2}],"o":[{"t":3,"v":"ab"},{"t":2,"v":2},{"t":1,"v":false}]})"},
        {"(function () { var e = new RangeError('bad'); e.stack = 'at x'; return e; })()",
         R"({"a":[{"t":6,"v":0}],"o":[{"t":20,"n":"RangeError","m":"bad","s":"at x"}]})"},
        {"(function () { function Point() { this.x = 1; } Point.prototype.y = 2; return new Point(); })()",
         R"({"a":[{"t":6,"v":0}],"o":[{"n":"Point","p":{"x":1,"y":2}}]})"},
        {"{ get bad() { throw new Error('nope'); }, ok: 'yes' }",
         R"({"a":[{"t":6,"v":0}],"o":[{"p":{"bad":"[Exception: nope]","ok":"yes"}}]})"},
        {"Symbol.for('key'), 10n", R"({"a":[{"t":8,"v":"key"},{"t":7,"v":"10"}]})"},
        {"", R"({"a":[]})"},
    };
    RuntimeHarness h;
    h.start();
    for (const EncodeCase& c : cases)
        EXPECT_EQ(h.json(std::string("ostrel_native.encodeArgs(") + c.arguments + ")"), c.record) << c.arguments;
}

TEST(ConsoleTest, EncodeArgsStopsListingObjectsAtOneHundred)
{
    RuntimeHarness h;
    h.start();
    // `apply` makes each of the 101 distinct objects its own argument. Indices 0 to 99 fill the
    // list, and the last object gets -1 in place of a reference.
    h.run("var many = []; for (var i = 0; i < 101; i++) many.push({ i: i });"
          "var encoded = ostrel_native.encodeArgs.apply(null, many);");
    EXPECT_EQ(h.number("encoded.o.length"), 100);
    EXPECT_EQ(h.json("encoded.a[99]"), R"({"t":6,"v":99})");
    EXPECT_EQ(h.json("encoded.a[100]"), "-1");
}

TEST(ConsoleTest, FallbackConsoleOnlyWithoutTheNativeHook)
{
    RuntimeHarness::Options options;
    // Both flags are turned off to bring in the fallback. The replaced built-ins record their
    // argument counts, which shows that calls are still passed on to them with the arguments
    // unjoined.
    options.prelude = "ostrel_native.nativeConsole = false; ostrel_native.jsinspector = false;"
                      "var sent = []; ostrel_native.log = function (level, text) { sent.push(level + ':' + text); };"
                      "var builtin = []; console.debug = console.info = console.log = console.warn = console.error ="
                      "  function () { builtin.push(arguments.length); };"
                      "console.assert = function () { builtin.push('assert'); };";
    RuntimeHarness h(options);
    h.start("console.debug('d'); console.info('i', 2); console.log({}); console.warn('w'); console.error('e', 'f', 3);"
            "console.assert(true, 'fine'); console.assert(0, 'x', 1); console.assert();");
    // info and log share level 1, and failed assertions go out at the error level, 3. Arguments
    // are joined with spaces, so `console.info('i', 2)` becomes "1:i 2". An assertion without
    // arguments counts as failed.
    EXPECT_EQ(h.json("sent"),
              R"(["0:d","1:i 2","1:[object Object]","2:w","3:e f 3","3:Assertion failed: x 1","3:Assertion failed:"])");
    // Three assertions were made but only two are recorded: the one that held is not passed on.
    EXPECT_EQ(h.json("builtin"), R"([1,2,1,1,3,"assert","assert"])");

    RuntimeHarness::Options hooked;
    // The flags keep their defaults here, and only `log` is replaced, so any text in `sent` would
    // have come from the fallback.
    hooked.prelude = "var sent = []; ostrel_native.log = function (level, text) { sent.push(text); };";
    RuntimeHarness native(hooked);
    native.start("console.log('through the native hook');");
    EXPECT_EQ(native.json("sent"), "[]");
    // Exactly one line: the message is neither lost nor logged twice.
    EXPECT_EQ(native.countLogLines("through the native hook"), 1u);
}

} // namespace
} // namespace ostrel::test
