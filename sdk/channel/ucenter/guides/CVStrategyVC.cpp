#include "sdk/channel/ucenter/guides/CVStrategyVC.h"

#include "platform/ui/NavigationController.h"
#include "sdk/channel/ucenter/UserCentrePages.h"
#include "sdk/channel/ucenter/guides/CVStrategyCell.h"
#include "sdk/channel/ucenter/tabbar/CVSuTabBarVC.h"
#include "sdk/channel/ucenter/tabbar/CVSuWebVC.h"

namespace ostrel::channel {

CVStrategyVC::CVStrategyVC(std::shared_ptr<const PageServices> services)
    : TopLevelPagedList(std::move(services), kPath)
{
}

void CVStrategyVC::viewDidLoad()
{
    TopLevelPagedList::viewDidLoad();
    view()->setBackgroundColor(platform::Color::clearColor());
    auto table = tableView();
    table->registerCell(CVStrategyCell::kClassName, [] { return CVStrategyCell::create(); });
    table->setRowHeight(243);
    table->setBackgroundColor(platform::Color::clearColor());
    viewWillLayoutSubviews();
    tableViewDidTriggerHeaderRefresh();
}

void CVStrategyVC::viewWillLayoutSubviews()
{
    tableView()->setFrame(view()->bounds());
    if (m_tempView)
        m_tempView->setCenter(tableView()->center());
}

std::shared_ptr<platform::View> CVStrategyVC::tempView()
{
    if (!m_tempView)
        m_tempView = makeEmptyListView(kEmptyText);
    return m_tempView;
}

PageServices::Params CVStrategyVC::pageParams(int pagecode) const
{
    return {
        {"username", valueOf(m_services->userName)}, {"gid", valueOf(m_services->gameID)},
        {"cpsId", valueOf(m_services->chanelid)},    {"type", "ios"},
        {"appid", valueOf(m_services->appID)},       {"pagecode", std::to_string(pagecode)},
    };
}

void CVStrategyVC::firstPageShown(const rapidjson::Value&)
{
    if (dataSource().empty()) {
        view()->addSubview(tempView());
        tempView()->setCenter(tableView()->center());
    } else if (m_tempView) {
        m_tempView->removeFromSuperview();
    }
}

std::shared_ptr<platform::TableViewCell> CVStrategyVC::cellForRow(platform::TableView& table, int row)
{
    auto cell = std::dynamic_pointer_cast<CVStrategyCell>(table.dequeueReusableCell(CVStrategyCell::kClassName));
    if (cell && row >= 0 && static_cast<std::size_t>(row) < dataSource().size())
        cell->setDic(dataSource()[static_cast<std::size_t>(row)]);
    return cell;
}

void CVStrategyVC::didSelectRow(platform::TableView&, int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= dataSource().size())
        return;
    auto navigation = navigationController();
    // The page loads only http and https addresses; anything else it refuses with a log line.
    auto page = CVSuTabBarVC::makeWebPage(m_services, "",
                                          textOf(dataSource()[static_cast<std::size_t>(row)]["openurl"]), true);
    if (navigation && page)
        navigation->pushViewController(page, true);
}

} // namespace ostrel::channel
