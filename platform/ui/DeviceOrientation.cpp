/*
 * Keeps one process-wide orientation value that tests set and other code reads.
 */
#include "platform/ui/DeviceOrientation.h"

#include "platform/app/NotificationCenter.h"

#include <atomic>

namespace ostrel::platform {

namespace {

std::atomic<DeviceOrientation> s_orientation {DeviceOrientation::Portrait};

} // namespace

const std::string DeviceOrientationState::DidChangeNotification = "DeviceOrientationDidChangeNotification";

DeviceOrientation DeviceOrientationState::current()
{
    return s_orientation.load();
}

void DeviceOrientationState::setForTesting(DeviceOrientation orientation)
{
    // The exchange stores the new value and yields the old one in a single step, so observers
    // reading current() see the new orientation, and setting the same value posts nothing.
    if (s_orientation.exchange(orientation) == orientation)
        return;
    NotificationCenter::defaultCenter().post(DidChangeNotification, &s_orientation);
}

void DeviceOrientationState::resetForTesting()
{
    s_orientation = DeviceOrientation::Portrait;
}

} // namespace ostrel::platform
