// The script class "NativeVideo": a constructor without arguments, the
// functions load, play, pause, addEventListener and removeEventListener, and
// the properties width, height, volume, currentTime, duration and src. Every
// function answers undefined; a call on an object that is not a NativeVideo
// does nothing.

#include "runtime/core/NativeContext.h"
#include "runtime/script/ScriptClass.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptFunctionProxy.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/ValueConversions.h"
#include "runtime/web/media/MediaBinding.h"
#include "runtime/web/media/NativeVideo.h"

namespace ostrel {

namespace {

// Gives the video behind a script value, or null when the value is missing or of another class.
// The callbacks below go through it, so the class is checked before the private pointer is cast.
NativeVideo* videoOf(JSContextRef ctx, JSValueRef value)
{
    if (!value || !JSValueIsObjectOfClass(ctx, value, NativeVideo::scriptClass()))
        return nullptr;
    return static_cast<NativeVideo*>(static_cast<BoundObject*>(JSObjectGetPrivate(jsValueAsObject(ctx, value))));
}

// Runs for a script's new expression and ignores its arguments. Without an engine or context the
// video is still made, with no host and no locator: load then reads src as a file, and play finds
// no view controller.
JSObjectRef construct(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    ScriptEngine* engine = ScriptEngine::fromContext(ctx);
    NativeContext* context = engine ? engine->nativeContext() : nullptr;
    NativeVideo::HostSource host;
    // Asked anew at each use, so the video gets the view controller the context has at that
    // moment.
    if (context)
        host = [context] { return context->hostViewController(); };
    auto* video = new NativeVideo(std::move(host), context ? context->getResourceLocator() : nullptr);
    JSObjectRef object = JSObjectMake(ctx, NativeVideo::scriptClass(), video);
    // Must come before the release below: until the binding holds its reference, the one from
    // creation is all that keeps the video alive.
    bindNativeObject(ctx, video, object);
    // The script object owns it now: only the binding's reference stays.
    video->release();
    return object;
}

// The method is a template argument, so each one gets its own plain function that JavaScriptCore
// can call, for example call<&NativeVideo::load>. Script arguments are ignored.
template<void (NativeVideo::*Operation)()>
JSValueRef call(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t, const JSValueRef[], JSValueRef*)
{
    if (NativeVideo* video = videoOf(ctx, self))
        (video->*Operation)();
    return JSValueMakeUndefined(ctx);
}

// Shared by adding and removing. With fewer than two arguments nothing happens. An unknown event
// name or a null function is turned away by the NativeVideo methods, and the false that
// addEventListener gives for it is not passed on to the script.
template<bool Add>
JSValueRef listen(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t count, const JSValueRef arguments[],
                  JSValueRef*)
{
    NativeVideo* video = videoOf(ctx, self);
    JSValueRef value = jsArg(count, arguments, 1);
    if (!video || !value)
        return JSValueMakeUndefined(ctx);
    ObjectRef<ScriptFunctionProxy> function = toScriptFunction(ctx, value);
    std::string name = jsArgToString(ctx, count, arguments, 0);
    if (Add)
        video->addEventListener(name, function.get());
    else
        video->removeEventListener(name, function.get());
    return JSValueMakeUndefined(ctx);
}

// Reads a property through the getter given as template argument; an object that is not a
// NativeVideo reads as undefined.
template<double (NativeVideo::*Getter)() const>
JSValueRef getNumber(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*)
{
    NativeVideo* video = videoOf(ctx, object);
    return video ? jsValueFromDouble(ctx, (video->*Getter)()) : JSValueMakeUndefined(ctx);
}

template<void (NativeVideo::*Setter)(double)>
bool setNumber(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*)
{
    if (NativeVideo* video = videoOf(ctx, object))
        (video->*Setter)(jsValueToDouble(ctx, value));
    // True tells JavaScriptCore that the write has been dealt with, even when the object was no
    // video; false would make it look further for somewhere to store the value.
    return true;
}

template<std::int32_t (NativeVideo::*Getter)() const>
JSValueRef getInteger(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*)
{
    NativeVideo* video = videoOf(ctx, object);
    return video ? JSValueMakeNumber(ctx, (video->*Getter)()) : JSValueMakeUndefined(ctx);
}

// The value is converted to a 32-bit integer first, so width and height read back as whole
// numbers.
template<void (NativeVideo::*Setter)(std::int32_t)>
bool setInteger(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*)
{
    if (NativeVideo* video = videoOf(ctx, object))
        (video->*Setter)(jsValueToInt(ctx, value));
    return true;
}

JSValueRef getSource(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*)
{
    NativeVideo* video = videoOf(ctx, object);
    return video ? makeScriptString(ctx, video->src()) : JSValueMakeUndefined(ctx);
}

// Only stores the text. The player keeps its current item until the script calls load, which reads
// src at that moment.
bool setSource(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*)
{
    if (NativeVideo* video = videoOf(ctx, object))
        video->setSrc(ScriptValue {ctx, value}.toStdString());
    return true;
}

// A read-only property refuses the write silently, as a plain script property would.
bool ignoreWrite(JSContextRef, JSObjectRef, JSStringRef, JSValueRef, JSValueRef*)
{
    return true;
}

} // namespace

// The class is made once, on the first call. It has to stay the same one, because videoOf
// recognises a video by comparing its class with this. Both tables end with a null entry, where
// JavaScriptCore stops reading.
JSClassRef NativeVideo::scriptClass()
{
    static const JSStaticFunction functions[] = {
        {"load", call<&NativeVideo::load>, kJSPropertyAttributeNone},
        {"play", call<&NativeVideo::play>, kJSPropertyAttributeNone},
        {"pause", call<&NativeVideo::pause>, kJSPropertyAttributeNone},
        {"addEventListener", listen<true>, kJSPropertyAttributeNone},
        {"removeEventListener", listen<false>, kJSPropertyAttributeNone},
        {nullptr, nullptr, 0},
    };
    static const JSStaticValue values[] = {
        {"width", getInteger<&NativeVideo::width>, setInteger<&NativeVideo::setWidth>, kJSPropertyAttributeDontDelete},
        {"height", getInteger<&NativeVideo::height>, setInteger<&NativeVideo::setHeight>,
         kJSPropertyAttributeDontDelete},
        {"volume", getNumber<&NativeVideo::volume>, setNumber<&NativeVideo::setVolume>, kJSPropertyAttributeDontDelete},
        {"currentTime", getNumber<&NativeVideo::currentTime>, setNumber<&NativeVideo::setCurrentTime>,
         kJSPropertyAttributeDontDelete},
        {"duration", getNumber<&NativeVideo::duration>, ignoreWrite, kJSPropertyAttributeDontDelete},
        {"src", getSource, setSource, kJSPropertyAttributeDontDelete},
        {nullptr, nullptr, nullptr, 0},
    };
    static JSClassRef made = makeScriptClass("NativeVideo", values, functions, boundObjectFinalize);
    return made;
}

// Gives a script object to a video that already exists, while construct makes both. Both use the
// same class, so videoOf accepts either.
void NativeVideo::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

// Puts the constructor on the given object under the name "NativeVideo", with construct as the
// function behind it.
void installNativeVideoClass(JSContextRef ctx, JSObjectRef ostrelNative)
{
    makeClassConstructor(ctx, ostrelNative, NativeVideo::scriptClass(), "NativeVideo", construct);
}

} // namespace ostrel
