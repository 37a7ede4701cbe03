/*
 * Shows paged rows that open as web pages, and swaps an empty view in and out after page 1.
 * PagedList replaces the rows before it calls firstPageShown, so an empty row list there means
 * that page 1 brought none. The empty view is a sibling of the table in the page's view, so both
 * use the same coordinates.
 */
#include "sdk/channel/ucenter/LinkRowList.h"

#include "platform/ui/NavigationController.h"
#include "sdk/channel/ucenter/UserCentrePages.h"
#include "sdk/channel/ucenter/tabbar/CVSuTabBarVC.h"
#include "sdk/channel/ucenter/tabbar/CVSuWebVC.h"

namespace ostrel::channel {

LinkRowList::LinkRowList(std::shared_ptr<const PageServices> services, std::string path, std::string emptyText)
    : TopLevelPagedList(std::move(services), std::move(path))
    , m_emptyText(std::move(emptyText))
{
}

void LinkRowList::viewWillLayoutSubviews()
{
    tableView()->setFrame(view()->bounds());
    // Tests the member, because tempView() would build the empty view on a mere layout pass.
    if (m_tempView)
        m_tempView->setCenter(tableView()->center());
}

std::shared_ptr<platform::View> LinkRowList::tempView()
{
    if (!m_tempView)
        m_tempView = makeEmptyListView(m_emptyText);
    return m_tempView;
}

void LinkRowList::firstPageShown(const Value&)
{
    if (dataSource().empty()) {
        view()->addSubview(tempView());
        tempView()->setCenter(tableView()->center());
    } else if (m_tempView) {
        m_tempView->removeFromSuperview();
    }
}

void LinkRowList::didSelectRow(platform::TableView&, int row)
{
    // The sign is tested before the cast, which would turn -1 into a huge index.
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
