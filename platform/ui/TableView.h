#pragma once

// Stands in for a table view: one section of rows of a fixed height, each row a cell made
// by the maker registered under its reuse identifier and handed back for reuse when the
// table reloads. A data source (not owned, as on the phone) answers the row count and the
// cells and hears of selections; the test driver selects rows. Main thread only.

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>
#include <map>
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

private:
    friend class TableView;
    std::string m_reuseIdentifier;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfRows(TableView& table) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView& table, int row) = 0;
    virtual void didSelectRow(TableView&, int /*row*/) { }
    // A row of its own height; the table's row height by default.
    virtual double heightForRow(TableView& table, int row);
};

class TableView : public View {
public:
    using CellMaker = std::function<std::shared_ptr<TableViewCell>()>;

    explicit TableView(const Rect& frame = {})
        : View(frame)
    {
    }

    TableViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(TableViewDataSource* dataSource) { m_dataSource = dataSource; }
    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height) { m_rowHeight = height; }

    void registerCell(const std::string& identifier, CellMaker maker) { m_makers[identifier] = std::move(maker); }
    // A cell given back by an earlier reload, or a new one; null for an unknown identifier.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);

    // Asks the data source for every row again, without animation.
    void reloadData();
    // Asks for that one row again (and its height); the rows below move with it.
    void reloadRow(int row);
    int numberOfRows() const { return static_cast<int>(m_cells.size()); }
    // The cell shown for the row, or null.
    std::shared_ptr<TableViewCell> cellForRow(int row) const;

    // A person's tap on the row: the data source hears of it. False for no such row.
    bool selectRowForTesting(int row);

private:
    std::shared_ptr<TableViewCell> makeRow(int row, double y);
    void recycle(const std::shared_ptr<TableViewCell>& cell);

    TableViewDataSource* m_dataSource = nullptr;
    double m_rowHeight = 44;
    std::map<std::string, CellMaker> m_makers;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> m_reusable;
    std::vector<std::shared_ptr<TableViewCell>> m_cells;
};

} // namespace ostrel::platform
