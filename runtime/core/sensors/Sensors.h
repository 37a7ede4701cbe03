#pragma once

// The accelerometer, compass, device motion and gyroscope for page script. A
// script starts and stops a sensor by type (1 accelerometer, 2 compass, 3 device
// motion, 4 gyroscope); each platform update becomes one runtime event sent to
// the page at once. A pause stops the running sensors but remembers which are
// wanted; a resume starts those again. A platform error stops its sensor for good
// (until the script starts it again) and is logged. Main thread only.

#include "platform/sensors/MotionManager.h"
#include "runtime/core/RuntimeSystem.h"
#include "runtime/core/sensors/OstrelSensorReceiver.h"

#include <cstdint>

namespace ostrel {

class NativeContext;

class Sensors final : public ISensors {
public:
    // Per sensor: a started bit (started at least once) and a wanted bit (started and not
    // stopped since).
    enum : std::uint16_t {
        AccelerometerStarted = 0x0001,
        AccelerometerWanted = 0x0002,
        CompassStarted = 0x0008,
        CompassWanted = 0x0010,
        DeviceMotionStarted = 0x0040,
        DeviceMotionWanted = 0x0080,
        GyroscopeStarted = 0x0200,
        GyroscopeWanted = 0x0400,
    };

    // context: the one whose page hears the readings (none: they go nowhere).
    explicit Sensors(NativeContext* context = nullptr);
    ~Sensors() override;
    Sensors(const Sensors&) = delete;
    Sensors& operator=(const Sensors&) = delete;

    // rateMode 1 gives 0.02 s, 2 gives 0.06 s, any other 0.2 s.
    void start(std::int32_t type, std::int32_t rateMode);
    void stop(std::int32_t type);
    void pauseAll() override;
    void resumeAll() override;

    std::uint16_t state() const { return m_state; }
    platform::MotionManager& motionManager() { return m_motionManager; }
    OstrelSensorReceiver& receiver() { return m_receiver; }

private:
    using Sensor = platform::MotionManager::Sensor;

    void startAccelerometer();
    void startCompass();
    void startDeviceMotion();
    void startGyroscope();
    void stopIfRunning(Sensor sensor, std::uint16_t startedBit);

    platform::MotionManager m_motionManager;
    OstrelSensorReceiver m_receiver;
    NativeContext* m_context;
    std::uint16_t m_state = 0;
};

} // namespace ostrel
