/*
 * Assembles the user centre's tabs and carries out its logout. viewDidLoad styles the bar, then
 * addChildVcs takes the pages from the scene factory and passes them to addChildViewController,
 * which puts each one at the root of its own navigation stack. The two web tabs are made by
 * makeWebPage, with addresses that taskPageAddress and servicePageAddress build from the shared
 * PageServices. A logout on the mine page comes back here through its logoutBlock and raises
 * isShouldDismiss, which lets the closing pass the overridden dismissal.
 */
#include "sdk/channel/ucenter/tabbar/CVSuTabBarVC.h"

#include "platform/device/Device.h"
#include "platform/ui/DeviceOrientation.h"
#include "sdk/channel/core/state/ChannelServices.h"
#include "sdk/channel/core/state/URLEncode.h"
#include "sdk/channel/core/ui/CVNavigationController.h"
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/core/ui/OutsideOpen.h"
#include "sdk/channel/core/ui/SceneFactory.h"
#include "sdk/channel/core/ui/SdkImages.h"
#include "sdk/channel/ucenter/UserCentrePages.h"
#include "sdk/channel/ucenter/mine/CVSuUserVC.h"
#include "sdk/channel/ucenter/tabbar/CVSuWebVC.h"

#include <cstdlib>

namespace ostrel::channel {

namespace {

// atoi stops at the first character that is no digit, so "15.4.1" gives 15. Text without a leading
// number gives 0, which setUpLook treats as an old system.
int majorVersion(const std::string& version)
{
    return std::atoi(version.c_str());
}

} // namespace

// A null argument is replaced by a default PageServices, so the methods can dereference m_services
// without checking it.
CVSuTabBarVC::CVSuTabBarVC(std::shared_ptr<const PageServices> services)
    : m_services(services ? std::move(services) : std::make_shared<const PageServices>())
{
}

std::string CVSuTabBarVC::taskPageAddress(const PageServices& services, const std::string& loginTime)
{
    // The signed text has a fixed order: username, appkey, logintime. The key enters only the
    // digest and never the address, while the same loginTime goes into both, because the sign can
    // only be recomputed from the time that travels with it.
    const std::string userName = valueOf(services.userName);
    const std::string sign = URLEncode::md5String("username=" + userName + "&appkey=" + services.taskPageKey
                                                  + "&logintime=" + loginTime);
    return services.apiBaseUrl + "Agreement/rw?username=" + percentEncode(userName) + "&device=ios&imel="
        + percentEncode(valueOf(services.advertisingIdentifier)) + "&gameid=" + percentEncode(valueOf(services.gameID))
        + "&logintime=" + percentEncode(loginTime) + "&sign=" + percentEncode(sign);
}

std::string CVSuTabBarVC::servicePageAddress(const PageServices& services)
{
    return services.apiBaseUrl + "sdkservicesdk/sdk_kefu_index?username=" + percentEncode(valueOf(services.userName))
        + "&type=ios&cpsId=" + percentEncode(valueOf(services.chanelid))
        + "&appid=" + percentEncode(valueOf(services.appID));
}

void CVSuTabBarVC::viewDidLoad()
{
    TabBarController::viewDidLoad();
    setUpLook();
    addChildVcs();
}

void CVSuTabBarVC::setUpLook()
{
    auto bar = tabBar();
    // Colour components run from 0 to 1, so 250 of 255 is about 0.98, a very light grey line above
    // the bar.
    auto shadow = imageWithColor({250.0f / 255, 250.0f / 255, 250.0f / 255, 1});
    const platform::Color tint = colorWithHexString("#4988FD");
    // From version 15 the look is carried by appearance objects. The same one is set for both
    // states, so the bar does not change when the content is scrolled to its edge. Older systems
    // take the separate image and tint properties below.
    if (majorVersion(platform::Device::systemVersion()) >= 15) {
        platform::TabBarAppearance appearance;
        appearance.backgroundColor = platform::Color::whiteColor();
        appearance.selectedTitleColor = tint;
        appearance.shadowImage = shadow;
        bar->standardAppearance = appearance;
        bar->scrollEdgeAppearance = appearance;
        return;
    }
    bar->backgroundImage = imageWithColor(platform::Color::whiteColor());
    bar->shadowImage = shadow;
    bar->tintColor = tint;
    view()->setBackgroundColor(platform::Color::whiteColor());
}

void CVSuTabBarVC::addChildVcs()
{
    SceneFactory& factory = m_services->channel->scenes;
    auto mine = factory.scene<CVSuUserVC>(kStoryboard);
    if (mine) {
        // The tab bar holds the page through its stack and the page holds this block, so a strong
        // capture would keep both alive in a cycle.
        std::weak_ptr<ViewController> weak = weak_from_this();
        mine->logoutBlock = [weak] {
            if (auto self = std::static_pointer_cast<CVSuTabBarVC>(weak.lock()))
                self->logout();
        };
    }
    addChildViewController(mine, "我的", "cv_tabbar_one0", "cv_tabbar_one1");
    addChildViewController(factory.instantiate(kStoryboard, "CVSuWelfareVC"), "福利", "cv_tabbar_two0",
                           "cv_tabbar_two1");

    // The false makes each web tab the root of its stack: once its history is used up, its back
    // button dismisses the user centre instead of popping. The lambda captures this but is used
    // only within this call.
    auto webPage = [this](const std::string& name, const std::string& url) {
        return makeWebPage(m_services, name, url, false);
    };
    // Signed once, when the user centre opens.
    m_taskUrl = taskPageAddress(*m_services, URLEncode::getNowTimeTimestamp());
    addChildViewController(webPage("任务", m_taskUrl), "任务", "cv_tabbar_three0", "cv_tabbar_three1");
    addChildViewController(factory.instantiate(kStoryboard, "CVSuStrategyVC"), "攻略", "cv_tabbar_four0",
                           "cv_tabbar_four1");
    addChildViewController(webPage("客服", servicePageAddress(*m_services)), "客服", "cv_tabbar_five0",
                           "cv_tabbar_five1");
}

std::shared_ptr<CVSuWebVC> CVSuTabBarVC::makeWebPage(const std::shared_ptr<const PageServices>& services,
                                                     const std::string& name, const std::string& url,
                                                     bool isShowSuperVc)
{
    auto page = services->channel->scenes.scene<CVSuWebVC>(kStoryboard);
    if (!page)
        return nullptr;
    page->name = name;
    page->url = url;
    page->isShowSuperVc = isShowSuperVc;
    // The three closures hold the services by shared pointer and ask them at each call, so the
    // page sees the state at that moment and not the state when it was made.
    page->iosWapBoxUrl = [services] { return valueOf(services->iosWapBoxUrl); };
    page->isHideSuspend = [services] { return services->isHideSuspend && services->isHideSuspend(); };
    page->showHelperBall = [services] {
        if (services->showHelperBall)
            services->showHelperBall();
    };
    return page;
}

void CVSuTabBarVC::addChildViewController(const std::shared_ptr<platform::ViewController>& page,
                                          const std::string& title, const std::string& image,
                                          const std::string& selectedImage)
{
    // A page the factory could not supply is left out, and the tabs added after it move up one
    // place.
    if (!page)
        return;
    auto navigation = std::make_shared<CVNavigationController>();
    navigation->setRootViewController(page);
    TabBarController::addChildViewController(navigation,
                                             {title, sdkImageNamed(image), sdkImageNamed(selectedImage), true});
}

void CVSuTabBarVC::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    // A dismissal that is filtered out ends here, and its completion is not run.
    if (!presentedViewController() && !isShouldDismiss)
        return;
    TabBarController::dismissViewControllerAnimated(animated, std::move(completion));
}

std::uint32_t CVSuTabBarVC::preferredInterfaceOrientationForPresentation() const
{
    return static_cast<std::uint32_t>(platform::DeviceOrientation::Portrait);
}

void CVSuTabBarVC::logout()
{
    // The flag has to be up before the dismissal below, which the filter would otherwise drop when
    // nothing is presented. Raising it before logoutBlock also lets through a dismissal made by
    // the block itself.
    isShouldDismiss = true;
    if (logoutBlock)
        logoutBlock();
    dismissViewControllerAnimated(true);
}

} // namespace ostrel::channel
