/*
 * Checks the controller that holds the user centre: which page sits at the root of each tab, how
 * the bar is coloured on different system versions, how the signed task address is built and when
 * a dismissal is let through. Tests open the centre through the fixture and look past each tab's
 * navigation stack to its root page. The fake supplies the account values, and the presenter tells
 * whether the centre is still up. Where a test opens the centre again, it dismisses the earlier
 * one first.
 */
#include "platform/ui/AlertController.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/NavigationController.h"
#include "sdk/channel/core/state/URLEncode.h"
#include "sdk/channel/core/ui/CVNavigationController.h"
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/ucenter/guides/CVSuStrategyVC.h"
#include "sdk/channel/ucenter/mine/CVSuUserVC.h"
#include "sdk/channel/ucenter/tabbar/CVSuWebVC.h"
#include "sdk/channel/ucenter/welfare/CVSuWelfareVC.h"
#include "tests/sdk/channel/ucenter/UserCentreFixture.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace ostrel::channel {
namespace {

// Adds nothing to the fixture; the type gives these tests a suite of their own.
class CVSuTabBarVCTest : public test::UserCentreFixture { };

// Takes the front of the stack, which stays the root whatever is pushed later. A tab that is no
// navigation stack, or an empty one, gives null, so the caller's cast fails its assertion instead
// of crashing.
std::shared_ptr<platform::ViewController> rootOf(const std::shared_ptr<platform::ViewController>& tab)
{
    auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(tab);
    return navigation && !navigation->viewControllers().empty() ? navigation->viewControllers().front() : nullptr;
}

// The query of an address split at "&" and "=", in order.
std::vector<std::pair<std::string, std::string>> queryOf(const std::string& url)
{
    // A list of pairs keeps order and duplicates, so a repeated key would show in its size. Values
    // stay escaped.
    std::vector<std::pair<std::string, std::string>> pairs;
    // Expects an address with a "?". Without one, npos + 1 wraps to 0 and the whole address is
    // split.
    std::stringstream query(url.substr(url.find('?') + 1));
    std::string part;
    while (std::getline(query, part, '&')) {
        auto equals = part.find('=');
        // Only the first "=" separates, so "a=b=c" gives "a" and "b=c". A part without "=" becomes
        // a key with an empty value.
        pairs.emplace_back(part.substr(0, equals), equals == std::string::npos ? "" : part.substr(equals + 1));
    }
    return pairs;
}

TEST_F(CVSuTabBarVCTest, FiveTabsInOrderEachAtTheRootOfItsOwnStack)
{
    auto tabs = openUserCentre();
    ASSERT_TRUE(tabs);
    const char* titles[] = {"我的", "福利", "任务", "攻略", "客服"};
    // Fatal, because the loop and the lookups below index up to 4.
    ASSERT_EQ(tabs->viewControllers().size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(tabs->tabBarItemAt(i).title, titles[i]);
        EXPECT_TRUE(tabs->tabBarItemAt(i).keepsImageColours) << titles[i];
        EXPECT_TRUE(std::dynamic_pointer_cast<CVNavigationController>(tabs->viewControllers()[i])) << titles[i];
        EXPECT_EQ(tabs->tabBar()->itemButtons()[i]->displayedText(), titles[i]);
    }
    EXPECT_TRUE(std::dynamic_pointer_cast<CVSuUserVC>(rootOf(tabs->viewControllers()[0])));
    // Tabs 2 and 4 use the same web page type, so name and address are what tell them apart.
    auto task = std::dynamic_pointer_cast<CVSuWebVC>(rootOf(tabs->viewControllers()[2]));
    auto service = std::dynamic_pointer_cast<CVSuWebVC>(rootOf(tabs->viewControllers()[4]));
    ASSERT_TRUE(task && service);
    EXPECT_EQ(task->name, "任务");
    EXPECT_EQ(task->url, tabs->taskUrl());
    // These pages are tab roots, not pushed ones, so their back button closes the centre once the
    // web history is used up.
    EXPECT_FALSE(task->isShowSuperVc || task->isShowMore);
    EXPECT_EQ(service->name, "客服");
    // In the expected text %20 is the blank and %26 the "&". Left raw, the "&" would end cpsId at
    // "ch 9" and start another parameter called x.
    EXPECT_EQ(service->url,
              "http://api.example/sdkapicoupon2/sdkservicesdk/sdk_kefu_index?username=player01"
              "&type=ios&cpsId=ch%209%26x&appid=1001")
        << "a channel id with a blank and \"&\" stays one value";
    EXPECT_FALSE(service->isShowSuperVc || service->isShowMore);
    EXPECT_TRUE(std::dynamic_pointer_cast<CVSuWelfareVC>(rootOf(tabs->viewControllers()[1])));
    EXPECT_TRUE(std::dynamic_pointer_cast<CVSuStrategyVC>(rootOf(tabs->viewControllers()[3])));

    EXPECT_FALSE(tabs->shouldAutorotate());
    EXPECT_EQ(tabs->preferredInterfaceOrientationForPresentation(),
              static_cast<std::uint32_t>(platform::DeviceOrientation::Portrait));
    ASSERT_TRUE(platform::TestDriver::tap(tabs->tabBar()->itemButtons()[4]));
    EXPECT_EQ(tabs->selectedViewController(), tabs->viewControllers()[4]);
}

// The look goes either straight onto the bar or into appearance objects, and the other set stays
// empty. The test pins one version on each side, not the exact version where the change happens.
TEST_F(CVSuTabBarVCTest, BarLookFollowsTheSystemVersion)
{
    const auto tint = colorWithHexString("#4988FD");
    const std::uint32_t shadowPixel = 0xFAFAFAFF; // red, green, blue 250, opaque
    {
        auto bar = openUserCentre()->tabBar();
        EXPECT_EQ(bar->tintColor, tint);
        ASSERT_TRUE(bar->backgroundImage && bar->shadowImage);
        EXPECT_EQ(bar->backgroundImage->pixelAt(0, 0), 0xFFFFFFFFu);
        EXPECT_EQ(bar->shadowImage->pixelAt(0, 0), shadowPixel);
        EXPECT_FALSE(bar->standardAppearance);
        // Closed before the version changes, so the next opening builds its bar anew under 15.2.
        m_presenter->dismissViewControllerAnimated(false);
    }
    platform::Device::setSystemVersionForTesting("15.2");
    auto bar = openUserCentre()->tabBar();
    ASSERT_TRUE(bar->standardAppearance && bar->scrollEdgeAppearance);
    EXPECT_EQ(bar->standardAppearance->backgroundColor, platform::Color::whiteColor());
    EXPECT_EQ(bar->standardAppearance->selectedTitleColor, tint);
    ASSERT_TRUE(bar->standardAppearance->shadowImage);
    EXPECT_EQ(bar->standardAppearance->shadowImage->pixelAt(0, 0), shadowPixel);
    // From iOS 15 the bar can switch to this appearance when content reaches its edge, so the tint
    // has to be set here too or the selected title would change colour.
    EXPECT_EQ(bar->scrollEdgeAppearance->selectedTitleColor, tint);
    EXPECT_FALSE(bar->backgroundImage);
}

// The query carries escaped values while the sign covers raw ones. For the name "a&b=c" the
// address holds a%26b%3Dc, but the signed text contains username=a&b=c.
TEST_F(CVSuTabBarVCTest, TaskAddressEscapesEveryValueAndSignsTheRawOnes)
{
    struct Case {
        const char* userName;
        const char* escaped;
    } cases[] = {{"a&b=c", "a%26b%3Dc"}, {"", ""}, {"玩家 1", "%E7%8E%A9%E5%AE%B6%201"}};
    for (const Case& c : cases) {
        // Set before opening, so the new centre is built with this name.
        m_fake.storedName = c.userName;
        auto tabs = openUserCentre();
        ASSERT_TRUE(tabs);
        const std::string url = tabs->taskUrl();
        // With start position 0, rfind can match only at the very beginning, which makes this a
        // prefix test.
        EXPECT_EQ(url.rfind("http://api.example/sdkapicoupon2/Agreement/rw?", 0), 0u) << url;
        auto query = queryOf(url);
        ASSERT_EQ(query.size(), 6u) << url;
        // Looking up a missing key in the map gives an empty string, so an absent parameter fails
        // its comparison below.
        std::map<std::string, std::string> values(query.begin(), query.end());
        EXPECT_EQ(query[0], (std::pair<std::string, std::string> {"username", c.escaped}));
        EXPECT_EQ(values["device"], "ios");
        EXPECT_EQ(values["imel"], "00000000-1111-2222-3333-444444444444");
        EXPECT_EQ(values["gameid"], "77");
        // The time differs from run to run, so it is read back from the address and used to
        // compute the expected sign.
        const std::string t = values["logintime"];
        EXPECT_FALSE(t.empty());
        EXPECT_EQ(t.find_first_not_of("0123456789"), std::string::npos) << t;
        EXPECT_EQ(values["sign"],
                  URLEncode::md5String(std::string("username=") + c.userName + "&appkey=test-key-012&logintime=" + t))
            << "the server checks the sign over the raw values";
        m_presenter->dismissViewControllerAnimated(false);
    }
}

// A dismissal sent straight to the tab bar is swallowed unless it is presenting something or a
// logout has set isShouldDismiss. The first two situations are covered here, the logout in the
// next test.
TEST_F(CVSuTabBarVCTest, DismissalsSentToTheTabBarPassOnlyWhilePresentingOrLoggingOut)
{
    auto tabs = openUserCentre();
    ASSERT_TRUE(tabs);
    // Shared by both calls: it has to stay false after the first, so that turning true can only
    // come from the second.
    bool done = false;
    tabs->dismissViewControllerAnimated(true, [&] { done = true; });
    EXPECT_FALSE(done) << "the completion does not run either";
    EXPECT_EQ(m_presenter->presentedViewController(), tabs);

    // Gives the tab bar something to present, which makes it accept the next dismissal.
    auto alert = platform::AlertController::make("t", "m", platform::AlertController::Style::Alert);
    ASSERT_TRUE(tabs->presentViewController(alert, true));
    tabs->dismissViewControllerAnimated(true, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_FALSE(tabs->presentedViewController()) << "what it presented went";
    EXPECT_EQ(m_presenter->presentedViewController(), tabs) << "the user centre stays";

    // A root web page's back closes the user centre through its own stack; the ball comes back.
    auto service = std::dynamic_pointer_cast<CVSuWebVC>(rootOf(tabs->viewControllers()[4]));
    ASSERT_TRUE(service);
    service->goBack();
    EXPECT_FALSE(m_presenter->presentedViewController());
    EXPECT_EQ(m_fake.ballShown, 1);
    EXPECT_EQ(m_logouts, 0);
}

// Logging out has to set isShouldDismiss, since the tab bar ignores a dismissal sent to it while
// it presents nothing.
TEST_F(CVSuTabBarVCTest, LogoutFromTheMinePageRunsTheHandlingAndCloses)
{
    auto tabs = openUserCentre();
    ASSERT_TRUE(tabs);
    auto mine = std::dynamic_pointer_cast<CVSuUserVC>(rootOf(tabs->viewControllers()[0]));
    ASSERT_TRUE(mine);
    ASSERT_TRUE(platform::TestDriver::tapButtonWithText(mine->view(), "退出登录"));
    EXPECT_EQ(m_logouts, 1);
    EXPECT_TRUE(tabs->isShouldDismiss);
    EXPECT_FALSE(m_presenter->presentedViewController());
    EXPECT_TRUE(tabs->lastTransitionAnimated());
    EXPECT_EQ(m_fake.ballShown, 0) << "the ball stays hidden after a logout";
}

} // namespace
} // namespace ostrel::channel
