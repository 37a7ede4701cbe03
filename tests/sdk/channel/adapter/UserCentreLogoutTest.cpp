/*
 * Follows a logout from the button on the user centre's page to the notification the game
 * receives, using the real user centre and ball on top of the adapter fixture. The scenes must be
 * registered before the ball opens one, and the login must come first because it supplies the
 * failure block the ball later calls. The tap then runs that block, and the adapter posts the
 * logout.
 */
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/ball/KVDHelperBtn.h"
#include "sdk/channel/core/state/ShareVale.h"
#include "sdk/channel/core/ui/SceneFactory.h"
#include "sdk/channel/ucenter/mine/CVSuUserVC.h"
#include "sdk/channel/ucenter/tabbar/CVSuTabBarVC.h"
#include "sdk/channel/ucenter/tabbar/UserCentreScenes.h"
#include "tests/sdk/channel/adapter/AdapterFixture.h"
#include "tests/sdk/channel/core/FakePageServices.h"
#include "tests/support/SteppedLoop.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

using platform::ChannelAdapterDriver;

class UserCentreLogoutTest : public AdapterTest { };

// The user centre's logout reaches the game as the adapter's logout: the ball opens the user
// centre and its logout handling ends the login with the failure code -9.
TEST_F(UserCentreLogoutTest, LogoutOnTheMinePagePostsTheAdaptersLogoutAndCloses)
{
    SteppedLoop loop;
    platform::Application::shared().resetForTesting();
    platform::Screen::main().resetForTesting();
    FakePageServices fake;
    fake.storedName = "player01";
    channel::registerUserCentreScenes(channel::SceneFactory::shared(), fake.make());
    auto window = platform::Window::create();
    auto root = std::make_shared<platform::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();

    adapter().login();
    parts->loginSuccess("1700000000", "sub-user", "sign-1", "1");
    // Opening the login window is what fills this block, so an empty one would mean that the ball
    // has nothing to report the logout through.
    ASSERT_TRUE(parts->loginFailed);
    // The ball keeps the login window's failure block and opens the user centre by name.
    auto ball = channel::KVDHelperBtn::shared();
    ball->setServices(services());
    ball->FailedBlock = parts->loginFailed;
    ball->doShowHelperVC();
    auto tabs = std::dynamic_pointer_cast<channel::CVSuTabBarVC>(root->presentedViewController());
    ASSERT_TRUE(tabs) << "the ball opened the real user centre";
    EXPECT_EQ(tabs->modalPresentationStyle(), platform::ViewController::ModalPresentationStyle::FullScreen);
    // The returned view is not used: the call is made for its effect, before the tabs' controllers
    // are read.
    tabs->view();
    auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(tabs->viewControllers().at(0));
    ASSERT_TRUE(navigation);
    auto mine = std::dynamic_pointer_cast<channel::CVSuUserVC>(navigation->viewControllers().front());
    ASSERT_TRUE(mine);

    // Starting from style 1 makes the later check meaningful, since the 2 can then only come from
    // the logout.
    channel::ShareVale::sharedInstance().setLoginStyle(1);
    ASSERT_TRUE(platform::TestDriver::tapButtonWithText(mine->view(), "退出登录"));
    EXPECT_EQ(channel::ShareVale::sharedInstance().loginStyle(), 2u) << "the next window waits for a person";
    auto logouts = driver->recordsNamed(ChannelAdapterDriver::LogoutNotification);
    // Exactly one record is expected, so the logout must not be posted twice.
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0].userInfo, (platform::UserInfo {{"error", "0"}, {"msg", "logout"}}));
    EXPECT_FALSE(root->presentedViewController()) << "the user centre closed";
    EXPECT_FALSE(platform::TestDriver::isShown(*ball)) << "the ball stays hidden after a logout";
    // The ball is shared and still holds this test's services and failure block, so it is reset
    // before another test can reach them.
    channel::KVDHelperBtn::resetForTesting();
    platform::Application::shared().resetForTesting();
}

} // namespace
} // namespace ostrel::test
