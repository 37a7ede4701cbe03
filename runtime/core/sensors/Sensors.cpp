/*
 * Turns script requests for four sensors into platform subscriptions and sends each reading to the
 * page as a small JSON object. A request passes from start through an availability check and an
 * interval to one of the private start methods, whose closure builds the event for sendEvent. The
 * compass runs through m_receiver, the other three through m_motionManager. All paths share
 * m_state: starting sets a sensor's started and wanted bits, while stopping or a platform error
 * clears only the wanted one, which resumeAll goes by.
 */
#include "runtime/core/sensors/Sensors.h"

#include "runtime/core/ExternalInterface.h"
#include "runtime/core/Log.h"
#include "runtime/core/RuntimeEvents.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <initializer_list>
#include <string_view>
#include <utility>

namespace ostrel {

namespace {

// Seconds between readings: 0.02 is 50 a second, 0.2 is 5. An unknown mode, such as 0 or a
// negative one, gets the slowest rate instead of being refused.
double intervalForMode(std::int32_t mode)
{
    switch (mode) {
    case 1:
        return 0.02;
    case 2:
        return 0.06;
    default:
        return 0.2;
    }
}

// Numbers go out as doubles, so a whole value still reads 1.0: the page's layers tell
// readings from counters by that.
void sendEvent(NativeContext* context, const char* event, std::initializer_list<std::pair<const char*, double>> members)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [key, value] : members) {
        writer.Key(key);
        writer.Double(value);
    }
    writer.EndObject();
    // The view points into buffer, so the text is valid only until this function returns.
    ExternalInterface::sendGlobalEvent(context, event, std::string_view(buffer.GetString(), buffer.GetSize()));
}

// Motion angles arrive in radians; a yaw of 1.5708 goes out as about 90 degrees.
constexpr double kDegreesPerRadian = 180 / 3.141592653589793;

} // namespace

Sensors::Sensors(NativeContext* context)
    : m_context(context)
{
}

Sensors::~Sensors()
{
    // The update closures hold this, so the sensors are stopped while the members they use still
    // exist.
    pauseAll();
    m_state &= ~(AccelerometerWanted | CompassWanted | DeviceMotionWanted | GyroscopeWanted);
}

// An unavailable sensor leaves m_state untouched, so a later resume does not try it. For a sensor
// already running, a second call sets the new interval and the private start method then returns
// without subscribing again.
void Sensors::start(std::int32_t type, std::int32_t rateMode)
{
    double interval = intervalForMode(rateMode);
    switch (type) {
    case 1:
        if (!m_motionManager.isAvailable(Sensor::Accelerometer))
            return;
        m_motionManager.setUpdateInterval(Sensor::Accelerometer, interval);
        startAccelerometer();
        break;
    case 2:
        // The magnetometer decides whether the compass may start; the headings themselves come
        // from the receiver's location manager.
        if (!m_motionManager.isAvailable(Sensor::Magnetometer))
            return;
        m_motionManager.setUpdateInterval(Sensor::Magnetometer, interval);
        startCompass();
        break;
    case 3:
        if (!m_motionManager.isAvailable(Sensor::DeviceMotion))
            return;
        m_motionManager.setUpdateInterval(Sensor::DeviceMotion, interval);
        startDeviceMotion();
        break;
    case 4:
        if (!m_motionManager.isAvailable(Sensor::Gyroscope))
            return;
        m_motionManager.setUpdateInterval(Sensor::Gyroscope, interval);
        startGyroscope();
        break;
    default:
        break;
    }
}

// After a start and a stop the accelerometer's bits go from 0x0003 to 0x0001, so resumeAll passes
// it over. An unknown type does nothing.
void Sensors::stop(std::int32_t type)
{
    switch (type) {
    case 1:
        stopIfRunning(Sensor::Accelerometer, AccelerometerStarted);
        m_state &= ~AccelerometerWanted;
        break;
    case 2:
        // The started bit stays set after a stop, but the receiver tracks whether it is updating,
        // so a repeated stop has no effect.
        if (m_state & CompassStarted)
            m_receiver.stopCompress();
        m_state &= ~CompassWanted;
        break;
    case 3:
        stopIfRunning(Sensor::DeviceMotion, DeviceMotionStarted);
        m_state &= ~DeviceMotionWanted;
        break;
    case 4:
        stopIfRunning(Sensor::Gyroscope, GyroscopeStarted);
        m_state &= ~GyroscopeWanted;
        break;
    default:
        break;
    }
}

// Leaves m_state as it is: the wanted bits are what resumeAll needs to find the sensors again.
void Sensors::pauseAll()
{
    stopIfRunning(Sensor::Accelerometer, AccelerometerStarted);
    stopIfRunning(Sensor::DeviceMotion, DeviceMotionStarted);
    stopIfRunning(Sensor::Gyroscope, GyroscopeStarted);
    if (m_state & CompassStarted)
        m_receiver.stopCompress();
}

void Sensors::resumeAll()
{
    // The intervals stay as the last start set them.
    if (m_state & AccelerometerWanted)
        startAccelerometer();
    if (m_state & CompassWanted)
        startCompass();
    if (m_state & DeviceMotionWanted)
        startDeviceMotion();
    if (m_state & GyroscopeWanted)
        startGyroscope();
}

// The started bit is tested first, so the motion manager is not even asked about a sensor that was
// never started.
void Sensors::stopIfRunning(Sensor sensor, std::uint16_t startedBit)
{
    if ((m_state & startedBit) && m_motionManager.isAvailable(sensor) && m_motionManager.isActive(sensor))
        m_motionManager.stop(sensor);
}

void Sensors::startAccelerometer()
{
    // Set before the active check, so the wanted bit is right even when updates are already
    // running.
    m_state |= AccelerometerStarted | AccelerometerWanted;
    if (m_motionManager.isActive(Sensor::Accelerometer))
        return;
    m_motionManager.startAccelerometerUpdates(
        [this](const platform::MotionVector* data, const platform::MotionError* error) {
            // Missing data counts as an error too, logged with an empty description. Clearing the
            // wanted bit keeps resumeAll from restarting a sensor that failed.
            if (error || !data) {
                m_motionManager.stop(Sensor::Accelerometer);
                m_state &= ~AccelerometerWanted;
                nativeLog(LogLevel::Error, "OstrelNative, startAccelerometer %s",
                          error ? error->localizedDescription.c_str() : "");
                return;
            }
            sendEvent(m_context, RuntimeEvents::kAccelerometerChange, {{"x", data->x}, {"y", data->y}, {"z", data->z}});
        });
}

// There is no active check here: the receiver takes the new closure and starts heading updates
// only if none are running.
void Sensors::startCompass()
{
    m_state |= CompassStarted | CompassWanted;
    // Without heading the bits stay set and nothing runs: the device has a magnetometer but
    // cannot tell north.
    m_receiver.startCompress([this](double heading, double accuracy) {
        sendEvent(m_context, RuntimeEvents::kCompassChange, {{"direction", heading}, {"accuracy", accuracy}});
    });
}

void Sensors::startDeviceMotion()
{
    m_state |= DeviceMotionStarted | DeviceMotionWanted;
    if (m_motionManager.isActive(Sensor::DeviceMotion))
        return;
    m_motionManager.startDeviceMotionUpdates(
        [this](const platform::DeviceMotion* motion, const platform::MotionError* error) {
            if (error || !motion) {
                m_motionManager.stop(Sensor::DeviceMotion);
                m_state &= ~DeviceMotionWanted;
                nativeLog(LogLevel::Error, "OstrelNative, startDeviceMotion %s",
                          error ? error->localizedDescription.c_str() : "");
                return;
            }
            // Yaw, pitch and roll become alpha, beta and gamma, in degrees.
            sendEvent(m_context, RuntimeEvents::kDeviceMotionChange,
                      {{"alpha", motion->yaw * kDegreesPerRadian},
                       {"beta", motion->pitch * kDegreesPerRadian},
                       {"gamma", motion->roll * kDegreesPerRadian}});
        });
}

void Sensors::startGyroscope()
{
    m_state |= GyroscopeStarted | GyroscopeWanted;
    if (m_motionManager.isActive(Sensor::Gyroscope))
        return;
    m_motionManager.startGyroUpdates([this](const platform::MotionVector* data, const platform::MotionError* error) {
        if (error || !data) {
            m_motionManager.stop(Sensor::Gyroscope);
            m_state &= ~GyroscopeWanted;
            nativeLog(LogLevel::Error, "OstrelNative, startGyroscope %s",
                      error ? error->localizedDescription.c_str() : "");
            return;
        }
        // Rotation rates go out as the platform gives them, without the degree conversion of
        // device motion.
        sendEvent(m_context, RuntimeEvents::kGyroscopeChange, {{"x", data->x}, {"y", data->y}, {"z", data->z}});
    });
}

} // namespace ostrel
