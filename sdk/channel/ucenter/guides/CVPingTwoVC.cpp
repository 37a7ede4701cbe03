/*
 * Builds a comment's detail page on CommentList, supplying the list path, the request parameters
 * and the reply cells. viewDidLoad registers the cell, triggers the first refresh and only then
 * lets layout passes through; layoutPage stacks the table above the input and gives the table its
 * header. The header, the comments_id of the list request and the pid of a commit come from
 * headModel, so it must be set before the view loads.
 */
#include "sdk/channel/ucenter/guides/CVPingTwoVC.h"

#include "platform/app/Application.h"
#include "platform/ui/Window.h"
#include "sdk/channel/ucenter/UserCentrePages.h"
#include "sdk/channel/ucenter/guides/CVPingTwoCell.h"

namespace ostrel::channel {

CVPingTwoVC::CVPingTwoVC(std::shared_ptr<const PageServices> services)
    : CommentList(std::move(services), kPath)
{
}

void CVPingTwoVC::viewDidLoad()
{
    CommentList::viewDidLoad();
    navTitleL()->setText("评论");
    navTitleL()->sizeToFit();
    auto table = tableView();
    table->registerCell(CVPingTwoCell::kClassName, [] { return CVPingTwoCell::create(); });
    table->setRowHeight(platform::TableView::kAutomaticDimension);
    tableViewDidTriggerHeaderRefresh();
    view()->addSubview(inputView());
    m_built = true;
    layoutPage();
}

void CVPingTwoVC::viewWillAppear(bool animated)
{
    CommentList::viewWillAppear(animated);
    layoutPage();
}

void CVPingTwoVC::viewWillLayoutSubviews()
{
    // A layout pass may come before viewDidLoad is done; the flag keeps it from making the header
    // and placing the input too early.
    if (m_built)
        layoutPage();
}

void CVPingTwoVC::layoutPage()
{
    auto window = platform::Application::shared().keyWindow();
    // A bottom safe area selects 34 points below and 88 above, anything else 0 and 64. On an 812
    // high page with the inset and a 50 high input, the input starts at 812 - 50 - 34 = 728 and
    // the table runs from 88 to 728, 640 high.
    const bool inset = window && window->safeAreaInsets().bottom > 0;
    const double b = inset ? 34 : 0;
    const double t = inset ? 88 : 64;
    const platform::Rect bounds = view()->bounds();
    const double h = inputView()->heightThatFits();
    inputView()->setFrame({0, bounds.height() - h - b, bounds.width(), h});
    tableView()->setFrame({0, t, bounds.width(), inputView()->frame().y() - t});
    tableView()->setTableHeaderView(headView());
}

std::shared_ptr<CVPingTwoHead> CVPingTwoVC::headView()
{
    if (!m_headView) {
        m_headView = CVPingTwoHead::create();
        // The frame comes before the model because setModel lays the parts out at the current
        // width. The header is made once, so a headModel set later does not reach it.
        m_headView->setFrame({0, 0, view()->bounds().width(), headModel ? headModel->headH() : 0});
        m_headView->setServices(m_services);
        m_headView->setModel(headModel);
        m_headView->setMyVC(weak_from_this());
    }
    return m_headView;
}

PageServices::Params CVPingTwoVC::pageParams(int pagecode) const
{
    return {
        {"appid", valueOf(m_services->appID)},
        {"gid", valueOf(m_services->gameID)},
        {"username", valueOf(m_services->userName)},
        {"cpsId", valueOf(m_services->chanelid)},
        {"comments_id", headModel ? textOf(headModel->Id) : std::string()},
        {"pagecode", std::to_string(pagecode)},
    };
}

PageServices::Params CVPingTwoVC::commitExtras() const
{
    return {{"pid", headModel ? textOf(headModel->Id) : std::string()}};
}

std::shared_ptr<platform::TableViewCell> CVPingTwoVC::cellForRow(platform::TableView& table, int row)
{
    auto cell = std::dynamic_pointer_cast<CVPingTwoCell>(table.dequeueReusableCell(CVPingTwoCell::kClassName));
    if (!cell || row < 0 || static_cast<std::size_t>(row) >= dataSource().size())
        return cell;
    cell->setServices(m_services);
    cell->setMyVC(weak_from_this());
    cell->setModel(dataSource()[static_cast<std::size_t>(row)]);
    return cell;
}

} // namespace ostrel::channel
