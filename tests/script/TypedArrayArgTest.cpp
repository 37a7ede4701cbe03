/*
 * Checks how script values are lent to native code as raw memory, and how native bytes become
 * script arrays. The tests evaluate a script, wrap the resulting value in an argument view and
 * compare what native code sees with what script reads back. Over a matching typed array a view
 * aliases script storage, so writes show at once. Over a plain array the element-typed views work
 * on storage of their own, and Uint8ArrayArg copies its bytes back when it is destroyed. A value
 * that has nothing suitable to lend gives an empty view, not an error.
 */
#include "runtime/script/TypedArrayArg.h"
#include "runtime/script/Float32ArrayArg.h"
#include "runtime/script/Int32ArrayArg.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/TypedArrayOutArg.h"
#include "runtime/script/TypedArraySupport.h"
#include "runtime/script/Uint8ArrayArg.h"
#include "runtime/script/ValueConversions.h"
#include "tests/support/JsHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace ostrel {
namespace {

using test::JsHarness;

// Borrowed bytes must not leave the callback that took them.
static_assert(!std::is_copy_constructible_v<TypedArrayArg> && !std::is_move_constructible_v<TypedArrayArg>);
static_assert(!std::is_copy_constructible_v<TypedArrayOutArg> && !std::is_move_constructible_v<TypedArrayOutArg>);
static_assert(!std::is_copy_constructible_v<Int32ArrayArg> && !std::is_move_constructible_v<Int32ArrayArg>);
static_assert(!std::is_copy_constructible_v<Float32ArrayArg> && !std::is_move_constructible_v<Float32ArrayArg>);
static_assert(!std::is_copy_constructible_v<Uint8ArrayArg> && !std::is_move_constructible_v<Uint8ArrayArg>);

class TypedArrayNativeTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to use views
    // where native typed arrays are unavailable.
    void SetUp() override { ASSERT_TRUE(hasNativeTypedArrays); }
    JSContextRef ctx() const { return js.context(); }
    JsHarness js;
};

TEST_F(TypedArrayNativeTest, ViewOfEachKindAliasesScriptStorage)
{
    // Each row pairs the engine's type with the element kind the view reports. The two are not one
    // to one: Uint8Array and Uint8ClampedArray both give kElementUint8, so the kind alone does not
    // tell whether script writes are clamped.
    const struct {
        const char* constructor;
        int type;
        std::uint8_t kind;
        std::size_t elementSize;
    } rows[] = {
        {"Int8Array", kTypedArrayInt8, kElementInt8, 1},
        {"Int16Array", kTypedArrayInt16, kElementInt16, 2},
        {"Int32Array", kTypedArrayInt32, kElementInt32, 4},
        {"Uint8Array", kTypedArrayUint8, kElementUint8, 1},
        {"Uint8ClampedArray", kTypedArrayUint8Clamped, kElementUint8, 1},
        {"Uint16Array", kTypedArrayUint16, kElementUint16, 2},
        {"Uint32Array", kTypedArrayUint32, kElementUint32, 4},
        {"Float32Array", kTypedArrayFloat32, kElementFloat32, 4},
        {"Float64Array", kTypedArrayFloat64, kElementFloat64, 8},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.constructor);
        // A view at element offset 2 of a 6-element buffer: the bytes must
        // start at the view, not at the buffer.
        std::string make = std::string("var buf = new ArrayBuffer(6 * ") + std::to_string(row.elementSize)
            + "); var whole = new Uint8Array(buf); var t = new " + row.constructor + "(buf, 2 * "
            + std::to_string(row.elementSize) + ", 3); t";
        JSValueRef value = js.evaluate(make);
        ASSERT_EQ(jsTypedArrayType(ctx(), value), row.type);
        TypedArrayArg view(ctx(), value);
        EXPECT_EQ(view.elementKind(), row.kind);
        ASSERT_EQ(view.byteLength(), 3 * row.elementSize);
        // Written through the view and read back through a second array over the whole buffer. For
        // Float64Array the view starts at byte 2 * 8 = 16, so the value must appear in whole[16].
        // A view that started at the buffer would change whole[0] instead.
        static_cast<std::uint8_t*>(view.bytes())[0] = 0x7F;
        EXPECT_EQ(js.number("whole[2 * " + std::to_string(row.elementSize) + "]"), 0x7F);
    }

    // A bare ArrayBuffer has no element type, so it reports a kind of its own, and its length is
    // simply its bytes.
    JSValueRef buffer = js.evaluate("var ab = new ArrayBuffer(5); new Uint8Array(ab)[4] = 42; ab");
    EXPECT_EQ(jsTypedArrayType(ctx(), buffer), kTypedArrayArrayBuffer);
    TypedArrayArg view(ctx(), buffer);
    EXPECT_EQ(view.elementKind(), kElementArrayBuffer);
    ASSERT_EQ(view.byteLength(), 5u);
    EXPECT_EQ(static_cast<std::uint8_t*>(view.bytes())[4], 42);
}

TEST_F(TypedArrayNativeTest, NonTypedArraysAndDetachedBuffersGiveEmptyViews)
{
    // Several of these only look like typed arrays: the first has the right property names, and
    // the last has the right prototype but no storage behind it. A check by property or prototype
    // would be fooled by them.
    const char* scripts[] = {
        "({byteLength: 4, length: 4})",
        "[1, 2, 3]",
        "7",
        "'text'",
        "undefined",
        "null",
        "new DataView(new ArrayBuffer(4))",
        "new BigInt64Array(2)",
        "Object.create(Float32Array.prototype)",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        JSValueRef value = js.evaluate(script);
        // A script that threw would also leave nothing to view, and the checks below would then
        // pass for the wrong reason.
        ASSERT_FALSE(js.hadException()) << js.lastException();
        TypedArrayArg view(ctx(), value);
        EXPECT_EQ(view.bytes(), nullptr);
        EXPECT_EQ(view.byteLength(), 0u);
        EXPECT_EQ(view.elementKind(), kElementNone);
        EXPECT_TRUE(TypedArrayOutArg(ctx(), value).empty());
    }
    TypedArrayArg absent(ctx(), nullptr);
    EXPECT_TRUE(absent.empty());

    // Calling transfer() moves the bytes to a new buffer and detaches the old one, while "d"
    // remains a Float32Array object. The view has to notice that the storage is gone, even though
    // the type still matches.
    JSValueRef detached = js.evaluate("var d = new Float32Array(4); d.buffer.transfer(); d");
    ASSERT_FALSE(js.hadException()) << js.lastException();
    ASSERT_EQ(js.number("d.byteLength"), 0) << "the engine detached the buffer";
    TypedArrayArg view(ctx(), detached);
    EXPECT_EQ(view.byteLength(), 0u);
    EXPECT_TRUE(view.empty());
    EXPECT_TRUE(Float32ArrayArg(ctx(), detached).empty());
}

// The element type must match exactly; equal width is not enough. Uint32Array has 4-byte elements
// like Int32Array and is still refused, as is an object that merely has an index and a length. The
// matching arrays at the end show that the refusals are not caused by a view that is always empty.
TEST_F(TypedArrayNativeTest, WrongKindsGiveEmptyViews)
{
    EXPECT_TRUE(Int32ArrayArg(ctx(), js.evaluate("new Float32Array(2)")).empty());
    EXPECT_TRUE(Int32ArrayArg(ctx(), js.evaluate("new Uint32Array(2)")).empty());
    EXPECT_TRUE(Float32ArrayArg(ctx(), js.evaluate("new Int32Array(2)")).empty());
    EXPECT_TRUE(Float32ArrayArg(ctx(), js.evaluate("new Float64Array(2)")).empty());
    EXPECT_TRUE(Uint8ArrayArg(ctx(), js.evaluate("new Int8Array(2)")).empty());
    EXPECT_TRUE(Uint8ArrayArg(ctx(), js.evaluate("new ArrayBuffer(2)")).empty());
    EXPECT_TRUE(Int32ArrayArg(ctx(), js.evaluate("({0: 1, length: 1})")).empty());

    Int32ArrayArg ints(ctx(), js.evaluate("new Int32Array([5, -6])"));
    EXPECT_EQ(ints.elementKind(), kElementInt32);
    ASSERT_EQ(ints.count(), 2u);
    EXPECT_EQ(ints.data()[1], -6);
    Float32ArrayArg floats(ctx(), js.evaluate("new Float32Array([0.5])"));
    EXPECT_EQ(floats.elementKind(), kElementFloat32);
    ASSERT_EQ(floats.count(), 1u);
    EXPECT_EQ(floats.data()[0], 0.5f);
}

TEST_F(TypedArrayNativeTest, PlainArraysAreConvertedOrFilled)
{
    // Numbers are cut toward zero, so 1.9 gives 1 and -2.5 gives -2. Text that is not a number
    // gives 0. Values beyond 32 bits wrap: 4294967297 is 2^32 + 1 and becomes 1.
    Int32ArrayArg ints(ctx(), js.evaluate("[1.9, 'a', -2.5, 4294967297]"));
    ASSERT_EQ(ints.count(), 4u);
    EXPECT_EQ(ints.data()[0], 1);
    EXPECT_EQ(ints.data()[1], 0);
    EXPECT_EQ(ints.data()[2], -2);
    EXPECT_EQ(ints.data()[3], 1);

    // Text is converted as script would convert it, so '2' gives 2. Where that yields no number,
    // as with 'x', the element is 0 and not NaN.
    Float32ArrayArg floats(ctx(), js.evaluate("[1.5, 'x', '2']"));
    ASSERT_EQ(floats.count(), 3u);
    EXPECT_EQ(floats.data()[0], 1.5f);
    EXPECT_EQ(floats.data()[1], 0.0f);
    EXPECT_EQ(floats.data()[2], 2.0f);

    JSValueRef plain = js.evaluate("var p = [7, 8]; p");
    {
        // For a plain array this view is a destination only: it has the array's length but starts
        // at zero, ignoring the 7 and 8. The block matters, because the bytes reach the script
        // array when the view is destroyed at its end.
        Uint8ArrayArg bytes(ctx(), plain);
        ASSERT_EQ(bytes.byteLength(), 2u);
        EXPECT_TRUE(bytes.isPlainArray());
        EXPECT_EQ(bytes.data()[0], 0);
        EXPECT_EQ(bytes.data()[1], 0);
        bytes.data()[0] = 1;
        bytes.data()[1] = 2;
    }
    EXPECT_EQ(js.string("JSON.stringify(p)"), "[1,2]");

    // A sparse array claiming billions of elements is refused, not walked.
    JSValueRef sparse = js.evaluate("var s = []; s.length = 4000000000; s");
    // The length alone decides, before any element is read or memory is set aside for billions of
    // them.
    EXPECT_TRUE(Int32ArrayArg(ctx(), sparse).empty());
    EXPECT_TRUE(Uint8ArrayArg(ctx(), sparse).empty());
}

// An out argument over a typed array writes straight into script storage, so the copied floats are
// there to be read afterwards. The 16 bytes are four elements of 4 bytes each.
TEST_F(TypedArrayNativeTest, OutArgumentsWriteIntoScriptStorage)
{
    JSValueRef value = js.evaluate("var f = new Float32Array(4); f");
    {
        TypedArrayOutArg out(ctx(), value);
        EXPECT_EQ(out.elementKind(), kElementFloat32);
        ASSERT_EQ(out.byteLength(), 16u);
        float values[4] = {1, 2, 3, 4.5f};
        std::memcpy(out.bytes(), values, 16);
    }
    EXPECT_EQ(js.string("Array.from(f).join()"), "1,2,3,4.5");

    TypedArrayOutArg clamped(ctx(), js.evaluate("new Uint8ClampedArray(3)"));
    EXPECT_EQ(clamped.elementKind(), kElementUint8);
    // As an out argument a bare ArrayBuffer counts as plain bytes, unlike in TypedArrayArg, where
    // it has a kind of its own.
    TypedArrayOutArg buffer(ctx(), js.evaluate("new ArrayBuffer(3)"));
    EXPECT_EQ(buffer.elementKind(), kElementUint8);

    {
        // A real Uint8Array is aliased and needs no copying back, which isPlainArray() makes
        // visible to the caller.
        Uint8ArrayArg bytes(ctx(), js.evaluate("var u = new Uint8Array(2); u"));
        ASSERT_EQ(bytes.byteLength(), 2u);
        EXPECT_FALSE(bytes.isPlainArray());
        bytes.data()[1] = 200;
    }
    EXPECT_EQ(js.number("u[1]"), 200);
}

TEST_F(TypedArrayNativeTest, MakingArrays)
{
    // Publishes the array as global "m" and describes it by constructor, length and raw bytes. A
    // typed array is read through its buffer. An ArrayBuffer has neither a buffer nor a length
    // property, so it is read directly and its length prints as "undefined".
    auto expose = [&](JSObjectRef array) {
        ScriptValue {ctx(), js.global()}.setProperty("m", array);
        return js.string(
            "m.constructor.name + ':' + m.length + ':' + Array.from(new Uint8Array(m.buffer || m)).join()");
    };
    EXPECT_EQ(expose(makeTypedArrayCopy(ctx(), kTypedArrayFloat64, nullptr, 0, false)), "Float64Array:0:");
    EXPECT_EQ(expose(makeTypedArrayCopy(ctx(), kTypedArrayArrayBuffer, nullptr, 0, false)), "ArrayBuffer:undefined:");

    std::uint8_t bytes[4] = {1, 2, 3, 4};
    // The size is given in bytes, not elements: 4 bytes make a Uint16Array of length 2. Changing
    // the copy from script must leave the native bytes as they were.
    EXPECT_EQ(expose(makeTypedArrayCopy(ctx(), kTypedArrayUint16, bytes, 4, false)), "Uint16Array:2:1,2,3,4");
    js.evaluate("new Uint8Array(m.buffer)[0] = 99");
    EXPECT_EQ(bytes[0], 1);

    // Allocated with malloc because the last argument below, true, hands the block over to the new
    // array. The test must not free it afterwards.
    auto* adopted = static_cast<std::uint8_t*>(std::malloc(3));
    std::memcpy(adopted, bytes, 3);
    EXPECT_EQ(expose(makeTypedArrayCopy(ctx(), kTypedArrayInt8, adopted, 3, true)), "Int8Array:3:1,2,3");

    EXPECT_EQ(expose(makeTypedArrayAlias(ctx(), kTypedArrayUint8, bytes, 4)), "Uint8Array:4:1,2,3,4");
    // The alias shares the native array, so the script's write shows up in bytes[3]. Clearing "m"
    // drops the script's reference while that memory still exists, since an alias must not be used
    // after the bytes it points to are gone.
    js.evaluate("m[3] = 77; m = null");
    EXPECT_EQ(bytes[3], 77);
    // With no type to create, the result is null and not an empty array.
    EXPECT_EQ(makeTypedArrayCopy(ctx(), kTypedArrayNone, nullptr, 0, false), nullptr);
    JSGarbageCollect(js.context());
}

} // namespace
} // namespace ostrel
