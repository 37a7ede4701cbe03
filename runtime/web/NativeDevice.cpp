/*
 * Keeps one process-wide record of device values behind static accessors. Setters write into it
 * and getters return copies, with two gates in between: battery readings are hidden while
 * monitoring is off, and pasteboard text is hidden while no pasteboard is available. The gates
 * leave the stored values alone, so these reappear when the gate opens. Nothing is locked, so
 * calls must stay on one thread.
 */
#include "runtime/web/NativeDevice.h"

namespace ostrel {

namespace {

struct State {
    std::string model = "iPhone";
    bool phoneIdiom = true;
    bool batteryMonitoring = false;
    float batteryLevel = -1.0f;
    NativeDevice::BatteryState batteryState = NativeDevice::BatteryState::Unknown;
    float brightness = 0.5f;
    bool idleTimerDisabled = false;
    bool pasteboardAvailable = true;
    std::optional<std::string> pasteboard;
};

State& state()
{
    // Built on first use, so callers running during static initialisation find it ready.
    static State s_state;
    return s_state;
}

} // namespace

std::string NativeDevice::model()
{
    return state().model;
}

bool NativeDevice::isPhoneIdiom()
{
    return state().phoneIdiom;
}

void NativeDevice::setBatteryMonitoringEnabled(bool enabled)
{
    state().batteryMonitoring = enabled;
}

bool NativeDevice::batteryMonitoringEnabled()
{
    return state().batteryMonitoring;
}

float NativeDevice::batteryLevel()
{
    // The phone reports no level while monitoring is off.
    return state().batteryMonitoring ? state().batteryLevel : -1.0f;
}

NativeDevice::BatteryState NativeDevice::batteryState()
{
    return state().batteryMonitoring ? state().batteryState : BatteryState::Unknown;
}

float NativeDevice::brightness()
{
    return state().brightness;
}

// Stores the value unchecked; the range is kept by OstrelNative::setScreenBrightness.
void NativeDevice::setBrightness(float value)
{
    state().brightness = value;
}

bool NativeDevice::idleTimerDisabled()
{
    return state().idleTimerDisabled;
}

void NativeDevice::setIdleTimerDisabled(bool disabled)
{
    state().idleTimerDisabled = disabled;
}

bool NativeDevice::hasPasteboard()
{
    return state().pasteboardAvailable;
}

bool NativeDevice::pasteboardHasStrings()
{
    // An empty string that was copied counts as text; only a pasteboard never written to has none.
    return state().pasteboardAvailable && state().pasteboard.has_value();
}

std::optional<std::string> NativeDevice::pasteboardString()
{
    return state().pasteboardAvailable ? state().pasteboard : std::nullopt;
}

void NativeDevice::setPasteboardString(const std::string& text)
{
    if (state().pasteboardAvailable)
        state().pasteboard = text;
}

void NativeDevice::setModelForTesting(const std::string& model, bool phoneIdiom)
{
    state().model = model;
    state().phoneIdiom = phoneIdiom;
}

// The values show through batteryLevel and batteryState only once monitoring is enabled.
void NativeDevice::setBatteryForTesting(float level, BatteryState batteryState)
{
    state().batteryLevel = level;
    state().batteryState = batteryState;
}

void NativeDevice::setPasteboardAvailableForTesting(bool available)
{
    state().pasteboardAvailable = available;
}

void NativeDevice::resetForTesting()
{
    // Replaces every field at once, so monitoring goes off too and a new field in State is covered
    // by its default.
    state() = State {};
}

} // namespace ostrel
