/*
 * Checks where a shared settings object finds its values and where it keeps them: a bundled plist
 * for configuration, user defaults for plain values and the keychain for secrets. Destroying the
 * instance and asking for it again stands for a restart, so what is still there afterwards has
 * come from storage and not from memory. The tests take a new reference after each destroy, as the
 * old one is no longer valid. The machine name test at the end needs none of this and runs without
 * the fixture.
 */
#include "sdk/channel/core/state/ShareVale.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"
#include "sdk/channel/core/state/DeveicePlatform.h"
#include "tests/sdk/channel/ChannelFixture.h"

namespace ostrel::test {
namespace {

using channel::ShareVale;

class ShareValeTest : public ChannelTest {
protected:
    // The raw text of the defaults file, so that a test can search what was really written instead
    // of asking the class under test.
    std::string defaultsFile() const { return readFile(platform::UserDefaults::pathForSuite("")); }
};

TEST_F(ShareValeTest, ConfigurationComesFromCVPlistAndIsLookedUpAgainWhileMissing)
{
    auto& share = ShareVale::sharedInstance();
    EXPECT_FALSE(share.appID());
    EXPECT_FALSE(share.gameID());
    EXPECT_FALSE(share.appKey());
    EXPECT_FALSE(share.chanelid());
    writeCVPlist({{"CORVANE_APPID", "app-1"}, {"CORVANE_GAMEID", "game-2"}, {"CORVANE_APPKEY", "k"}});
    // The same instance had no value for this a moment ago, so the check passes only if a miss is
    // not remembered.
    EXPECT_EQ(share.appID(), "app-1");
    EXPECT_EQ(share.gameID(), "game-2");
    EXPECT_EQ(share.appKey(), "k");
    EXPECT_EQ(share.phoneType(), "3");
    // Cached once found.
    writeCVPlist({{"CORVANE_APPID", "changed"}});
    EXPECT_EQ(share.appID(), "app-1");
}

TEST_F(ShareValeTest, ChannelIdComesFromTheBundleFolderThenInfoPlistThenTheAgentWithoutBlanks)
{
    // The sources are added from the weakest to the strongest and the earlier ones stay in place,
    // so each new answer shows that the added source wins. Each step starts with a new instance,
    // which rules out a value kept by the old one.
    writeCVPlist({{"CORVANE_AGENT", "12 3\n"}});
    // The inner space goes as well as the newline at the end.
    EXPECT_EQ(ShareVale::sharedInstance().chanelid(), "123");

    ShareVale::distroyInstance();
    writeBundleFile("Info.plist", plistOf({{"channel", "from-info"}}));
    EXPECT_EQ(ShareVale::sharedInstance().chanelid(), "from-info");

    ShareVale::distroyInstance();
    writeBundleFile("CVAppInfo/Channel/8801", "");
    // The id is the name of the file in that folder.
    EXPECT_EQ(ShareVale::sharedInstance().chanelid(), "8801");
}

TEST_F(ShareValeTest, PersistentValuesSurviveARestartAndNoneRemovesThem)
{
    auto& share = ShareVale::sharedInstance();
    EXPECT_EQ(share.loginStyle(), 0u);
    share.setLoginStyle(2);
    share.setUserName(std::string("player"));
    share.setIsNotAutoLogin(true);
    share.setSuHomeCount(5);
    ShareVale::distroyInstance();
    auto& again = ShareVale::sharedInstance();
    EXPECT_EQ(again.loginStyle(), 2u);
    EXPECT_EQ(again.userName(), "player");
    EXPECT_TRUE(again.isNotAutoLogin());
    EXPECT_EQ(again.suHomeCount(), 5);
    again.setUserName(std::nullopt);
    EXPECT_FALSE(again.userName());
    // Setting no value removes the entry itself, so even the key's name must be gone from the
    // file.
    EXPECT_EQ(defaultsFile().find("CV_username"), std::string::npos);
}

TEST_F(ShareValeTest, SecretsLiveOnlyInTheKeychain)
{
    auto& share = ShareVale::sharedInstance();
    share.setUserName(std::string("player"));
    share.setPassWord(std::string("s3cret-pass"));
    share.setLoginToken(std::string("tok-987"));
    share.setSid(std::string("sid-654"));
    ShareVale::distroyInstance();
    auto& again = ShareVale::sharedInstance();
    EXPECT_EQ(again.passWord(), "s3cret-pass");
    EXPECT_EQ(again.loginToken(), "tok-987");
    EXPECT_EQ(again.sid(), "sid-654");
    std::string file = defaultsFile();
    // Finding the user name shows that the file was written and read, without which the missing
    // secrets below would prove nothing.
    EXPECT_NE(file.find("player"), std::string::npos);
    for (const char* secret : {"s3cret-pass", "tok-987", "sid-654", "CV_pwd"})
        EXPECT_EQ(file.find(secret), std::string::npos) << secret;
    again.setPassWord(std::nullopt);
    EXPECT_FALSE(platform::Keychain::item("CV_pwd", "CV_pwd"));
    EXPECT_TRUE(logLines.empty());
}

TEST_F(ShareValeTest, PlainCopiesLeftByAnOlderBuildMoveToTheKeychain)
{
    {
        // The block writes the old layout and closes it before the test first asks for the shared
        // instance. The result of synchronize is asserted because the move can only be tested on
        // values that were stored.
        platform::UserDefaults old("");
        old.setString("CV_pwd", "old-pass");
        old.setString("CV_loginToken", "old-token");
        old.setString("CV_sid", "old-sid");
        old.setString("CV_username", "player");
        ASSERT_TRUE(old.synchronize());
    }
    // A keychain item written since is newer than the plain copy.
    platform::Keychain::setItem("CV_sid", "CV_sid", "newer-sid");
    auto& share = ShareVale::sharedInstance();
    EXPECT_EQ(share.passWord(), "old-pass");
    EXPECT_EQ(share.loginToken(), "old-token");
    EXPECT_EQ(share.sid(), "newer-sid");
    std::string file = defaultsFile();
    // Keys and values must both be gone. That includes old-sid, which lost to the newer keychain
    // item and is dropped instead of moved.
    for (const char* gone : {"old-pass", "old-token", "old-sid", "CV_pwd", "CV_loginToken", "CV_sid"})
        EXPECT_EQ(file.find(gone), std::string::npos) << gone;
    EXPECT_NE(file.find("player"), std::string::npos);
}

TEST_F(ShareValeTest, IdfaStrIsTheKeychainUuidWhileTrackingIsOffAndStaysOverARestart)
{
    std::string first = *ShareVale::sharedInstance().idfaStr();
    EXPECT_EQ(first.size(), 36u);
    EXPECT_NE(first, "00000000-0000-0000-0000-000000000000");
    ShareVale::distroyInstance();
    EXPECT_EQ(ShareVale::sharedInstance().idfaStr(), first);

    ShareVale::distroyInstance();
    platform::Device::setAdvertisingTrackingEnabledForTesting(true);
    EXPECT_EQ(ShareVale::sharedInstance().idfaStr(), platform::Device::advertisingIdentifier());
    // The UUID from the first part of the test is passed over once tracking is on.
    EXPECT_NE(ShareVale::sharedInstance().idfaStr(), first);
}

TEST(DeveicePlatformTest, MachineIdsMapToMarketingNames)
{
    // An identifier without a marketing name comes back unchanged, as iPhone9,1 and aarch64 do.
    const std::pair<const char*, const char*> cases[] = {
        {"iPhone3,1", "iPhone 4"},  {"iPhone4,1", "iPhone 4S"}, {"iPhone5,2", "iPhone 5"},
        {"iPhone5,3", "iPhone 5C"}, {"iPhone6,2", "iPhone 5S"}, {"iPhone7,1", "iPhone 6 Plus"},
        {"iPhone7,2", "iPhone 6"},  {"x86_64", "Simulator"},    {"i386", "Simulator"},
        {"iPhone9,1", "iPhone9,1"}, {"aarch64", "aarch64"},
    };
    for (const auto& [machine, name] : cases)
        EXPECT_EQ(channel::DeveicePlatform::platform(machine), name);
    EXPECT_FALSE(channel::DeveicePlatform::platform().empty());
}

} // namespace
} // namespace ostrel::test
