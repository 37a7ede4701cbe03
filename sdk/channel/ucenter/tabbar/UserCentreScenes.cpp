#include "sdk/channel/ucenter/tabbar/UserCentreScenes.h"

#include "sdk/channel/core/ui/SceneFactory.h"
#include "sdk/channel/ucenter/bookings/CVSuOrderVC.h"
#include "sdk/channel/ucenter/coupon/CVSuSubNameVC.h"
#include "sdk/channel/ucenter/guides/CVSuStrategyVC.h"
#include "sdk/channel/ucenter/mine/CVSuBangView.h"
#include "sdk/channel/ucenter/mine/CVSuForgetView.h"
#include "sdk/channel/ucenter/mine/CVSuJieView.h"
#include "sdk/channel/ucenter/mine/CVSuRzView.h"
#include "sdk/channel/ucenter/mine/CVSuUserVC.h"
#include "sdk/channel/ucenter/tabbar/CVSuPlaceholderVC.h"
#include "sdk/channel/ucenter/tabbar/CVSuTabBarVC.h"
#include "sdk/channel/ucenter/tabbar/CVSuWebVC.h"
#include "sdk/channel/ucenter/welfare/CVGiftVC.h"
#include "sdk/channel/ucenter/welfare/CVServerVC.h"
#include "sdk/channel/ucenter/welfare/CVSuWelfareVC.h"
#include "sdk/channel/ucenter/welfare/CVWelfareVC.h"

namespace ostrel::channel {

namespace {

template<typename Panel>
void registerPanel(SceneFactory& factory, const std::shared_ptr<const PageServices>& services)
{
    factory.registerView(Panel::kClassName, [services] { return makePanel<Panel>(services); });
}

} // namespace

void registerUserCentreScenes(SceneFactory& factory, std::shared_ptr<const PageServices> services)
{
    factory.registerScene(CVSuWebVC::kStoryboard, CVSuWebVC::kClassName, [] { return std::make_shared<CVSuWebVC>(); });
    registerPanel<CVSuBangView>(factory, services);
    registerPanel<CVSuJieView>(factory, services);
    registerPanel<CVSuForgetView>(factory, services);
    registerPanel<CVSuRzView>(factory, services);
    // Paged lists.
    factory.registerScene(CVSuWebVC::kStoryboard, CVSuOrderVC::kClassName,
                          [services] { return std::make_shared<CVSuOrderVC>(services); });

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

    // Pages still to come: a stand-in each, only where no real page has registered yet, so the
    // real one wins whichever registers first. Keep this block last.
    for (const char* identifier :
         {"CVSuWelfareVC", "CVSuStrategyVC", "CVSuCouponVC", "CVSuBillVC", "CVUserMsgVC", "CVSuOrderVC"}) {
        if (!factory.hasScene(CVSuTabBarVC::kStoryboard, identifier))
            factory.registerScene(CVSuTabBarVC::kStoryboard, identifier,
                                  [identifier] { return std::make_shared<CVSuPlaceholderVC>(identifier); });
    }
}

} // namespace ostrel::channel
