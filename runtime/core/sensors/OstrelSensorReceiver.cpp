#include "runtime/core/sensors/OstrelSensorReceiver.h"

namespace ostrel {

OstrelSensorReceiver::OstrelSensorReceiver()
    : m_headingAvailable(platform::LocationManager::headingAvailable())
{
    m_locationManager.setDelegate(this);
}

OstrelSensorReceiver::~OstrelSensorReceiver()
{
    m_locationManager.setDelegate(nullptr);
}

bool OstrelSensorReceiver::startCompress(Handler handler)
{
    if (!m_headingAvailable)
        return false;
    m_handler = std::move(handler);
    if (!m_updating) {
        m_locationManager.setHeadingFilter(1);
        m_locationManager.startUpdatingHeading();
        m_updating = true;
    }
    return true;
}

void OstrelSensorReceiver::stopCompress()
{
    if (m_headingAvailable && m_updating) {
        m_locationManager.stopUpdatingHeading();
        m_updating = false;
    }
}

void OstrelSensorReceiver::locationManagerDidUpdateHeading(platform::LocationManager&, const platform::Heading& heading)
{
    if (!m_handler)
        return;
    // A true heading of exactly 0 is reported as unknown by some devices; north is then
    // taken from the magnetic heading, as the game layers expect.
    double direction = heading.trueHeading > 0 ? heading.trueHeading : heading.magneticHeading;
    m_handler(direction, heading.headingAccuracy);
}

} // namespace ostrel
