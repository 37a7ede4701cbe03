/*
 * Drives a real Sensors object with fabricated readings and errors from the platform managers, and
 * checks which events the page gets and which state bits remain. A reading is fed to a manager and
 * passes through Sensors to the context's recording core, which writes a line to the journal.
 * events() steps the loop until it is idle and then unpacks the journal, so an expectation on
 * events has to go through it. Availability flags and the log sink live outside the fixture, so
 * SetUp sets them and TearDown puts them back.
 */
#include "runtime/core/sensors/Sensors.h"

#include "platform/sensors/LocationManager.h"
#include "platform/sensors/MotionManager.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/SystemLog.h"
#include "tests/support/RecordingCore.h"
#include "tests/support/SteppedLoop.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel;
using platform::MotionManager;
using Sensor = platform::MotionManager::Sensor;

namespace {

using Lines = std::vector<std::string>;

// At namespace scope because the sink is a plain function with no fixture to reach. It outlives
// each test, so SetUp empties it.
Lines s_sensorLog;

void captureSensorLine(std::string_view line)
{
    // Copies the text, as a view does not keep its characters alive after the call.
    s_sensorLog.emplace_back(line);
}

struct PageContext final : NativeContext {
    explicit PageContext(Lines& journal) { setCoreObject(std::make_shared<test::RecordingCore>(journal)); }
};

class SensorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_sensorLog.clear();
        m_previousSink = setSystemLogSink(&captureSensorLine);
        // Set before a test body creates its Sensors; tests for missing hardware switch a flag off
        // again themselves.
        for (Sensor s : {Sensor::Accelerometer, Sensor::Magnetometer, Sensor::DeviceMotion, Sensor::Gyroscope})
            MotionManager::setAvailableForTesting(s, true);
        platform::LocationManager::setHeadingAvailableForTesting(true);
    }
    void TearDown() override
    {
        MotionManager::resetForTesting();
        platform::LocationManager::setHeadingAvailableForTesting(false);
        setSystemLogSink(m_previousSink);
    }

    // The "RTGlobalEvent" texts the page received since the last call.
    Lines events()
    {
        // Delivery may need several turns of the loop, so it runs until a turn reports nothing
        // done.
        while (loop.runOnce()) { }
        Lines texts;
        for (const std::string& line : journal) {
            rapidjson::Document message;
            // Skips the 15 characters of the prefix; what follows in the line is parsed as the
            // JSON message.
            message.Parse(line.c_str() + std::string("invokeCallback ").size());
            EXPECT_STREQ(message["functionName"].GetString(), "RTGlobalEvent");
            texts.emplace_back(message["value"].GetString());
        }
        // Emptied so that the next call sees just what arrived in between.
        journal.clear();
        return texts;
    }

    test::SteppedLoop loop;
    Lines journal;
    // Declared after the journal, which its core refers to: members are built in order and
    // destroyed in reverse, so the journal outlives the context.
    PageContext context {journal};
    SystemLogSink m_previousSink = nullptr;
};

TEST_F(SensorsTest, EachSensorsReadingsReachThePageAsTheirEvent)
{
    Sensors sensors {&context};
    for (int type = 1; type <= 4; ++type)
        sensors.start(type, 3);
    MotionManager& motion = sensors.motionManager();
    motion.feedVectorForTesting(Sensor::Accelerometer, {1, -0.5, 0.25});
    // Lying still, turned a quarter round: the page reads degrees, not radians.
    motion.feedMotionForTesting({3.141592653589793 / 2, 0, -3.141592653589793});
    motion.feedVectorForTesting(Sensor::Gyroscope, {0, 2, -1.5});
    sensors.receiver().locationManager().feedHeadingForTesting({12.5, 10, 5});
    // A true heading of 0 (or an unknown, negative one) reports the magnetic heading.
    sensors.receiver().locationManager().feedHeadingForTesting({0, 33, 4});
    sensors.receiver().locationManager().feedHeadingForTesting({-1, 34, 4});

    // The headings were fed last yet their events come first, so order holds within each manager
    // but not across the two. The motion angles show the conversion: pi/2 becomes 90 and -pi
    // becomes -180.
    EXPECT_EQ(events(),
              (Lines {
                  R"({"cmd": "CompassChange","data":{"direction":12.5,"accuracy":5.0}})",
                  R"({"cmd": "CompassChange","data":{"direction":33.0,"accuracy":4.0}})",
                  R"({"cmd": "CompassChange","data":{"direction":34.0,"accuracy":4.0}})",
                  R"({"cmd": "AccelerometerChange","data":{"x":1.0,"y":-0.5,"z":0.25}})",
                  R"({"cmd": "DeviceMotionChange","data":{"alpha":90.0,"beta":0.0,"gamma":-180.0}})",
                  R"({"cmd": "GyroscopeChange","data":{"x":0.0,"y":2.0,"z":-1.5}})",
              }));
    // Two bits for each type, one for started and one for wanted: 0x0001 and 0x0002 for type 1, up
    // to 0x0200 and 0x0400 for type 4, together 0x06DB.
    EXPECT_EQ(sensors.state(), 0x0001 | 0x0002 | 0x0008 | 0x0010 | 0x0040 | 0x0080 | 0x0200 | 0x0400);
    // Interval code 3 gives 0.2, and it reaches the magnetometer even though the compass readings
    // came from the location manager.
    EXPECT_DOUBLE_EQ(motion.updateInterval(Sensor::Magnetometer), 0.2);
}

TEST_F(SensorsTest, StartingTwiceKeepsOneStreamAndOnlySetsTheInterval)
{
    Sensors sensors {&context};
    sensors.start(1, 1);
    sensors.start(1, 2);
    EXPECT_DOUBLE_EQ(sensors.motionManager().updateInterval(Sensor::Accelerometer), 0.06);
    sensors.start(1, 1);
    // One reading must make one event; a second stream left by the repeated starts would double
    // it.
    sensors.motionManager().feedVectorForTesting(Sensor::Accelerometer, {0, 0, -1});
    EXPECT_EQ(events().size(), 1u);
    EXPECT_DOUBLE_EQ(sensors.motionManager().updateInterval(Sensor::Accelerometer), 0.02);
    EXPECT_EQ(sensors.motionManager().startCountForTesting(Sensor::Accelerometer), 1);
    for (int type : {3, 4, 3, 4})
        sensors.start(type, 1);
    EXPECT_EQ(sensors.motionManager().startCountForTesting(Sensor::DeviceMotion), 1);
    EXPECT_EQ(sensors.motionManager().startCountForTesting(Sensor::Gyroscope), 1);
}

TEST_F(SensorsTest, AStoppedSensorStaysStoppedThroughPauseAndResume)
{
    Sensors sensors {&context};
    sensors.start(3, 2);
    sensors.start(4, 1);
    sensors.stop(3);
    sensors.pauseAll();
    EXPECT_FALSE(sensors.motionManager().isActive(Sensor::Gyroscope));
    // Fed while paused, so it must be dropped and not held back for the resume.
    sensors.motionManager().feedVectorForTesting(Sensor::Gyroscope, {1, 1, 1});
    EXPECT_TRUE(events().empty());

    sensors.resumeAll();
    sensors.motionManager().feedMotionForTesting({1, 1, 1});
    sensors.motionManager().feedVectorForTesting(Sensor::Gyroscope, {1, 1, 1});
    // The device motion reading fed just before is missing here because type 3 was stopped before
    // the pause.
    EXPECT_EQ(events(), (Lines {R"({"cmd": "GyroscopeChange","data":{"x":1.0,"y":1.0,"z":1.0}})"}));
    EXPECT_FALSE(sensors.motionManager().isActive(Sensor::DeviceMotion));
    EXPECT_DOUBLE_EQ(sensors.motionManager().updateInterval(Sensor::Gyroscope), 0.02);
    // Started bits stay; only the wanted bit went.
    EXPECT_EQ(sensors.state(), 0x0040 | 0x0200 | 0x0400);
}

TEST_F(SensorsTest, ACompassPausesAndResumes)
{
    Sensors sensors {&context};
    sensors.start(2, 3);
    platform::LocationManager& location = sensors.receiver().locationManager();
    EXPECT_DOUBLE_EQ(location.headingFilter(), 1);
    sensors.pauseAll();
    location.feedHeadingForTesting({10, 10, 1});
    EXPECT_TRUE(events().empty());
    sensors.resumeAll();
    location.feedHeadingForTesting({10, 10, 1});
    EXPECT_EQ(events().size(), 1u);
    // A stop outside a pause must also clear the wish to run, or the following resume would revive
    // the compass.
    sensors.stop(2);
    sensors.resumeAll();
    location.feedHeadingForTesting({10, 10, 1});
    EXPECT_TRUE(events().empty());
}

struct ErrorCase {
    int type;
    Sensor sensor;
    // The bit the error must clear; resumeAll would otherwise start the failed sensor again.
    std::uint16_t wantedBit;
    const char* line;
};

TEST_F(SensorsTest, APlatformErrorStopsItsSensorLogsAndIsNotResumed)
{
    const ErrorCase cases[] = {
        {1, Sensor::Accelerometer, 0x0002, "OstrelNative, startAccelerometer sensor failed"},
        {3, Sensor::DeviceMotion, 0x0080, "OstrelNative, startDeviceMotion sensor failed"},
        {4, Sensor::Gyroscope, 0x0400, "OstrelNative, startGyroscope sensor failed"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case counts its own lines, so those of the case before must go.
        s_sensorLog.clear();
        Sensors sensors {&context};
        sensors.start(c.type, 1);
        sensors.motionManager().feedErrorForTesting(c.sensor, "sensor failed");
        EXPECT_TRUE(events().empty());
        EXPECT_FALSE(sensors.motionManager().isActive(c.sensor));
        EXPECT_FALSE(sensors.state() & c.wantedBit);
        int lines = 0;
        // The comparison adds 1 for a line holding both the case's text and the ERROR level, so a
        // message logged twice fails as well.
        for (const std::string& line : s_sensorLog)
            lines += line.find(c.line) != std::string::npos && line.find("ERROR") != std::string::npos;
        EXPECT_EQ(lines, 1) << ::testing::PrintToString(s_sensorLog);

        sensors.pauseAll();
        sensors.resumeAll();
        EXPECT_FALSE(sensors.motionManager().isActive(c.sensor));
    }
}

TEST_F(SensorsTest, MissingHardwareAndUnknownTypesDoNothing)
{
    Sensors sensors {&context};
    // Types run from 1 to 4, so 5 and 0 fall outside on either side, while 2 is valid but was
    // never started.
    sensors.start(5, 1);
    sensors.stop(0);
    sensors.stop(2);
    EXPECT_EQ(sensors.state(), 0);

    MotionManager::setAvailableForTesting(Sensor::Accelerometer, false);
    sensors.start(1, 1);
    EXPECT_EQ(sensors.state(), 0);
    EXPECT_FALSE(sensors.motionManager().isActive(Sensor::Accelerometer));
}

TEST_F(SensorsTest, ACompassWithoutHeadingSetsItsBitsAndStartsNothing)
{
    platform::LocationManager::setHeadingAvailableForTesting(false);
    Sensors sensors {&context};
    sensors.start(2, 3);
    // Unlike a missing accelerometer, which leaves the state at 0, a missing heading still records
    // the compass as started and wanted: 0x0018.
    EXPECT_EQ(sensors.state(), 0x0008 | 0x0010);
    EXPECT_FALSE(sensors.receiver().locationManager().isUpdatingHeading());
}

} // namespace
