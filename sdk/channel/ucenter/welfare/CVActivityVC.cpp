#include "sdk/channel/ucenter/welfare/CVActivityVC.h"

#include "platform/ui/NavigationController.h"
#include "sdk/channel/core/ui/ViewFrame.h"
#include "sdk/channel/ucenter/UserCentrePages.h"
#include "sdk/channel/ucenter/tabbar/CVSuTabBarVC.h"
#include "sdk/channel/ucenter/tabbar/CVSuWebVC.h"
#include "sdk/channel/ucenter/welfare/CVActivityCell.h"

namespace ostrel::channel {

CVActivityVC::CVActivityVC(std::shared_ptr<const PageServices> services)
    : TopLevelPagedList(std::move(services), kPath)
{
}

void CVActivityVC::viewDidLoad()
{
    TopLevelPagedList::viewDidLoad();
    view()->setBackgroundColor(platform::Color::clearColor());
    auto table = tableView();
    table->setBackgroundColor(platform::Color::clearColor());
    table->registerCell(CVActivityCell::kClassName, [] { return CVActivityCell::create(); });
    table->setRowHeight(platform::TableView::kAutomaticDimension);
    setShowRefreshHeader(true);
    viewWillLayoutSubviews();
    tableViewDidTriggerHeaderRefresh();
}

void CVActivityVC::viewWillLayoutSubviews()
{
    tableView()->setFrame(view()->bounds());
    if (m_tempView)
        m_tempView->setCenter(tableView()->center());
}

std::shared_ptr<platform::View> CVActivityVC::tempView()
{
    if (!m_tempView)
        m_tempView = makeEmptyListView(kEmptyText);
    return m_tempView;
}

PageServices::Params CVActivityVC::pageParams(int pagecode) const
{
    return {
        {"username", valueOf(m_services->userName)},
        {"gid", valueOf(m_services->gameID)},
        {"cpsId", valueOf(m_services->chanelid)},
        {"appid", valueOf(m_services->appID)},
        {"type", "ios"},
        {"pagecode", std::to_string(pagecode)},
    };
}

void CVActivityVC::firstPageShown(const rapidjson::Value&)
{
    if (dataSource().empty()) {
        view()->addSubview(tempView());
        tempView()->setCenter(tableView()->center());
    } else if (m_tempView) {
        m_tempView->removeFromSuperview();
    }
}

std::shared_ptr<platform::TableViewCell> CVActivityVC::cellForRow(platform::TableView& table, int row)
{
    auto cell = std::dynamic_pointer_cast<CVActivityCell>(table.dequeueReusableCell(CVActivityCell::kClassName));
    if (cell && row >= 0 && static_cast<std::size_t>(row) < dataSource().size())
        cell->setDic(dataSource()[static_cast<std::size_t>(row)]);
    return cell;
}

void CVActivityVC::didSelectRow(platform::TableView&, int row)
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
