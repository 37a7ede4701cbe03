#include "runtime/script/OstrelNative.h"

#include "runtime/core/ExternalInterface.h"
#include "runtime/core/FPSBoardIos.h"
#include "runtime/core/Log.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/Options.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/ObjectRef.h"
#include "runtime/script/OstrelNativeBindings.h"
#include "runtime/script/ScriptClass.h"
#include "runtime/script/ScriptException.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptFunctionProxy.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/TypedArrayArg.h"
#include "runtime/script/TypedArrayOutArg.h"
#include "runtime/script/ValueConversions.h"
#include "runtime/script/VariantConversions.h"

#include <iterator>
#include <set>

namespace ostrel {

namespace {

OstrelNativeBindings s_bindings;

// UTF-16 units the UTF-8 text stands for: one per sequence, two for a four-byte one.
std::size_t utf16Units(const std::string& text)
{
    std::size_t units = 0;
    for (unsigned char byte : text) {
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

// The argument's string conversion as UTF-8. The engine's own UTF-8 copy is one pass for
// 8-bit strings but stops at a lone surrogate; a text that came out short takes the lenient
// conversion instead, so the result is always the whole string.
std::string argumentText(JSContextRef ctx, JSValueRef value)
{
    if (!value)
        return "undefined";
    JSValueRef exception = nullptr;
    JSStringRef string = JSValueToStringCopy(ctx, value, &exception);
    if (!string || exception) {
        if (string)
            JSStringRelease(string);
        printJSExceptionIfAny(ctx, exception);
        return {};
    }
    std::string text;
    if (std::size_t units = JSStringGetLength(string)) {
        text.resize(JSStringGetMaximumUTF8CStringSize(string));
        std::size_t written = JSStringGetUTF8CString(string, text.data(), text.size());
        text.resize(written ? written - 1 : 0);
        if (utf16Units(text) != units)
            text = jsStringToStdString(string);
    }
    JSStringRelease(string);
    return text;
}

// Positional arguments with the conversions every ostrel_native function uses; a missing
// argument reads as undefined.
struct Args {
    JSContextRef ctx;
    std::size_t count;
    const JSValueRef* values;

    JSValueRef at(std::size_t i) const { return i < count ? values[i] : nullptr; }
    std::string text(std::size_t i) const { return argumentText(ctx, at(i)); }
    std::int32_t i32(std::size_t i) const { return jsValueToInt(ctx, at(i)); }
    std::uint32_t u32(std::size_t i) const { return jsValueToUint(ctx, at(i)); }
    double number(std::size_t i) const { return jsValueToDouble(ctx, at(i)); }
    float f32(std::size_t i) const
    {
        double d = number(i);
        return d == d ? static_cast<float>(d) : 0.0f;
    }
    bool flag(std::size_t i) const { return jsValueToBool(ctx, at(i)); }
    // The native object behind the value (bound object or proxy), one reference held here.
    ObjectRef<BoundObject> object(std::size_t i) const
    {
        JSValueRef value = at(i);
        return value ? toNativeObject(ctx, value) : ObjectRef<BoundObject>();
    }
};

JSValueRef undefined(JSContextRef ctx)
{
    return JSValueMakeUndefined(ctx);
}

JSValueRef string(JSContextRef ctx, const std::string& text)
{
    return makeScriptString(ctx, text);
}

JSValueRef number(JSContextRef ctx, double value)
{
    return jsValueFromDouble(ctx, value);
}

JSValueRef boolean(JSContextRef ctx, bool value)
{
    return JSValueMakeBoolean(ctx, value);
}

JSValueRef optionalString(JSContextRef ctx, const std::optional<std::string>& text)
{
    return text ? makeScriptString(ctx, *text) : JSValueMakeNull(ctx);
}

// Names of unbound operations already reported; main thread only.
std::set<std::string>& reportedUnbound()
{
    static std::set<std::string> s_reported;
    return s_reported;
}

// True when the library that provides the operation has not bound it; says so once per name.
template<typename Function>
bool unbound(Function function, const char* name)
{
    if (function)
        return false;
    if (reportedUnbound().insert(name).second)
        nativeLog(LogLevel::Warning, "ostrel_native.%s is not available", name);
    return true;
}

// width x height x 4, or 0 when either side is not positive.
std::size_t rgbaLength(std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

JSValueRef objectResult(JSContextRef ctx, BoundObject* adopted, JSValueRef whenNull)
{
    ObjectRef<BoundObject> object(adopted);
    if (!object)
        return whenNull;
    JSObjectRef value = toScriptValue(ctx, object.get());
    return value ? value : whenNull;
}

JSValueRef request(OstrelNativeBindings::RequestFunction function, const char* name, const Args& a)
{
    ObjectRef<BoundObject> callback = a.object(5);
    if (!callback)
        return number(a.ctx, -1);
    if (unbound(function, name))
        return number(a.ctx, -1);
    Variant body = jsValueToVariant(a.ctx, a.at(3) ? a.at(3) : JSValueMakeUndefined(a.ctx));
    return number(a.ctx, function(a.text(0), a.text(1), a.text(2), body, a.flag(4), callback.get(), a.u32(6)));
}

#define OSTREL_NATIVE(name)                                                                                         \
    JSValueRef js_##name(JSContextRef ctx, JSObjectRef, JSObjectRef, [[maybe_unused]] size_t count,           \
                         [[maybe_unused]] const JSValueRef arguments[], JSValueRef*)

#define ARGS Args a {ctx, count, arguments}
#define B s_bindings

// Device, system and window.

OSTREL_NATIVE(getUserAgent)
{
    return string(ctx, unbound(B.getUserAgent, "getUserAgent") ? std::string() : B.getUserAgent());
}

OSTREL_NATIVE(getPlatform)
{
    return string(ctx, unbound(B.getPlatform, "getPlatform") ? std::string() : B.getPlatform());
}

OSTREL_NATIVE(getSystemInfo)
{
    return string(ctx, unbound(B.getSystemInfo, "getSystemInfo") ? std::string() : B.getSystemInfo());
}

OSTREL_NATIVE(getVersion)
{
    return string(ctx, OstrelNative::getVersion());
}

OSTREL_NATIVE(loglevel)
{
    ARGS;
    OstrelNative::loglevel(a.text(0));
    return undefined(ctx);
}

OSTREL_NATIVE(reload)
{
    ARGS;
    // Without a text the scripts want the same page again, not a page named "undefined".
    JSValueRef entry = a.at(0);
    bool noText = !entry || JSValueIsUndefined(ctx, entry) || JSValueIsNull(ctx, entry);
    OstrelNative::reload(noText ? std::string() : a.text(0));
    return undefined(ctx);
}

OSTREL_NATIVE(alert)
{
    ARGS;
    if (!unbound(B.alert, "alert"))
        B.alert(a.text(0));
    return undefined(ctx);
}

OSTREL_NATIVE(enableConsole)
{
    ARGS;
    OstrelNative::enableConsole(ctx, a.flag(0));
    return undefined(ctx);
}

OSTREL_NATIVE(loadArchive)
{
    ARGS;
    return boolean(ctx, !unbound(B.loadArchive, "loadArchive") && B.loadArchive(a.text(0)));
}

OSTREL_NATIVE(setKeepScreenOn)
{
    ARGS;
    if (!unbound(B.setKeepScreenOn, "setKeepScreenOn"))
        B.setKeepScreenOn(a.flag(0));
    return undefined(ctx);
}

OSTREL_NATIVE(getBatteryInfo)
{
    ARGS;
    ObjectRef<BoundObject> callback = a.object(0);
    if (!unbound(B.getBatteryInfo, "getBatteryInfo"))
        B.getBatteryInfo(callback.get());
    return undefined(ctx);
}

OSTREL_NATIVE(setClipboardData)
{
    ARGS;
    return boolean(ctx, !unbound(B.setClipboardData, "setClipboardData") && B.setClipboardData(a.text(0)));
}

OSTREL_NATIVE(getClipboardData)
{
    return string(ctx, unbound(B.getClipboardData, "getClipboardData") ? std::string() : B.getClipboardData());
}

OSTREL_NATIVE(onNetworkStatusChange)
{
    ARGS;
    ObjectRef<BoundObject> listener = a.object(0);
    if (!unbound(B.onNetworkStatusChange, "onNetworkStatusChange"))
        B.onNetworkStatusChange(listener.get());
    return undefined(ctx);
}

OSTREL_NATIVE(getNetworkType)
{
    return string(ctx, unbound(B.getNetworkType, "getNetworkType") ? std::string() : B.getNetworkType());
}

OSTREL_NATIVE(setScreenBrightness)
{
    ARGS;
    if (!unbound(B.setScreenBrightness, "setScreenBrightness"))
        B.setScreenBrightness(a.f32(0));
    return undefined(ctx);
}

OSTREL_NATIVE(getScreenBrightness)
{
    return number(ctx, unbound(B.getScreenBrightness, "getScreenBrightness") ? 0.0 : B.getScreenBrightness());
}

OSTREL_NATIVE(startSensor)
{
    ARGS;
    if (!unbound(B.startSensor, "startSensor"))
        B.startSensor(a.i32(0), a.i32(1));
    return undefined(ctx);
}

OSTREL_NATIVE(stopSensor)
{
    ARGS;
    if (!unbound(B.stopSensor, "stopSensor"))
        B.stopSensor(a.i32(0));
    return undefined(ctx);
}

OSTREL_NATIVE(vibrate)
{
    ARGS;
    if (!unbound(B.vibrate, "vibrate"))
        B.vibrate(a.i32(0));
    return undefined(ctx);
}

OSTREL_NATIVE(btoa_atob)
{
    ARGS;
    if (unbound(B.btoa_atob, "btoa_atob"))
        return string(ctx, std::string());
    return string(ctx, B.btoa_atob(a.text(0), a.flag(1)));
}

// Script engine and loading.

OSTREL_NATIVE(require)
{
    ARGS;
    OstrelNative::require(ctx, a.text(0));
    return undefined(ctx);
}

OSTREL_NATIVE(requireSource)
{
    ARGS;
    Variant result = OstrelNative::requireSource(ctx, a.text(0), a.text(1));
    return variantToJSValue(ctx, result);
}

OSTREL_NATIVE(gc)
{
    OstrelNative::gc(ctx);
    return undefined(ctx);
}

OSTREL_NATIVE(uncaughtPromise)
{
    ARGS;
    JSValueRef promise = a.at(0) ? a.at(0) : JSValueMakeUndefined(ctx);
    JSValueRef reason = a.at(1) ? a.at(1) : JSValueMakeUndefined(ctx);
    OstrelNative::uncaughtPromise(ctx, promise, reason);
    return undefined(ctx);
}

// Window and canvas metrics.

OSTREL_NATIVE(getWindowInnerWidth)
{
    return number(ctx, unbound(B.getWindowInnerWidth, "getWindowInnerWidth") ? 0 : B.getWindowInnerWidth());
}

OSTREL_NATIVE(getWindowInnerHeight)
{
    return number(ctx, unbound(B.getWindowInnerHeight, "getWindowInnerHeight") ? 0 : B.getWindowInnerHeight());
}

OSTREL_NATIVE(setCanvasStyleLeft)
{
    ARGS;
    if (!unbound(B.setCanvasStyleLeft, "setCanvasStyleLeft"))
        B.setCanvasStyleLeft(a.i32(0));
    return undefined(ctx);
}

OSTREL_NATIVE(setCanvasStyleTop)
{
    ARGS;
    if (!unbound(B.setCanvasStyleTop, "setCanvasStyleTop"))
        B.setCanvasStyleTop(a.i32(0));
    return undefined(ctx);
}

OSTREL_NATIVE(setCanvasStyleWidth)
{
    ARGS;
    if (!unbound(B.setCanvasStyleWidth, "setCanvasStyleWidth"))
        B.setCanvasStyleWidth(a.i32(0));
    return undefined(ctx);
}

OSTREL_NATIVE(setCanvasStyleHeight)
{
    ARGS;
    if (!unbound(B.setCanvasStyleHeight, "setCanvasStyleHeight"))
        B.setCanvasStyleHeight(a.i32(0));
    return undefined(ctx);
}

OSTREL_NATIVE(getCanvasStyleTop)
{
    return number(ctx, unbound(B.getCanvasStyleTop, "getCanvasStyleTop") ? 0.0 : B.getCanvasStyleTop());
}

OSTREL_NATIVE(getCanvasStyleLeft)
{
    return number(ctx, unbound(B.getCanvasStyleLeft, "getCanvasStyleLeft") ? 0.0 : B.getCanvasStyleLeft());
}

OSTREL_NATIVE(getCanvasStyleWidth)
{
    return number(ctx, unbound(B.getCanvasStyleWidth, "getCanvasStyleWidth") ? 0.0 : B.getCanvasStyleWidth());
}

OSTREL_NATIVE(getCanvasStyleHeight)
{
    return number(ctx, unbound(B.getCanvasStyleHeight, "getCanvasStyleHeight") ? 0.0 : B.getCanvasStyleHeight());
}

OSTREL_NATIVE(setCanvasStyleTransform)
{
    ARGS;
    if (!unbound(B.setCanvasStyleTransform, "setCanvasStyleTransform"))
        B.setCanvasStyleTransform(a.f32(0), a.f32(1), a.f32(2), a.f32(3), a.f32(4), a.f32(5));
    return undefined(ctx);
}

OSTREL_NATIVE(getDevicePixelRatio)
{
    return number(ctx, unbound(B.getDevicePixelRatio, "getDevicePixelRatio") ? 0.0 : B.getDevicePixelRatio());
}

OSTREL_NATIVE(createCanvas)
{
    ARGS;
    if (unbound(B.createCanvas, "createCanvas"))
        return JSValueMakeNull(ctx);
    return objectResult(ctx, B.createCanvas(a.flag(0)), JSValueMakeNull(ctx));
}

OSTREL_NATIVE(getContext)
{
    ARGS;
    ObjectRef<BoundObject> canvas = a.object(0);
    if (unbound(B.getContext, "getContext") || !canvas)
        return undefined(ctx);
    return objectResult(ctx, B.getContext(canvas.get(), a.i32(1), a.i32(2)), undefined(ctx));
}

OSTREL_NATIVE(nrSetCanvasScaleFactor)
{
    ARGS;
    if (!unbound(B.nrSetCanvasScaleFactor, "nrSetCanvasScaleFactor"))
        B.nrSetCanvasScaleFactor(a.f32(0), a.f32(1), a.f32(2));
    return undefined(ctx);
}

OSTREL_NATIVE(getOption)
{
    ARGS;
    return optionalString(ctx, OstrelNative::getOption(a.text(0)));
}

OSTREL_NATIVE(setFrameRate)
{
    ARGS;
    if (!unbound(B.setFrameRate, "setFrameRate"))
        B.setFrameRate(a.i32(0));
    return undefined(ctx);
}

// Requests, timers and the host bridge.

OSTREL_NATIVE(loadResource)
{
    ARGS;
    // Two forms only: (url, callbacks) and the full seven arguments.
    if (count == 7)
        return request(B.loadResource, "loadResource", a);
    if (count != 2)
        return undefined(ctx);
    ObjectRef<BoundObject> callback = a.object(1);
    if (callback && !unbound(B.loadResource, "loadResource"))
        B.loadResource(a.text(0), "get", "", Variant::undefined(), false, callback.get(), 0);
    return undefined(ctx);
}

OSTREL_NATIVE(loadResourceSync)
{
    ARGS;
    request(B.loadResourceSync, "loadResourceSync", a);
    return undefined(ctx);
}

OSTREL_NATIVE(httpRequest)
{
    ARGS;
    return request(B.httpRequest, "httpRequest", a);
}

OSTREL_NATIVE(abortNetworkTask)
{
    ARGS;
    std::int32_t id = a.i32(0);
    if (id >= 0 && !unbound(B.abortNetworkTask, "abortNetworkTask"))
        B.abortNetworkTask(id);
    return undefined(ctx);
}

OSTREL_NATIVE(readResource)
{
    ARGS;
    ObjectRef<BoundObject> callback = a.object(1);
    if (callback && !unbound(B.readResource, "readResource"))
        B.readResource(a.text(0), callback.get(), a.i32(2), a.flag(3));
    return undefined(ctx);
}

OSTREL_NATIVE(addTimer)
{
    ARGS;
    ObjectRef<ScriptFunctionProxy> callback(toScriptFunction(ctx, a.at(0)));
    if (!callback || unbound(B.addTimer, "addTimer"))
        return number(ctx, 0);
    return number(ctx, B.addTimer(callback.get(), a.u32(1), a.flag(2)));
}

OSTREL_NATIVE(removeTimer)
{
    ARGS;
    if (!unbound(B.removeTimer, "removeTimer"))
        B.removeTimer(a.u32(0));
    return undefined(ctx);
}

OSTREL_NATIVE(performanceNow)
{
    return number(ctx, OstrelNative::performanceNow());
}

OSTREL_NATIVE(log)
{
    ARGS;
    std::uint32_t level = a.u32(0);
    if (level <= 3)
        OstrelNative::log(level, a.text(1));
    return undefined(ctx);
}

OSTREL_NATIVE(sendInfoToPlugin)
{
    ARGS;
    // The bridge lives below this library; a binding only replaces it (tests watch the page).
    if (B.sendInfoToPlugin)
        B.sendInfoToPlugin(a.text(0));
    else
        ExternalInterface::callNativeFromJSON(a.text(0));
    return undefined(ctx);
}

// Storage.

OSTREL_NATIVE(localStorageGetItemKeyList)
{
    if (unbound(B.localStorageGetItemKeyList, "localStorageGetItemKeyList"))
        return string(ctx, std::string());
    return string(ctx, B.localStorageGetItemKeyList());
}

OSTREL_NATIVE(localStorageSetItem)
{
    ARGS;
    if (!unbound(B.localStorageSetItem, "localStorageSetItem"))
        B.localStorageSetItem(a.text(0), a.text(1));
    return undefined(ctx);
}

OSTREL_NATIVE(localStorageGetItem)
{
    ARGS;
    if (unbound(B.localStorageGetItem, "localStorageGetItem"))
        return JSValueMakeNull(ctx);
    return optionalString(ctx, B.localStorageGetItem(a.text(0)));
}

OSTREL_NATIVE(localStorageRemoveItem)
{
    ARGS;
    if (!unbound(B.localStorageRemoveItem, "localStorageRemoveItem"))
        B.localStorageRemoveItem(a.text(0));
    return undefined(ctx);
}

OSTREL_NATIVE(localStorageClear)
{
    if (!unbound(B.localStorageClear, "localStorageClear"))
        B.localStorageClear();
    return undefined(ctx);
}

OSTREL_NATIVE(sessionStorageSetItem)
{
    ARGS;
    if (!unbound(B.sessionStorageSetItem, "sessionStorageSetItem"))
        B.sessionStorageSetItem(a.text(0), a.text(1));
    return undefined(ctx);
}

OSTREL_NATIVE(sessionStorageGetItem)
{
    ARGS;
    if (unbound(B.sessionStorageGetItem, "sessionStorageGetItem"))
        return JSValueMakeNull(ctx);
    return optionalString(ctx, B.sessionStorageGetItem(a.text(0)));
}

OSTREL_NATIVE(sessionStorageRemoveItem)
{
    ARGS;
    if (!unbound(B.sessionStorageRemoveItem, "sessionStorageRemoveItem"))
        B.sessionStorageRemoveItem(a.text(0));
    return undefined(ctx);
}

OSTREL_NATIVE(sessionStorageClear)
{
    if (!unbound(B.sessionStorageClear, "sessionStorageClear"))
        B.sessionStorageClear();
    return undefined(ctx);
}

OSTREL_NATIVE(capability)
{
    ARGS;
    return boolean(ctx, OstrelNative::capability(a.text(0)));
}

OSTREL_NATIVE(sendFpsLog)
{
    ARGS;
    OstrelNative::sendFpsLog(a.text(0), a.u32(1));
    return undefined(ctx);
}

// Native display-list renderer and canvas services.

OSTREL_NATIVE(nrInit)
{
    if (!unbound(B.nrInit, "nrInit"))
        B.nrInit();
    return undefined(ctx);
}

OSTREL_NATIVE(nrSetRenderMode)
{
    ARGS;
    if (!unbound(B.nrSetRenderMode, "nrSetRenderMode"))
        B.nrSetRenderMode(a.i32(0));
    return undefined(ctx);
}

OSTREL_NATIVE(nrResize)
{
    ARGS;
    if (!unbound(B.nrResize, "nrResize"))
        B.nrResize(a.f32(0), a.f32(1));
    return undefined(ctx);
}

OSTREL_NATIVE(nrUpdate)
{
    ARGS;
    if (unbound(B.nrUpdate, "nrUpdate"))
        return undefined(ctx);
    TypedArrayArg bytes(ctx, a.at(0));
    B.nrUpdate(bytes.bytes(), bytes.empty() ? 0 : bytes.byteLength());
    return undefined(ctx);
}

OSTREL_NATIVE(nrUpdateCallbackList)
{
    ARGS;
    if (!unbound(B.nrUpdateCallbackList, "nrUpdateCallbackList"))
        B.nrUpdateCallbackList(a.f32(0));
    return undefined(ctx);
}

OSTREL_NATIVE(nrRender)
{
    if (!unbound(B.nrRender, "nrRender"))
        B.nrRender();
    return undefined(ctx);
}

OSTREL_NATIVE(nrRenderDisplayObject)
{
    ARGS;
    if (!unbound(B.nrRenderDisplayObject, "nrRenderDisplayObject"))
        B.nrRenderDisplayObject(a.i32(0), a.flag(2), a.f32(1), a.f32(3), a.f32(4), a.f32(5), a.f32(6));
    return undefined(ctx);
}

OSTREL_NATIVE(nrRenderDisplayObject2)
{
    ARGS;
    if (!unbound(B.nrRenderDisplayObject2, "nrRenderDisplayObject2"))
        B.nrRenderDisplayObject2(a.i32(0), a.flag(3), a.f32(1), a.f32(2));
    return undefined(ctx);
}

OSTREL_NATIVE(nrSendTextFieldData)
{
    ARGS;
    if (!unbound(B.nrSendTextFieldData, "nrSendTextFieldData"))
        B.nrSendTextFieldData(a.i32(0), a.text(1));
    return undefined(ctx);
}

OSTREL_NATIVE(nrLocalToGlobal)
{
    ARGS;
    if (unbound(B.nrLocalToGlobal, "nrLocalToGlobal"))
        return string(ctx, "0,0");
    return string(ctx, B.nrLocalToGlobal(a.i32(0), a.f32(1), a.f32(2)));
}

OSTREL_NATIVE(nrGlobalToLocal)
{
    ARGS;
    if (unbound(B.nrGlobalToLocal, "nrGlobalToLocal"))
        return string(ctx, "0,0");
    return string(ctx, B.nrGlobalToLocal(a.i32(0), a.f32(1), a.f32(2)));
}

OSTREL_NATIVE(nrGetPixels)
{
    ARGS;
    if (unbound(B.nrGetPixels, "nrGetPixels"))
        return undefined(ctx);
    std::int32_t width = a.i32(2);
    std::int32_t height = a.i32(3);
    std::size_t needed = rgbaLength(width, height);
    TypedArrayOutArg target(ctx, a.at(4));
    // The target is script memory: never write past its real end.
    if (!needed || target.empty() || target.byteLength() < needed) {
        nativeLog(LogLevel::Error, "nrGetPixels: target of %zu bytes for %dx%d pixels",
                  target.empty() ? std::size_t(0) : target.byteLength(), width, height);
        return undefined(ctx);
    }
    B.nrGetPixels(a.i32(0), a.i32(1), width, height, target.bytes());
    return undefined(ctx);
}

OSTREL_NATIVE(nrActiveBuffer)
{
    ARGS;
    if (!unbound(B.nrActiveBuffer, "nrActiveBuffer"))
        B.nrActiveBuffer(a.i32(0), a.i32(1), a.i32(2));
    return undefined(ctx);
}

OSTREL_NATIVE(nrSetCustomFont)
{
    ARGS;
    if (!unbound(B.nrSetCustomFont, "nrSetCustomFont"))
        B.nrSetCustomFont(a.text(0), a.text(1));
    return undefined(ctx);
}

OSTREL_NATIVE(nrGetTextFieldWidth)
{
    ARGS;
    return number(ctx, unbound(B.nrGetTextFieldWidth, "nrGetTextFieldWidth") ? 0.0 : B.nrGetTextFieldWidth(a.i32(0)));
}

OSTREL_NATIVE(nrGetTextFieldHeight)
{
    ARGS;
    return number(ctx,
                  unbound(B.nrGetTextFieldHeight, "nrGetTextFieldHeight") ? 0.0 : B.nrGetTextFieldHeight(a.i32(0)));
}

OSTREL_NATIVE(nrGetTextWidth)
{
    ARGS;
    return number(ctx, unbound(B.nrGetTextWidth, "nrGetTextWidth") ? 0.0 : B.nrGetTextWidth(a.i32(0)));
}

OSTREL_NATIVE(nrGetTextHeight)
{
    ARGS;
    return number(ctx, unbound(B.nrGetTextHeight, "nrGetTextHeight") ? 0.0 : B.nrGetTextHeight(a.i32(0)));
}

OSTREL_NATIVE(toDataUrl)
{
    ARGS;
    if (unbound(B.toDataUrl, "toDataUrl"))
        return string(ctx, std::string());
    std::int32_t width = a.i32(1);
    std::int32_t height = a.i32(2);
    std::size_t needed = rgbaLength(width, height);
    TypedArrayArg pixels(ctx, a.at(0));
    // The pixels are script memory: never read past their real end.
    if (!needed || pixels.empty() || pixels.byteLength() < needed) {
        nativeLog(LogLevel::Error, "toDataUrl: %zu bytes for %dx%d pixels",
                  pixels.empty() ? std::size_t(0) : pixels.byteLength(), width, height);
        return string(ctx, std::string());
    }
    return string(ctx, B.toDataUrl(pixels.bytes(), width, height));
}

OSTREL_NATIVE(saveToFile)
{
    ARGS;
    if (!unbound(B.saveToFile, "saveToFile"))
        B.saveToFile(a.text(0), a.text(1));
    return undefined(ctx);
}

OSTREL_NATIVE(gameLoadFont)
{
    ARGS;
    if (unbound(B.gameLoadFont, "gameLoadFont"))
        return string(ctx, std::string());
    return string(ctx, B.gameLoadFont(a.text(0)));
}

OSTREL_NATIVE(getTextHeight)
{
    ARGS;
    if (unbound(B.getTextHeight, "getTextHeight"))
        return number(ctx, 0);
    return number(ctx, B.getTextHeight(a.text(0), a.text(1), a.f32(2), a.flag(3), a.flag(4)));
}

#undef B
#undef ARGS
#undef OSTREL_NATIVE

#define ENTRY(name) {#name, js_##name}

// The declaration order is what script sees as the object's key order.
const ScriptFunctionEntry kFunctionTable[] = {
    ENTRY(getUserAgent), ENTRY(getPlatform), ENTRY(getSystemInfo), ENTRY(getVersion), ENTRY(loglevel),
    ENTRY(reload), ENTRY(alert), ENTRY(enableConsole), ENTRY(loadArchive), ENTRY(setKeepScreenOn),
    ENTRY(getBatteryInfo), ENTRY(setClipboardData), ENTRY(getClipboardData), ENTRY(onNetworkStatusChange),
    ENTRY(getNetworkType), ENTRY(setScreenBrightness), ENTRY(getScreenBrightness), ENTRY(startSensor),
    ENTRY(stopSensor), ENTRY(vibrate), ENTRY(btoa_atob), ENTRY(require), ENTRY(requireSource), ENTRY(gc),
    ENTRY(uncaughtPromise), ENTRY(getWindowInnerWidth), ENTRY(getWindowInnerHeight), ENTRY(setCanvasStyleLeft),
    ENTRY(setCanvasStyleTop), ENTRY(setCanvasStyleWidth), ENTRY(setCanvasStyleHeight), ENTRY(getCanvasStyleTop),
    ENTRY(getCanvasStyleLeft), ENTRY(getCanvasStyleWidth), ENTRY(getCanvasStyleHeight),
    ENTRY(setCanvasStyleTransform), ENTRY(getDevicePixelRatio), ENTRY(createCanvas), ENTRY(getContext),
    ENTRY(nrSetCanvasScaleFactor), ENTRY(getOption), ENTRY(setFrameRate), ENTRY(loadResource),
    ENTRY(loadResourceSync), ENTRY(httpRequest), ENTRY(abortNetworkTask), ENTRY(readResource), ENTRY(addTimer),
    ENTRY(removeTimer), ENTRY(performanceNow), ENTRY(log), ENTRY(sendInfoToPlugin),
    ENTRY(localStorageGetItemKeyList), ENTRY(localStorageSetItem), ENTRY(localStorageGetItem),
    ENTRY(localStorageRemoveItem), ENTRY(localStorageClear), ENTRY(sessionStorageSetItem),
    ENTRY(sessionStorageGetItem), ENTRY(sessionStorageRemoveItem), ENTRY(sessionStorageClear), ENTRY(capability),
    ENTRY(sendFpsLog), ENTRY(nrInit), ENTRY(nrSetRenderMode), ENTRY(nrResize), ENTRY(nrUpdate),
    ENTRY(nrUpdateCallbackList), ENTRY(nrRender), ENTRY(nrRenderDisplayObject), ENTRY(nrRenderDisplayObject2),
    ENTRY(nrSendTextFieldData), ENTRY(nrLocalToGlobal), ENTRY(nrGlobalToLocal), ENTRY(nrGetPixels),
    ENTRY(nrActiveBuffer), ENTRY(nrSetCustomFont), ENTRY(nrGetTextFieldWidth), ENTRY(nrGetTextFieldHeight),
    ENTRY(nrGetTextWidth), ENTRY(nrGetTextHeight), ENTRY(toDataUrl), ENTRY(saveToFile), ENTRY(gameLoadFont),
    ENTRY(getTextHeight),
};

#undef ENTRY

static_assert(std::size(kFunctionTable) == OstrelNative::kFunctionCount);

} // namespace

OstrelNativeBindings& ostrelNativeBindings()
{
    return s_bindings;
}

void resetUnboundWarningsForTesting()
{
    reportedUnbound().clear();
}

void registerOstrelNativeObject(JSContextRef ctx, JSObjectRef target)
{
    JSObjectRef object = JSObjectMake(ctx, nullptr, nullptr);
    defineFunctionTable(ctx, object, kFunctionTable, std::size(kFunctionTable));
    ScriptValue {ctx, target}.setProperty("ostrel_native", object);
}

namespace OstrelNative {

std::string getVersion()
{
    return "1.1.2";
}

void loglevel(const std::string&)
{
}

void reload(const std::string& entry)
{
    if (NativeContext* context = NativeContext::current())
        context->requestReload(entry);
}

void enableConsole(JSContextRef ctx, bool enabled)
{
    if (ScriptEngine* engine = ScriptEngine::fromContext(ctx))
        engine->enableConsole(enabled);
}

void require(JSContextRef ctx, const std::string& path)
{
    if (ScriptEngine* engine = ScriptEngine::fromContext(ctx))
        engine->requireScript(path);
}

Variant requireSource(JSContextRef ctx, const std::string& source, const std::string& url)
{
    ScriptEngine* engine = ScriptEngine::fromContext(ctx);
    return engine ? engine->evaluateScriptWithResult(source, url) : Variant::undefined();
}

void gc(JSContextRef ctx)
{
    if (ScriptEngine* engine = ScriptEngine::fromContext(ctx))
        engine->garbageCollect();
}

void uncaughtPromise(JSContextRef ctx, JSValueRef promise, JSValueRef reason)
{
    if (ScriptEngine* engine = ScriptEngine::fromContext(ctx))
        engine->onUnhandledRejection(promise, reason);
}

std::optional<std::string> getOption(const std::string& key)
{
    if (isSecretOption(key))
        return std::nullopt;
    return getOptionString(key);
}

bool capability(const std::string& name)
{
    return name == "Promise";
}

double performanceNow()
{
    NativeContext* context = NativeContext::current();
    return context ? context->performance().now() : 0.0;
}

void log(std::uint32_t level, const std::string& text)
{
    if (level <= 3)
        jsLog(static_cast<int>(level), text);
}

void sendFpsLog(const std::string& text, std::uint32_t type)
{
    fpsBoardLog(text, static_cast<int>(type));
}

} // namespace OstrelNative

} // namespace ostrel
