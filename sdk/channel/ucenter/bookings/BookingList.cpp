/*
 * Shows a titled, paged list of orders below the navigation bar and loads page 1 as soon as the
 * view is loaded. PagedList drives the requests: it asks pageParams for the form fields and
 * modelsFromPage for the rows, which cellForRow then puts into reusable cells. A tap on a row
 * opens one address outside the page, the same for each row.
 */
#include "sdk/channel/ucenter/bookings/BookingList.h"
#include "sdk/channel/core/state/ReplyField.h"

#include "sdk/channel/core/ui/OutsideOpen.h"
#include "sdk/channel/ucenter/UserCentrePages.h"
#include "sdk/channel/ucenter/bookings/CVSuOrderCell.h"

namespace ostrel::channel {

BookingList::BookingList(std::shared_ptr<const PageServices> services, std::string path, std::string title)
    : PagedList(std::move(services), std::move(path), {})
    , m_title(std::move(title))
{
}

void BookingList::viewDidLoad()
{
    CVRefreshViewControllerBase::viewDidLoad();
    navTitleL()->setText(m_title);
    navTitleL()->sizeToFit();
    auto table = tableView();
    // Registered before the first load, because cellForRow gets its cells from the table under
    // this name.
    table->registerCell(CVSuOrderCell::kClassName, [] { return CVSuOrderCell::create(); });
    table->setRowHeight(90);
    viewWillLayoutSubviews();
    tableViewDidTriggerHeaderRefresh();
}

void BookingList::viewWillLayoutSubviews()
{
    const double top = navigationBarHeight();
    const platform::Rect bounds = view()->bounds();
    tableView()->setFrame({0, top, bounds.width(), bounds.height() - top});
}

PageServices::Params BookingList::pageParams(int pagecode) const
{
    // Needs m_services to be set; PagedList checks that before it asks for the parameters. The
    // values are read anew for each request.
    return {
        {"username", valueOf(m_services->userName)},
        {"type", "ios"},
        {"cpsId", valueOf(m_services->chanelid)},
        {"pagecode", std::to_string(pagecode)},
    };
}

std::vector<CVSuOrderModel> BookingList::modelsFromPage(const Value* lists) const
{
    return lists ? readModels<CVSuOrderModel>(*lists) : std::vector<CVSuOrderModel> {};
}

std::shared_ptr<platform::TableViewCell> BookingList::cellForRow(platform::TableView& table, int row)
{
    auto cell = std::dynamic_pointer_cast<CVSuOrderCell>(table.dequeueReusableCell(CVSuOrderCell::kClassName));
    // A row outside the list leaves the cell as it was dequeued, and a cell of another type comes
    // back as null.
    if (cell && row >= 0 && static_cast<std::size_t>(row) < dataSource().size())
        cell->setModel(dataSource()[static_cast<std::size_t>(row)]);
    return cell;
}

void BookingList::didSelectRow(platform::TableView&, int)
{
    if (m_services && m_services->iosWapBoxUrl)
        openOutside(m_services->iosWapBoxUrl());
}

} // namespace ostrel::channel
