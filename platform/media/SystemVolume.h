#pragma once

// Stands in for the device's output volume (what the phone's volume buttons
// and the music player's volume set): one value from 0 to 1 for the whole
// process, 1 at start. Every sound follows it; a change posts
// DidChangeNotification on the notification centre from the setting thread.

#include <string>

namespace ostrel::platform {

class SystemVolume {
public:
    static const std::string DidChangeNotification;

    static float outputVolume();
    // Clamped to [0, 1]; NaN counts as 0. Posts only when the value changes.
    static void setOutputVolume(float volume);
};

} // namespace ostrel::platform
