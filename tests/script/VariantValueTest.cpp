/*
 * Checks what a Variant holds, how it prints and counts its contents, and how it converts to and
 * from script values. The first two tests work on Variants alone; the others run in the context of
 * a JsHarness. The object tests swap the shared native object hooks for ones that count on a
 * FakeObject, so a plain number shows who holds a reference at each step. Those hooks protect the
 * script objects they hand out, and each test has to unprotect them itself.
 */
#include "runtime/script/BoundObject.h"
#include "runtime/script/NativeObjectHooks.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/TypedArraySupport.h"
#include "runtime/script/ValueConversions.h"
#include "runtime/script/Variant.h"
#include "runtime/script/VariantConversions.h"
#include "tests/support/JsHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace ostrel {
namespace {

using test::JsHarness;

TEST(VariantValue, TextOfEachKind)
{
    // An empty Variant prints "undefined", while a null object and a null C string, further down,
    // both print "null".
    EXPECT_EQ(Variant().toString(), "undefined");
    EXPECT_EQ(Variant::fromNumber(1).toString(), "1.000000");
    std::string huge = Variant::fromNumber(1e300).toString();
    // 1e300 has 301 digits before the point; the point and six decimals add 7 characters. The
    // nearest double is not an exact power of ten, so only the first 17 digits are compared.
    EXPECT_EQ(huge.size(), 301u + 7u);
    EXPECT_EQ(huge.substr(0, 17), "10000000000000000");
    EXPECT_EQ(huge.substr(huge.size() - 7), ".000000");
    EXPECT_EQ(Variant::fromBool(true).toString(), "true");
    EXPECT_EQ(Variant::fromBool(false).toString(), "false");
    EXPECT_EQ(Variant::fromCString("h\xC3\xA9").toString(), "h\xC3\xA9");
    EXPECT_EQ(Variant::fromObject(nullptr).toString(), "null");
    EXPECT_EQ(Variant::fromCString(nullptr).toString(), "null");
    std::uint8_t bytes[4] = {1, 2, 3, 4};
    // A byte buffer has no text form and gives an empty string, not "null".
    EXPECT_EQ(Variant::fromBuffer(Variant::ArrayBufferBytes, bytes, 4).toString(), "");

    // The leading number is read and the rest of the text is ignored.
    EXPECT_EQ(Variant::fromCString("2.5xyz").toDouble(), 2.5);
    // A bool does not turn into a number: true gives 0 here although toBool gives true, so a flag
    // has to be read with toBool.
    EXPECT_EQ(Variant::fromBool(true).toDouble(), 0);
    EXPECT_TRUE(Variant::fromBool(true).toBool());
    EXPECT_FALSE(Variant().toBool());
}

TEST(VariantValue, BuffersCarryElementCounts)
{
    std::int16_t shorts[3] = {1, -2, 3};
    Variant v = Variant::fromBuffer(Variant::Int16Buffer, shorts, 3);
    EXPECT_EQ(v.count(), 3u);
    // The count is in elements and the length in bytes: 3 elements of 2 bytes make 6. A string
    // reports 0 bytes, since only buffers have a byte length.
    EXPECT_EQ(v.byteLength(), 6u);
    EXPECT_NE(v.asBytes(), static_cast<void*>(shorts)) << "an owned buffer is a copy";
    EXPECT_EQ(std::memcmp(v.asBytes(), shorts, 6), 0);
    EXPECT_EQ(Variant::fromCString("abc").byteLength(), 0u);
    // With no elements nothing is allocated, so the pointer is null even though a source pointer
    // was given.
    EXPECT_EQ(Variant::fromBuffer(Variant::Float64Buffer, shorts, 0).asBytes(), nullptr);

    // With Adopt the Variant takes over this very block instead of copying it, so the test does
    // not free it.
    auto* adopted = static_cast<double*>(std::malloc(2 * sizeof(double)));
    Variant owned = Variant::fromBuffer(Variant::Float64Buffer, adopted, 2, Variant::Adopt);
    EXPECT_EQ(owned.asBytes(), adopted);
    EXPECT_EQ(owned.byteLength(), 16u);

    // The three shorts are seen as 6 single bytes. Borrowed keeps the caller's pointer, so the
    // array has to outlive the Variant.
    Variant borrowed = Variant::fromBuffer(Variant::Uint8Buffer, shorts, 6, Variant::Borrowed);
    EXPECT_TRUE(borrowed.isBorrowed());
    EXPECT_EQ(borrowed.asBytes(), static_cast<void*>(shorts));

    // A move leaves exactly one owner behind.
    Variant moved = std::move(owned);
    EXPECT_TRUE(owned.isUndefined());
    EXPECT_EQ(moved.asBytes(), adopted);
    // String is not a buffer kind, so fromBuffer refuses it and gives an undefined Variant.
    EXPECT_EQ(Variant::fromBuffer(static_cast<Variant::Kind>(Variant::String), shorts, 3).kind(), Variant::Undefined);
}

// Native objects as the bound-object layer would hand them over: counted
// references and one script object each.
struct FakeObject {
    // Starts at 1 for whoever makes the object. Reaching 0 deletes nothing, so a test can still
    // read the count after the last release.
    int references = 1;
    // Filled in on the first conversion to script, or with the source object when it came from
    // script. Either way the hook has protected it once, and one JSValueUnprotect must follow.
    JSObjectRef script = nullptr;
};

// No BoundObject stands behind these pointers; they have to be cast back before use.
FakeObject* fake(BoundObject* object)
{
    return reinterpret_cast<FakeObject*>(object);
}
// The result may only go to code that reaches the object through the hooks, as a direct access
// would read a FakeObject as something else.
BoundObject* bound(FakeObject* object)
{
    return reinterpret_cast<BoundObject*>(object);
}

// The object made by the latest toNativeObject call. Each call overwrites it, so a test copies the
// pointer out before it converts another object, and deletes the object itself.
FakeObject* s_lastMade = nullptr;

// Installs the counting hooks for one test and puts the saved ones back afterwards, since the
// hooks are shared by the whole process. The harness is a member, so it exists before SetUp and
// outlives TearDown.
class VariantObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = nativeObjectHooks();
        NativeObjectHooks hooks;
        hooks.retain = [](BoundObject* o) { ++fake(o)->references; };
        hooks.release = [](BoundObject* o) { --fake(o)->references; };
        hooks.toScriptValue = [](JSContextRef ctx, BoundObject* o) -> JSValueRef {
            // Made once and then reused, so an object keeps one script identity and is protected
            // only once however often it is converted.
            if (!fake(o)->script) {
                fake(o)->script = JSObjectMake(ctx, nullptr, nullptr);
                JSValueProtect(ctx, fake(o)->script);
            }
            return fake(o)->script;
        };
        // Makes a new FakeObject on every call, even for the same script value. Its starting count
        // of 1 is the reference that the ObjectRef carries to the caller.
        hooks.toNativeObject = [](JSContextRef ctx, JSValueRef value) -> ObjectRef<BoundObject> {
            s_lastMade = new FakeObject;
            // The cast only drops const, as both types point to the same opaque value. The hook
            // does not check that the value is an object.
            s_lastMade->script = const_cast<JSObjectRef>(value);
            JSValueProtect(ctx, value);
            return ObjectRef<BoundObject>(bound(s_lastMade));
        };
        setNativeObjectHooks(hooks);
    }
    void TearDown() override { setNativeObjectHooks(m_saved); }

    JsHarness js;
    NativeObjectHooks m_saved;
};

TEST_F(VariantObjectTest, ReferencesFollowOwnership)
{
    FakeObject a, b;
    {
        // By default fromObject takes a reference of its own, 1 to 2, and gives it back at the end
        // of the block. Adopt takes over the existing one, so b stays at 1 and then falls to 0.
        Variant held = Variant::fromObject(bound(&a));
        EXPECT_EQ(a.references, 2);
        Variant adopted = Variant::fromObject(bound(&b), Variant::Adopt);
        EXPECT_EQ(b.references, 1);
    }
    EXPECT_EQ(a.references, 1);
    EXPECT_EQ(b.references, 0);

    // The adopting Variant used up the only reference, so the count is set back before b is used
    // again.
    b.references = 1;
    BoundObject* list[3] = {bound(&a), nullptr, bound(&b)};
    {
        // Each object gains one reference and the null entry is passed over, but it keeps its
        // place and becomes null in script.
        Variant array = Variant::objectArray(list, 3);
        EXPECT_EQ(a.references, 2);
        EXPECT_EQ(b.references, 2);
        JSValueRef script = variantToJSValue(js.context(), array);
        ScriptValue {js.context(), js.global()}.setProperty("objs", script);
        EXPECT_EQ(js.string("objs.map(o => o === null ? 'null' : typeof o).join()"), "object,null,object");
    }
    // Back to 1 although the script array still exists: the conversion leaves no reference behind.
    EXPECT_EQ(a.references, 1);
    EXPECT_EQ(b.references, 1);
    // Undoes the protection that the toScriptValue hook gave each object during the conversion.
    JSValueUnprotect(js.context(), a.script);
    JSValueUnprotect(js.context(), b.script);

    {
        Variant borrowed = Variant::objectArray(list, 3, Variant::Borrowed);
        EXPECT_EQ(a.references, 1);
    }
    EXPECT_EQ(a.references, 1) << "a borrowed array releases nothing";
}

TEST_F(VariantObjectTest, ObjectIdArrayTakesOverOneReferenceEach)
{
    FakeObject a, b;
    // One reference is for the call to use up and one stays with the test, so a ends at 1, while b
    // starts with a single one and ends at 0.
    a.references = 2;
    BoundObject* objects[3] = {bound(&a), nullptr, bound(&b)};
    const std::int32_t ids[3] = {7, 8, -9};
    // Objects and ids are interleaved, so 3 pairs give 6 elements. A null object still takes its
    // slot, followed by its id 8.
    JSObjectRef array = makeJSObjectIdArray(js.context(), 3, objects, ids);
    ScriptValue {js.context(), js.global()}.setProperty("ids", array);
    EXPECT_EQ(js.string("ids.map(x => x === null ? 'null' : typeof x === 'object' ? 'obj' : x).join()"),
              "obj,7,null,8,obj,-9");
    EXPECT_EQ(a.references, 1);
    EXPECT_EQ(b.references, 0);
    JSValueUnprotect(js.context(), a.script);
    JSValueUnprotect(js.context(), b.script);
}

TEST_F(VariantObjectTest, ScriptObjectsAndObjectArraysComeBackAsNativeObjects)
{
    JSContextRef ctx = js.context();
    Variant object = jsValueToVariant(ctx, js.evaluate("({})"));
    ASSERT_EQ(object.kind(), Variant::Object);
    FakeObject* single = s_lastMade;
    ASSERT_EQ(fake(object.asObject()), single);
    // Assigning an empty Variant drops the old content and with it the reference.
    object = Variant();
    EXPECT_EQ(single->references, 0) << "the Variant adopted the one reference";
    JSValueUnprotect(ctx, single->script);
    delete single;

    // The count follows the script array, not the objects found: 3 and null are not objects and
    // become null entries, so the positions stay aligned.
    Variant array = jsValueToVariantAs(ctx, js.evaluate("[{}, 3, null]"), Variant::ObjectArray);
    ASSERT_EQ(array.count(), 3u);
    EXPECT_NE(array.asObjects()[0], nullptr);
    EXPECT_EQ(array.asObjects()[1], nullptr);
    EXPECT_EQ(array.asObjects()[2], nullptr);
    FakeObject* made = fake(array.asObjects()[0]);
    // Having a length is not enough; anything but a real array gives an empty result.
    EXPECT_EQ(jsValueToVariantAs(ctx, js.evaluate("({length: 2})"), Variant::ObjectArray).count(), 0u);
    array = Variant();
    EXPECT_EQ(made->references, 0);
    JSValueUnprotect(ctx, made->script);
    delete made;
}

TEST(VariantConversion, ToScriptValues)
{
    JsHarness js;
    JSContextRef ctx = js.context();
    // Leaves the converted value in the global v, so the script lines after a call can look at it
    // or write to it until the next call replaces it.
    auto show = [&](const Variant& v) {
        ScriptValue {ctx, js.global()}.setProperty("v", variantToJSValue(ctx, v));
        return js.string("typeof v + ':' + String(v)");
    };
    EXPECT_EQ(show(Variant::fromNumber(3)), "number:3");
    // A whole number goes to script in the engine's integer encoding, not as a double.
    EXPECT_TRUE(jsBitsAreInt(jsValueBits(variantToJSValue(ctx, Variant::fromNumber(3)))));
    EXPECT_EQ(show(Variant::fromBool(true)), "boolean:true");
    // The length 10 is needed because of the embedded zero: 7 characters of "string:" and 3 of
    // text. Without it the expected string would end at the zero.
    EXPECT_EQ(show(Variant::fromString("a\0b", 3)), std::string("string:a\0b", 10));
    EXPECT_EQ(show(Variant::fromInternedName(19)), "string:onSuccess");
    // Number 19 has a name, 40 has none and becomes undefined.
    EXPECT_EQ(show(Variant::fromInternedName(40)), "undefined:undefined");
    EXPECT_EQ(show(Variant::fromObject(nullptr)), "object:null");
    EXPECT_EQ(show(Variant()), "undefined:undefined");
    EXPECT_EQ(show(Variant::fromRawValue(js.evaluate("'raw'"))), "string:raw");

    std::uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(show(Variant::fromBuffer(Variant::Uint8Buffer, bytes, 4)), "object:1,2,3,4");
    EXPECT_EQ(js.string("v.constructor.name"), "Uint8Array");
    js.evaluate("v[0] = 9");
    EXPECT_EQ(bytes[0], 1) << "an owned buffer goes to script as a copy";

    EXPECT_EQ(show(Variant::fromBuffer(Variant::Uint8Buffer, bytes, 4, Variant::Borrowed)), "object:1,2,3,4");
    js.evaluate("v[0] = 9");
    EXPECT_EQ(bytes[0], 9) << "a borrowed buffer is aliased";
    // The array still points at the local bytes, so the global lets go of it. bytes[0] stays 9
    // from here on.
    js.evaluate("v = null");

    float floats[2] = {1.5f, -2.0f};
    EXPECT_EQ(show(Variant::fromBuffer(Variant::Float32Buffer, floats, 2)), "object:1.5,-2");
    EXPECT_EQ(js.number("v.length"), 2);
    EXPECT_EQ(show(Variant::fromBuffer(Variant::ArrayBufferBytes, bytes, 4)), "object:[object ArrayBuffer]");
    EXPECT_EQ(js.number("v.byteLength"), 4);
    // A null pointer with no elements still gives an empty array of the right type, not null.
    EXPECT_EQ(show(Variant::fromBuffer(Variant::Int32Buffer, nullptr, 0)), "object:");
    EXPECT_EQ(js.string("v.constructor.name"), "Int32Array");
}

TEST(VariantConversion, FromScriptValues)
{
    JsHarness js;
    JSContextRef ctx = js.context();
    EXPECT_EQ(jsValueToVariant(ctx, nullptr).kind(), Variant::Undefined);
    EXPECT_EQ(jsValueToVariant(ctx, js.evaluate("Symbol('s')")).kind(), Variant::Undefined);
    // Script null is an Object holding a null pointer, which keeps it apart from undefined.
    Variant nullVariant = jsValueToVariant(ctx, js.evaluate("null"));
    EXPECT_EQ(nullVariant.kind(), Variant::Object);
    EXPECT_EQ(nullVariant.asObject(), nullptr);
    // NaN is turned into 0 and does not reach native code.
    EXPECT_EQ(jsValueToVariant(ctx, js.evaluate("0/0")).asNumber(), 0.0);
    EXPECT_EQ(jsValueToVariant(ctx, js.evaluate("-2.25")).asNumber(), -2.25);
    EXPECT_TRUE(jsValueToVariant(ctx, js.evaluate("true")).asBool());
    Variant text = jsValueToVariant(ctx, js.evaluate("'\\u00e9t\\u00e9'"));
    EXPECT_EQ(text.kind(), Variant::String);
    // The count is in UTF-8 bytes, not characters: 2 + 1 + 2 for the three letters.
    EXPECT_EQ(text.count(), 5u);
    EXPECT_STREQ(text.asText(), "\xC3\xA9t\xC3\xA9");

    EXPECT_EQ(jsValueToVariantAs(ctx, js.evaluate("'12'"), Variant::Number).asNumber(), 12);
    // Text that is no number gives 0, so it cannot be told from "0".
    EXPECT_EQ(jsValueToVariantAs(ctx, js.evaluate("'x'"), Variant::Number).asNumber(), 0);
    EXPECT_EQ(jsValueToVariantAs(ctx, js.evaluate("5"), Variant::String).toString(), "5");
    EXPECT_EQ(jsValueToVariantAs(ctx, js.evaluate("5"), Variant::Ignore).kind(), Variant::Undefined);
    // RawValue keeps the script value as it is, while Ignore, above, drops it.
    EXPECT_EQ(jsValueToVariantAs(ctx, js.evaluate("5"), Variant::RawValue).kind(), Variant::RawValue);

    const struct {
        const char* script;
        std::uint32_t kind;
        std::uint32_t count;
    } arrays[] = {
        {"new Int8Array(3)", Variant::Int8Buffer, 3},          {"new Uint8Array(3)", Variant::Uint8Buffer, 3},
        {"new Uint8ClampedArray(3)", Variant::Uint8Buffer, 3}, {"new Int16Array(3)", Variant::Int16Buffer, 3},
        {"new Uint16Array(3)", Variant::Uint16Buffer, 3},      {"new Int32Array(3)", Variant::Int32Buffer, 3},
        {"new Uint32Array(3)", Variant::Uint32Buffer, 3},      {"new Float32Array(3)", Variant::Float32Buffer, 3},
        {"new Float64Array(3)", Variant::Float64Buffer, 3},    {"new ArrayBuffer(3)", Variant::ArrayBufferBytes, 3},
    };
    for (const auto& row : arrays) {
        SCOPED_TRACE(row.script);
        JSValueRef value = js.evaluate(row.script);
        Variant v = jsValueToVariant(ctx, value);
        EXPECT_EQ(v.kind(), row.kind);
        EXPECT_EQ(v.count(), row.count);
        // The bytes belong to the script array, so the Variant is good only as long as that array
        // lives.
        EXPECT_TRUE(v.isBorrowed());
        EXPECT_EQ(v.byteLength(), row.count * Variant::elementSize(row.kind));
    }

    // Requested kinds accept only their own type (Uint8 also the clamped one).
    JSValueRef clamped = js.evaluate("var c = new Uint8ClampedArray([5, 6]); c");
    Variant asUint8 = jsValueToVariantAs(ctx, clamped, Variant::Uint8Buffer);
    ASSERT_EQ(asUint8.count(), 2u);
    EXPECT_EQ(static_cast<std::uint8_t*>(asUint8.asBytes())[1], 6);
    // A mismatch keeps the requested kind but has no bytes and a count of 0. Callers have to look
    // at the count, as the kind does not show the failure.
    Variant asInt8 = jsValueToVariantAs(ctx, clamped, Variant::Int8Buffer);
    EXPECT_EQ(asInt8.kind(), Variant::Int8Buffer);
    EXPECT_TRUE(asInt8.isBorrowed());
    EXPECT_EQ(asInt8.asBytes(), nullptr);
    EXPECT_EQ(asInt8.count(), 0u);
    // A view is not replaced by the buffer beneath it.
    EXPECT_EQ(jsValueToVariantAs(ctx, js.evaluate("new Uint8Array(4)"), Variant::ArrayBufferBytes).count(), 0u);
    EXPECT_EQ(jsValueToVariantAs(ctx, js.evaluate("new ArrayBuffer(4)"), Variant::ArrayBufferBytes).count(), 4u);
}

} // namespace
} // namespace ostrel
