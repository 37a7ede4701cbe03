// The script class "Image" on ostrel_native: read-only width, height,
// isCompressed and imageId, and loadByBase64, loadByPath and dispose. Each
// callback answers undefined for an object that is not an Image.

#include "runtime/core/ImageSystem.h"
#include "runtime/core/NativeContext.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/script/ScriptClass.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/ValueConversions.h"

namespace ostrel {

namespace {

constexpr JSPropertyAttributes kReadOnly = kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete;

// Gives the native image behind a script object, or null. The class test must come before the
// cast, because the private pointer is untyped and script can call these functions with any object
// as `this`.
Image* imageOf(JSContextRef ctx, JSObjectRef self)
{
    if (!self || !JSValueIsObjectOfClass(ctx, self, Image::scriptClass()))
        return nullptr;
    return static_cast<Image*>(static_cast<BoundObject*>(JSObjectGetPrivate(self)));
}

NativeContext* nativeContextOf(JSContextRef ctx)
{
    ScriptEngine* engine = ScriptEngine::fromContext(ctx);
    return engine ? engine->nativeContext() : nullptr;
}

// Runs for `new Image()` in script. Without a native context the image gets a null registry: it
// still has an id, but it is never registered under it. The local reference keeps the image alive
// until the binding has taken its own.
JSObjectRef construct(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    NativeContext* context = nativeContextOf(ctx);
    ObjectRef<Image> image = Image::create(context ? context->imageSystem() : nullptr);
    JSObjectRef object = JSObjectMake(ctx, Image::scriptClass(), image.get());
    // The script object owns it now: only the binding's reference stays.
    bindNativeObject(ctx, image.get(), object);
    return object;
}

// One getter body for each numeric property, with the member function chosen at compile time. A
// 32-bit integer fits a double exactly. Width and height read 0 until a load is applied, while
// imageId is set from construction on.
template<std::int32_t (Image::*Field)() const>
JSValueRef getNumber(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*)
{
    Image* image = imageOf(ctx, object);
    return image ? jsValueFromDouble(ctx, (image->*Field)()) : JSValueMakeUndefined(ctx);
}

// No compressed texture formats are decoded.
JSValueRef getIsCompressed(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*)
{
    return imageOf(ctx, object) ? JSValueMakeBoolean(ctx, false) : JSValueMakeUndefined(ctx);
}

// Returns before the picture is known: the image is emptied at once, so width and height read 0
// until the load's answer arrives through onload or onerror.
JSValueRef scriptLoadByBase64(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t count,
                              const JSValueRef arguments[], JSValueRef*)
{
    if (Image* image = imageOf(ctx, self))
        image->loadByBase64(jsArgToString(ctx, count, arguments, 0));
    return JSValueMakeUndefined(ctx);
}

JSValueRef scriptLoadByPath(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t count, const JSValueRef arguments[],
                            JSValueRef*)
{
    if (Image* image = imageOf(ctx, self)) {
        NativeContext* context = nativeContextOf(ctx);
        // With no locator the path is still checked and read, only without the locator's help.
        image->loadByPath(jsArgToString(ctx, count, arguments, 0), context ? context->getResourceLocator() : nullptr);
    }
    return JSValueMakeUndefined(ctx);
}

JSValueRef scriptDispose(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t, const JSValueRef[], JSValueRef*)
{
    // Clearing zeroes the awaited load number, so an answer still on its way no longer matches and
    // fires neither onload nor onerror. The script object stays usable: a later load registers the
    // image again under the same id.
    if (Image* image = imageOf(ctx, self))
        image->clear();
    return JSValueMakeUndefined(ctx);
}

} // namespace

JSClassRef Image::scriptClass()
{
    // JavaScriptCore finds the end of this table and the next by their null entry, so new entries
    // go before it.
    static const JSStaticValue values[] = {
        {"width", getNumber<&Image::width>, nullptr, kReadOnly},
        {"height", getNumber<&Image::height>, nullptr, kReadOnly},
        {"isCompressed", getIsCompressed, nullptr, kReadOnly},
        {"imageId", getNumber<&Image::imageId>, nullptr, kReadOnly},
        {nullptr, nullptr, nullptr, 0},
    };
    static const JSStaticFunction functions[] = {
        {"loadByBase64", scriptLoadByBase64, kJSPropertyAttributeNone},
        {"loadByPath", scriptLoadByPath, kJSPropertyAttributeNone},
        {"dispose", scriptDispose, kJSPropertyAttributeNone},
        {nullptr, nullptr, 0},
    };
    // Made once and shared, since imageOf compares against this very class: a fresh class on each
    // call would make it reject objects made earlier.
    static JSClassRef made = makeScriptClass("Image", values, functions, boundObjectFinalize);
    return made;
}

// Gives a script object to an image that was created natively, whereas construct makes its own
// object when script asks for the image.
void Image::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

void installImageClass(JSContextRef ctx, JSObjectRef ostrelNative)
{
    makeClassConstructor(ctx, ostrelNative, Image::scriptClass(), "Image", construct);
}

} // namespace ostrel
