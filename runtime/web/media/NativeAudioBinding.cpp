// The script class "NativeAudio": a constructor without arguments, the
// functions load, play, pause, stop, destroy, onLoadError, setCallbackObject
// and onSetTimeCallback, and the properties duration, currentTime, volume,
// autoplay, loop, paused and buffered. Every function answers undefined; a
// call on an object that is not a NativeAudio does nothing.

#include "runtime/core/NativeContext.h"
#include "runtime/script/ScriptClass.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/ValueConversions.h"
#include "runtime/web/media/MediaBinding.h"
#include "runtime/web/media/MediaSystem.h"
#include "runtime/web/media/NativeAudio.h"

namespace ostrel {

namespace {

// The class check must come before the cast, because the private pointer is untyped and another
// class's object would be read as a NativeAudio. Null, a non-object or a foreign object answers
// null, which the callbacks below turn into a no-op or undefined.
NativeAudio* audioOf(JSContextRef ctx, JSValueRef value)
{
    if (!value || !JSValueIsObjectOfClass(ctx, value, NativeAudio::scriptClass()))
        return nullptr;
    return static_cast<NativeAudio*>(static_cast<BoundObject*>(JSObjectGetPrivate(jsValueAsObject(ctx, value))));
}

// Without a native context the defaults stay: no engine, run mode 0, no locator. The element keeps
// this copy for life, so one constructed before MediaSystem::start has made the engine stays
// without sound, and its load returns early.
NativeAudio::Environment environmentOf(JSContextRef ctx)
{
    NativeAudio::Environment environment;
    ScriptEngine* engine = ScriptEngine::fromContext(ctx);
    NativeContext* context = engine ? engine->nativeContext() : nullptr;
    if (!context)
        return environment;
    if (auto* media = dynamic_cast<MediaSystem*>(context->mediaSystem()))
        environment.engine = media->engine();
    environment.runMode = context->runMode();
    environment.locator = context->getResourceLocator();
    return environment;
}

JSObjectRef construct(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    // Created with a reference of its own, which keeps the element alive until bindNativeObject
    // has tied it to the script object; releasing before that could destroy it.
    auto* audio = new NativeAudio(environmentOf(ctx));
    JSObjectRef object = JSObjectMake(ctx, NativeAudio::scriptClass(), audio);
    bindNativeObject(ctx, audio, object);
    // The script object owns it now: only the binding's reference stays.
    audio->release();
    return object;
}

// The method is a template argument, so each one yields a plain function that fits
// JavaScriptCore's callback type and the table in scriptClass, with no data to carry along.
template<void (NativeAudio::*Operation)()>
JSValueRef call(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t, const JSValueRef[], JSValueRef*)
{
    if (NativeAudio* audio = audioOf(ctx, self))
        (audio->*Operation)();
    return JSValueMakeUndefined(ctx);
}

JSValueRef scriptLoad(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t count, const JSValueRef arguments[],
                      JSValueRef*)
{
    // A name that may not be opened sends its error from inside load, so the script's onError can
    // run before this function returns.
    if (NativeAudio* audio = audioOf(ctx, self))
        audio->load(jsArgToString(ctx, count, arguments, 0));
    return JSValueMakeUndefined(ctx);
}

JSValueRef scriptSetCallbackObject(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t count,
                                   const JSValueRef arguments[], JSValueRef*)
{
    // Null or a non-object is passed on as it is: setCallbackObject takes it as a request to
    // remove the stored callback object.
    if (NativeAudio* audio = audioOf(ctx, self))
        audio->setCallbackObject(ctx, jsArg(count, arguments, 0));
    return JSValueMakeUndefined(ctx);
}

JSValueRef scriptOnSetTimeCallback(JSContextRef ctx, JSObjectRef, JSObjectRef self, size_t count,
                                   const JSValueRef arguments[], JSValueRef*)
{
    if (NativeAudio* audio = audioOf(ctx, self)) {
        JSValueRef flag = jsArg(count, arguments, 0);
        // The flag moves a counter, it does not set a switch: true adds 1, false or a missing flag
        // takes 1 away. After two adds and one removal the count is 1, and time updates still
        // reach script while the sound plays.
        audio->onSetTimeCallback(flag && JSValueToBoolean(ctx, flag));
    }
    return JSValueMakeUndefined(ctx);
}

template<float (NativeAudio::*Getter)() const>
JSValueRef getNumber(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*)
{
    NativeAudio* audio = audioOf(ctx, object);
    return audio ? jsValueFromDouble(ctx, (audio->*Getter)()) : JSValueMakeUndefined(ctx);
}

// Script numbers are narrowed to float, so 0.1 arrives as about 0.100000001. NaN survives the
// cast, and both setters used here, setCurrentTime and setVolume, replace it with 0.
template<void (NativeAudio::*Setter)(float)>
bool setNumber(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*)
{
    if (NativeAudio* audio = audioOf(ctx, object))
        (audio->*Setter)(static_cast<float>(jsValueToDouble(ctx, value)));
    // True tells JavaScriptCore that the write was handled, also when the object was not a
    // NativeAudio and nothing changed.
    return true;
}

template<bool (NativeAudio::*Getter)() const>
JSValueRef getFlag(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*)
{
    NativeAudio* audio = audioOf(ctx, object);
    return audio ? JSValueMakeBoolean(ctx, (audio->*Getter)()) : JSValueMakeUndefined(ctx);
}

template<void (NativeAudio::*Setter)(bool)>
bool setFlag(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*)
{
    // Follows script truthiness, not the text: the string "false" is not empty and so switches the
    // flag on.
    if (NativeAudio* audio = audioOf(ctx, object))
        (audio->*Setter)(JSValueToBoolean(ctx, value));
    return true;
}

JSValueRef getBuffered(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*)
{
    return audioOf(ctx, object) ? JSValueMakeNumber(ctx, 0) : JSValueMakeUndefined(ctx);
}

// A read-only property refuses the write silently, as a plain script property would.
bool ignoreWrite(JSContextRef, JSObjectRef, JSStringRef, JSValueRef, JSValueRef*)
{
    // False would mean that nothing took the write, and JavaScriptCore would go on looking for a
    // place to store it.
    return true;
}

} // namespace

// The class is made once and shared, since audioOf recognises an object by this very JSClassRef; a
// fresh class per call would make it reject existing elements. Each table ends in a null entry,
// which JavaScriptCore needs to find its end.
JSClassRef NativeAudio::scriptClass()
{
    static const JSStaticFunction functions[] = {
        {"load", scriptLoad, kJSPropertyAttributeNone},
        {"play", call<&NativeAudio::play>, kJSPropertyAttributeNone},
        {"pause", call<&NativeAudio::pause>, kJSPropertyAttributeNone},
        {"stop", call<&NativeAudio::stop>, kJSPropertyAttributeNone},
        {"destroy", call<&NativeAudio::destroy>, kJSPropertyAttributeNone},
        {"onLoadError", call<&NativeAudio::onLoadError>, kJSPropertyAttributeNone},
        {"setCallbackObject", scriptSetCallbackObject, kJSPropertyAttributeNone},
        {"onSetTimeCallback", scriptOnSetTimeCallback, kJSPropertyAttributeNone},
        {nullptr, nullptr, 0},
    };
    static const JSStaticValue values[] = {
        {"duration", getNumber<&NativeAudio::duration>, ignoreWrite, kJSPropertyAttributeDontDelete},
        {"currentTime", getNumber<&NativeAudio::currentTime>, setNumber<&NativeAudio::setCurrentTime>,
         kJSPropertyAttributeDontDelete},
        {"volume", getNumber<&NativeAudio::volume>, setNumber<&NativeAudio::setVolume>, kJSPropertyAttributeDontDelete},
        {"autoplay", getFlag<&NativeAudio::autoplay>, setFlag<&NativeAudio::setAutoplay>,
         kJSPropertyAttributeDontDelete},
        {"loop", getFlag<&NativeAudio::loop>, setFlag<&NativeAudio::setLoop>, kJSPropertyAttributeDontDelete},
        {"paused", getFlag<&NativeAudio::paused>, ignoreWrite, kJSPropertyAttributeDontDelete},
        {"buffered", getBuffered, ignoreWrite, kJSPropertyAttributeDontDelete},
        {nullptr, nullptr, nullptr, 0},
    };
    static JSClassRef made = makeScriptClass("NativeAudio", values, functions, boundObjectFinalize);
    return made;
}

// For an element created natively instead of by script's constructor. It uses the same class, so
// audioOf accepts it too.
void NativeAudio::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

void installNativeAudioClass(JSContextRef ctx, JSObjectRef ostrelNative)
{
    // The environment is looked up in construct, at each creation, so the class may be installed
    // before the audio engine exists.
    makeClassConstructor(ctx, ostrelNative, NativeAudio::scriptClass(), "NativeAudio", construct);
}

} // namespace ostrel
