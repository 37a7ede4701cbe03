// The "HTMLCanvasElement" script class: size and toDataURL. getContext reaches
// script through ostrel_native.getContext.

#include "runtime/script/ScriptRegistry.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/ValueConversions.h"
#include "runtime/web/dom/CanvasContext.h"
#include "runtime/web/dom/DomClassSupport.h"
#include "runtime/web/dom/HTMLCanvasElement.h"

namespace ostrel {

namespace {

// The class check has to come before the downcast: static_cast verifies nothing, and script can
// call these functions on another element or on a plain value. Null tells the callers to do
// nothing or to answer undefined.
HTMLCanvasElement* canvasOf(JSContextRef ctx, JSValueRef value)
{
    if (!value || !JSValueIsObjectOfClass(ctx, value, HTMLCanvasElement::scriptClass()))
        return nullptr;
    return static_cast<HTMLCanvasElement*>(nodeOf(ctx, value));
}

// Answers the stored size, not the attribute's text: a page's canvas with width="abc" reads 300
// here.
JSValueRef getWidth(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*)
{
    HTMLCanvasElement* canvas = canvasOf(ctx, object);
    return canvas ? JSValueMakeNumber(ctx, canvas->width()) : JSValueMakeUndefined(ctx);
}

JSValueRef getHeight(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*)
{
    HTMLCanvasElement* canvas = canvasOf(ctx, object);
    return canvas ? JSValueMakeNumber(ctx, canvas->height()) : JSValueMakeUndefined(ctx);
}

bool setWidth(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*)
{
    // A negative value is dropped inside the canvas: after -5 the width reads as before.
    if (HTMLCanvasElement* canvas = canvasOf(ctx, object))
        canvas->setWidth(jsValueToInt(ctx, value));
    // True tells JavaScriptCore that the assignment is dealt with, even if the canvas refused the
    // value, so the engine looks no further for a setter.
    return true;
}

bool setHeight(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*)
{
    if (HTMLCanvasElement* canvas = canvasOf(ctx, object))
        canvas->setHeight(jsValueToInt(ctx, value));
    return true;
}

JSValueRef toDataURL(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*)
{
    // The canvas comes from `this`; the object before it is the function itself. Arguments such as
    // an image type are ignored.
    HTMLCanvasElement* canvas = canvasOf(ctx, thisObject);
    return canvas ? makeScriptString(ctx, canvas->toDataURL()) : JSValueMakeUndefined(ctx);
}

// JavaScriptCore reads both tables up to the entry with a null name, so that entry must stay last.
const JSStaticFunction kFunctions[] = {
    {"toDataURL", toDataURL, kDomMethod},
    {nullptr, nullptr, 0},
};

const JSStaticValue kValues[] = {
    {"width", getWidth, setWidth, kDomAccessor},
    {"height", getHeight, setHeight, kDomAccessor},
    {nullptr, nullptr, nullptr, 0},
};

} // namespace

JSClassRef HTMLCanvasElement::scriptClass()
{
    // Made once, on the first call. canvasOf compares objects with this very class, so each caller
    // has to get the same one.
    static JSClassRef made = makeDomClass("HTMLCanvasElement", HTMLElement::scriptClass(), kValues, kFunctions);
    return made;
}

void HTMLCanvasElement::registerScriptFunctions(ScriptRegistry& registry)
{
    // ostrel_native.getContext (canvas, kind, attributes): only a canvas answers.
    registry.addFunction("getContext", [](const NativeArgs& a) {
        HTMLCanvasElement* canvas = canvasOf(a.ctx(), a.at(0));
        if (!canvas)
            return a.makeUndefined();
        // This reference keeps a new context alive until its script object is made, as the canvas
        // itself may have no more than a plain pointer to it.
        ObjectRef<CanvasContext> context = canvas->getContext(a.i32(1), a.i32(2));
        return a.makeObject(context.get(), a.makeUndefined());
    });
}

void HTMLCanvasElement::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

} // namespace ostrel
