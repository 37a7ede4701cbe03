/*
 * Keeps each manager's handlers, active flags and start counts in one shared state, and
 * availability in a process-wide array. A start stores the handler, sets the sensor active and
 * counts the start. A feed only queues a closure on the main queue; whether the sensor is active
 * and which handler runs are decided when that closure runs, so a stop or restart made in between
 * takes effect.
 */
#include "platform/sensors/MotionManager.h"

#include "platform/loop/RunLoop.h"

#include <array>
#include <atomic>

namespace ostrel::platform {

namespace {

std::array<std::atomic<bool>, MotionManager::kSensorCount> s_available {};

// The enumerator's position is the slot in each per-sensor array, so a new sensor needs
// kSensorCount raised and a starting interval added.
int index(MotionManager::Sensor sensor)
{
    return static_cast<int>(sensor);
}

} // namespace

// Shared with the queued deliveries, so a delivery after the manager is gone finds it
// stopped instead of dangling.
struct MotionManager::State {
    // Seconds per sensor. The value is only stored and read back; feeds are not paced by it.
    std::array<double, kSensorCount> interval {0.01, 0.01, 0.01, 0.01};
    std::array<bool, kSensorCount> active {};
    std::array<int, kSensorCount> starts {};
    // The DeviceMotion slot stays empty because that sensor's handler has its own type and field,
    // so a vector fed for DeviceMotion is dropped.
    std::array<VectorHandler, kSensorCount> vectorHandlers;
    MotionHandler motionHandler;
};

MotionManager::MotionManager()
    : m_state(std::make_shared<State>())
{
}

MotionManager::~MotionManager()
{
    // A running delivery holds the state through its own shared pointer, so the state can outlive
    // the manager; clearing the flags makes it read as stopped.
    m_state->active.fill(false);
}

bool MotionManager::isAvailable(Sensor sensor) const
{
    return s_available[index(sensor)];
}

double MotionManager::updateInterval(Sensor sensor) const
{
    return m_state->interval[index(sensor)];
}

void MotionManager::setUpdateInterval(Sensor sensor, double seconds)
{
    m_state->interval[index(sensor)] = seconds;
}

bool MotionManager::isActive(Sensor sensor) const
{
    return m_state->active[index(sensor)];
}

void MotionManager::startAccelerometerUpdates(VectorHandler handler)
{
    m_state->vectorHandlers[index(Sensor::Accelerometer)] = std::move(handler);
    m_state->active[index(Sensor::Accelerometer)] = true;
    ++m_state->starts[index(Sensor::Accelerometer)];
}

void MotionManager::startMagnetometerUpdates(VectorHandler handler)
{
    m_state->vectorHandlers[index(Sensor::Magnetometer)] = std::move(handler);
    m_state->active[index(Sensor::Magnetometer)] = true;
    ++m_state->starts[index(Sensor::Magnetometer)];
}

void MotionManager::startDeviceMotionUpdates(MotionHandler handler)
{
    m_state->motionHandler = std::move(handler);
    m_state->active[index(Sensor::DeviceMotion)] = true;
    ++m_state->starts[index(Sensor::DeviceMotion)];
}

void MotionManager::startGyroUpdates(VectorHandler handler)
{
    m_state->vectorHandlers[index(Sensor::Gyroscope)] = std::move(handler);
    m_state->active[index(Sensor::Gyroscope)] = true;
    ++m_state->starts[index(Sensor::Gyroscope)];
}

void MotionManager::stop(Sensor sensor)
{
    // The handler stays stored, and the flag alone blocks deliveries. Starting again replaces the
    // handler.
    m_state->active[index(sensor)] = false;
}

int MotionManager::startCountForTesting(Sensor sensor) const
{
    return m_state->starts[index(sensor)];
}

void MotionManager::setAvailableForTesting(Sensor sensor, bool available)
{
    s_available[index(sensor)] = available;
}

void MotionManager::resetForTesting()
{
    for (auto& available : s_available)
        available = false;
}

void MotionManager::feedVectorForTesting(Sensor sensor, const MotionVector& data)
{
    // The closure holds the state weakly, so a queued reading doesn't keep a destroyed manager's
    // handlers alive, and it copies the reading because the caller's reference may be gone by
    // then.
    dispatchMain([state = std::weak_ptr<State>(m_state), i = index(sensor), data] {
        auto live = state.lock();
        if (!live || !live->active[i] || !live->vectorHandlers[i])
            return;
        // A copy: the handler may stop its sensor, or start it again, while it runs.
        VectorHandler handler = live->vectorHandlers[i];
        handler(&data, nullptr);
    });
}

void MotionManager::feedMotionForTesting(const DeviceMotion& motion)
{
    dispatchMain([state = std::weak_ptr<State>(m_state), motion] {
        auto live = state.lock();
        if (!live || !live->active[index(Sensor::DeviceMotion)] || !live->motionHandler)
            return;
        // Copied for the same reason as in the vector feed: a restart inside the handler would
        // replace the function being run.
        MotionHandler handler = live->motionHandler;
        handler(&motion, nullptr);
    });
}

void MotionManager::feedErrorForTesting(Sensor sensor, const std::string& description)
{
    dispatchMain([state = std::weak_ptr<State>(m_state), sensor, description] {
        auto live = state.lock();
        int i = index(sensor);
        if (!live || !live->active[i])
            return;
        // Lives only for this call, so a handler must copy the description if it wants to keep it.
        MotionError error {description};
        if (sensor == Sensor::DeviceMotion) {
            if (MotionHandler handler = live->motionHandler)
                handler(nullptr, &error);
        } else if (VectorHandler handler = live->vectorHandlers[i]) {
            handler(nullptr, &error);
        }
    });
}

} // namespace ostrel::platform
