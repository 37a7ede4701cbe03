/*
 * Fills in what the paged link list needs to show activities: the request fields, the cell class
 * and the table's look. When the view has loaded it starts the load itself through the
 * header-refresh handler; the rows are then read from dataSource() as the table asks for cells.
 */
#include "sdk/channel/ucenter/welfare/CVActivityVC.h"

#include "sdk/channel/ucenter/UserCentrePages.h"
#include "sdk/channel/ucenter/welfare/CVActivityCell.h"

namespace ostrel::channel {

CVActivityVC::CVActivityVC(std::shared_ptr<const PageServices> services)
    : LinkRowList(std::move(services), kPath, kEmptyText)
{
}

void CVActivityVC::viewDidLoad()
{
    LinkRowList::viewDidLoad();
    view()->setBackgroundColor(platform::Color::clearColor());
    auto table = tableView();
    table->setBackgroundColor(platform::Color::clearColor());
    table->registerCell(CVActivityCell::kClassName, [] { return CVActivityCell::create(); });
    table->setRowHeight(platform::TableView::kAutomaticDimension);
    setShowRefreshHeader(true);
    viewWillLayoutSubviews();
    // Loading comes last, so the cell class is registered before rows can ask for it.
    tableViewDidTriggerHeaderRefresh();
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

std::shared_ptr<platform::TableViewCell> CVActivityVC::cellForRow(platform::TableView& table, int row)
{
    auto cell = std::dynamic_pointer_cast<CVActivityCell>(table.dequeueReusableCell(CVActivityCell::kClassName));
    // A row outside the current data gets its cell back unfilled, so the vector is not read out of
    // range.
    if (cell && row >= 0 && static_cast<std::size_t>(row) < dataSource().size())
        cell->setDic(dataSource()[static_cast<std::size_t>(row)]);
    return cell;
}

} // namespace ostrel::channel
