#pragma once

// The ostrel_native operations that the libraries above this one provide.
// Each library sets its members when it starts (ostrelNativeBindings().nrInit
// = ...); a member left null makes the script call answer its neutral value
// (undefined, "", 0, false, null, -1 or "0,0") and log once. Arguments are
// already converted and checked: object arguments are borrowed for the call,
// and byte arguments hold at least the length the operation needs.

#include "runtime/script/Variant.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

class BoundObject;
class ScriptFunctionProxy;

struct OstrelNativeBindings {
    using Text = const std::string&;
    // url, method, headers JSON, body, binary, callback object, timeout ms -> request id or -1.
    using RequestFunction = std::int32_t (*)(Text url, Text method, Text headers, const Variant& body, bool binary,
                                             BoundObject* callback, std::uint32_t timeout);

    // Device, system and window.
    std::string (*getUserAgent)() = nullptr;
    std::string (*getPlatform)() = nullptr;
    std::string (*getSystemInfo)() = nullptr;
    void (*alert)(Text text) = nullptr;
    bool (*loadArchive)(Text path) = nullptr;
    void (*setKeepScreenOn)(bool on) = nullptr;
    void (*getBatteryInfo)(BoundObject* callback) = nullptr;
    bool (*setClipboardData)(Text text) = nullptr;
    std::string (*getClipboardData)() = nullptr;
    void (*onNetworkStatusChange)(BoundObject* listener) = nullptr;
    std::string (*getNetworkType)() = nullptr;
    void (*setScreenBrightness)(float value) = nullptr;
    double (*getScreenBrightness)() = nullptr;
    void (*startSensor)(std::int32_t type, std::int32_t rateMode) = nullptr;
    void (*stopSensor)(std::int32_t type) = nullptr;
    void (*vibrate)(std::int32_t duration) = nullptr;
    std::string (*btoa_atob)(Text text, bool encode) = nullptr;
    std::int32_t (*getWindowInnerWidth)() = nullptr;
    std::int32_t (*getWindowInnerHeight)() = nullptr;
    void (*setCanvasStyleLeft)(std::int32_t value) = nullptr;
    void (*setCanvasStyleTop)(std::int32_t value) = nullptr;
    void (*setCanvasStyleWidth)(std::int32_t value) = nullptr;
    void (*setCanvasStyleHeight)(std::int32_t value) = nullptr;
    double (*getCanvasStyleTop)() = nullptr;
    double (*getCanvasStyleLeft)() = nullptr;
    double (*getCanvasStyleWidth)() = nullptr;
    double (*getCanvasStyleHeight)() = nullptr;
    void (*setCanvasStyleTransform)(float a, float b, float c, float d, float tx, float ty) = nullptr;
    double (*getDevicePixelRatio)() = nullptr;
    // One reference for the caller; null gives script null.
    BoundObject* (*createCanvas)(bool main) = nullptr;
    // One reference for the caller; null gives undefined.
    BoundObject* (*getContext)(BoundObject* canvas, std::int32_t kind, std::int32_t attributes) = nullptr;
    void (*nrSetCanvasScaleFactor)(float unused, float x, float y) = nullptr;
    void (*setFrameRate)(std::int32_t fps) = nullptr;

    // Loading, timers and the host bridge.
    RequestFunction loadResource = nullptr;
    RequestFunction loadResourceSync = nullptr;
    RequestFunction httpRequest = nullptr;
    void (*abortNetworkTask)(std::int32_t id) = nullptr;
    void (*readResource)(Text url, BoundObject* callback, std::int32_t type, bool asynchronous) = nullptr;
    // The timer id; never called without a function.
    std::uint32_t (*addTimer)(ScriptFunctionProxy* callback, std::uint32_t interval, bool repeat) = nullptr;
    void (*removeTimer)(std::uint32_t id) = nullptr;
    // Replaces the bridge's callNativeFromJSON, which answers when this is null.
    void (*sendInfoToPlugin)(Text json) = nullptr;

    // Storage.
    std::string (*localStorageGetItemKeyList)() = nullptr;
    void (*localStorageSetItem)(Text key, Text value) = nullptr;
    std::optional<std::string> (*localStorageGetItem)(Text key) = nullptr;
    void (*localStorageRemoveItem)(Text key) = nullptr;
    void (*localStorageClear)() = nullptr;
    void (*sessionStorageSetItem)(Text key, Text value) = nullptr;
    std::optional<std::string> (*sessionStorageGetItem)(Text key) = nullptr;
    void (*sessionStorageRemoveItem)(Text key) = nullptr;
    void (*sessionStorageClear)() = nullptr;

    // Native display-list renderer and canvas services.
    void (*nrInit)() = nullptr;
    void (*nrSetRenderMode)(std::int32_t mode) = nullptr;
    void (*nrResize)(float width, float height) = nullptr;
    void (*nrUpdate)(const void* bytes, std::size_t length) = nullptr;
    void (*nrUpdateCallbackList)(float elapsedMs) = nullptr;
    void (*nrRender)() = nullptr;
    void (*nrRenderDisplayObject)(std::int32_t id, bool flag, float a, float b, float c, float d, float e) = nullptr;
    void (*nrRenderDisplayObject2)(std::int32_t id, bool flag, float x, float y) = nullptr;
    void (*nrSendTextFieldData)(std::int32_t id, Text text) = nullptr;
    std::string (*nrLocalToGlobal)(std::int32_t id, float x, float y) = nullptr;
    std::string (*nrGlobalToLocal)(std::int32_t id, float x, float y) = nullptr;
    // `target` holds width x height x 4 bytes.
    void (*nrGetPixels)(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, void* target) = nullptr;
    void (*nrActiveBuffer)(std::int32_t id, std::int32_t width, std::int32_t height) = nullptr;
    void (*nrSetCustomFont)(Text family, Text file) = nullptr;
    double (*nrGetTextFieldWidth)(std::int32_t id) = nullptr;
    double (*nrGetTextFieldHeight)(std::int32_t id) = nullptr;
    double (*nrGetTextWidth)(std::int32_t id) = nullptr;
    double (*nrGetTextHeight)(std::int32_t id) = nullptr;
    // `rgba` holds width x height x 4 bytes.
    std::string (*toDataUrl)(const void* rgba, std::int32_t width, std::int32_t height) = nullptr;
    void (*saveToFile)(Text key, Text dataUrl) = nullptr;
    std::string (*gameLoadFont)(Text path) = nullptr;
    double (*getTextHeight)(Text font, Text text, float size, bool bold, bool italic) = nullptr;
};

// Process-wide; main thread.
OstrelNativeBindings& ostrelNativeBindings();

} // namespace ostrel
