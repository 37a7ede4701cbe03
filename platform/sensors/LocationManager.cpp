/*
 * Keeps one process-wide heading availability flag, separate from the managers, and passes a fed
 * heading straight to the delegate in the same call, provided that updates run and a delegate is
 * set.
 */
#include "platform/sensors/LocationManager.h"

#include <atomic>

namespace ostrel::platform {

namespace {
std::atomic<bool> s_headingAvailable {false};
}

bool LocationManager::headingAvailable()
{
    return s_headingAvailable;
}

void LocationManager::setHeadingAvailableForTesting(bool available)
{
    s_headingAvailable = available;
}

void LocationManager::feedHeadingForTesting(const Heading& heading)
{
    if (m_updating && m_delegate)
        m_delegate->locationManagerDidUpdateHeading(*this, heading);
}

} // namespace ostrel::platform
