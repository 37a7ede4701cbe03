/*
 * Checks the SDK's static entry points: login, role report, logout, opened URLs and orientation
 * mask. The fixture writes game id 55 first, because URL handling compares the opened scheme with
 * it. What the entry points cause is read from parts, from ShareVale, from the blocks passed in
 * and from a counter of SendQuickLogin notifications.
 */
#include "sdk/channel/core/CorvaneSDK.h"

#include "platform/app/NotificationCenter.h"
#include "platform/vendor/AppPayService.h"
#include "tests/sdk/channel/ChannelFixture.h"

namespace ostrel::test {
namespace {

using channel::CorvaneLoginFailure;
using channel::CorvaneSDK;
using channel::ShareVale;

class CorvaneSDKTest : public ChannelTest {
protected:
    void SetUp() override
    {
        ChannelTest::SetUp();
        writeCVPlist({{"CORVANE_GAMEID", "55"}});
        platform::AppPayService::defaultService().resetForTesting();
        // The observer captures this fixture object, so its token is kept and TearDown removes it
        // before the object goes away.
        m_token = platform::NotificationCenter::defaultCenter().addObserver("SendQuickLogin", nullptr,
                                                                            [this](const platform::Notification&) {
                                                                                ++quickLogins;
                                                                            });
    }
    void TearDown() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(m_token);
        ChannelTest::TearDown();
    }

    int quickLogins = 0;

private:
    platform::NotificationCenter::Token m_token = 0;
};

TEST_F(CorvaneSDKTest, APendingUpdateRefusesTheLoginBeforeReturningAndOpensNoWindow)
{
    parts->pendingUpdateUrl = "https://example.com/update";
    std::vector<CorvaneLoginFailure> failures;
    // The failure count is checked straight after this call, so the block has to run before the
    // call returns.
    CorvaneSDK::loadLoginViewResultSuccess(nullptr,
                                           [&](const CorvaneLoginFailure& failure) { failures.push_back(failure); });
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].kind, CorvaneLoginFailure::Kind::UpdateNeeded);
    EXPECT_EQ(failures[0].code, -10);
    EXPECT_EQ(failures[0].message, "SDK需要更新");
    EXPECT_EQ(parts->updatePrompts, 1);
    EXPECT_EQ(parts->loginWindows, 0);

    // An update address that is no URL is no pending update.
    parts->pendingUpdateUrl = "not a url";
    // Both blocks are null here, and the window must open all the same.
    CorvaneSDK::loadLoginViewResultSuccess(nullptr, nullptr);
    EXPECT_EQ(parts->loginWindows, 1);
}

TEST_F(CorvaneSDKTest, TheLoginWindowsOutcomesReachTheCallerWithTheirKind)
{
    using Kind = CorvaneLoginFailure::Kind;
    std::vector<std::pair<Kind, int>> failures;
    std::vector<std::string> users;
    CorvaneSDK::loadLoginViewResultSuccess([&](const std::string&, const std::string& user, const std::string&,
                                               const std::string&) { users.push_back(user); },
                                           [&](const CorvaneLoginFailure& failure) {
                                               failures.emplace_back(failure.kind, failure.code);
                                           });
    ASSERT_TRUE(parts->loginFailed);
    // Refused arrives with -10, the same number as a needed update. Kind and code are passed on
    // together so that the caller can tell the two apart.
    parts->loginFailed({Kind::Refused, -10, "账号已冻结"});
    parts->loginFailed({Kind::RegistrationFailed, -8, "用户名已存在"});
    parts->loginFailed({Kind::LoggedOut, -9, "注销"});
    parts->loginSuccess("1700000000", "sub-user", "sign", "1");
    EXPECT_EQ(failures,
              (std::vector<std::pair<Kind, int>> {{Kind::Refused, -10},
                                                  {Kind::RegistrationFailed, -8},
                                                  {Kind::LoggedOut, -9}}));
    EXPECT_EQ(users, (std::vector<std::string> {"sub-user"}));
}

TEST_F(CorvaneSDKTest, RoleReportsNeedAllFiveValues)
{
    std::vector<int> results;
    auto block = [&](int result) { results.push_back(result); };
    // The zone name is empty, so the report is not sent and the block gets 2. The two later calls
    // are sent and give 1 for success and 0 for failure.
    CorvaneSDK::SetUserInfoDataWithRoleId("r1", "name", "9", "z1", "", "ext", block);
    EXPECT_TRUE(parts->roleReports.empty());
    CorvaneSDK::SetUserInfoDataWithRoleId("r1", "name", "9", "z1", "zone", "ext", block);
    parts->roleReportSucceeds = false;
    // An empty ext does not stop the report, as it is not one of the five required values.
    CorvaneSDK::SetUserInfoDataWithRoleId("r1", "name", "9", "z1", "zone", "", block);
    EXPECT_EQ(results, (std::vector<int> {2, 1, 0}));
    ASSERT_EQ(parts->roleReports.size(), 2u);
    // The JSON is compared as text, so the order of the keys matters as well as their values.
    EXPECT_EQ(parts->roleReports[0].toJson(),
              R"({"roleId":"r1","roleName":"name","roleLevel":"9","zoneId":"z1","zoneName":"zone","ext":"ext"})");
}

TEST_F(CorvaneSDKTest, LoginOutHidesTheBallReportsAndStopsTheAutomaticLogin)
{
    // Style 1 is set first so that the 2 at the end is known to come from LoginOut.
    ShareVale::sharedInstance().setLoginStyle(1);
    CorvaneSDK::LoginOut();
    EXPECT_EQ(parts->ballHidden, 1);
    EXPECT_EQ(parts->logoutReports, 1);
    EXPECT_EQ(ShareVale::sharedInstance().loginStyle(), 2u);
}

TEST_F(CorvaneSDKTest, SafepayUrlsOfThisGameGoToTheAppPayLibrary)
{
    CorvaneSDK::handleOpenURL(nullptr, "CorvaneAliPayScheme55://safepay/?resultStatus=9000&memo=ok");
    ASSERT_EQ(parts->alipayResults.size(), 1u);
    EXPECT_EQ(parts->alipayResults[0].at("resultStatus"), "9000");
    // The scheme must match exactly: 56 is another game's id, and the next URL differs only in its
    // lower-case letters. Neither reaches the library, so both counts stay at 1.
    CorvaneSDK::handleOpenURL(nullptr, "CorvaneAliPayScheme56://safepay/?resultStatus=9000");
    CorvaneSDK::handleOpenURL(nullptr, "corvanealipayscheme55://safepay/?resultStatus=9000");
    EXPECT_EQ(parts->alipayResults.size(), 1u);
    EXPECT_EQ(platform::AppPayService::defaultService().handledUrls().size(), 1u);
}

TEST_F(CorvaneSDKTest, NoOpenedUrlChangesTheStoredAccount)
{
    auto& share = ShareVale::sharedInstance();
    // These stored values are the baseline: even an accepted URL only leaves an offer and does not
    // overwrite them.
    share.setUserName(std::string("stored-user"));
    share.setPassWord(std::string("stored-pass"));
    const std::string box = channel::ChannelSettings::shared().boxAppIdentifier;
    struct Case {
        const char* url;
        std::optional<std::string> source;
        bool offered;
    };
    // An offer needs the exact scheme, the box app as the source, and a name and password after
    // the marker. The first five rows each break one of these conditions; only the last meets them
    // all.
    const Case cases[] = {
        {"CorvaneAliPayScheme56://CRV_QUICK&intruder&pw", box, false},
        {"corvanealipayscheme55://CRV_QUICK&intruder&pw", box, false},
        {"CorvaneAliPayScheme55://CRV_QUICK&intruder&pw", std::string("com.other.app"), false},
        {"CorvaneAliPayScheme55://CRV_QUICK&intruder&pw", std::nullopt, false},
        {"CorvaneAliPayScheme55://CRV_QUICK", box, false},
        {"CorvaneAliPayScheme55://CRV_QUICK&boxuser&boxpass", box, true},
    };
    for (const auto& c : cases) {
        // The offer is cleared for each row, since one left by an earlier row would look like a
        // new one. The notification counter keeps growing, so it is compared with its value before
        // the call.
        share.quickLoginOffer.reset();
        int before = quickLogins;
        CorvaneSDK::openURL(nullptr, c.url, c.source, "");
        EXPECT_EQ(share.quickLoginOffer.has_value(), c.offered) << c.url;
        EXPECT_EQ(quickLogins - before, c.offered ? 1 : 0) << c.url;
        EXPECT_EQ(share.userName(), "stored-user") << c.url;
        EXPECT_EQ(share.passWord(), "stored-pass") << c.url;
    }
    // The parts after the marker, split at "&", become the name and password of the offer.
    EXPECT_EQ(share.quickLoginOffer, std::make_pair(std::string("boxuser"), std::string("boxpass")));

    // Without a source application (handleOpenURL) the hand-over is never taken.
    share.quickLoginOffer.reset();
    CorvaneSDK::handleOpenURL(nullptr, "CorvaneAliPayScheme55://CRV_QUICK&boxuser&boxpass");
    EXPECT_FALSE(share.quickLoginOffer);
    // The options form names its source under the system's key.
    CorvaneSDK::openURL(nullptr, "CorvaneAliPayScheme55://CRV_QUICK&boxuser&boxpass",
                        std::map<std::string, std::string> {{"UIApplicationOpenURLOptionsSourceApplicationKey", box}});
    EXPECT_TRUE(share.quickLoginOffer);
    EXPECT_EQ(share.userName(), "stored-user");
    // The password arrives inside the URL, so no log line may contain it.
    for (const auto& line : logLines)
        EXPECT_EQ(line.find("boxpass"), std::string::npos) << line;
}

TEST_F(CorvaneSDKTest, TheOrientationMaskFollowsInfoPlist)
{
    struct Case {
        std::vector<std::string> orientations;
        bool present;
        unsigned expected;
    };
    // Upside down is ignored, so both portraits give 2 and not 6. A single landscape side switches
    // on both, 8 + 16 = 24, which with portrait makes 26. An empty or absent list falls back to
    // landscape, 24.
    const Case cases[] = {
        {{"UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown"}, true, 2},
        {{"UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"}, true, 24},
        {{"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeLeft"}, true, 26},
        {{}, true, 24},
        {{}, false, 24},
    };
    for (const auto& c : cases) {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
        if (c.present) {
            xml += "<key>UISupportedInterfaceOrientations</key><array>";
            for (const auto& o : c.orientations)
                xml += "<string>" + o + "</string>";
            xml += "</array>";
        }
        xml += "</dict></plist>";
        // The file is replaced for each row, so the mask has to be worked out from the current
        // file and not kept from an earlier call.
        writeBundleFile("Info.plist", xml);
        EXPECT_EQ(CorvaneSDK::supportedInterfaceOrientationsForWindow(nullptr, nullptr), c.expected);
    }
}

} // namespace
} // namespace ostrel::test
