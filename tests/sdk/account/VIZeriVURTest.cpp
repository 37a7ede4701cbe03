/*
 * Drives the account facade against a scripted channel and checks what comes out: delegate calls,
 * toasts, log lines and calls recorded by the aggregation SDK. A request goes from the facade to
 * the aggregation SDK and on to the channel, and the outcome returns as a notification that the
 * facade handles. Outcomes can arrive inside the call, on a later loop turn or when released, so a
 * test scripts the outcome before the request and then runs the loop as needed. The log is part of
 * the contract here: tests count its lines and check that secrets stay out of it.
 */
#include "tests/sdk/account/AccountFixture.h"

#include "platform/app/NotificationCenter.h"
#include "platform/ui/ViewController.h"
#include "sdk/account/VIZeriVURInit.h"
#include "sdk/account/values/AccountLog.h"

#include <thread>

namespace ostrel::test {
namespace {

using Event = ScriptedChannelAdapter::Event;
using Outcome = ScriptedChannelAdapter::Outcome;
using Timing = ScriptedChannelAdapter::Timing;

class VIZeriVURTest : public AccountFixture {
protected:
    void init(const std::shared_ptr<VIZeriVURDelegate>& delegate)
    {
        VIZeriVURInitConfigure config;
        config.setAppId("1001");
        config.setAppKey("0123456789ABCDEF0123456789ABCDEF");
        facade()->initWithConfig(config, delegate);
    }
    // Posts a login result straight to the notification center with the aggregation SDK as sender,
    // so no channel login has to run. The error and msg arguments overwrite entries of the same
    // name in extra.
    void postLogin(int error, const std::string& msg, platform::UserInfo extra = {})
    {
        extra["error"] = std::to_string(error);
        extra["msg"] = msg;
        platform::NotificationCenter::defaultCenter().post(platform::RelvoSDK::LoginNotification, &relvo(), extra);
    }
};

// The two first calls may overlap, so creation itself is exercised. The join comes before the
// comparison because fromThread is written on the other thread.
TEST_F(VIZeriVURTest, OneSingletonForEveryCaller)
{
    std::shared_ptr<VIZeriVUR> fromThread;
    std::thread other([&] { fromThread = VIZeriVUR::shareInstance(); });
    auto here = VIZeriVUR::shareInstance();
    other.join();
    EXPECT_EQ(here, fromThread);
    EXPECT_EQ(here, VIZeriVUR::shareInstance());
}

// One table row: the code the channel reports for its start-up, and whether the report comes
// during the init call or on a later turn.
struct InitCase {
    int error;
    Timing timing;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of InitCase
// to describe a failing row.
void PrintTo(const InitCase& c, std::ostream* out)
{
    *out << "error " << c.error << (c.timing == Timing::InsideCall ? " inside the call" : " on a later turn");
}

class VIZeriVURInitTableTest : public VIZeriVURTest, public ::testing::WithParamInterface<InitCase> { };

// The code selects one of three paths. 0 is success; -2 down to -100, apart from -21, tells
// neither the delegate nor the user; the remaining codes, here -21 and -1, are failures with a
// delegate call and a toast.
TEST_P(VIZeriVURInitTableTest, InitNotificationReachesTheDelegateByItsCode)
{
    const InitCase& c = GetParam();
    // Success rows pass through fail() as well, with error 0; the code decides the outcome, not
    // the helper's name.
    channel().setOutcome(Event::Init, Outcome::fail(c.error, "渠道参数错误", c.timing));
    auto delegate = std::make_shared<RecordingAccountDelegate>();
    init(delegate);
    // An InsideCall result has already arrived during init(), while a NextTurn result needs the
    // loop to run.
    m_loop.runOnce();
    m_loop.runOnce();

    // This line appears once for failing codes too, so it shows that the notification was
    // received, not that start-up succeeded.
    EXPECT_EQ(logged("渠道初始化成功1222"), 1u) << allLines();
    if (c.error == 0) {
        ASSERT_EQ(delegate->calls.size(), 1u);
        EXPECT_EQ(delegate->calls[0].operation, "onInitSuccess:");
        EXPECT_EQ(delegate->calls[0].result, AccountDictionary::make({{"code", "1"}, {"msg", "初始化成功"}}));
        EXPECT_TRUE(m_appDelegate->toasts().empty());
        EXPECT_FALSE(facade()->pendingInitialiser()) << "handled: the facade lets go of the initialiser";
    } else if (c.error <= -2 && c.error >= -100 && c.error != -21) {
        EXPECT_TRUE(delegate->calls.empty());
        EXPECT_TRUE(m_appDelegate->toasts().empty());
        EXPECT_EQ(logged("渠道初始化失败"), 0u);
    } else {
        ASSERT_EQ(delegate->calls.size(), 1u);
        EXPECT_EQ(delegate->calls[0].operation, "onInitFailure:");
        // The code is "1" here as on success, so the operation and msg tell the two apart. The
        // delegate gets a fixed text, while the channel's own message goes to the toast.
        EXPECT_EQ(delegate->calls[0].result, AccountDictionary::make({{"code", "1"}, {"msg", "初始化失败"}}));
        EXPECT_EQ(m_appDelegate->toasts(), std::vector<std::string> {"渠道参数错误"});
        EXPECT_EQ(logged("渠道初始化失败"), 1u);
    }
}

// The rows cover both ends of the silent range, -2 and -100, the exception -21 inside it and -1
// just outside.
INSTANTIATE_TEST_SUITE_P(Codes, VIZeriVURInitTableTest,
                         ::testing::Values(InitCase {0, Timing::InsideCall}, InitCase {0, Timing::NextTurn},
                                           InitCase {-2, Timing::InsideCall}, InitCase {-3, Timing::NextTurn},
                                           InitCase {-4, Timing::NextTurn}, InitCase {-5, Timing::NextTurn},
                                           InitCase {-10, Timing::NextTurn}, InitCase {-20, Timing::NextTurn},
                                           InitCase {-100, Timing::InsideCall}, InitCase {-21, Timing::InsideCall},
                                           InitCase {-21, Timing::NextTurn}, InitCase {-1, Timing::NextTurn}),
                         [](const ::testing::TestParamInfo<InitCase>& info) {
                             // Test names may not contain a minus sign, so -21 inside the call
                             // becomes "minus21_inside". The timing suffix is needed because 0 and
                             // -21 each occur twice and names must be unique.
                             std::string code = info.param.error < 0 ? "minus" + std::to_string(-info.param.error)
                                                                     : std::to_string(info.param.error);
                             return code + (info.param.timing == Timing::InsideCall ? "_inside" : "_later");
                         });

TEST_F(VIZeriVURTest, InitStartsTheAggregationSdkWithTheBundlesProductKeyAndCode)
{
    // Written before init, which passes productKey and productCode on to the aggregation SDK.
    writeGameInfo("<key>productKey</key><string>pk-0123-secret</string>"
                  "<key>productCode</key><string>PC-77</string><key>vtGameId</key><string>9</string>");
    init(std::make_shared<RecordingAccountDelegate>());
    ASSERT_TRUE(relvo().lastInitConfig());
    EXPECT_EQ(relvo().lastInitConfig()->productKey, "pk-0123-secret");
    EXPECT_EQ(relvo().lastInitConfig()->productCode, "PC-77");
    EXPECT_EQ(logged("productCode:PC-77"), 1u);
    EXPECT_EQ(allLines().find("pk-0123-secret"), std::string::npos) << "the product key is never logged";
    EXPECT_EQ(allLines().find("0123456789ABCDEF0123456789ABCDEF"), std::string::npos) << "nor the app key";
    EXPECT_EQ(logged(framed("RelvoSDK开始初始化")), 1u);
    EXPECT_EQ(logged(framed("RelvoSDK初始化成功")), 1u);
}

TEST_F(VIZeriVURTest, WithoutGameInfoTheAggregationSdkStartsWithUnsetValues)
{
    // The refusal code is logged right after the framed failure line. The SDK still records the
    // configuration it was given, so its unset values can be checked.
    relvo().setReturnCodeForTesting(platform::RelvoSDK::Call::Init, -10);
    init(std::make_shared<RecordingAccountDelegate>());
    ASSERT_TRUE(relvo().lastInitConfig());
    EXPECT_FALSE(relvo().lastInitConfig()->productKey);
    EXPECT_FALSE(relvo().lastInitConfig()->productCode);
    EXPECT_EQ(logged("productCode:(null)"), 1u);
    EXPECT_EQ(logged(framed("RelvoSDK初始化失败") + "-10"), 1u);
}

TEST_F(VIZeriVURTest, TheInitialiserWaitsForALateNotificationAndALoggedCodeIsNoOutcome)
{
    // The notification is held back until releaseHeld(), so the loop turns below pass without an
    // outcome.
    channel().setOutcome(Event::Init, Outcome::fail(-2, "offline", Timing::WhenReleased));
    auto delegate = std::make_shared<RecordingAccountDelegate>();
    init(delegate);
    for (int i = 0; i < 3; ++i)
        m_loop.runOnce();
    ASSERT_TRUE(facade()->pendingInitialiser()) << "owned until its notification is handled";
    EXPECT_EQ(channel().releaseHeld(), 1u);
    EXPECT_TRUE(delegate->calls.empty());
    // Code -2 is logged but settles nothing: the initialiser stays registered, which is why the
    // later 0 still reaches the delegate.
    EXPECT_EQ(logged("网络连接错误"), 1u);

    // The channel finishes its start-up after all.
    channel().post(Event::Init, 0, "ok");
    ASSERT_EQ(delegate->calls.size(), 1u);
    EXPECT_EQ(delegate->calls[0].operation, "onInitSuccess:");
    EXPECT_FALSE(facade()->pendingInitialiser());
    // The initialiser was let go after the first success, so this repeat finds nothing waiting to
    // handle it.
    channel().post(Event::Init, 0, "ok");
    EXPECT_EQ(delegate->calls.size(), 1u) << "one start-up, one result";
}

TEST_F(VIZeriVURTest, AReleasedDelegateHearsNothing)
{
    // NextTurn matters: it leaves room to release the delegate between the request and its result.
    channel().setOutcome(Event::Init, Outcome::fail(-21, "bad product", Timing::NextTurn));
    auto delegate = std::make_shared<RecordingAccountDelegate>();
    std::weak_ptr<RecordingAccountDelegate> weak = delegate;
    init(delegate);
    delegate.reset();
    EXPECT_TRUE(weak.expired()) << "the SDK does not keep its delegate alive";
    m_loop.runOnce();
    EXPECT_EQ(logged("渠道初始化失败"), 1u) << "the notification was handled, for nobody";
    EXPECT_EQ(m_appDelegate->toasts(), std::vector<std::string> {"bad product"});
}

TEST_F(VIZeriVURTest, RegistrationsAreKeptOncePerNotification)
{
    auto& center = platform::NotificationCenter::defaultCenter();
    std::size_t before = center.observerCount();
    // An outcome that never comes keeps the initialiser waiting, so its registration is part of
    // the count below.
    channel().setOutcome(Event::Init, Outcome::never());
    auto delegate = std::make_shared<RecordingAccountDelegate>();
    for (int i = 0; i < 3; ++i)
        init(delegate);
    // Login and logout once each, and the one initialiser still waiting; the aggregation
    // stand-in observes its adapter's four notifications once.
    constexpr std::size_t kAdapterObservations = 4;
    // If the three init calls each kept their own login, logout and initialiser registrations, the
    // total would be before + 9 + 4 instead of before + 3 + 4.
    EXPECT_EQ(center.observerCount(), before + 3 + kAdapterObservations);

    // The channel's start-up never ends, so the login waits in the aggregation SDK; its
    // refusal is the aggregation SDK's own.
    facade()->logonWithController(nullptr, false, delegate);
    postLogin(-3, "校验失败");
    EXPECT_EQ(logged("调用了1次"), 1u);
    EXPECT_EQ(logged("渠道登录失败"), 1u) << "one notification, one handler run";
    EXPECT_EQ(m_appDelegate->toasts(), std::vector<std::string> {"校验失败"});

    // Dropping the singleton takes its three registrations with it; the four of the adapter belong
    // to the aggregation SDK and remain.
    VIZeriVUR::resetForTesting();
    EXPECT_EQ(center.observerCount(), before + kAdapterObservations) << "the registrations live with the singleton";
}

TEST_F(VIZeriVURTest, TheLoginRequestSetsItsStateAndAsksTheAggregationSdk)
{
    auto delegate = std::make_shared<RecordingAccountDelegate>();
    auto controller = std::make_shared<platform::ViewController>();
    // Set to true first, so that the false expected below can come only from the login request.
    facade()->setIsSwitchAccount(true);
    facade()->logonWithController(controller, true, delegate);
    EXPECT_TRUE(facade()->isLogin());
    EXPECT_FALSE(facade()->isSwitchAccount());
    // The login request alone supplies the delegate and the controller; init was not called in
    // this test.
    EXPECT_EQ(facade()->delegate(), delegate);
    EXPECT_EQ(facade()->viewController(), controller);
    EXPECT_EQ(relvo().callCount(platform::RelvoSDK::Call::Login), 1);
    EXPECT_EQ(logged(framed("RelvoSDK开始拉起登录")), 1u);
    EXPECT_EQ(logged(framed("RelvoSDK拉起登录成功")), 1u);

    // A nonzero return code is a refusal to open the login and is logged with its number, here
    // -20.
    relvo().setReturnCodeForTesting(platform::RelvoSDK::Call::Login, -20);
    facade()->logonWithController(controller, false, delegate);
    EXPECT_EQ(logged(framed("RelvoSDK拉起登录失败") + "-20"), 1u);
}

// Each login request permits one login notification to be handled. The call count in the log shows
// it: 1 for the notification that was asked for, 0 for one that was not.
TEST_F(VIZeriVURTest, OnlyAskedForLoginNotificationsAreHandled)
{
    init(std::make_shared<RecordingAccountDelegate>());
    m_loop.runOnce();

    postLogin(-3, "unasked");
    EXPECT_EQ(logged("调用了0次"), 1u);
    EXPECT_EQ(logged("调用了1次"), 0u);
    EXPECT_TRUE(m_appDelegate->toasts().empty()) << "an unasked notification is not handled";

    // Keeps the channel from posting a login result of its own, which could use up the request
    // before "first" arrives.
    channel().setOutcome(Event::Login, Outcome::never());
    facade()->logonWithController(nullptr, false, std::make_shared<RecordingAccountDelegate>());
    postLogin(-3, "first");
    postLogin(-3, "second");
    EXPECT_EQ(logged("调用了1次"), 1u);
    // The two lines are the notification before any request and "second", which came after "first"
    // had used up the request.
    EXPECT_EQ(logged("调用了0次"), 2u);
    EXPECT_EQ(m_appDelegate->toasts(), std::vector<std::string> {"first"});
    // The login request had set this flag; the refused login clears it again.
    EXPECT_FALSE(facade()->isLogin());
}

TEST_F(VIZeriVURTest, AFailedChannelLoginLogsWithoutItsSecrets)
{
    init(std::make_shared<RecordingAccountDelegate>());
    channel().setOutcome(Event::Login, Outcome::never());
    facade()->logonWithController(nullptr, false, std::make_shared<RecordingAccountDelegate>());
    // The extra entries stand for what a channel may attach to its result; the handler logs the
    // whole dictionary, so they reach the log formatting.
    postLogin(-1, "denied", {{"token", "tok-ABCDEF"}, {"cardId", "110101199001011234"}});

    // The heading has 26 stars before the text and 25 after it, and the opening brace of the
    // logged dictionary follows on the same line.
    std::string expected = std::string(26, '*') + "渠道登录失败" + std::string(25, '*') + "{";
    EXPECT_EQ(logged(expected), 1u) << allLines();
    std::string all = allLines();
    EXPECT_EQ(all.find("tok-ABCDEF"), std::string::npos) << all;
    EXPECT_EQ(all.find("110101199001011234"), std::string::npos) << all;
    // The value is replaced by its length in bytes, so the log still shows that the field was
    // present.
    EXPECT_NE(all.find("cardId = (18 bytes)"), std::string::npos) << all;
    EXPECT_EQ(m_appDelegate->toasts(), std::vector<std::string> {"denied"});
}

TEST_F(VIZeriVURTest, AChannelLoginFillsTheAggregationUser)
{
    writeGameInfo("<key>vtGameId</key><string>31</string><key>productCode</key><string>PC-9</string>");
    channel().setChannelCode(std::to_string(5));
    channel().setUser("u-7", "Nick", "chan-token");
    init(std::make_shared<RecordingAccountDelegate>());
    // Asked for before the channel has finished starting, so the login waits in the aggregation
    // SDK until the start-up result arrives.
    facade()->logonWithController(nullptr, false, std::make_shared<RecordingAccountDelegate>());
    // The channel's start-up, then its login, each on a turn of its own.
    m_loop.runOnce();
    m_loop.runOnce();

    EXPECT_EQ(channel().logins(), 1);
    EXPECT_EQ(logged(framed("渠道登录成功")), 1u);
    EXPECT_EQ(facade()->uid1(), "u-7");
    EXPECT_EQ(facade()->username1(), "Nick");
    EXPECT_EQ(facade()->usertoken1(), "chan-token");
    EXPECT_EQ(facade()->channelID(), "5");
    // Built from "RV" and the channel code, so code "5" gives "RV5". The next two values come from
    // the game info written above.
    EXPECT_EQ(facade()->thirdType1(), "RV5");
    EXPECT_EQ(facade()->vtGameId1(), "31");
    EXPECT_EQ(facade()->productCode1(), "PC-9");
}

TEST_F(VIZeriVURTest, ForwardsReachTheAggregationSdkUnchanged)
{
    auto& app = platform::Application::shared();
    // The return code is 0 here and 3 further down, so the openURL results show that the
    // aggregation SDK's answer is passed back as it is.
    relvo().setReturnCodeForTesting(platform::RelvoSDK::Call::Forward, 0);
    EXPECT_EQ(facade()->openURL("corvanepay://result?x=1", app), 0);
    EXPECT_EQ(facade()->openURL("a://b", app, {{"source", "com.pay"}}), 0);
    facade()->applicationDidEnterBackground(app);
    facade()->applicationWillTerminate(app);
    EXPECT_TRUE(facade()->applicationContinueUserActivity(app, "browsing", {}))
        << "true whatever the aggregation SDK answers";

    relvo().setReturnCodeForTesting(platform::RelvoSDK::Call::Forward, 3);
    EXPECT_EQ(facade()->openURL("x://y", "com.src", app, "ann"), 3);

    const auto& forwards = relvo().forwards();
    // Six calls in order: two openURL, background, terminate, user activity, and the openURL with
    // a source and annotation. The application object is not among the recorded arguments, and an
    // option is recorded as "source=com.pay".
    ASSERT_EQ(forwards.size(), 6u);
    EXPECT_EQ(forwards[0].operation, "openURL:application:");
    EXPECT_EQ(forwards[0].arguments, std::vector<std::string> {"corvanepay://result?x=1"});
    EXPECT_EQ(forwards[1].arguments, (std::vector<std::string> {"a://b", "source=com.pay"}));
    EXPECT_EQ(forwards[2].operation, "applicationDidEnterBackground:");
    EXPECT_EQ(forwards[3].operation, "applicationWillTerminate:");
    EXPECT_EQ(forwards[4].operation, "application:continueUserActivity:restorationHandler:");
    EXPECT_EQ(forwards[5].arguments, (std::vector<std::string> {"x://y", "com.src", "ann"}));
}

TEST_F(VIZeriVURTest, OrientationsAreTheChannelsOnlyForTwoChannels)
{
    struct Case {
        int channelType;
        unsigned expected;
    };
    init(std::make_shared<RecordingAccountDelegate>());
    channel().setOrientationMask(24);
    // Types 39 and 1803 get the channel's mask, 24; the others get the fixed 30 even though the
    // channel offers 24.
    for (const Case& c : {Case {39, 24}, Case {1803, 24}, Case {5, 30}, Case {9999, 30}, Case {0, 30}}) {
        channel().setChannelCode(std::to_string(c.channelType));
        // Taken anew for each case because the list keeps growing; exactly one further entry is
        // expected per query.
        std::size_t asked = relvo().forwards().size();
        EXPECT_EQ(facade()->applicationSupportedInterfaceOrientationsForWindow(platform::Application::shared(),
                                                                               m_appDelegate->window()),
                  c.expected)
            << "channel " << c.channelType;
        EXPECT_EQ(relvo().forwards().size(), asked + 1) << "the aggregation SDK is always asked";
    }
}

TEST_F(VIZeriVURTest, ABaseAddressOutsideTlsAndLoopbackIsRefused)
{
    AccountSettings settings;
    settings.apiBaseUrl = "http://api.example.com";
    settings.webBaseUrl = "https://web.example.com";
    settings.signingKey = "sk-very-secret";
    facade()->setSettings(settings);
    // The two addresses are judged separately: plain http to a remote host leaves this one unset,
    // while the https web address is kept.
    EXPECT_FALSE(facade()->apiBaseUrl());
    EXPECT_EQ(facade()->webBaseUrl(), "https://web.example.com");
    EXPECT_EQ(logged(":ERROR:"), 1u) << allLines();
    // The error line names the refused address, so a wrong setting can be found from the log.
    EXPECT_EQ(logged("http://api.example.com"), 1u);
    EXPECT_EQ(allLines().find("sk-very-secret"), std::string::npos);
    EXPECT_EQ(facade()->settings().signingKey, "sk-very-secret") << "kept for the signed requests";

    settings.apiBaseUrl = "http://127.0.0.1:8080";
    facade()->setSettings(settings);
    EXPECT_EQ(facade()->apiBaseUrl(), "http://127.0.0.1:8080");
    // The log accumulates, so a count still at 1 means that the loopback address, though plain
    // http, raised no new error.
    EXPECT_EQ(logged(":ERROR:"), 1u);
}

} // namespace
} // namespace ostrel::test
