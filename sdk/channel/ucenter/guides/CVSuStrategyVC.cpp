/*
 * Gives PagedContainer the tab's title and two button titles, and adds the two pages behind them.
 */
#include "sdk/channel/ucenter/guides/CVSuStrategyVC.h"

#include "sdk/channel/ucenter/guides/CVPingVC.h"
#include "sdk/channel/ucenter/guides/CVStrategyVC.h"

namespace ostrel::channel {

CVSuStrategyVC::CVSuStrategyVC(std::shared_ptr<const PageServices> services)
    : PagedContainer(std::move(services), "攻略", {"攻略", "评论"})
{
}

void CVSuStrategyVC::addVcs()
{
    // Same order as the titles: guides first, then comments.
    addChildViewController(std::make_shared<CVStrategyVC>(m_services));
    addChildViewController(std::make_shared<CVPingVC>(m_services));
}

} // namespace ostrel::channel
