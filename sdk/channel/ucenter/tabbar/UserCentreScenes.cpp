#include "sdk/channel/ucenter/tabbar/UserCentreScenes.h"

#include "sdk/channel/core/ui/SceneFactory.h"
#include "sdk/channel/ucenter/bookings/CVSuOrderVC.h"
#include "sdk/channel/ucenter/mine/CVSuBangView.h"
#include "sdk/channel/ucenter/mine/CVSuForgetView.h"
#include "sdk/channel/ucenter/mine/CVSuJieView.h"
#include "sdk/channel/ucenter/mine/CVSuRzView.h"
#include "sdk/channel/ucenter/tabbar/CVSuWebVC.h"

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
}

} // namespace ostrel::channel
