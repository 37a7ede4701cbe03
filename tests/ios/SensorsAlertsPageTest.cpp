/*
 * Runs a page in a started player and checks two paths between page script and platform: sensor
 * readings that arrive as event texts, and alert() calls that become dialogs on the view
 * controller showing the game. The served page stores each event text in an array, which a test
 * reads back and empties. Readings are fed in through the testing hooks of the motion and location
 * managers, and dialogs are inspected and tapped through the test driver. The alert queue is
 * shared, so a test must leave it empty for the next one.
 */
#include "platform/sensors/LocationManager.h"
#include "platform/sensors/MotionManager.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AlertQueue.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "runtime/core/sensors/Sensors.h"
#include "runtime/ios/OstrelRTRootView.h"
#include "tests/ios/PageFixture.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

#include <string>

using namespace ostrel;
using platform::MotionManager;
using Sensor = platform::MotionManager::Sensor;

namespace {

// The page keeps every runtime event text it is sent.
const char* kPage = "<html><body><script>var events = [];"
                    "window.RTGlobalEvent = function (text) { events.push(text); };</script></body></html>";

class SensorsAlertsPageTest : public test::PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        // These switches are static, so they outlast the test until TearDown turns them back.
        for (Sensor s : {Sensor::Accelerometer, Sensor::Magnetometer, Sensor::DeviceMotion, Sensor::Gyroscope})
            MotionManager::setAvailableForTesting(s, true);
        platform::LocationManager::setHeadingAvailableForTesting(true);
        serve("/index.html", kPage, "text/html");
        std::shared_ptr<OstrelNativePlayer_ios> player = startPlayer({{"Entry", m_server.url("/index.html")}});
        // Dialogs are presented from the controller of the window that shows the game.
        m_window = platform::Window::create();
        m_window->setRootViewController(m_host);
        // Placing the root view under the host's view is what makes the player report m_host as
        // its controller, as the next line confirms.
        m_host->view()->addSubview(player->rtRootView());
        ASSERT_EQ(player->getViewController(), m_host);
        ASSERT_TRUE(stepUntil([&] { return hostCalls("@onState", "starting") > 0; }));
    }
    void TearDown() override
    {
        PageFixture::TearDown();
        MotionManager::resetForTesting();
        platform::LocationManager::setHeadingAvailableForTesting(false);
    }

    // m_player is locked without a check, so this and controller() may be called only while the
    // player is alive.
    Sensors& sensors() { return *dynamic_cast<Sensors*>(m_player.lock()->getContext()->sensors()); }
    // The events the page got so far, then forgets them.
    std::string takeEvents()
    {
        // A step first, so that events still queued reach the page before it is read.
        m_loop.step();
        // Reading and clearing happen in one script, so no event can fall between them. The last
        // expression, e, is the value returned.
        return page("var e = JSON.stringify(events); events = []; e");
    }
    std::shared_ptr<platform::ViewController> controller() { return m_player.lock()->getViewController(); }

    std::shared_ptr<platform::ViewController> m_host = std::make_shared<platform::ViewController>();
    std::shared_ptr<platform::Window> m_window;
};

TEST_F(SensorsAlertsPageTest, ReadingsReachPageScriptAsRuntimeEvents)
{
    // The closing 1 comes back only if none of the calls throws, including the repeated start of
    // sensor 1 and the stop of 0. The repeat must not double the events either: each kind appears
    // once below.
    EXPECT_EQ(page("ostrel_native.startSensor(1, 1); ostrel_native.startSensor(1, 1);"
                   "ostrel_native.startSensor(2, 3); ostrel_native.startSensor(3, 2);"
                   "ostrel_native.startSensor(4, 1); ostrel_native.startSensor(5, 1); ostrel_native.stopSensor(0); 1"),
              "1");
    MotionManager& motion = sensors().motionManager();
    motion.feedVectorForTesting(Sensor::Accelerometer, {0, 0, -1});
    // The angle is fed in radians and reported in degrees: pi becomes an alpha of 180.0.
    motion.feedMotionForTesting({3.141592653589793, 0, 0});
    motion.feedVectorForTesting(Sensor::Gyroscope, {0.5, 0, 0});
    // Fed last but expected first in the list, so the events do not simply follow the order of
    // feeding.
    sensors().receiver().locationManager().feedHeadingForTesting({0, 270, 10});
    EXPECT_EQ(takeEvents(),
              R"(["{\"cmd\": \"CompassChange\",\"data\":{\"direction\":270.0,\"accuracy\":10.0}}",)"
              R"("{\"cmd\": \"AccelerometerChange\",\"data\":{\"x\":0.0,\"y\":0.0,\"z\":-1.0}}",)"
              R"("{\"cmd\": \"DeviceMotionChange\",\"data\":{\"alpha\":180.0,\"beta\":0.0,\"gamma\":0.0}}",)"
              R"("{\"cmd\": \"GyroscopeChange\",\"data\":{\"x\":0.5,\"y\":0.0,\"z\":0.0}}"])");

    // A stopped sensor stays stopped through the player's pause and resume; the others resume.
    page("ostrel_native.stopSensor(3)");
    m_player.lock()->pause();
    m_player.lock()->resume();
    // Sensor 3 is the device motion stopped above, so this reading must leave no event; only the
    // gyroscope's follows.
    motion.feedMotionForTesting({1, 1, 1});
    motion.feedVectorForTesting(Sensor::Gyroscope, {1, 0, 0});
    EXPECT_EQ(takeEvents(), R"(["{\"cmd\": \"GyroscopeChange\",\"data\":{\"x\":1.0,\"y\":0.0,\"z\":0.0}}"])");
    EXPECT_DOUBLE_EQ(motion.updateInterval(Sensor::Gyroscope), 0.02);
}

TEST_F(SensorsAlertsPageTest, AlertsShowInTurnWhileTheScriptRunsOn)
{
    // alert() does not block: the script reaches its last expression while all three messages are
    // still queued. The one on screen counts towards the queue's size.
    EXPECT_EQ(page("alert('first'); alert('second'); alert('third'); 'ran on'"), "ran on");
    EXPECT_EQ(platform::AlertQueue::shared().size(), 3u);
    for (const char* message : {"first", "second", "third"}) {
        auto alerts = platform::TestDriver::shownAlerts(controller());
        ASSERT_EQ(alerts.size(), 1u) << message;
        EXPECT_EQ(alerts[0]->message(), message);
        EXPECT_EQ(alerts[0]->title(), "");
        ASSERT_EQ(alerts[0]->actions().size(), 1u);
        // Tapping the only action removes this dialog and brings up the next without a loop step,
        // so the following pass already finds it.
        EXPECT_TRUE(platform::TestDriver::tapAlertAction(controller(), "Cancel"));
    }
    EXPECT_TRUE(platform::TestDriver::shownAlerts(controller()).empty());
}

TEST_F(SensorsAlertsPageTest, AnAlertRaisedOverAnotherScreenShowsOnceItIsDismissed)
{
    auto other = std::make_shared<platform::ViewController>();
    // The host now has a presented controller, so the alert has to wait for its turn.
    ASSERT_TRUE(m_host->presentViewController(other, false));
    page("alert('after')");
    // Two turns pass to show that waiting neither drops the other screen nor puts the alert in its
    // place.
    m_loop.step(2);
    EXPECT_EQ(m_host->presentedViewController(), other);
    m_host->dismissViewControllerAnimated(false);
    m_loop.step();
    auto alerts = platform::TestDriver::shownAlerts(m_host);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "after");
}

TEST_F(SensorsAlertsPageTest, StoppingTheContextTakesTheDialogDown)
{
    page("alert('one'); alert('two')");
    ASSERT_EQ(platform::TestDriver::shownAlerts(controller()).size(), 1u);
    // Fetched before the stop, so the checks afterwards do not go through the player.
    std::shared_ptr<platform::ViewController> host = controller();
    m_player.lock()->stop(0);
    EXPECT_TRUE(platform::TestDriver::shownAlerts(host).empty());
    EXPECT_FALSE(host->lastTransitionAnimated());
    // Emptying the queue matters as much as closing the dialog: otherwise 'two' would still be
    // waiting to be shown.
    EXPECT_EQ(platform::AlertQueue::shared().size(), 0u);

    // The queue must remain usable after a stop, with no leftover state that keeps a new message
    // from showing.
    platform::AlertQueue::shared().push("fresh");
    auto alerts = platform::TestDriver::shownAlerts(host);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "fresh");
    // Clears the shared queue so that this dialog does not carry over into another test.
    platform::AlertQueue::shared().dismissAll();
}

} // namespace
