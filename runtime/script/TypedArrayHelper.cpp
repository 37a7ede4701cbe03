/*
 * Reads and writes typed-array contents through script properties and calls alone, never through a
 * pointer to the array's storage. install marks each constructor's prototype with a number that
 * typeOf reads back, and puts a collector object on the global. copyBytes lays an Int32Array view
 * over the buffer and applies the collector's callback to it, which stores the arguments as words
 * in a malloc block; fill goes the other way through the view's `set`. Bytes outside whole aligned
 * words go singly through a Uint8Array view. install must have run in a context before typeOf or
 * the word path of copyBytes can work there.
 */
#include "runtime/script/TypedArrayHelper.h"

#include "runtime/script/JSValueArray.h"
#include "runtime/script/ScriptException.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/ValueConversions.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ostrel {

namespace {

// Words handed to one `apply`: engines limit the argument count of a call.
constexpr std::size_t kWordsPerApply = 16384;

// The collector's record. The write window is bounded on both ends: script
// can redefine a typed array's `length`, and must not make the collector
// write past the allocation.
struct CollectorRecord {
    // Next byte to write. Null outside the word loop of copyBytes, so a call of the callback at
    // any other time stores nothing.
    std::uint8_t* position = nullptr;
    std::uint8_t* end = nullptr;
    JSObjectRef callback = nullptr;
    JSObjectRef apply = nullptr;
};

// The class and the strings are made once, shared by all contexts and kept.
JSClassRef s_collectorClass = nullptr;
JSStringRef s_markName = nullptr;
JSStringRef s_stateName = nullptr;
JSStringRef s_constructorNames[kTypedArrayNone] = {};

void makeStrings()
{
    // s_markName stands for the whole set, since the strings are made together.
    if (s_markName)
        return;
    s_markName = JSStringCreateWithUTF8CString("__osTypedArrayType");
    s_stateName = JSStringCreateWithUTF8CString("__osTypedArrayState");
    for (int type = 0; type < kTypedArrayNone; ++type)
        s_constructorNames[type] = JSStringCreateWithUTF8CString(typedArrayConstructorName(type));
}

void finalizeCollector(JSObjectRef object)
{
    // The collector object owns its record, which goes when the engine finalizes the object.
    delete static_cast<CollectorRecord*>(JSObjectGetPrivate(object));
}

CollectorRecord* collectorRecord(JSContextRef ctx, JSValueRef collector)
{
    // The value comes from a script-visible property or a call's this, so its class is checked
    // before its private data is taken for a record.
    if (!collector || !JSValueIsObjectOfClass(ctx, collector, s_collectorClass))
        return nullptr;
    return static_cast<CollectorRecord*>(JSObjectGetPrivate(const_cast<JSObjectRef>(collector)));
}

// Stores each argument as a 32-bit integer at the write position.
JSValueRef collectorCallback(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count,
                             const JSValueRef arguments[], JSValueRef*)
{
    CollectorRecord* record = collectorRecord(ctx, thisObject);
    if (record) {
        // Arguments beyond the window are dropped: with 8 bytes left, three arguments store two
        // words.
        for (size_t i = 0; i < count && record->position && record->end - record->position >= 4; ++i) {
            std::int32_t word = jsValueToInt(ctx, arguments[i]);
            // An Int32Array element and this copy both use the machine's byte order, so the bytes
            // land as they lie in the array.
            std::memcpy(record->position, &word, 4);
            record->position += 4;
        }
    }
    return jsValueFromDouble(ctx, static_cast<double>(count));
}

JSObjectRef collector(JSContextRef ctx)
{
    // The lookup goes through the context's own global, so each context uses the collector that
    // install put there.
    JSObjectRef global = JSContextGetGlobalObject(ctx);
    JSValueRef value = JSObjectGetProperty(ctx, global, s_stateName, nullptr);
    return collectorRecord(ctx, value) ? const_cast<JSObjectRef>(value) : nullptr;
}

JSValueRef getNamed(JSContextRef ctx, JSObjectRef object, const char* name)
{
    JSValueRef exception = nullptr;
    JSStringRef key = JSStringCreateWithUTF8CString(name);
    JSValueRef value = JSObjectGetProperty(ctx, object, key, &exception);
    JSStringRelease(key);
    if (exception) {
        std::puts("Failed to get property");
        printJSException(ctx, exception);
        return nullptr;
    }
    return value;
}

} // namespace

void TypedArrayHelper::install(JSContextRef ctx)
{
    // Strings and class are made on the first call only; the marks and the collector are made on
    // each call, for the given context.
    makeStrings();
    JSObjectRef global = JSContextGetGlobalObject(ctx);
    for (int type = 0; type < kTypedArrayNone; ++type) {
        JSObjectRef constructor = jsValueAsObject(ctx,
                                                  JSObjectGetProperty(ctx, global, s_constructorNames[type], nullptr));
        // A missing constructor leaves just its own type unmarked; the others still get their
        // marks.
        if (!constructor)
            continue;
        JSObjectRef prototype = jsValueAsObject(ctx, getNamed(ctx, constructor, "prototype"));
        if (!prototype)
            continue;
        // Arrays inherit the mark from their prototype, so nothing is stored on each array. Type 0
        // is stored as 1, which lets typeOf refuse a mark of 0.
        ScriptValue {ctx, prototype}.setHiddenProperty(s_markName, jsValueFromDouble(ctx, type + 1));
    }

    if (!s_collectorClass) {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "typedArrayCollector";
        definition.finalize = finalizeCollector;
        s_collectorClass = JSClassCreate(&definition);
    }
    // From JSObjectMake on, the record belongs to the object and finalizeCollector deletes it.
    auto* record = new CollectorRecord;
    JSObjectRef object = JSObjectMake(ctx, s_collectorClass, record);
    JSStringRef callbackName = JSStringCreateWithUTF8CString("Callback");
    record->callback = JSObjectMakeFunctionWithCallback(ctx, callbackName, collectorCallback);
    JSStringRelease(callbackName);
    // Fetched once here, so copyBytes keeps using this function even if script later replaces
    // `apply`.
    record->apply = jsValueAsObject(ctx, getNamed(ctx, record->callback, "apply"));
    // Held as hidden properties of the collector, so that they live exactly
    // as long as the record that points at them.
    ScriptValue collectorValue {ctx, object};
    collectorValue.setHiddenProperty("Callback", record->callback);
    if (record->apply)
        collectorValue.setHiddenProperty("apply", record->apply);
    JSValueRef exception = nullptr;
    // ReadOnly and DontDelete keep script from assigning over or deleting the collector, without
    // which copyBytes gives an empty result for larger aligned arrays.
    JSObjectSetProperty(ctx, global, s_stateName, object,
                        kJSPropertyAttributeDontEnum | kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete,
                        &exception);
    if (exception) {
        std::puts("Failed to set property");
        printJSException(ctx, exception);
    }
}

int TypedArrayHelper::typeOf(JSContextRef ctx, JSValueRef value)
{
    JSObjectRef object = jsValueAsObject(ctx, value);
    // No mark name yet means that no prototype has been marked.
    if (!object || !s_markName)
        return kTypedArrayNone;
    JSValueRef exception = nullptr;
    JSValueRef mark = JSObjectGetProperty(ctx, object, s_markName, &exception);
    if (exception) {
        std::puts("Failed typedArrayType");
        printJSException(ctx, exception);
        return kTypedArrayNone;
    }
    if (jsValueType(ctx, mark) != kJSTypeNumber)
        return kTypedArrayNone;
    int type = jsValueToInt(ctx, mark) - 1;
    // A mark of 0 becomes -1 here and is refused, so a result other than kTypedArrayNone can index
    // s_constructorNames.
    return type >= 0 && type < kTypedArrayNone ? type : kTypedArrayNone;
}

JSObjectRef TypedArrayHelper::construct(JSContextRef ctx, int type, std::size_t length)
{
    if (type < 0 || type >= kTypedArrayNone)
        return nullptr;
    // Needed here too, because construct may be called before any install.
    makeStrings();
    JSObjectRef global = JSContextGetGlobalObject(ctx);
    JSObjectRef constructor = jsValueAsObject(ctx, JSObjectGetProperty(ctx, global, s_constructorNames[type], nullptr));
    if (!constructor)
        return nullptr;
    // The length counts elements for a typed array but bytes for an ArrayBuffer.
    JSValueRef argument = jsValueFromDouble(ctx, static_cast<double>(length));
    JSValueRef exception = nullptr;
    JSObjectRef array = JSObjectCallAsConstructor(ctx, constructor, 1, &argument, &exception);
    if (exception) {
        printJSException(ctx, exception);
        return nullptr;
    }
    return array;
}

// The type is taken as given, not checked against the value. With a null m_value, byteLength is 0,
// so copyBytes and fill do nothing.
TypedArrayHelper::TypedArrayHelper(JSContextRef ctx, JSValueRef value, int type)
    : m_context(ctx)
    , m_global(JSContextGetGlobalObject(ctx))
    , m_value(jsValueAsObject(ctx, value))
    , m_type(type)
{
}

std::size_t TypedArrayHelper::byteLength()
{
    return m_value ? jsValueToUint(m_context, getNamed(m_context, m_value, "byteLength")) : 0;
}

bool TypedArrayHelper::locateBuffer(JSValueRef* buffer, std::size_t* byteOffset)
{
    if (!m_value)
        return false;
    // An ArrayBuffer has no `buffer` property: it is the buffer, starting at offset 0.
    if (m_type == kTypedArrayArrayBuffer) {
        *buffer = m_value;
        *byteOffset = 0;
        return true;
    }
    *buffer = getNamed(m_context, m_value, "buffer");
    *byteOffset = jsValueToUint(m_context, getNamed(m_context, m_value, "byteOffset"));
    return jsValueIsObject(m_context, *buffer);
}

// The offset is in bytes but the length in elements: an Int32Array at offset 8 with length 16
// covers bytes 8 to 71. A range the constructor rejects is printed and gives null.
JSObjectRef TypedArrayHelper::makeView(int type, JSValueRef buffer, std::size_t byteOffset, std::size_t length)
{
    JSObjectRef constructor =
        jsValueAsObject(m_context, JSObjectGetProperty(m_context, m_global, s_constructorNames[type], nullptr));
    if (!constructor)
        return nullptr;
    JSValueRef arguments[3] = {buffer, jsValueFromDouble(m_context, static_cast<double>(byteOffset)),
                               jsValueFromDouble(m_context, static_cast<double>(length))};
    JSValueRef exception = nullptr;
    JSObjectRef view = JSObjectCallAsConstructor(m_context, constructor, 3, arguments, &exception);
    if (exception) {
        printJSException(m_context, exception);
        return nullptr;
    }
    return view;
}

// Every failure frees the block and returns the empty result, so a caller never sees a partly
// filled copy.
TypedArrayBytes TypedArrayHelper::copyBytes()
{
    TypedArrayBytes result;
    std::size_t size = byteLength();
    JSValueRef buffer = nullptr;
    std::size_t byteOffset = 0;
    if (!size || !locateBuffer(&buffer, &byteOffset))
        return result;
    auto* bytes = static_cast<std::uint8_t*>(std::malloc(size));
    if (!bytes)
        return result;

    // Int32Array views need a 4-byte aligned offset; others go byte by byte.
    std::size_t words = size >= 32 && byteOffset % 4 == 0 ? size / 4 : 0;
    // 70 bytes at offset 4 give 17 words here and leave bytes 68 and 69 to the loop below; under
    // 32 bytes, that loop does it all.
    if (words) {
        JSObjectRef collectorObject = collector(m_context);
        CollectorRecord* record = collectorRecord(m_context, collectorObject);
        JSObjectRef wordView = makeView(kTypedArrayInt32, buffer, byteOffset, words);
        if (!record || !record->apply || !wordView) {
            std::free(bytes);
            return result;
        }
        // The callback may receive fewer words than planned if script has changed the view's
        // length; the gap then reads as zero, not as uninitialised memory.
        std::memset(bytes, 0, words * 4);
        // Opens the write window. It is closed again on the way out, before the block is freed or
        // handed over, so that no later call can write into it.
        record->position = bytes;
        record->end = bytes + words * 4;
        for (std::size_t first = 0; first < words; first += kWordsPerApply) {
            JSValueRef slice = wordView;
            // 40000 words go as 0 to 16384, 16384 to 32768 and 32768 to 40000. The slices must run
            // in order, since the write position carries on from one to the next.
            if (words > kWordsPerApply) {
                std::size_t last = first + kWordsPerApply < words ? first + kWordsPerApply : words;
                JSValueRef bounds[2] = {jsValueFromDouble(m_context, static_cast<double>(first)),
                                        jsValueFromDouble(m_context, static_cast<double>(last))};
                slice = ScriptValue {m_context, wordView}.callMethod("subarray", 2, bounds).value;
            }
            // The saved `apply` runs with the callback as its this; its first argument, the
            // collector, becomes the callback's this, which is how the callback finds the record.
            JSValueRef applyArguments[2] = {collectorObject, slice};
            JSValueRef exception = nullptr;
            if (slice)
                JSObjectCallAsFunction(m_context, record->apply, record->callback, 2, applyArguments, &exception);
            if (!slice || exception) {
                // Without a slice there is no exception here to print, as callMethod has dealt
                // with its own.
                printJSExceptionIfAny(m_context, exception);
                record->position = record->end = nullptr;
                std::free(bytes);
                return result;
            }
        }
        record->position = record->end = nullptr;
    }

    std::size_t head = words * 4;
    if (head < size) {
        JSObjectRef byteView = makeView(kTypedArrayUint8, buffer, byteOffset, size);
        if (!byteView) {
            std::free(bytes);
            return result;
        }
        // The byte view starts at the array's first byte, so one index serves both the view and
        // the block.
        for (std::size_t i = head; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(
                jsValueToUint(m_context,
                              JSObjectGetPropertyAtIndex(m_context, byteView, static_cast<unsigned>(i), nullptr)));
    }
    // The block comes from malloc, and `owned` tells the holder that it must be freed.
    result.bytes = bytes;
    result.byteLength = size;
    result.owned = true;
    return result;
}

void TypedArrayHelper::fill(const void* source, std::size_t size)
{
    std::size_t length = byteLength();
    // A longer source is cut to the array's size; a shorter one leaves the rest of the array as it
    // was.
    if (size > length)
        size = length;
    JSValueRef buffer = nullptr;
    std::size_t byteOffset = 0;
    if (!size || !source || !locateBuffer(&buffer, &byteOffset))
        return;
    const auto* bytes = static_cast<const std::uint8_t*>(source);

    // There is no 32-byte minimum as in copyBytes: even 4 bytes at an aligned offset go as a word.
    std::size_t words = byteOffset % 4 == 0 ? size / 4 : 0;
    if (words) {
        // An Int32Array serves as its own word view, as `set` writes from index 0 and the size is
        // already clamped.
        JSObjectRef wordView = m_type == kTypedArrayInt32 ? m_value
                                                          : makeView(kTypedArrayInt32, buffer, byteOffset, words);
        if (!wordView)
            return;
        JSValueArray values(m_context, words);
        for (std::size_t i = 0; i < words; ++i) {
            std::int32_t word;
            // The source may have any alignment, so the word is copied out; a double holds every
            // 32-bit integer exactly.
            std::memcpy(&word, bytes + i * 4, 4);
            values.set(i, jsValueFromDouble(m_context, word));
        }
        JSValueRef exception = nullptr;
        // All words travel in one array argument, so the argument limit that makes copyBytes slice
        // does not apply.
        JSObjectRef array = JSObjectMakeArray(m_context, words, values.data(), &exception);
        if (!array) {
            printJSExceptionIfAny(m_context, exception);
            return;
        }
        JSValueRef argument = array;
        // The result is not looked at: after a failed `set` the tail bytes are still written.
        ScriptValue {m_context, wordView}.callMethod("set", 1, &argument);
    }

    std::size_t head = words * 4;
    // 10 bytes at an aligned offset leave bytes 8 and 9 for this loop; at an unaligned one it
    // writes all ten.
    if (head < size) {
        JSObjectRef byteView = makeView(kTypedArrayUint8, buffer, byteOffset, size);
        if (!byteView)
            return;
        for (std::size_t i = head; i < size; ++i)
            JSObjectSetPropertyAtIndex(m_context, byteView, static_cast<unsigned>(i),
                                       jsValueFromDouble(m_context, bytes[i]), nullptr);
    }
}

} // namespace ostrel
