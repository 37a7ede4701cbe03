#include "platform/ui/TableView.h"

namespace ostrel::platform {

double TableViewDataSource::heightForRow(TableView& table, int)
{
    return table.rowHeight();
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier)
{
    auto& pool = m_reusable[identifier];
    if (!pool.empty()) {
        auto cell = std::move(pool.back());
        pool.pop_back();
        return cell;
    }
    auto maker = m_makers.find(identifier);
    if (maker == m_makers.end() || !maker->second)
        return nullptr;
    auto cell = maker->second();
    if (cell)
        cell->m_reuseIdentifier = identifier;
    return cell;
}

void TableView::recycle(const std::shared_ptr<TableViewCell>& cell)
{
    if (!cell)
        return;
    cell->removeFromSuperview();
    if (!cell->m_reuseIdentifier.empty())
        m_reusable[cell->m_reuseIdentifier].push_back(cell);
}

std::shared_ptr<TableViewCell> TableView::makeRow(int row, double y)
{
    auto cell = m_dataSource ? m_dataSource->cellForRow(*this, row) : nullptr;
    if (!cell)
        cell = std::make_shared<TableViewCell>();
    const double height = m_dataSource ? m_dataSource->heightForRow(*this, row) : m_rowHeight;
    cell->setFrame({0, y, bounds().width(), height});
    addSubview(cell);
    return cell;
}

void TableView::reloadData()
{
    auto old = std::move(m_cells);
    m_cells.clear();
    for (const auto& cell : old)
        recycle(cell);
    const int rows = m_dataSource ? m_dataSource->numberOfRows(*this) : 0;
    double y = 0;
    for (int row = 0; row < rows; ++row) {
        m_cells.push_back(makeRow(row, y));
        y = m_cells.back()->frame().maxY();
    }
}

void TableView::reloadRow(int row)
{
    if (row < 0 || row >= numberOfRows())
        return;
    const auto index = static_cast<std::size_t>(row);
    const double y = m_cells[index]->frame().y();
    recycle(m_cells[index]);
    m_cells[index] = makeRow(row, y);
    double below = m_cells[index]->frame().maxY();
    for (std::size_t i = index + 1; i < m_cells.size(); ++i) {
        Rect frame = m_cells[i]->frame();
        frame.origin.y = below;
        m_cells[i]->setFrame(frame);
        below = frame.maxY();
    }
}

std::shared_ptr<TableViewCell> TableView::cellForRow(int row) const
{
    if (row < 0 || row >= numberOfRows())
        return nullptr;
    return m_cells[static_cast<std::size_t>(row)];
}

bool TableView::selectRowForTesting(int row)
{
    if (row < 0 || row >= numberOfRows() || !m_dataSource)
        return false;
    m_dataSource->didSelectRow(*this, row);
    return true;
}

} // namespace ostrel::platform
