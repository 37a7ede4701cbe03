/*
 * Gives the shared paged container its four segment titles and the four child pages behind them.
 * The order of the calls in addVcs must match the order of the titles, since a page belongs to a
 * segment by its position.
 */
#include "sdk/channel/ucenter/welfare/CVSuWelfareVC.h"

#include "sdk/channel/core/state/ChannelServices.h"
#include "sdk/channel/core/ui/SceneFactory.h"
#include "sdk/channel/ucenter/tabbar/CVSuTabBarVC.h"
#include "sdk/channel/ucenter/welfare/CVActivityVC.h"
#include "sdk/channel/ucenter/welfare/CVGiftVC.h"
#include "sdk/channel/ucenter/welfare/CVServerVC.h"
#include "sdk/channel/ucenter/welfare/CVWelfareVC.h"

namespace ostrel::channel {

CVSuWelfareVC::CVSuWelfareVC(std::shared_ptr<const PageServices> services)
    : PagedContainer(std::move(services), "福利", {"福利", "活动", "礼包", "开服"})
{
}

void CVSuWelfareVC::addVcs()
{
    // Needs m_services and its channel to be set, as both are followed directly.
    const SceneFactory& factory = m_services->channel->scenes;
    // A page whose scene is missing still takes its place, so pages and segments stay in step.
    auto orEmpty = [](std::shared_ptr<ViewController> page) {
        return page ? page : std::make_shared<ViewController>();
    };
    addChildViewController(orEmpty(factory.instantiate(CVSuTabBarVC::kStoryboard, CVWelfareVC::kClassName)));
    // Built directly with the services, while the other three pages come from the scene factory.
    addChildViewController(std::make_shared<CVActivityVC>(m_services));
    addChildViewController(orEmpty(factory.instantiate(CVSuTabBarVC::kStoryboard, CVGiftVC::kClassName)));
    addChildViewController(orEmpty(factory.instantiate(CVSuTabBarVC::kStoryboard, CVServerVC::kClassName)));
}

} // namespace ostrel::channel
