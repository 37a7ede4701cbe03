#pragma once

// What the phone's device, screen, application and pasteboard objects keep
// for the script functions that read or change them: the model name and
// interface idiom, the battery reading, the screen brightness, the idle-timer
// switch and the general pasteboard. On Linux nothing reports these, so they
// are plain values that the host and tests set. Main thread.

#include <optional>
#include <string>

namespace ostrel {

class NativeDevice {
public:
    enum class BatteryState { Unknown, Unplugged, Charging, Full };

    // "iPhone" on a phone.
    static std::string model();
    static bool isPhoneIdiom();

    static void setBatteryMonitoringEnabled(bool enabled);
    static bool batteryMonitoringEnabled();
    // 0 .. 1, or -1 when there is no reading.
    static float batteryLevel();
    static BatteryState batteryState();

    static float brightness();
    static void setBrightness(float value);

    static bool idleTimerDisabled();
    static void setIdleTimerDisabled(bool disabled);

    // False when the system gives no general pasteboard.
    static bool hasPasteboard();
    static bool pasteboardHasStrings();
    static std::optional<std::string> pasteboardString();
    static void setPasteboardString(const std::string& text);

    static void setModelForTesting(const std::string& model, bool phoneIdiom);
    static void setBatteryForTesting(float level, BatteryState state);
    static void setPasteboardAvailableForTesting(bool available);
    // A phone with no battery reading, brightness 0.5, an empty pasteboard.
    static void resetForTesting();
};

} // namespace ostrel
