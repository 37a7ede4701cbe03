/*
 * Fills in the paged list for server openings: the request, the fixed-height cells and an optional
 * note above the rows. The load is started at the end of viewDidLoad, and when the first page has
 * been shown its reply decides whether the note is the table's header. The note is built once and
 * kept in m_headView for later replies.
 */
#include "sdk/channel/ucenter/welfare/CVServerVC.h"

#include "platform/ui/Label.h"
#include "sdk/channel/core/ui/PagedReply.h"
#include "sdk/channel/ucenter/UserCentrePages.h"
#include "sdk/channel/ucenter/welfare/CVServerCell.h"

namespace ostrel::channel {

CVServerVC::CVServerVC(std::shared_ptr<const PageServices> services)
    : TopLevelPagedList(std::move(services), kPath)
{
}

void CVServerVC::viewDidLoad()
{
    TopLevelPagedList::viewDidLoad();
    view()->setBackgroundColor(platform::Color::clearColor());
    auto table = tableView();
    table->setBackgroundColor(platform::Color::clearColor());
    table->registerCell(CVServerCell::kClassName, [] { return CVServerCell::create(); });
    table->setRowHeight(44);
    // Gives the table its frame before the first load is triggered.
    viewWillLayoutSubviews();
    tableViewDidTriggerHeaderRefresh();
}

void CVServerVC::viewWillLayoutSubviews()
{
    tableView()->setFrame(view()->bounds());
}

std::shared_ptr<platform::View> CVServerVC::headView()
{
    if (m_headView)
        return m_headView;
    // The width is read once, when the note is made, so the view should have its bounds by then.
    const double width = view()->bounds().width();
    m_headView = std::make_shared<platform::View>(platform::Rect {0, 0, width, kHeadHeight});
    auto title = std::make_shared<platform::Label>(platform::Rect {0, 10, width, 16});
    title->setText("开服说明：动态开服");
    title->setTextColor(platform::Color::blackColor());
    title->setFontSize(15);
    title->setBold(true);
    title->setTextAlignment(1);
    m_headView->addSubview(title);
    // Starts 36 down and is 40 high, so it ends at 76, inside the 80 of kHeadHeight. Zero lines
    // below means no limit, and the text wraps.
    auto note = std::make_shared<platform::Label>(platform::Rect {0, 36, width, 40});
    note->setText("动态开服即上一区服玩家人数达到要求后自动开启下一区服，请以游戏内具体区服为准");
    note->setFontSize(14);
    note->setNumberOfLines(0);
    note->setTextColor({0.333f, 0.333f, 0.333f, 1});
    note->setTextAlignment(1);
    m_headView->addSubview(note);
    return m_headView;
}

PageServices::Params CVServerVC::pageParams(int pagecode) const
{
    return {{"gid", valueOf(m_services->gameID)}, {"pagecode", std::to_string(pagecode)}};
}

void CVServerVC::firstPageShown(const Value& reply)
{
    // Passing null matters as well: it takes away a header that an earlier first page had set.
    tableView()->setTableHeaderView(reply["auto"].boolValue() ? headView() : nullptr);
}

std::shared_ptr<platform::TableViewCell> CVServerVC::cellForRow(platform::TableView& table, int row)
{
    auto cell = std::dynamic_pointer_cast<CVServerCell>(table.dequeueReusableCell(CVServerCell::kClassName));
    // The bounds are checked against the rows held now; a row beyond them returns its cell
    // unfilled.
    if (cell && row >= 0 && static_cast<std::size_t>(row) < dataSource().size())
        cell->setDic(dataSource()[static_cast<std::size_t>(row)]);
    return cell;
}

} // namespace ostrel::channel
