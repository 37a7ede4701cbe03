/*
 * Checks whom the notification center calls, in what order and on which thread, and which
 * notifications the Application posts as its state changes. Tests register through observe(),
 * which keeps each token so that TearDown() can remove the observer from the shared center.
 * Lifecycle tests collect names and states in a Recorder and compare both lists with the expected
 * steps. Callbacks run inside post(), so results can be checked as soon as it returns.
 */
#include "platform/app/Application.h"
#include "platform/app/NotificationCenter.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ostrel::platform;

namespace {

// Both lists grow by one in the same callback, so names[i] and states[i] describe the same
// notification until a test clears one of them.
struct Recorder {
    std::vector<std::string> names;
    std::vector<Application::State> states;
};

class AppNotificationTest : public ::testing::Test {
protected:
    void SetUp() override { Application::shared().resetForTesting(); }
    void TearDown() override
    {
        // Callbacks capture locals of the test body by reference, and those are gone by now, so
        // the observers are removed before anything else can post. A token the test already
        // removed itself is passed to removeObserver() a second time here.
        for (auto token : m_tokens)
            center().removeObserver(token);
        Application::shared().resetForTesting();
    }
    NotificationCenter& center() { return NotificationCenter::defaultCenter(); }
    NotificationCenter::Token observe(const std::string& name, const void* object, NotificationCenter::Callback cb)
    {
        auto token = center().addObserver(name, object, std::move(cb));
        m_tokens.push_back(token);
        return token;
    }
    // Records every application notification with the state seen while it is delivered.
    void recordLifecycle(Recorder& recorder)
    {
        for (const auto* name :
             {&Application::DidBecomeActiveNotification, &Application::WillResignActiveNotification,
              &Application::DidEnterBackgroundNotification, &Application::WillEnterForegroundNotification}) {
            // The state is read inside the callback, because it may have moved on by the time the
            // test looks. The recorder is captured by reference and has to outlive further posts.
            observe(*name, &Application::shared(), [&recorder](const Notification& n) {
                recorder.names.push_back(n.name);
                recorder.states.push_back(Application::shared().state());
            });
        }
    }

    std::vector<NotificationCenter::Token> m_tokens;
};

TEST_F(AppNotificationTest, MemoryWarningReachesObserverUntilRemoved)
{
    int calls = 0;
    const void* sender = nullptr;
    auto token = observe(Application::DidReceiveMemoryWarningNotification, nullptr, [&](const Notification& n) {
        ++calls;
        sender = n.object;
    });
    Application::shared().postMemoryWarningForTesting();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sender, &Application::shared());

    center().removeObserver(token);
    Application::shared().postMemoryWarningForTesting();
    EXPECT_EQ(calls, 1);
}

TEST_F(AppNotificationTest, NameObjectFilterAndUserInfo)
{
    // The values are never used; the two addresses only serve to tell one sender from another.
    int a = 0, b = 0;
    std::vector<std::string> seen;
    observe("Thing", &a, [&](const Notification& n) { seen.push_back("filtered:" + n.userInfo.at("k")); });
    observe("Thing", nullptr, [&](const Notification& n) { seen.push_back("any:" + n.userInfo.at("k")); });
    observe("", nullptr, [&](const Notification& n) { seen.push_back("all:" + n.name); });

    // Sent by &b, so the observer filtered on &a is skipped and just "any:1" and "all:Thing" are
    // added. The next post comes from &a and reaches all three, in the order they were registered.
    center().post("Thing", &b, {{"k", "1"}});
    center().post("Thing", &a, {{"k", "2"}});
    // Carries no user info. Only the catch-all observer hears it, and that one doesn't look up
    // "k".
    center().post("Other", nullptr);
    std::vector<std::string> expected {"any:1", "all:Thing", "filtered:2", "any:2", "all:Thing", "all:Other"};
    EXPECT_EQ(seen, expected);
}

TEST_F(AppNotificationTest, ObserversMayRemoveThemselvesAndOthersDuringDelivery)
{
    std::vector<std::string> seen;
    // Captured by reference because a token is known only once observe() has returned; the
    // callback reads both later, when "Ping" is posted.
    NotificationCenter::Token self = 0, victim = 0;
    self = observe("Ping", nullptr, [&](const Notification&) {
        seen.push_back("self");
        center().removeObserver(self);
        center().removeObserver(victim);
        // Added during delivery: hears only later posts.
        observe("Ping", nullptr, [&](const Notification&) { seen.push_back("late"); });
    });
    victim = observe("Ping", nullptr, [&](const Notification&) { seen.push_back("victim"); });

    // The first observer removes itself and the victim, which is next in line and must not hear
    // even the post already under way.
    center().post("Ping");
    EXPECT_EQ(seen, std::vector<std::string> {"self"});
    // Only "late" is left to answer. With the first observer gone, no second "late" gets added.
    center().post("Ping");
    EXPECT_EQ(seen, (std::vector<std::string> {"self", "late"}));
}

TEST_F(AppNotificationTest, DeliveryIsSynchronousOnThePostingThread)
{
    std::thread::id deliveredOn;
    observe("FromWorker", nullptr, [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        center().post("FromWorker");
        EXPECT_EQ(deliveredOn, workerId); // already delivered when post returns
    });
    // Joining first makes it sound to read workerId from the main thread.
    worker.join();
    EXPECT_NE(workerId, std::this_thread::get_id());
}

TEST_F(AppNotificationTest, LifecycleStepsPostInOrderWithTheStateOfThePhone)
{
    Recorder r;
    recordLifecycle(r);
    auto& app = Application::shared();
    using S = Application::State;

    // One jump from Active to Background posts two notifications: WillResignActive still sees
    // Active, and DidEnterBackground already sees Background. The jump back gives the other two,
    // seen in Background and then Active.
    app.setStateForTesting(S::Background);
    EXPECT_EQ(app.state(), S::Background);
    app.setStateForTesting(S::Active);
    EXPECT_EQ(app.state(), S::Active);
    // "will" notifications see the old state, "did" ones the new.
    std::vector<std::string> names {Application::WillResignActiveNotification,
                                    Application::DidEnterBackgroundNotification,
                                    Application::WillEnterForegroundNotification,
                                    Application::DidBecomeActiveNotification};
    EXPECT_EQ(r.names, names);
    EXPECT_EQ(r.states, (std::vector<S> {S::Active, S::Background, S::Background, S::Active}));

    // Steps that do not apply post nothing.
    r.names.clear();
    app.becomeActive();
    app.enterForeground();
    EXPECT_TRUE(r.names.empty());
    // Active to Inactive is the single step of resigning active. Asking for Inactive again changes
    // nothing, so the list still has one name.
    app.setStateForTesting(S::Inactive);
    app.setStateForTesting(S::Inactive);
    EXPECT_EQ(r.names, std::vector<std::string> {Application::WillResignActiveNotification});
    EXPECT_EQ(app.state(), S::Inactive);
}

TEST_F(AppNotificationTest, OrientationChangePostsStatusBarFrameNotification)
{
    int calls = 0;
    observe(Application::DidChangeStatusBarFrameNotification, nullptr, [&](const Notification&) { ++calls; });
    auto& app = Application::shared();
    // Portrait is already the orientation after the reset, so setting it posts nothing; only a
    // real change is announced.
    app.setStatusBarOrientationForTesting(Application::Orientation::Portrait);
    EXPECT_EQ(calls, 0);
    app.setStatusBarOrientationForTesting(Application::Orientation::LandscapeLeft);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(app.statusBarOrientation(), Application::Orientation::LandscapeLeft);
}

} // namespace
