#pragma once

// The native sides of the ostrel_native functions that describe the device and
// the system, change device settings and expose the window and canvas
// metrics; and installNativeApi, which binds them together with the request,
// resource and archive functions (ScriptRequest.h, Archives.h) and gives the
// script engine the resource locator for require. Main thread.

#include <cstdint>
#include <string>

namespace ostrel {

class BoundObject;

// Fills the device, window, request, resource and archive members of
// ostrelNativeBindings() and sets the engine's script locator. Done once
// before the engine starts; calling it again changes nothing.
void installNativeApi();

// The player's animation interval in seconds; setFrameRate reaches the render
// ticker through it. Without one setFrameRate only logs.
using AnimationIntervalSink = void (*)(double seconds);
void setAnimationIntervalSink(AnimationIntervalSink sink);

namespace OstrelNative {

// Made from the device facts on first use and kept for the process.
std::string getUserAgent();
// The same text built afresh (what the first getUserAgent keeps).
std::string makeUserAgent();
std::string getPlatform();
// Built afresh on every call.
std::string getSystemInfo();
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
void setFrameRate(std::int32_t fps);
// A new canvas element, 300 x 150; with main true it becomes the main canvas in place of the
// current one. One reference for the caller.
BoundObject* createCanvas(bool main);

} // namespace OstrelNative

} // namespace ostrel
