/*
 * Fits the guide list into LinkRowList by passing it the path and the empty text, and by supplying
 * the request parameters of a page and the filled cell of a row.
 */
#include "sdk/channel/ucenter/guides/CVStrategyVC.h"

#include "sdk/channel/ucenter/UserCentrePages.h"
#include "sdk/channel/ucenter/guides/CVStrategyCell.h"

namespace ostrel::channel {

CVStrategyVC::CVStrategyVC(std::shared_ptr<const PageServices> services)
    : LinkRowList(std::move(services), kPath, kEmptyText)
{
}

void CVStrategyVC::viewDidLoad()
{
    LinkRowList::viewDidLoad();
    view()->setBackgroundColor(platform::Color::clearColor());
    auto table = tableView();
    table->registerCell(CVStrategyCell::kClassName, [] { return CVStrategyCell::create(); });
    // Must match the height CVStrategyCell::create() gives its cell.
    table->setRowHeight(243);
    table->setBackgroundColor(platform::Color::clearColor());
    viewWillLayoutSubviews();
    // Called last, so the cell class and the row height are set before rows arrive.
    tableViewDidTriggerHeaderRefresh();
}

PageServices::Params CVStrategyVC::pageParams(int pagecode) const
{
    return {
        {"username", valueOf(m_services->userName)}, {"gid", valueOf(m_services->gameID)},
        {"cpsId", valueOf(m_services->chanelid)},    {"type", "ios"},
        {"appid", valueOf(m_services->appID)},       {"pagecode", std::to_string(pagecode)},
    };
}

std::shared_ptr<platform::TableViewCell> CVStrategyVC::cellForRow(platform::TableView& table, int row)
{
    auto cell = std::dynamic_pointer_cast<CVStrategyCell>(table.dequeueReusableCell(CVStrategyCell::kClassName));
    // The sign is tested before the cast, because -1 as a size_t would become a huge index.
    if (cell && row >= 0 && static_cast<std::size_t>(row) < dataSource().size())
        cell->setDic(dataSource()[static_cast<std::size_t>(row)]);
    return cell;
}

} // namespace ostrel::channel
