/*
 * Runs the load cycle of a paged list. The header or footer calls a hook that a subclass
 * overrides; the subclass loads, updates the page counters and calls
 * tableViewDidFinishTriggerHeader, which queues finish on the main queue to settle both controls.
 * The page's view reports its size changes back to the controller in the same indirect way. The
 * controller owns the table and the view, so their callbacks hold it weakly and do nothing once it
 * is gone.
 */
#include "sdk/channel/core/ui/CVRefreshViewController.h"

#include "platform/app/Application.h"
#include "platform/loop/RunLoop.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace ostrel::channel {

using platform::RefreshFooter;
using platform::RefreshHeader;

namespace {

// The root view that loadView installs. It holds its page weakly because the page owns it, and a
// strong pointer back would keep both alive.
class LayoutReportingView : public platform::View {
public:
    LayoutReportingView(const platform::Rect& frame, std::weak_ptr<platform::ViewController> page)
        : View(frame)
        , m_page(std::move(page))
    {
    }
    void setFrame(const platform::Rect& frame) override
    {
        // Compared before the base call, which replaces the old frame. A move that keeps the size,
        // say from y 0 to y 64, is not reported.
        const bool resized = frame.size != this->frame().size;
        View::setFrame(frame);
        if (!resized)
            return;
        // The cast holds because loadView, which passes its own controller, is the one place that
        // makes this view.
        auto page = std::static_pointer_cast<CVRefreshViewControllerBase>(m_page.lock());
        if (page && page->isViewLoaded())
            page->viewWillLayoutSubviews();
    }

private:
    std::weak_ptr<platform::ViewController> m_page;
};

} // namespace

void CVRefreshViewControllerBase::loadView()
{
    setView(std::make_shared<LayoutReportingView>(platform::Screen::main().bounds(), weak_from_this()));
}

void CVRefreshViewControllerBase::viewDidLoad()
{
    ViewController::viewDidLoad();
    auto title = std::make_shared<platform::Label>();
    title->setFontSize(18);
    title->setTextColor(platform::Color::blackColor());
    title->sizeToFit();
    m_navTitleL = title;
    navigationItem().titleView = title;
    // Subclasses set the page and the two switches after calling this base method, since it puts
    // all three back to their starting values.
    m_page = 0;
    // Stored directly: nothing is installed yet.
    m_showRefreshHeader = false;
    m_showRefreshFooter = false;
    view()->setBackgroundColor(platform::Color::whiteColor());
    view()->addSubview(tableView());
}

std::shared_ptr<platform::TableView> CVRefreshViewControllerBase::tableView()
{
    if (!m_tableView) {
        auto table = std::make_shared<platform::TableView>();
        table->setDataSource(this);
        table->setShowsSeparators(false);
        table->setTableFooterView(defaultFooterView());
        table->setShowsVerticalScrollIndicator(false);
        m_tableView = table;
    }
    return m_tableView;
}

std::shared_ptr<platform::View> CVRefreshViewControllerBase::defaultFooterView()
{
    if (!m_defaultFooterView)
        m_defaultFooterView = std::make_shared<platform::View>();
    return m_defaultFooterView;
}

void CVRefreshViewControllerBase::setShowRefreshHeader(bool show)
{
    // Asking for the current state changes nothing, so a header that is already installed, perhaps
    // in the middle of a refresh, is not replaced by a new one.
    if (show == m_showRefreshHeader)
        return;
    m_showRefreshHeader = show;
    if (!show) {
        tableView()->setRefreshHeader(nullptr);
        return;
    }
    // The header lives in the table the controller owns: it must not keep the controller.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    auto header = std::make_shared<RefreshHeader>([weak] {
        if (auto self = std::static_pointer_cast<CVRefreshViewControllerBase>(weak.lock()))
            self->tableViewDidTriggerHeaderRefresh();
    });
    header->setStateLabelHidden(true);
    header->setAccessibilityIdentifier("refresh_header");
    tableView()->setRefreshHeader(header);
}

void CVRefreshViewControllerBase::setShowRefreshFooter(bool show)
{
    if (show == m_showRefreshFooter)
        return;
    m_showRefreshFooter = show;
    if (!show) {
        tableView()->setRefreshFooter(nullptr);
        return;
    }
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    auto footer = std::make_shared<RefreshFooter>([weak] {
        if (auto self = std::static_pointer_cast<CVRefreshViewControllerBase>(weak.lock()))
            self->tableViewDidTriggerFooterRefresh();
    });
    // The text for the state that finish sets once the page counter reaches the total.
    footer->setTitle(kNoMoreDataTitle, RefreshFooter::State::NoMoreData);
    footer->setAccessibilityIdentifier("refresh_footer");
    tableView()->setRefreshFooter(footer);
}

bool CVRefreshViewControllerBase::isHeaderRefreshing() const
{
    // Reads the member rather than calling tableView(), so a mere question does not create the
    // table.
    return m_showRefreshHeader && m_tableView && m_tableView->refreshHeader()
        && m_tableView->refreshHeader()->isRefreshing();
}

bool CVRefreshViewControllerBase::isFooterRefreshing() const
{
    return m_showRefreshFooter && m_tableView && m_tableView->refreshFooter()
        && m_tableView->refreshFooter()->isRefreshing();
}

void CVRefreshViewControllerBase::autoTriggerHeaderRefresh()
{
    // Calls the hook directly and does not touch the header control, so the load starts without a
    // pull. With the header switched off nothing is loaded.
    if (m_showRefreshHeader)
        tableViewDidTriggerHeaderRefresh();
}

void CVRefreshViewControllerBase::tableViewDidFinishTriggerHeader(bool isHeader, bool reload)
{
    // The two flags are copied now, but the page counters are read when finish runs; a subclass
    // can still update them after this call in the same turn of the main queue.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    platform::dispatchMain([weak, isHeader, reload] {
        if (auto self = std::static_pointer_cast<CVRefreshViewControllerBase>(weak.lock()))
            self->finish(isHeader, reload);
    });
}

void CVRefreshViewControllerBase::finish(bool isHeader, bool reload)
{
    auto table = tableView();
    if (reload)
        table->reloadData();
    auto footer = table->refreshFooter();
    // A header load also decides the footer's state: page 1 of 3 makes an exhausted footer usable
    // again, while page 1 of 1 marks it as finished. With both counters at 0, 0 < 0 is false, so
    // that counts as finished too.
    if (isHeader) {
        if (auto header = table->refreshHeader())
            header->endRefreshing();
        if (m_showRefreshFooter && footer) {
            if (m_page < m_totalPage)
                footer->resetNoMoreData();
            else
                footer->endRefreshingWithNoMoreData();
        }
        return;
    }
    // The footer may have been switched off between the request and this turn.
    if (!footer)
        return;
    if (m_page < m_totalPage)
        footer->endRefreshing();
    else
        footer->endRefreshingWithNoMoreData();
}

std::shared_ptr<platform::TableViewCell> CVRefreshViewControllerBase::cellForRow(platform::TableView& table, int)
{
    // The base reports no rows, so this default matters to a subclass that overrides the row count
    // alone.
    return table.dequeueReusableCell("UITableViewCell");
}

double CVRefreshViewControllerBase::navigationBarHeight()
{
    auto window = platform::Application::shared().keyWindow();
    // Without a key window the height is 64.
    return window && window->safeAreaInsets().bottom > 0 ? 88 : 64;
}

} // namespace ostrel::channel
