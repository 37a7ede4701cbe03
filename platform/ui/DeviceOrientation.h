#pragma once

// Stands in for the device's physical orientation and its change
// notification. There is no accelerometer behind it: the host and tests set the
// orientation, and a change is posted on the default notification centre.
// Main thread only.

#include <string>

namespace ostrel::platform {

enum class DeviceOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, FaceUp, FaceDown };

class DeviceOrientationState {
public:
    // Posted with the device as sender, after the orientation changed.
    static const std::string DidChangeNotification;

    static DeviceOrientation current();
    // Sets the orientation and, when it changed, posts the notification.
    static void setForTesting(DeviceOrientation orientation);
    // Back to portrait without a notification.
    static void resetForTesting();
};

} // namespace ostrel::platform
