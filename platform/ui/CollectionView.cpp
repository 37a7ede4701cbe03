/*
 * Builds a scrolling grid of cells from a data source's answers. A reload sends the old cells back
 * to the pool, asks for the new ones and then gives them frames from the flow layout. The cell
 * list is indexed by item number, and selection refers to a cell by that same index, so both are
 * reset together.
 */
#include "platform/ui/CollectionView.h"

#include <algorithm>
#include <cmath>

namespace ostrel::platform {

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& identifier)
{
    return m_cellPool.dequeue(identifier);
}

void CollectionView::reloadData()
{
    // The list is emptied and the selection dropped before the data source is called, so no stale
    // index can reach the new cells.
    auto old = std::move(m_cells);
    m_cells.clear();
    m_selected = -1;
    // Old cells enter the pool before new ones are requested, so cellForItem can dequeue them
    // within this same reload. Deselecting first keeps a reused cell from starting out selected.
    for (const auto& cell : old) {
        cell->removeFromSuperview();
        if (cell->isSelected())
            cell->setSelected(false);
        m_cellPool.giveBack(cell);
    }
    const int items = m_dataSource ? m_dataSource->numberOfItems(*this) : 0;
    for (int item = 0; item < items; ++item) {
        auto cell = m_dataSource->cellForItem(*this, item);
        // A null answer becomes a blank cell, which keeps list positions equal to item numbers.
        if (!cell)
            cell = std::make_shared<CollectionViewCell>();
        addSubview(cell);
        m_cells.push_back(cell);
    }
    placeItems();
}

void CollectionView::placeItems()
{
    const bool vertical = m_layout.scrollDirection == CollectionViewFlowLayout::ScrollDirection::Vertical;
    const Size item = m_layout.itemSize;
    // Along a line items go across the view; lines follow in the scroll direction.
    const double across = vertical ? bounds().width() : bounds().height();
    const double itemAcross = vertical ? item.width : item.height;
    const double itemAlong = vertical ? item.height : item.width;
    int perLine = 1;
    if (itemAcross > 0 && across > itemAcross)
        perLine = 1
            + static_cast<int>(std::floor((across - itemAcross) / (itemAcross + m_layout.minimumInteritemSpacing)));
    for (std::size_t index = 0; index < m_cells.size(); ++index) {
        const int line = static_cast<int>(index) / perLine;
        const int place = static_cast<int>(index) % perLine;
        const double a = place * (itemAcross + m_layout.minimumInteritemSpacing);
        const double b = line * (itemAlong + m_layout.minimumLineSpacing);
        m_cells[index]->setFrame(vertical ? Rect {a, b, item.width, item.height}
                                          : Rect {b, a, item.width, item.height});
    }
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItem(int item) const
{
    if (item < 0 || item >= numberOfItems())
        return nullptr;
    return m_cells[static_cast<std::size_t>(item)];
}

bool CollectionView::selectItemForTesting(int item)
{
    if (item < 0 || item >= numberOfItems())
        return false;
    // Picking the selected item again skips the deselection but still tells its cell and the data
    // source.
    if (m_selected >= 0 && m_selected != item)
        m_cells[static_cast<std::size_t>(m_selected)]->setSelected(false);
    m_selected = item;
    m_cells[static_cast<std::size_t>(item)]->setSelected(true);
    if (m_dataSource)
        m_dataSource->didSelectItem(*this, item);
    return true;
}

} // namespace ostrel::platform
