// The script classes of the native renderer on ostrel_native: NrNode,
// NativeBitmapData, NativeFilter and NativeRenderBuffer, each with a
// read-only nativeId. Their constructors reach the renderer library through
// the constructor object's private data, so nothing is looked up globally.
// A callback given an object of another class answers undefined.

#include "runtime/nr/NativeBitmapData.h"
#include "runtime/nr/NativeFilter.h"
#include "runtime/nr/NativeRenderBuffer.h"
#include "runtime/nr/NativeRendererLibrary.h"
#include "runtime/nr/NrNode.h"
#include "runtime/nr/display/FilterData.h"
#include "runtime/script/ScriptClass.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/TypedArrayArg.h"
#include "runtime/script/ValueConversions.h"

namespace ostrel {

namespace {

using nr::NativeBitmapData;
using nr::NativeFilter;
using nr::NativeRenderBuffer;
using nr::NrNode;

// Script can neither assign nor delete a property with these attributes.
constexpr JSPropertyAttributes kReadOnly = kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete;

// Checks the class before trusting the private pointer, because script can call a method on any
// object. Gives null for a null value or an object of another class.
template<typename T>
T* objectOf(JSContextRef ctx, JSValueRef value)
{
    if (!value || !JSValueIsObjectOfClass(ctx, value, T::scriptClass()))
        return nullptr;
    JSObjectRef object = JSValueToObject(ctx, value, nullptr);
    // The pointer was stored as a BoundObject, so it must come back as one before the downcast.
    // NativeFilter and NativeRenderBuffer have a second base, and a direct cast from void* to them
    // need not give the right address.
    return static_cast<T*>(static_cast<BoundObject*>(JSObjectGetPrivate(object)));
}

// Asks the native object at each read, so the value follows its record: a NativeFilter that has
// lost its record reads 0, a NativeRenderBuffer -1.
template<typename T>
JSValueRef getNativeId(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*)
{
    T* native = objectOf<T>(ctx, object);
    return native ? JSValueMakeNumber(ctx, native->nativeId()) : JSValueMakeUndefined(ctx);
}

// Valid only for constructor objects made by installConstructor, whose private data is the
// library; the construct callbacks dereference the result without a test.
NativeRendererLibrary* libraryOf(JSObjectRef constructor)
{
    return static_cast<NativeRendererLibrary*>(JSObjectGetPrivate(constructor));
}

// Wraps a new native object in a script object of its class; the binding keeps
// the only reference from then on. The object inherits from the constructor's
// "prototype", so script can give every instance a method there.
template<typename T>
JSObjectRef wrapNew(JSContextRef ctx, JSObjectRef constructor, ObjectRef<T> made)
{
    JSObjectRef object = JSObjectMake(ctx, T::scriptClass(), static_cast<BoundObject*>(made.get()));
    // Must run while made still holds its reference, which ends when this function returns.
    bindNativeObject(ctx, made.get(), object);
    if (JSObjectRef prototype = ScriptValue {ctx, constructor}.getProperty("prototype").asObject()) {
        // The class's own prototype holds its native methods: it stays in the chain, behind.
        JSValueRef classPrototype = JSObjectGetPrototype(ctx, object);
        // For the first instance the constructor's plain prototype is linked to the class
        // prototype, giving object, prototype, class prototype; later instances find the link in
        // place. If script has set "prototype" to the class prototype itself, linking it to itself
        // would form a cycle, so that case is skipped.
        if (prototype != classPrototype && JSObjectGetPrototype(ctx, prototype) != classPrototype)
            JSObjectSetPrototype(ctx, prototype, classPrototype);
        JSObjectSetPrototype(ctx, object, prototype);
    }
    return object;
}

JSObjectRef constructNode(JSContextRef ctx, JSObjectRef constructor, size_t count, const JSValueRef arguments[],
                          JSValueRef*)
{
    // The argument array holds only count values, so it is read after the count check; a node
    // constructed without arguments gets type 0.
    std::int32_t type = count > 0 ? jsValueToInt(ctx, arguments[0]) : 0;
    return wrapNew(ctx, constructor, NrNode::create(*libraryOf(constructor), type));
}

JSObjectRef constructBitmapData(JSContextRef ctx, JSObjectRef constructor, size_t, const JSValueRef[], JSValueRef*)
{
    return wrapNew(ctx, constructor, NativeBitmapData::create(*libraryOf(constructor)));
}

JSObjectRef constructFilter(JSContextRef ctx, JSObjectRef constructor, size_t, const JSValueRef[], JSValueRef*)
{
    return wrapNew(ctx, constructor, NativeFilter::create(*libraryOf(constructor)));
}

JSObjectRef constructRenderBuffer(JSContextRef ctx, JSObjectRef constructor, size_t, const JSValueRef[], JSValueRef*)
{
    return wrapNew(ctx, constructor, NativeRenderBuffer::create(*libraryOf(constructor)));
}

// An argument left out counts as 0 and is not read past the end of the array.
std::int32_t intArg(JSContextRef ctx, size_t count, const JSValueRef arguments[], size_t index)
{
    return index < count ? jsValueToInt(ctx, arguments[index]) : 0;
}

// Takes the bytes as a typed array, then four integers. A call on a foreign object, on one whose
// entry is gone, or with no bytes leaves everything as it was and answers undefined, so script
// gets no sign of failure.
JSValueRef scriptAddCompressTextureData(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t count,
                                        const JSValueRef arguments[], JSValueRef*)
{
    NativeBitmapData* data = objectOf<NativeBitmapData>(ctx, self);
    nr::BitmapDataEntry* entry = data ? data->entry() : nullptr;
    if (!entry)
        return JSValueMakeUndefined(ctx);
    TypedArrayArg bytes(ctx, count > 0 ? arguments[0] : JSValueMakeUndefined(ctx));
    if (bytes.empty())
        return JSValueMakeUndefined(ctx);
    entry->setCompressedData(static_cast<const std::uint8_t*>(bytes.bytes()), bytes.byteLength(),
                             intArg(ctx, count, arguments, 1), intArg(ctx, count, arguments, 2),
                             intArg(ctx, count, arguments, 3), intArg(ctx, count, arguments, 4));
    return JSValueMakeUndefined(ctx);
}

// Takes two source strings and then the uniform names. Without a filter record, for instance after
// forgetRecord, the call is ignored.
JSValueRef scriptSetFilterData(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t count,
                               const JSValueRef arguments[], JSValueRef*)
{
    NativeFilter* native = objectOf<NativeFilter>(ctx, self);
    nr::FilterData* filter = native ? native->filter() : nullptr;
    if (!filter)
        return JSValueMakeUndefined(ctx);
    filter->setSources(jsArgToString(ctx, count, arguments, 0), jsArgToString(ctx, count, arguments, 1));
    filter->setUniformNames(jsArgToString(ctx, count, arguments, 2));
    return JSValueMakeUndefined(ctx);
}

// A constructor object whose private data is the library; one class per
// script class, since the construct callback is a class property.
void installConstructor(JSContextRef ctx, JSObjectRef target, const char* name,
                        JSObjectCallAsConstructorCallback construct, NativeRendererLibrary& library)
{
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = name;
    definition.callAsConstructor = construct;
    // Made once per installation; JavaScriptCore keeps the class while objects use it.
    JSClassRef constructorClass = JSClassCreate(&definition);
    // The constructor borrows the library through a plain pointer, so the library must outlive any
    // use of the constructor by script.
    JSObjectRef constructor = JSObjectMake(ctx, constructorClass, &library);
    JSClassRelease(constructorClass);
    // wrapNew reads this property for each new instance. It starts as an empty object, to which
    // script can add methods before or after constructing instances.
    ScriptValue {ctx, constructor}.setProperty("prototype", JSObjectMake(ctx, nullptr, nullptr));
    ScriptValue {ctx, target}.setProperty(name, constructor);
}

} // namespace

namespace nr {

// The class is made on the first call and shared from then on. Making a new one per call would
// break objectOf, which accepts only objects of this very class.
JSClassRef NrNode::scriptClass()
{
    // The row of nulls ends the table; new properties go before it.
    static const JSStaticValue values[] = {
        {"nativeId", getNativeId<NrNode>, nullptr, kReadOnly},
        {nullptr, nullptr, nullptr, 0},
    };
    static JSClassRef made = makeScriptClass("NrNode", values, nullptr, boundObjectFinalize);
    return made;
}

// No constructor is at hand here, so the step in wrapNew that links the constructor's "prototype"
// into the chain is not taken.
void NrNode::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

JSClassRef NativeBitmapData::scriptClass()
{
    static const JSStaticValue values[] = {
        {"nativeId", getNativeId<NativeBitmapData>, nullptr, kReadOnly},
        {nullptr, nullptr, nullptr, 0},
    };
    // These functions are found through the class prototype, which is why wrapNew keeps that
    // object in the chain behind the constructor's prototype.
    static const JSStaticFunction functions[] = {
        {"addCompressTextureData", scriptAddCompressTextureData, kJSPropertyAttributeNone},
        {nullptr, nullptr, 0},
    };
    static JSClassRef made = makeScriptClass("NativeBitmapData", values, functions, boundObjectFinalize);
    return made;
}

void NativeBitmapData::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

JSClassRef NativeFilter::scriptClass()
{
    static const JSStaticValue values[] = {
        {"nativeId", getNativeId<NativeFilter>, nullptr, kReadOnly},
        {nullptr, nullptr, nullptr, 0},
    };
    // setFilterData is reachable only on objects of this class or through their chain; the
    // callback checks its receiver again, since script can borrow the function for another object.
    static const JSStaticFunction functions[] = {
        {"setFilterData", scriptSetFilterData, kJSPropertyAttributeNone},
        {nullptr, nullptr, 0},
    };
    static JSClassRef made = makeScriptClass("NativeFilter", values, functions, boundObjectFinalize);
    return made;
}

void NativeFilter::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

JSClassRef NativeRenderBuffer::scriptClass()
{
    static const JSStaticValue values[] = {
        {"nativeId", getNativeId<NativeRenderBuffer>, nullptr, kReadOnly},
        {nullptr, nullptr, nullptr, 0},
    };
    // The null stands for the function table: this class offers script no methods, only nativeId.
    static JSClassRef made = makeScriptClass("NativeRenderBuffer", values, nullptr, boundObjectFinalize);
    return made;
}

void NativeRenderBuffer::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

} // namespace nr

// Makes the four constructors available to script as properties of ostrelNative. The same library
// serves them all and is not owned by them.
void installNativeRenderClasses(JSContextRef ctx, JSObjectRef ostrelNative, NativeRendererLibrary& library)
{
    installConstructor(ctx, ostrelNative, "NrNode", constructNode, library);
    installConstructor(ctx, ostrelNative, "NativeBitmapData", constructBitmapData, library);
    installConstructor(ctx, ostrelNative, "NativeFilter", constructFilter, library);
    installConstructor(ctx, ostrelNative, "NativeRenderBuffer", constructRenderBuffer, library);
}

} // namespace ostrel
