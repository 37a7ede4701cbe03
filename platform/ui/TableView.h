#pragma once

// Stands in for a table view: one section of rows of a fixed height, each row a cell made
// by the maker registered under its reuse identifier and handed back for reuse when the
// table reloads. A data source (not owned, as on the phone) answers the row count, the cells
// and, when it wants, each row's height, and hears of selections; the test driver selects
// rows, pulls the list down and scrolls it to its end. Rows stand one below the other, then
// the footer view, then the load-more footer. Main thread only.

#include "platform/ui/CellReusePool.h"
#include "platform/ui/Label.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {

class TableView;

class TableViewCell : public View {
public:
    explicit TableViewCell(const Rect& frame = {})
        : View(frame)
    {
    }
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    // The height the cell needs at that width when the table sizes rows automatically: the
    // lowest bottom of its subviews, a label of unlimited lines measured by its text at its
    // own width.
    virtual double fittingHeight(double width) const;

private:
    friend class CellReusePool<TableViewCell>;
    std::string m_reuseIdentifier;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfRows(TableView& table) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView& table, int row) = 0;
    virtual void didSelectRow(TableView&, int /*row*/) { }
    // A negative height leaves the row at the table's row height.
    virtual double heightForRow(TableView&, int /*row*/) { return -1; }
};

class TableView : public View {
public:
    using CellMaker = std::function<std::shared_ptr<TableViewCell>()>;
    // A row height that asks each cell for the height it needs.
    static constexpr double kAutomaticDimension = -1;

    explicit TableView(const Rect& frame = {})
        : View(frame)
    {
    }

    TableViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(TableViewDataSource* dataSource) { m_dataSource = dataSource; }
    // kAutomaticDimension sizes each row by its cell.
    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height) { m_rowHeight = height; }

    void registerCell(const std::string& identifier, CellMaker maker)
    {
        m_cellPool.registerCell(identifier, std::move(maker));
    }
    // A cell given back by an earlier reload, or a new one; null for an unknown identifier.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);

    // Asks the data source for every row again, without animation.
    void reloadData();
    // Asks for that one row again.
    void reloadRow(int row);
    int numberOfRows() const { return static_cast<int>(m_cells.size()); }
    // The cell shown for the row, or null.
    std::shared_ptr<TableViewCell> cellForRow(int row) const;

    // A person's tap on the row: the data source hears of it. False for no such row.
    bool selectRowForTesting(int row);

    // The view above the first row; null for none. The rows start below it.
    std::shared_ptr<View> tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(const std::shared_ptr<View>& view);
    // The view below the last row; null for none.
    std::shared_ptr<View> tableFooterView() const { return m_tableFooterView; }
    void setTableFooterView(const std::shared_ptr<View>& view);
    bool showsVerticalScrollIndicator() const { return m_showsVerticalScrollIndicator; }
    void setShowsVerticalScrollIndicator(bool shows) { m_showsVerticalScrollIndicator = shows; }
    bool showsSeparators() const { return m_showsSeparators; }
    void setShowsSeparators(bool shows) { m_showsSeparators = shows; }

    // The pull-down header and the load-more footer; null removes the one attached.
    std::shared_ptr<RefreshHeader> refreshHeader() const { return m_refreshHeader; }
    void setRefreshHeader(const std::shared_ptr<RefreshHeader>& header);
    std::shared_ptr<RefreshFooter> refreshFooter() const { return m_refreshFooter; }
    void setRefreshFooter(const std::shared_ptr<RefreshFooter>& footer);
    // A person pulling the list down far enough: the header begins refreshing. False when
    // there is no header or it is refreshing already.
    bool pullDownForTesting();
    // A person scrolling to the list's end: the footer begins loading. False when there is no
    // footer or it is not idle (loading already, or nothing more to load).
    bool scrollToBottomForTesting();
    // The height of the rows, the footer view and the load-more footer together.
    double contentHeight() const;

private:
    // Sizes an automatic row (a negative height) by its cell.
    std::shared_ptr<TableViewCell> makeRow(int row, double& height);
    void recycle(const std::shared_ptr<TableViewCell>& cell);
    double heightOfRow(int row);
    // Stacks the rows, the footer view and the load-more footer from the top.
    void placeRows();

    TableViewDataSource* m_dataSource = nullptr;
    double m_rowHeight = 44;
    CellReusePool<TableViewCell> m_cellPool;
    std::vector<std::shared_ptr<TableViewCell>> m_cells;
    std::vector<double> m_heights;
    std::shared_ptr<View> m_tableFooterView;
    std::shared_ptr<View> m_tableHeaderView;
    std::shared_ptr<RefreshHeader> m_refreshHeader;
    std::shared_ptr<RefreshFooter> m_refreshFooter;
    bool m_showsVerticalScrollIndicator = true;
    bool m_showsSeparators = true;
};

} // namespace ostrel::platform
