#include "sdk/channel/ucenter/bookings/BookingList.h"

#include "sdk/channel/core/ui/OutsideOpen.h"
#include "sdk/channel/core/ui/PagedReply.h"
#include "sdk/channel/ucenter/bookings/CVSuOrderCell.h"

namespace ostrel::channel {

BookingList::BookingList(std::shared_ptr<const PageServices> services, std::string path, std::string title)
    : m_services(std::move(services))
    , m_path(std::move(path))
    , m_title(std::move(title))
{
}

void BookingList::viewDidLoad()
{
    CVRefreshViewControllerBase::viewDidLoad();
    navTitleL()->setText(m_title);
    navTitleL()->sizeToFit();
    auto table = tableView();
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

void BookingList::tableViewDidTriggerHeaderRefresh()
{
    request(1, true);
}

void BookingList::tableViewDidTriggerFooterRefresh()
{
    // The page counter moves when the page has come: a failed request asks the same page again.
    request(page() + 1, false);
}

void BookingList::request(int pagecode, bool isHeader)
{
    if (!m_services || !m_services->postForm)
        return;
    PageServices::Params params {
        {"username", m_services->userName ? m_services->userName() : std::string()},
        {"type", "ios"},
        {"cpsId", m_services->chanelid ? m_services->chanelid() : std::string()},
        {"pagecode", std::to_string(pagecode)},
    };
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    m_services->postForm(
        m_path, params,
        [weak, isHeader](const rapidjson::Value& reply) {
            auto self = std::static_pointer_cast<BookingList>(weak.lock());
            if (!self)
                return;
            auto paged = readPagedReply(reply, {"lists", "now_page", isHeader ? "total_page" : nullptr});
            if (!paged) {
                self->tableViewDidFinishTriggerHeader(isHeader, false);
                return;
            }
            auto models = CVSuOrderModel::fromReplies(paged->lists);
            if (isHeader) {
                self->dataSource() = std::move(models);
                self->setTotalPage(paged->totalPage);
            } else {
                self->dataSource().insert(self->dataSource().end(), models.begin(), models.end());
            }
            self->setPage(paged->nowPage);
            if (isHeader)
                self->setShowRefreshFooter(true);
            self->tableViewDidFinishTriggerHeader(isHeader, true);
        },
        [weak, isHeader] {
            if (auto self = std::static_pointer_cast<BookingList>(weak.lock()))
                self->tableViewDidFinishTriggerHeader(isHeader, false);
        });
}

std::shared_ptr<platform::TableViewCell> BookingList::cellForRow(platform::TableView& table, int row)
{
    auto cell = std::dynamic_pointer_cast<CVSuOrderCell>(table.dequeueReusableCell(CVSuOrderCell::kClassName));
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
