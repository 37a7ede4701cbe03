/*
 * Keeps one cell and one height per row in parallel vectors and stacks them with the header,
 * footer and refresh views. A reload gives the old cells back to the pool, asks the data source
 * for each row's height and then its cell, and ends in placeRows, which sets the frames. Swapping
 * an attached view lays everything out again too, while a new row height or data source affects
 * only rows asked for afterwards.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <limits>

namespace ostrel::platform {

namespace {

// The header and footer views and the refresh controls: the one in the slot leaves the table and the new
// one, if any, joins it.
template<typename V>
void replaceSubview(View& table, std::shared_ptr<V>& slot, const std::shared_ptr<V>& view)
{
    if (slot)
        slot->removeFromSuperview();
    slot = view;
    if (view)
        table.addSubview(view);
}

} // namespace

// Takes the lowest bottom edge, not a sum, so side-by-side views do not add up: bottoms at 28 and
// 40 give 40. Hidden views take no room, and a cell with no visible subviews fits 0.
double TableViewCell::fittingHeight(double width) const
{
    double bottom = 0;
    for (const auto& view : subviews()) {
        if (view->isHidden())
            continue;
        double height = view->frame().height();
        if (auto label = std::dynamic_pointer_cast<Label>(view); label && label->numberOfLines() == 0) {
            // A label with no width yet gets what is left to the right of its x: at x 16 in a cell
            // 320 wide it is measured at 304.
            const double labelWidth = label->frame().width() > 0 ? label->frame().width() : width - label->frame().x();
            height = label->sizeThatFits({labelWidth, std::numeric_limits<double>::max()}).height;
        }
        bottom = std::max(bottom, view->frame().y() + height);
    }
    return bottom;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier)
{
    return m_cellPool.dequeue(identifier);
}

void TableView::recycle(const std::shared_ptr<TableViewCell>& cell)
{
    if (!cell)
        return;
    cell->removeFromSuperview();
    m_cellPool.giveBack(cell);
}

// The result can be negative: a negative answer falls back to m_rowHeight, which is itself
// negative under kAutomaticDimension, and makeRow then measures the cell. An answer of 0 is kept.
double TableView::heightOfRow(int row)
{
    const double asked = m_dataSource ? m_dataSource->heightForRow(*this, row) : -1;
    return asked >= 0 ? asked : m_rowHeight;
}

std::shared_ptr<TableViewCell> TableView::makeRow(int row, double& height)
{
    auto cell = m_dataSource ? m_dataSource->cellForRow(*this, row) : nullptr;
    // An empty cell stands in for a null answer, so the row keeps its place and m_cells holds no
    // null.
    if (!cell)
        cell = std::make_shared<TableViewCell>();
    addSubview(cell);
    if (height < 0)
        height = cell->fittingHeight(bounds().width());
    return cell;
}

// With a header view 30 high and two rows of 44, the rows land at 30 and 74 and the footer view at
// 118. Needs a height in m_heights for each cell.
void TableView::placeRows()
{
    const double width = bounds().width();
    double y = 0;
    if (m_tableHeaderView) {
        m_tableHeaderView->setFrame({0, 0, width, m_tableHeaderView->frame().height()});
        y = m_tableHeaderView->frame().height();
    }
    for (std::size_t row = 0; row < m_cells.size(); ++row) {
        m_cells[row]->setFrame({0, y, width, m_heights[row]});
        y += m_heights[row];
    }
    if (m_tableFooterView) {
        m_tableFooterView->setFrame({0, y, width, m_tableFooterView->frame().height()});
        y += m_tableFooterView->frame().height();
    }
    if (m_refreshFooter)
        m_refreshFooter->setFrame({0, y, width, m_refreshFooter->frame().height()});
    // Sits above the content at a negative y, which is why contentHeight leaves it out.
    if (m_refreshHeader)
        m_refreshHeader->setFrame({0, -m_refreshHeader->frame().height(), width, m_refreshHeader->frame().height()});
}

double TableView::contentHeight() const
{
    double height = m_tableHeaderView ? m_tableHeaderView->frame().height() : 0;
    for (double row : m_heights)
        height += row;
    if (m_tableFooterView)
        height += m_tableFooterView->frame().height();
    if (m_refreshFooter)
        height += m_refreshFooter->frame().height();
    return height;
}

void TableView::reloadData()
{
    // The old cells go back before new ones are asked for, so this reload can reuse them. The row
    // count restarts at 0 and grows as rows are added.
    auto old = std::move(m_cells);
    m_cells.clear();
    m_heights.clear();
    for (const auto& cell : old)
        recycle(cell);
    const int rows = m_dataSource ? m_dataSource->numberOfRows(*this) : 0;
    for (int row = 0; row < rows; ++row) {
        double height = heightOfRow(row);
        m_cells.push_back(makeRow(row, height));
        m_heights.push_back(height);
    }
    placeRows();
}

void TableView::reloadRow(int row)
{
    if (row < 0 || row >= numberOfRows())
        return;
    const auto index = static_cast<std::size_t>(row);
    recycle(m_cells[index]);
    double height = heightOfRow(row);
    m_cells[index] = makeRow(row, height);
    m_heights[index] = height;
    placeRows();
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

void TableView::setTableHeaderView(const std::shared_ptr<View>& view)
{
    // Setting the same header again must not move it to the front of the table's subviews.
    if (m_tableHeaderView == view)
        return;
    replaceSubview(*this, m_tableHeaderView, view);
    placeRows();
}

void TableView::setTableFooterView(const std::shared_ptr<View>& view)
{
    replaceSubview(*this, m_tableFooterView, view);
    placeRows();
}

void TableView::setRefreshHeader(const std::shared_ptr<RefreshHeader>& header)
{
    replaceSubview(*this, m_refreshHeader, header);
    placeRows();
}

void TableView::setRefreshFooter(const std::shared_ptr<RefreshFooter>& footer)
{
    replaceSubview(*this, m_refreshFooter, footer);
    placeRows();
}

bool TableView::pullDownForTesting()
{
    // This reference keeps the header alive through the call, even if something it triggers
    // detaches it from the table.
    auto header = m_refreshHeader;
    if (!header || header->isRefreshing())
        return false;
    header->beginRefreshing();
    return true;
}

bool TableView::scrollToBottomForTesting()
{
    auto footer = m_refreshFooter;
    return footer && footer->beginRefreshing();
}

} // namespace ostrel::platform
