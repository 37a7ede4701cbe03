#pragma once

// Stands in for the phone's motion manager: the accelerometer, the magnetometer,
// device motion (attitude) and the gyroscope, each with an availability, an
// update interval, a start that takes a handler and an active flag. Linux has
// no motion hardware, so nothing reports by itself: test hooks (or a host) set
// what is available and feed readings and errors, which reach the handler on the
// main queue, as the phone delivers them to the main operation queue. Main
// thread only.

#include <functional>
#include <memory>
#include <string>

namespace ostrel::platform {

// Acceleration in g, or rotation rate in radians per second.
struct MotionVector {
    double x = 0;
    double y = 0;
    double z = 0;
};

// The attitude in radians.
struct DeviceMotion {
    double yaw = 0;
    double pitch = 0;
    double roll = 0;
};

struct MotionError {
    std::string localizedDescription;
};

class MotionManager {
public:
    enum class Sensor { Accelerometer, Magnetometer, DeviceMotion, Gyroscope };
    static constexpr int kSensorCount = 4;

    // With an error the data is null; the phone may also report neither.
    using VectorHandler = std::function<void(const MotionVector* data, const MotionError* error)>;
    using MotionHandler = std::function<void(const DeviceMotion* motion, const MotionError* error)>;

    MotionManager();
    ~MotionManager();
    MotionManager(const MotionManager&) = delete;
    MotionManager& operator=(const MotionManager&) = delete;

    bool isAvailable(Sensor sensor) const;
    double updateInterval(Sensor sensor) const;
    void setUpdateInterval(Sensor sensor, double seconds);
    bool isActive(Sensor sensor) const;
    // Replaces the handler of a running sensor, as the phone does.
    void startAccelerometerUpdates(VectorHandler handler);
    void startMagnetometerUpdates(VectorHandler handler);
    void startDeviceMotionUpdates(MotionHandler handler);
    void startGyroUpdates(VectorHandler handler);
    void stop(Sensor sensor);

    // Test hooks. Availability is per process (the device), like the hardware it stands for;
    // everything else is per manager.
    static void setAvailableForTesting(Sensor sensor, bool available);
    // How often the sensor was started, restarts of a running one included: a restart
    // replaces the handler, so only this count shows a second stream asked for.
    int startCountForTesting(Sensor sensor) const;
    static void resetForTesting();
    // Each queues one delivery on the main queue when the sensor is active then; a reading
    // for a stopped sensor is dropped, as the hardware would not have made it.
    void feedVectorForTesting(Sensor sensor, const MotionVector& data);
    void feedMotionForTesting(const DeviceMotion& motion);
    void feedErrorForTesting(Sensor sensor, const std::string& description);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace ostrel::platform
