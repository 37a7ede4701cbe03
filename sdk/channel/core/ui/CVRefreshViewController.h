#pragma once

// The base of the user centre's paged lists: a table, the row models, the page counters and
// switches for the pull-down header and the load-more footer. Subclasses send the requests;
// the base says when to load and shows how loading ended. Main thread only.

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

namespace ostrel::channel {

class CVRefreshViewControllerBase : public platform::ViewController, public platform::TableViewDataSource {
public:
    static constexpr const char* kNoMoreDataTitle = "已全部加载完毕";

    std::shared_ptr<platform::Label> navTitleL() const { return m_navTitleL; }
    // Made on first use: a plain table with this controller as its data source, no
    // separators, the default footer view and no vertical scroll indicator.
    std::shared_ptr<platform::TableView> tableView();
    std::shared_ptr<platform::View> defaultFooterView();

    int page() const { return m_page; }
    void setPage(int page) { m_page = page; }
    int totalPage() const { return m_totalPage; }
    void setTotalPage(int totalPage) { m_totalPage = totalPage; }

    bool showRefreshHeader() const { return m_showRefreshHeader; }
    void setShowRefreshHeader(bool show);
    bool showRefreshFooter() const { return m_showRefreshFooter; }
    void setShowRefreshFooter(bool show);
    bool isHeaderRefreshing() const;
    bool isFooterRefreshing() const;

    void autoTriggerHeaderRefresh();
    // Subclasses load the first page here.
    virtual void tableViewDidTriggerHeaderRefresh() { }
    // Subclasses load the next page here.
    virtual void tableViewDidTriggerFooterRefresh() { }
    // Ends a load on a later turn of the main queue: reloads the rows when asked, ends the
    // header's or the footer's refreshing and lets the footer go on only while `page` is below
    // `totalPage`. Nothing happens when this controller is gone by then.
    void tableViewDidFinishTriggerHeader(bool isHeader, bool reload);

    int numberOfRows(platform::TableView&) override { return 0; }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, int row) override;

    // Runs when the page's view changes size (and once the view has loaded): subclasses
    // place the table here.
    virtual void viewWillLayoutSubviews() { }

protected:
    // A view that tells the page when its size changes, so the table follows the view.
    void loadView() override;
    void viewDidLoad() override;
    // The navigation bar's height the lists sit below: 88 with a bottom safe-area inset, else 64.
    static double navigationBarHeight();

private:
    void finish(bool isHeader, bool reload);

    std::shared_ptr<platform::Label> m_navTitleL;
    std::shared_ptr<platform::TableView> m_tableView;
    std::shared_ptr<platform::View> m_defaultFooterView;
    int m_page = 0;
    int m_totalPage = 0;
    bool m_showRefreshHeader = false;
    bool m_showRefreshFooter = false;
};

// The list of row models of type Model; created empty on first use.
template<typename Model>
class CVRefreshViewController : public CVRefreshViewControllerBase {
public:
    std::vector<Model>& dataSource() { return m_dataSource; }
    const std::vector<Model>& dataSource() const { return m_dataSource; }

private:
    std::vector<Model> m_dataSource;
};

} // namespace ostrel::channel
