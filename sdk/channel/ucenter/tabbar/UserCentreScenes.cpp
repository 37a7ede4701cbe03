/*
 * Fills the scene factory with makers for the user centre's pages and panels, keyed by storyboard
 * and class name, or by class name alone for panels. Nothing is built during registration: each
 * maker runs when a screen asks the factory for its identifier. The makers that need services
 * capture the same shared pointer, so the pages work on one common state. The login window gets
 * its web pages through a separate hook that goes back to the same factory. Registration has to
 * come before the user centre opens, since CVSuTabBarVC looks its tabs up here.
 */
#include "sdk/channel/ucenter/tabbar/UserCentreScenes.h"

#include "sdk/channel/core/login/CVLoginVC.h"
#include "sdk/channel/core/state/ChannelServices.h"
#include "sdk/channel/core/ui/SceneFactory.h"
#include "sdk/channel/ucenter/bookings/CVSuOrderVC.h"
#include "sdk/channel/ucenter/bookings/CVUserMsgVC.h"
#include "sdk/channel/ucenter/coins/CVSuBillVC.h"
#include "sdk/channel/ucenter/coins/CVSuPtbVC.h"
#include "sdk/channel/ucenter/coupon/CVSuCouponSubView.h"
#include "sdk/channel/ucenter/coupon/CVSuCouponVC.h"
#include "sdk/channel/ucenter/coupon/CVSuSubNameVC.h"
#include "sdk/channel/ucenter/guides/CVSuStrategyVC.h"
#include "sdk/channel/ucenter/mine/CVSuBangView.h"
#include "sdk/channel/ucenter/mine/CVSuForgetView.h"
#include "sdk/channel/ucenter/mine/CVSuJieView.h"
#include "sdk/channel/ucenter/mine/CVSuRzView.h"
#include "sdk/channel/ucenter/mine/CVSuUserVC.h"
#include "sdk/channel/ucenter/tabbar/CVSuTabBarVC.h"
#include "sdk/channel/ucenter/tabbar/CVSuWebVC.h"
#include "sdk/channel/ucenter/welfare/CVGiftVC.h"
#include "sdk/channel/ucenter/welfare/CVServerVC.h"
#include "sdk/channel/ucenter/welfare/CVSuWelfareVC.h"
#include "sdk/channel/ucenter/welfare/CVWelfareVC.h"

namespace ostrel::channel {

namespace {

// Panel must offer kClassName and be a type makePanel can build. The maker keeps its own copy of
// the shared pointer, so the services outlive this call for as long as the factory holds the
// maker.
template<typename Panel>
void registerPanel(SceneFactory& factory, const std::shared_ptr<const PageServices>& services)
{
    factory.registerView(Panel::kClassName, [services] { return makePanel<Panel>(services); });
}

} // namespace

void registerUserCentreScenes(SceneFactory& factory, std::shared_ptr<const PageServices> services)
{
    // This maker takes no services, because whoever opens the web page sets its address and
    // callbacks through its public fields. CVSuWebVC::kStoryboard has the same value as the tab
    // bar's, "CVSuTabBarVC", so the pages registered under either constant share one storyboard
    // key.
    factory.registerScene(CVSuWebVC::kStoryboard, CVSuWebVC::kClassName, [] { return std::make_shared<CVSuWebVC>(); });
    registerPanel<CVSuBangView>(factory, services);
    registerPanel<CVSuJieView>(factory, services);
    registerPanel<CVSuForgetView>(factory, services);
    registerPanel<CVSuRzView>(factory, services);
    // Paged lists.
    factory.registerScene(CVSuWebVC::kStoryboard, CVSuOrderVC::kClassName,
                          [services] { return std::make_shared<CVSuOrderVC>(services); });
    factory.registerScene(CVSuWebVC::kStoryboard, CVSuCouponVC::kClassName,
                          [services] { return std::make_shared<CVSuCouponVC>(services); });
    factory.registerScene(CVSuWebVC::kStoryboard, CVUserMsgVC::kClassName,
                          [services] { return std::make_shared<CVUserMsgVC>(services); });
    factory.registerScene(CVSuWebVC::kStoryboard, CVSuBillVC::kClassName,
                          [services] { return std::make_shared<CVSuBillVC>(services); });
    // Registered as a view and not as a scene, so it is found by its class name without a
    // storyboard.
    factory.registerView(CVSuCouponSubView::kClassName, [services] { return CVSuCouponSubView::create(services); });
    // Coins, over the entry's services (none: no page).
    factory.registerScene(CVSuPtbVC::kStoryboard, CVSuPtbVC::kClassName,
                          [services]() -> std::shared_ptr<platform::ViewController> {
                              // The check runs each time the page is asked for, not at
                              // registration. The return type is spelled out because the two
                              // returns, nullptr and a CVSuPtbVC pointer, would not deduce to one
                              // type.
                              if (!services->channel)
                                  return nullptr;
                              return std::make_shared<CVSuPtbVC>(*services->channel);
                          });

    // The login window's agreement pages are the SDK's web page, pushed over the login.
    SceneFactory* scenes = &factory;
    // The hook keeps a plain pointer to the factory, so the factory must stay alive for as long as
    // the login window can ask for a page.
    CVLoginVC::setWebPageMaker([scenes](const std::string& name, const std::string& url) {
        auto page = scenes->scene<CVSuWebVC>(CVSuWebVC::kStoryboard);
        if (page) {
            // The fields are filled in before the page is handed over, because its viewDidLoad
            // reads name and url only once.
            page->name = name;
            page->url = url;
            // The page sits above the login in a stack, so its back button has to pop to it and
            // not dismiss the whole stack.
            page->isShowSuperVc = true;
        }
        return std::shared_ptr<platform::ViewController>(page);
    });

    // The storyboard and class name here have to match those CVSuTabBarVC asks for when it adds
    // its tabs. A page it does not find gets no tab.
    factory.registerScene(CVSuTabBarVC::kStoryboard, CVSuTabBarVC::kClassName,
                          [services] { return std::make_shared<CVSuTabBarVC>(services); });
    factory.registerScene(CVSuUserVC::kStoryboard, CVSuUserVC::kClassName,
                          [services] { return std::make_shared<CVSuUserVC>(services); });
    factory.registerScene(CVSuSubNameVC::kStoryboard, CVSuSubNameVC::kClassName,
                          [services] { return std::make_shared<CVSuSubNameVC>(services); });
    // The welfare tab and its pages, and the guides tab.
    for (auto [identifier, maker] : std::initializer_list<std::pair<const char*, SceneFactory::SceneMaker>> {
             {CVSuWelfareVC::kClassName, [services] { return std::make_shared<CVSuWelfareVC>(services); }},
             {CVWelfareVC::kClassName, [services] { return std::make_shared<CVWelfareVC>(services); }},
             {CVGiftVC::kClassName, [services] { return std::make_shared<CVGiftVC>(services); }},
             {CVServerVC::kClassName, [services] { return std::make_shared<CVServerVC>(services); }},
             {CVSuStrategyVC::kClassName, [services] { return std::make_shared<CVSuStrategyVC>(services); }},
         })
        factory.registerScene(CVSuTabBarVC::kStoryboard, identifier, maker);
}

} // namespace ostrel::channel
