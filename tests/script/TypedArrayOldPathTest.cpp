#include "platform/device/Device.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/TypedArrayArg.h"
#include "runtime/script/TypedArrayOutArg.h"
#include "runtime/script/TypedArraySupport.h"
#include "runtime/script/Uint8ArrayArg.h"
#include "runtime/script/ValueConversions.h"
#include "runtime/script/Variant.h"
#include "runtime/script/VariantConversions.h"
#include "tests/support/JsHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace ostrel {
namespace {

using test::JsHarness;

// The bytes of a script array the way script sees them.
std::string scriptBytes(JsHarness& js, const char* name)
{
    return js.string(std::string("Array.from(new Uint8Array(") + name + ".buffer, " + name + ".byteOffset, " + name
                     + ".byteLength)).join()");
}

std::string nativeBytes(const void* bytes, std::size_t length)
{
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += (i ? "," : "") + std::to_string(static_cast<const std::uint8_t*>(bytes)[i]);
    return text;
}

// Systems before version 10 have no typed-array functions in the engine:
// the whole path runs through script.
TEST(TypedArrayOldPath, SystemVersion9GoesThroughScript)
{
    platform::Device::setSystemVersionForTesting("9.3");
    struct Restore {
        ~Restore()
        {
            platform::Device::resetForTesting();
            JsHarness reinstall;
        }
    } restore;
    JsHarness js;
    JSContextRef ctx = js.context();
    ASSERT_FALSE(hasNativeTypedArrays);
    ASSERT_TRUE(hasNativeIsArray);
    EXPECT_EQ(js.string("Object.keys(Float32Array.prototype).join()"), "") << "the mark is hidden";

    // Types from the prototype marks.
    EXPECT_EQ(jsTypedArrayType(ctx, js.evaluate("({})")), kTypedArrayNone);
    EXPECT_EQ(jsTypedArrayType(ctx, js.evaluate("new Float32Array(1)")), kTypedArrayFloat32);
    EXPECT_EQ(jsTypedArrayType(ctx, js.evaluate("new Uint8ClampedArray(1)")), kTypedArrayUint8Clamped);
    EXPECT_EQ(jsTypedArrayType(ctx, js.evaluate("new ArrayBuffer(1)")), kTypedArrayArrayBuffer);

    // Reads: below 32 bytes byte by byte, then words through the collector
    // plus a byte tail, in slices of 16384 words; an unaligned view too.
    const struct {
        const char* label;
        const char* script;
    } reads[] = {
        {"31 bytes", "var a = new Uint8Array(31).map((_, i) => i * 7); a"},
        {"35 bytes", "var a = new Uint8Array(35).map((_, i) => 255 - i); a"},
        {"65536 words and 3 bytes", "var a = new Uint8Array(65536 * 4 + 3).map((_, i) => (i * 31) & 255); a"},
        {"unaligned view", "var a = new Uint8Array(new Uint8Array(80).map((_, i) => i).buffer, 1, 70); a"},
        {"Float64Array", "var a = new Float64Array([1.5, -2, 1e300, 0.1]); a"},
    };
    for (const auto& read : reads) {
        SCOPED_TRACE(read.label);
        JSValueRef value = js.evaluate(read.script);
        ASSERT_FALSE(js.hadException()) << js.lastException();
        TypedArrayArg view(ctx, value);
        ASSERT_NE(view.bytes(), nullptr);
        EXPECT_EQ(nativeBytes(view.bytes(), view.byteLength()), scriptBytes(js, "a"));
    }

    // A script that lies about a view's length cannot make the collector
    // write past the copy.
    js.evaluate("var big = new Uint8Array(64).fill(3);"
                "Object.defineProperty(Int32Array.prototype, 'length', {get() { return 100000; }});");
    {
        TypedArrayArg view(ctx, js.evaluate("big"));
        ASSERT_EQ(view.byteLength(), 64u);
        EXPECT_EQ(static_cast<std::uint8_t*>(view.bytes())[63], 3);
    }
    js.evaluate("delete Int32Array.prototype.length");

    // Out arguments are zeroed copies written back when the view goes.
    JSValueRef floats = js.evaluate("var f = new Float32Array([9, 9, 9, 9]); f");
    {
        TypedArrayOutArg out(ctx, floats);
        ASSERT_EQ(out.byteLength(), 16u);
        EXPECT_EQ(nativeBytes(out.bytes(), 16), std::string("0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"));
        const float values[4] = {1, 2, 3, 4};
        std::memcpy(out.bytes(), values, 16);
        EXPECT_EQ(js.string("Array.from(f).join()"), "9,9,9,9") << "nothing is written before the view goes";
    }
    EXPECT_EQ(js.string("Array.from(f).join()"), "1,2,3,4");
    {
        Uint8ArrayArg bytes(ctx, js.evaluate("var u = new Uint8ClampedArray(5); u"));
        ASSERT_EQ(bytes.byteLength(), 5u);
        std::memcpy(bytes.data(), "\x01\x02\x03\x04\x05", 5);
    }
    EXPECT_EQ(js.string("Array.from(u).join()"), "1,2,3,4,5");

    // Arrays are made with the script constructors and filled with `set`.
    std::uint8_t source[38];
    for (std::size_t i = 0; i < sizeof source; ++i)
        source[i] = static_cast<std::uint8_t>(i * 5 + 1);
    ScriptValue {ctx, js.global()}.setProperty("m", makeTypedArrayCopy(ctx, kTypedArrayUint16, source, 38, false));
    EXPECT_EQ(js.string("m.constructor.name + ':' + m.length"), "Uint16Array:19");
    EXPECT_EQ(scriptBytes(js, "m"), nativeBytes(source, 38));
    EXPECT_EQ(makeTypedArrayAlias(ctx, kTypedArrayUint8, source, 38), nullptr)
        << "no aliasing without the engine's help";

    // Variants convert through the same path: owned copies both ways.
    Variant variant = jsValueToVariant(ctx, js.evaluate("new Int16Array([300, -2, 7])"));
    EXPECT_EQ(variant.kind(), Variant::Int16Buffer);
    EXPECT_FALSE(variant.isBorrowed());
    ASSERT_EQ(variant.count(), 3u);
    EXPECT_EQ(static_cast<std::int16_t*>(variant.asBytes())[0], 300);
    ScriptValue {ctx, js.global()}.setProperty("back", variantToJSValue(ctx, variant));
    EXPECT_EQ(js.string("back.constructor.name + ':' + Array.from(back).join()"), "Int16Array:300,-2,7");
}

} // namespace
} // namespace ostrel
