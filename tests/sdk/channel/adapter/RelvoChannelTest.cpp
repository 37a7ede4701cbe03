/*
 * Drives the channel adapter the way a game would and checks what the game gets back. A call on
 * adapter() or driver->pay reaches the SDK's entry points, parts counts or captures what arrives
 * there, and the test then fires the SDK's outcome by hand through parts. The resulting
 * notification is read from driver, and the state left behind from the shared cooperater, helper
 * and ShareVale objects. A login outcome is fired only after adapter().login(), and a payment
 * outcome only after a pay call. The RelvoChannelHelpersTest cases at the end need no fixture and
 * check conversions directly.
 */
#include "sdk/channel/core/ui/SceneFactory.h"
#include "tests/sdk/channel/adapter/AdapterFixture.h"

namespace ostrel::test {
namespace {

using platform::ChannelAdapterDriver;

class RelvoChannelTest : public AdapterTest { };

TEST_F(RelvoChannelTest, InitStoresTheConfigurationStartsTheSdkAndPostsEveryTime)
{
    platform::Application& application = platform::Application::shared();
    adapter().initWithDictionary({{"channel_type", "77"}}, application, nullptr);
    adapter().initWithDictionary({{"channel_type", "77"}}, application, nullptr);
    // A repeated init is not filtered out: both calls launch the SDK, and both post their own
    // success notification, hence the two records below.
    EXPECT_EQ(parts->launches, 2);
    auto inits = driver->recordsNamed(ChannelAdapterDriver::InitNotification);
    ASSERT_EQ(inits.size(), 2u);
    // The whole map is compared, so an extra key fails the test just as a missing one does.
    EXPECT_EQ(inits[0].userInfo, (platform::UserInfo {{"error", "0"}, {"msg", "channel init success"}}));
    EXPECT_EQ(adapter().channelCode(), "77");
    EXPECT_EQ(adapter().channelName(), "Brundel_iOS");
    EXPECT_EQ(adapter().channelVersion(), "3.2");
    EXPECT_EQ(adapter().frameworkVersion(), "v1");
    EXPECT_EQ(adapter().loginCheckLevel(), 1);
    // The dictionary passed in held only channel_type, and appId answers with an empty text.
    EXPECT_EQ(adapter().appId(), "");
    // The user centre's screens can be opened from the SDK's core.
    EXPECT_TRUE(channel::SceneFactory::shared().loadView("CVSuForgetView"));
}

TEST_F(RelvoChannelTest, ASecondLoginOpensNothingUntilTheFirstSucceeds)
{
    // Both calls return 0 although only the first opens a window, so the return value does not
    // tell a caller whether anything was shown.
    EXPECT_EQ(adapter().login(), 0);
    EXPECT_EQ(adapter().login(), 0);
    EXPECT_EQ(parts->loginWindows, 1);
    // A failed attempt inside the window leaves it open: still nothing new.
    parts->loginFailed({channel::CorvaneLoginFailure::Kind::Refused, -3, "密码错误"});
    adapter().login();
    EXPECT_EQ(parts->loginWindows, 1);
    EXPECT_TRUE(driver->records().empty());
    // So are a server's refusals that carry the SDK's own codes, and a failed registration.
    for (int code : {-10, -9, -8}) {
        // These numbers also stand for a needed update (-10), a logout (-9) and a failed
        // registration (-8). The adapter has to decide by kind: with Refused, none of them may
        // post a notification or let another window open.
        parts->loginFailed({channel::CorvaneLoginFailure::Kind::Refused, code, "账号已冻结"});
        adapter().login();
    }
    // Here kind and code both name a failed registration, and the window still counts as open
    // because the person can try again in it.
    parts->loginFailed({channel::CorvaneLoginFailure::Kind::RegistrationFailed, -8, "用户名已存在"});
    adapter().login();
    EXPECT_EQ(parts->loginWindows, 1);
    EXPECT_TRUE(driver->records().empty());

    // Success ends the pending login, so the next login() is let through and the window count goes
    // from 1 to 2.
    parts->loginSuccess("1700000000", "sub-user", "sign-1", "1");
    adapter().login();
    EXPECT_EQ(parts->loginWindows, 2);
}

TEST_F(RelvoChannelTest, ObserversOfTheLoginSeeTheNewValues)
{
    adapter().login();
    // The last argument is the real-name status. With "2" the info further down reads realName
    // true and age 10.
    parts->loginSuccess("1700000000", "sub-user", "sign-1", "2");
    auto logins = driver->recordsNamed(ChannelAdapterDriver::LoginNotification);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].userInfo,
              (platform::UserInfo {
                  {"error", "0"}, {"msg", "login success"}, {"userId", "sub-user"}, {"sessionId", "sign-1"}}));
    // The ids kept with the record are already the new ones, so the adapter must store them before
    // it posts. The one user name fills both userId and userNick.
    EXPECT_EQ(logins[0].userId, "sub-user");
    EXPECT_EQ(logins[0].userNick, "sub-user");
    EXPECT_EQ(logins[0].sessionId, "sign-1");
    bool loggedIn = false;
    // The answer comes through a block, and loggedIn is read on the next line, so the block has to
    // run before isLogined returns.
    adapter().isLogined([&](bool value) { loggedIn = value; });
    EXPECT_TRUE(loggedIn);
    EXPECT_TRUE(adapter().realNameInfo().realName);
    EXPECT_EQ(adapter().realNameInfo().age, 10);

    // The verified id replaces only the user id: the nick keeps the name from the login, and the
    // extra dictionary ends up in the cooperater's userDict.
    driver->verifyLogin("verified-id", platform::ChannelObject(), {{"token", "t"}});
    EXPECT_EQ(adapter().userId(), "verified-id");
    EXPECT_EQ(adapter().userNick(), "sub-user");
    EXPECT_EQ(channel::RelvoChannelCooperater::defaultCooperater().userDict.at("token"), "t");
}

TEST_F(RelvoChannelTest, EmptySignAndUserNameAreLeftOutOfTheLoginDictionary)
{
    adapter().login();
    parts->loginSuccess("1700000000", "", "", "1");
    auto logins = driver->recordsNamed(ChannelAdapterDriver::LoginNotification);
    ASSERT_EQ(logins.size(), 1u);
    // Exact equality shows that userId and sessionId are absent as keys, not present with empty
    // texts.
    EXPECT_EQ(logins[0].userInfo, (platform::UserInfo {{"error", "0"}, {"msg", "login success"}}));
}

TEST_F(RelvoChannelTest, LogoutInTheUserCentrePostsLogoutWithoutCallingLoginOut)
{
    adapter().login();
    parts->loginSuccess("1700000000", "sub-user", "sign-1", "1");
    // A LoggedOut failure takes a different path from adapter().logout(): the login state is
    // cleared and the notification posted, but the SDK's LoginOut is not run, so the report and
    // ball counters stay at 0.
    parts->loginFailed({channel::CorvaneLoginFailure::Kind::LoggedOut, -9, "注销"});
    auto logouts = driver->recordsNamed(ChannelAdapterDriver::LogoutNotification);
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0].userInfo, (platform::UserInfo {{"error", "0"}, {"msg", "logout"}}));
    // The ids are already empty in the record, so clearing them has to come before posting.
    EXPECT_EQ(logouts[0].userId, "");
    EXPECT_EQ(logouts[0].sessionId, "");
    EXPECT_EQ(parts->logoutReports, 0);
    EXPECT_EQ(parts->ballHidden, 0);
    // The login had set status "1", which reads as a real name, so false here means the logout
    // reset the status too.
    EXPECT_FALSE(adapter().realNameInfo().realName);
    // The logout also ends the finished login's state, so this call opens a second window.
    adapter().login();
    EXPECT_EQ(parts->loginWindows, 2);
}

TEST_F(RelvoChannelTest, ANeededUpdateIsReportedAndALaterLoginReachesTheEntryAgain)
{
    // With an address pending, login() ends in an update prompt and a failed login notification
    // instead of a window.
    parts->pendingUpdateUrl = "https://example.com/new-sdk";
    adapter().login();
    auto logins = driver->recordsNamed(ChannelAdapterDriver::LoginNotification);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].userInfo, (platform::UserInfo {{"error", "-10"}, {"msg", "SDK需要更新"}}));
    EXPECT_EQ(parts->updatePrompts, 1);
    // The refused attempt must not leave the login marked as pending. If it did, the next login()
    // would be swallowed and the prompt count would stay at 1.
    EXPECT_FALSE(channel::RelvoChannelCooperater::defaultCooperater().isLogin);

    adapter().login();
    EXPECT_EQ(parts->updatePrompts, 2);
    // Once the address is gone the same call opens the first window, as neither earlier attempt
    // opened one.
    parts->pendingUpdateUrl.reset();
    adapter().login();
    EXPECT_EQ(parts->loginWindows, 1);
}

TEST_F(RelvoChannelTest, LogoutWithoutALoginStillLogsOutAndPosts)
{
    EXPECT_EQ(adapter().logout(), 0);
    // Called from the game, logout runs the SDK's own logout even with nobody logged in, so the
    // report is sent and the ball hidden, once each.
    EXPECT_EQ(parts->logoutReports, 1);
    EXPECT_EQ(parts->ballHidden, 1);
    EXPECT_EQ(driver->recordsNamed(ChannelAdapterDriver::LogoutNotification).size(), 1u);
    // Style 2 stops the next login from running automatically, and status "0" reads as no real
    // name.
    EXPECT_EQ(channel::ShareVale::sharedInstance().loginStyle(), 2u);
    EXPECT_EQ(channel::RelvoChannelHelper::sharedInstance().rzStatus, "0");
}

TEST_F(RelvoChannelTest, BuySendsTheAmountWithTwoDecimalsAndReportsOneResult)
{
    platform::RelvoProductInfo product;
    // A float cannot hold 0.1 exactly, so the amount must be rounded to two decimals when written:
    // 0.1f becomes "0.10", and the 6 used later becomes "6.00".
    product.amount = 0.1f;
    product.productName = "Gems";
    product.productDesc = "60 gems";
    product.productOrderID = "cp-1";
    platform::RelvoRoleInfo role;
    role.gameRoleID = "role-1";
    role.serverId = "s1";
    EXPECT_EQ(driver->pay("relvo-1", product, role, {{"k", "v"}}), 0);
    ASSERT_EQ(parts->orders.size(), 1u);
    EXPECT_EQ(parts->orders[0].money, "0.10");
    EXPECT_EQ(parts->orders[0].roleId, "role-1");
    EXPECT_EQ(parts->orders[0].serverId, "s1");
    // The order id given to pay travels in cpExtend. The product's own productOrderID is not lost:
    // it returns as cpOrderId in the result.
    EXPECT_EQ(parts->orders[0].cpExtend, "relvo-1");
    EXPECT_EQ(parts->orders[0].productName, "Gems");
    EXPECT_EQ(channel::RelvoChannelCooperater::defaultCooperater().payDict.at("k"), "v");
    // The outcome names no order, so it is matched to the latest pay call. It is fired before the
    // second pay so that the result carries relvo-1.
    parts->paySuccess("ok", "0.10");

    product.amount = 6;
    driver->pay("relvo-2", product, role);
    EXPECT_EQ(parts->orders[1].money, "6.00");
    parts->payFailed("取消", "-32", "6.00");

    auto results = driver->recordsNamed(ChannelAdapterDriver::RechargeNotification);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].userInfo,
              (platform::UserInfo {{"error", "0"},
                                   {"msg", "recharge message"},
                                   {"orderId", "relvo-1"},
                                   {"cpOrderId", "cp-1"},
                                   {"sdkOrderId", ""}}));
    // The code from the SDK is not passed through: the payment failed with "-32", and the game is
    // told -31.
    EXPECT_EQ(results[1].userInfo.at("error"), "-31");
    EXPECT_EQ(results[1].userInfo.at("orderId"), "relvo-2");
}

TEST_F(RelvoChannelTest, RoleReportsAreOnlyLogged)
{
    platform::RelvoRoleInfo role;
    role.gameRoleID = "r";
    role.gameRoleName = "n";
    role.gameUserLevel = "3";
    role.serverId = "s";
    role.serverName = "server";
    adapter().updateRoleInfoWith(role, true);
    parts->roleReportSucceeds = false;
    adapter().updateRoleInfoWith(role);
    // An empty server name makes the report incomplete, so it is turned away before sending. Three
    // calls therefore leave three log lines but only two entries in roleReports.
    role.serverName = "";
    adapter().updateRoleInfoWith(role);
    EXPECT_EQ(logLines,
              (std::vector<std::string> {"RVLog:渠道上传角色信息：提交成功", "RVLog:渠道上传角色信息：服务连接失败",
                                         "RVLog:渠道上传角色信息：信息不全"}));
    ASSERT_EQ(parts->roleReports.size(), 2u);
    // The role has no value for ext, which is still sent, as an empty text.
    EXPECT_EQ(parts->roleReports[0]["ext"].string(), "");
    EXPECT_TRUE(driver->records().empty());
}

TEST_F(RelvoChannelTest, OpenedUrlsAndTheOrientationMaskGoToTheSdk)
{
    // The game id completes the URL scheme: 9 makes CorvaneAliPayScheme9. The plist has to be
    // written before the URLs are opened, or they would not match.
    writeCVPlist({{"CORVANE_GAMEID", "9"}});
    platform::Application& application = platform::Application::shared();
    // The three calls use the three overloads of openURL, and each has to hand its result to the
    // app-pay library.
    EXPECT_EQ(adapter().openURL("CorvaneAliPayScheme9://safepay/?resultStatus=6001", application), 0);
    EXPECT_EQ(adapter().openURL("CorvaneAliPayScheme9://safepay/?resultStatus=9000", std::nullopt, application, ""), 0);
    EXPECT_EQ(adapter().openURL("CorvaneAliPayScheme9://safepay/?resultStatus=4000", application,
                                platform::ChannelDictionary {}),
              0);
    ASSERT_EQ(parts->alipayResults.size(), 3u);
    EXPECT_EQ(parts->alipayResults[2].at("resultStatus"), "4000");
    writeBundleFile("Info.plist",
                    "<plist version=\"1.0\"><dict><key>UISupportedInterfaceOrientations</key><array>"
                    "<string>UIInterfaceOrientationPortrait</string></array></dict></plist>");
    // Portrait is bit 1 of the mask, so 1 << 1 gives 2.
    EXPECT_EQ(adapter().applicationSupportedInterfaceOrientationsForWindow(application, nullptr), 2u);
}

TEST_F(RelvoChannelTest, RealNameInfoReadsTheStatusAsAnInteger)
{
    struct Case {
        std::optional<std::string> status;
        bool realName;
        int age;
    };
    // Statuses 1 and 3 give age 20 and status 2 gives age 10. A missing, empty or zero status
    // means no real name and age -1, and so does "abc", which has no leading digits to read as a
    // number.
    const Case cases[] = {{std::nullopt, false, -1}, {"", false, -1}, {"0", false, -1},  {"1", true, 20},
                          {"2", true, 10},           {"3", true, 20}, {"abc", false, -1}};
    for (const auto& c : cases) {
        channel::RelvoChannelHelper::sharedInstance().rzStatus = c.status;
        auto info = adapter().realNameInfo();
        EXPECT_EQ(info.realName, c.realName) << channel::describe(c.status);
        EXPECT_EQ(info.age, c.age) << channel::describe(c.status);
        EXPECT_TRUE(info.realResumeGame);
        EXPECT_EQ(info.other, "");
    }
}

TEST_F(RelvoChannelTest, UserValuesChangeOnlyForNonEmptyTexts)
{
    adapter().updateUserId("id-1");
    adapter().updateUserNick("nick-1");
    // An empty text, a missing value, an explicit null and a number are all ignored. The 42 is not
    // turned into "42", so the values set above survive.
    for (const platform::ChannelObject& ignored :
         {platform::ChannelObject(""), platform::ChannelObject(),
          platform::ChannelObject(platform::ChannelObject::Null {}), platform::ChannelObject(42)}) {
        adapter().updateUserId(ignored);
        adapter().updateUserNick(ignored);
    }
    EXPECT_EQ(adapter().userId(), "id-1");
    EXPECT_EQ(adapter().userNick(), "nick-1");
}

TEST(RelvoChannelHelpersTest, OrientationHelpersFollowTheMaskBits)
{
    using channel::RelvoChannelCooperater;
    struct MaskCase {
        platform::ChannelDictionary config;
        unsigned expected;
    };
    // Portrait is 2, upside down 4, home right 8 and home left 16. Left and right together give
    // 24, and the two portraits give 6. With all four keys at "0" the result is every orientation,
    // 2 + 4 + 8 + 16 = 30, whereas an empty dictionary gives 0.
    const MaskCase masks[] = {
        {{}, 0},
        {{{"orientationPotrait", "0"},
          {"orientationPotraitDown", "0"},
          {"orientationHomeLeft", "0"},
          {"orientationHomeRight", "0"}},
         30},
        {{{"orientationPotrait", "0"},
          {"orientationPotraitDown", "0"},
          {"orientationHomeLeft", "1"},
          {"orientationHomeRight", "1"}},
         24},
        {{{"orientationPotrait", "1"}, {"orientationPotraitDown", "1"}}, 6},
        {{{"orientationHomeLeft", "1"}}, 16},
    };
    for (const auto& c : masks)
        EXPECT_EQ(RelvoChannelCooperater::intValueToInterfaceOrientationMask(c.config), c.expected);
    // A mask with only portrait bits gives 1 when bit 2 is set (2 and 6) and 2 for upside down
    // alone (4). Landscape, 3, is the answer for 8, for the full mask 30 although it includes
    // portrait, and for the empty mask 0.
    const std::pair<unsigned, int> orientations[] = {{30, 3}, {2, 1}, {6, 1}, {4, 2}, {0, 3}, {8, 3}};
    for (const auto& [mask, orientation] : orientations)
        EXPECT_EQ(RelvoChannelCooperater::interfaceOrientationMaskToInterfaceOrientation(mask), orientation) << mask;
    EXPECT_EQ(RelvoChannelCooperater::countOfUIinterfaceOrientationMask(30), 4);
    // Bit 0 is not one of the four orientations, so a mask of 1 counts as none.
    EXPECT_EQ(RelvoChannelCooperater::countOfUIinterfaceOrientationMask(1), 0);
}

TEST(RelvoChannelHelpersTest, ParamsSplitAtAmpersandsAndKeepTheLastValue)
{
    // The text is first cut at "&" into "a=b=c" and "d". The first piece keeps its first part as
    // key and its last as value, so b is dropped; a piece without "=" becomes both key and value.
    auto entries = channel::RelvoChannel::praramsDicFromAtEqualStr("a=b=c&d");
    EXPECT_EQ(entries, (std::map<std::string, std::string> {{"a", "c"}, {"d", "d"}}));
    EXPECT_EQ(channel::RelvoChannel::praramsDicFromAtEqualStr("a=b&c=d"),
              (std::map<std::string, std::string> {{"a", "b"}, {"c", "d"}}));
}

TEST(RelvoChannelHelpersTest, RoleSettersKeepTheFormOfWhatTheGameGave)
{
    platform::RelvoRoleInfo role;
    // A missing value and an explicit null are treated alike. Fight power and creation time fall
    // back to "0", party name and profession to an empty text.
    role.setFightPower(platform::ChannelObject());
    role.setRoleCreatTime(platform::ChannelObject(platform::ChannelObject::Null {}));
    role.setPartyName(platform::ChannelObject());
    role.setProfession(platform::ChannelObject(platform::ChannelObject::Null {}));
    EXPECT_EQ(role.fightPower(), "0");
    EXPECT_EQ(role.roleCreatTime(), "0");
    EXPECT_EQ(role.partyName(), "");
    EXPECT_EQ(role.profession(), "");
    // Numbers are stored as text in their shortest form: 12345 gains no decimals and 1.5 keeps its
    // one.
    role.setFightPower(12345);
    role.setRoleCreatTime(1.5);
    role.setPartyName("guild");
    role.setProfession(7);
    EXPECT_EQ(role.fightPower(), "12345");
    EXPECT_EQ(role.roleCreatTime(), "1.5");
    EXPECT_EQ(role.partyName(), "guild");
    EXPECT_EQ(role.profession(), "7");
}

TEST(RelvoChannelHelpersTest, NotificationRecordsLeaveOutMissingValues)
{
    auto recharge = channel::RelvoChannelRechargeNotiInfo::info();
    // An unset cpOrderID drops its key from the dictionary, while the order ids that are merely
    // empty stay in it as empty texts.
    recharge.cpOrderID.reset();
    recharge.state = 2;
    EXPECT_EQ(
        recharge.getNotifyDic(),
        (platform::UserInfo {{"error", "-32"}, {"msg", "recharge message"}, {"orderId", ""}, {"sdkOrderId", ""}}));
    auto logout = channel::RelvoChanneLoginNotifyInfo::zhuxiaoInfo();
    EXPECT_EQ(logout.getNotifyName(), "kRelvoQCLogoutNotification");
    auto init = channel::RelvochannelInitNotifyInfo::info();
    // Init state 0 is the failure case and is reported as error -1.
    init.state = 0;
    EXPECT_EQ(init.getNotifyDic().at("error"), "-1");
}

} // namespace
} // namespace ostrel::test
