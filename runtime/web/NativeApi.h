#pragma once

// The native sides of the ostrel_native functions that describe the device and
// the system, change device settings and expose the window and canvas
// metrics; and their registration with the engine's script registry, together
// with the canvas, image and archive functions. Main thread.

#include "runtime/web/WebLibrary.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

class BoundObject;
class ScriptRegistry;

// The device, window, canvas, image and archive functions of ostrel_native.
void registerNativeApi(ScriptRegistry& registry, WebLibrary& library);

namespace OstrelNative {

// Made from the device facts on first use and kept for the process.
std::string getUserAgent();
// The same text built afresh (what the first getUserAgent keeps).
std::string makeUserAgent();
std::string getPlatform();
// Built afresh on every call; language: the "systemLanguage" option ("zh" when none or empty).
std::string getSystemInfo(const std::optional<std::string>& language);
void setKeepScreenOn(bool on);
// Calls "onSuccess" with the battery report; nothing without a callback object.
void getBatteryInfo(BoundObject* callback);
std::string makeBatteryReport();
bool setClipboardData(const std::string& text);
std::string getClipboardData();
void onNetworkStatusChange(BoundObject* listener);
std::string getNetworkType();
void setScreenBrightness(float value);
double getScreenBrightness();
void vibrate(std::int32_t duration);
std::string btoa_atob(const std::string& text, bool encode);
void setFrameRate(const WebLibrary::AnimationIntervalSink& sink, std::int32_t fps);
} // namespace OstrelNative

} // namespace ostrel
