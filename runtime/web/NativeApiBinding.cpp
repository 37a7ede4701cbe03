// The ostrel_native functions of the device, window and canvas metrics, the
// canvases and archives: each converts its arguments, calls its native side
// and converts the result. The image functions (toDataUrl, saveToFile) belong
// to the graphics library.

#include "runtime/core/DisplayMetrics.h"
#include "runtime/core/Log.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/RuntimeSystem.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/script/TypedArrayArg.h"
#include "runtime/web/NativeApi.h"
#include "runtime/web/dom/HTMLCanvasElement.h"
#include "runtime/web/loader/Archives.h"

namespace ostrel {

namespace {

using Text = std::string (*)();
using Number = double (*)();
using IntSetter = void (*)(std::int32_t);

// Wraps a native side without arguments whose result is text. The function pointer is captured by
// value, so the registered function does not depend on this call's parameters.
void addText(ScriptRegistry& registry, const char* name, Text body)
{
    registry.addFunction(name, [body](const NativeArgs& a) { return a.makeString(body()); });
}

// The counterpart of addText for numeric results. Number is a plain function pointer, so only
// functions and lambdas without captures that return exactly double can be passed.
void addNumber(ScriptRegistry& registry, const char* name, Number body)
{
    registry.addFunction(name, [body](const NativeArgs& a) { return a.makeNumber(body()); });
}

// For setters that take one integer: reads argument 0, calls the setter and answers undefined.
void addIntSetter(ScriptRegistry& registry, const char* name, IntSetter body)
{
    registry.addFunction(name, [body](const NativeArgs& a) {
        body(a.i32(0));
        return a.makeUndefined();
    });
}

} // namespace

// Several lambdas below capture the library by reference, so it has to outlive every call script
// can make through this registry. What they take from it (options, sink, network) is read at each
// call and not at registration, so a value set on the library later still takes effect.
void registerNativeApi(ScriptRegistry& registry, WebLibrary& library)
{
    // Device and system.
    addText(registry, "getUserAgent", OstrelNative::getUserAgent);
    addText(registry, "getPlatform", OstrelNative::getPlatform);
    // Cannot use addText, since the language has to come from the context's options.
    registry.addFunction("getSystemInfo", [&library](const NativeArgs& a) {
        return a.makeString(OstrelNative::getSystemInfo(library.context().options().systemLanguage));
    });
    addText(registry, "getClipboardData", OstrelNative::getClipboardData);
    addText(registry, "getNetworkType", OstrelNative::getNetworkType);
    addNumber(registry, "getScreenBrightness", OstrelNative::getScreenBrightness);
    registry.addFunction("setKeepScreenOn", [](const NativeArgs& a) {
        OstrelNative::setKeepScreenOn(a.flag(0));
        return a.makeUndefined();
    });
    registry.addFunction("getBatteryInfo", [](const NativeArgs& a) {
        // The local reference is held until the native side returns, so the raw pointer stays
        // valid while the callback runs. A null one is accepted: monitoring is still switched on,
        // but nothing is called.
        ObjectRef<BoundObject> callback = a.object(0);
        OstrelNative::getBatteryInfo(callback.get());
        return a.makeUndefined();
    });
    // Script receives false when there is no pasteboard to write to.
    registry.addFunction("setClipboardData",
                         [](const NativeArgs& a) { return a.makeBoolean(OstrelNative::setClipboardData(a.text(0))); });
    registry.addFunction("onNetworkStatusChange", [](const NativeArgs& a) {
        ObjectRef<BoundObject> listener = a.object(0);
        OstrelNative::onNetworkStatusChange(listener.get());
        return a.makeUndefined();
    });
    // The value is passed on as it came; setScreenBrightness brings it into 0.1 to 1.
    registry.addFunction("setScreenBrightness", [](const NativeArgs& a) {
        OstrelNative::setScreenBrightness(a.f32(0));
        return a.makeUndefined();
    });
    addIntSetter(registry, "vibrate", OstrelNative::vibrate);
    // One script function serves both directions: a true second argument encodes to Base64, a
    // false one decodes from it.
    registry.addFunction("btoa_atob", [](const NativeArgs& a) {
        return a.makeString(OstrelNative::btoa_atob(a.text(0), a.flag(1)));
    });
    // Fetching the sink here lets a player attach after registration. Until one is set, a valid
    // rate only logs a warning.
    registry.addFunction("setFrameRate", [&library](const NativeArgs& a) {
        OstrelNative::setFrameRate(library.animationIntervalSink(), a.i32(0));
        return a.makeUndefined();
    });
    registry.addFunction("loadArchive", [&library](const NativeArgs& a) {
        // May be null when neither the library nor its context has a network; the archive loader
        // then gets a null resource locator.
        INetwork* network = library.network();
        // A second argument names the entry the archive must hold itself (a subpackage's
        // entry script), so that a file of another package never stands in for it.
        std::string requiredEntry = a.isAbsent(1) ? std::string() : a.text(1);
        // An empty requiredEntry stands for an absent second argument. The boolean result of the
        // loader goes back to script.
        return a.makeBoolean(
            OstrelNative::loadArchive(a.text(0), network ? network->resourceLocator() : nullptr, requiredEntry));
    });

    // Window and canvas metrics.
    addNumber(registry, "getWindowInnerWidth",
              [] { return static_cast<double>(DisplayMetrics::getWindowInnerWidth()); });
    // The cast fixes the lambda's return type to double, without which it might not convert to
    // Number. The other metric getters do the same.
    addNumber(registry, "getWindowInnerHeight",
              [] { return static_cast<double>(DisplayMetrics::getWindowInnerHeight()); });
    // These four match IntSetter as they are, so they need no wrapping lambda.
    addIntSetter(registry, "setCanvasStyleLeft", DisplayMetrics::setStyleLeft);
    addIntSetter(registry, "setCanvasStyleTop", DisplayMetrics::setStyleTop);
    addIntSetter(registry, "setCanvasStyleWidth", DisplayMetrics::setStyleWidth);
    addIntSetter(registry, "setCanvasStyleHeight", DisplayMetrics::setStyleHeight);
    addNumber(registry, "getCanvasStyleTop", [] { return static_cast<double>(DisplayMetrics::getStyleTop()); });
    addNumber(registry, "getCanvasStyleLeft", [] { return static_cast<double>(DisplayMetrics::getStyleLeft()); });
    addNumber(registry, "getCanvasStyleWidth", [] { return static_cast<double>(DisplayMetrics::getStyleWidth()); });
    addNumber(registry, "getCanvasStyleHeight", [] { return static_cast<double>(DisplayMetrics::getStyleHeight()); });
    // The six matrix values are passed on by position, so script's argument order has to be that
    // of setTransform.
    registry.addFunction("setCanvasStyleTransform", [](const NativeArgs& a) {
        DisplayMetrics::setTransform(a.f32(0), a.f32(1), a.f32(2), a.f32(3), a.f32(4), a.f32(5));
        return a.makeUndefined();
    });
    addNumber(registry, "getDevicePixelRatio",
              [] { return static_cast<double>(DisplayMetrics::getDevicePixelRatio()); });
    // Takes three floats, so it does not fit addIntSetter and reads its arguments itself.
    registry.addFunction("nrSetCanvasScaleFactor", [](const NativeArgs& a) {
        DisplayMetrics::setCanvasScaleFactors(a.f32(0), a.f32(1), a.f32(2));
        return a.makeUndefined();
    });

    // Canvases.
    registry.addFunction("createCanvas", [&library](const NativeArgs& a) {
        // The canvas receives the library's address, one more reason for the library to outlive
        // the script objects. The local reference keeps the canvas alive until makeObject has
        // returned.
        ObjectRef<HTMLCanvasElement> canvas = HTMLCanvasElement::create(a.flag(0), &library);
        return a.makeObject(canvas.get(), a.makeNull());
    });
}

} // namespace ostrel
