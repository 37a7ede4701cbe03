#pragma once

// Receives compass headings from the location manager and hands each one to the
// closure of the last start: the true heading when it is above 0, else the
// magnetic heading, with the accuracy. Main thread only.

#include "platform/sensors/LocationManager.h"

#include <functional>

namespace ostrel {

class OstrelSensorReceiver final : public platform::LocationManagerDelegate {
public:
    using Handler = std::function<void(double heading, double accuracy)>;

    OstrelSensorReceiver();
    ~OstrelSensorReceiver() override;
    OstrelSensorReceiver(const OstrelSensorReceiver&) = delete;
    OstrelSensorReceiver& operator=(const OstrelSensorReceiver&) = delete;

    // False when the device has no heading; the handler is then not kept.
    bool startCompress(Handler handler);
    void stopCompress();
    void locationManagerDidUpdateHeading(platform::LocationManager& manager, const platform::Heading& heading) override;

    platform::LocationManager& locationManager() { return m_locationManager; }

private:
    platform::LocationManager m_locationManager;
    Handler m_handler;
    // Read once: the hardware does not change under a running game.
    bool m_headingAvailable = false;
    bool m_updating = false;
};

} // namespace ostrel
