/*
 * Holds one process-wide volume in an atomic and posts a notification when a set changes the
 * stored value.
 */
#include "platform/media/SystemVolume.h"

#include "platform/app/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ostrel::platform {

const std::string SystemVolume::DidChangeNotification = "OstrelSystemVolumeDidChangeNotification";

namespace {

std::atomic<float> s_volume {1.0f};

} // namespace

float SystemVolume::outputVolume()
{
    return s_volume.load();
}

void SystemVolume::setOutputVolume(float volume)
{
    float value = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    // The exchange stores and compares in one step, so two threads setting the same new value post
    // once.
    if (s_volume.exchange(value) != value)
        NotificationCenter::defaultCenter().post(DidChangeNotification);
}

} // namespace ostrel::platform
