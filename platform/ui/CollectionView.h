#pragma once

// Stands in for a collection view with a flow layout: items of one size placed left to right
// in lines, wrapping at the view's width, with the layout's spacings between them. Cells are
// made by the maker registered under their reuse identifier and handed back for reuse on
// reload. A data source (not owned) answers the item count and cells and hears of
// selections; one item is selected at a time, and its cell is told. The test driver selects
// items. Main thread only.

#include "platform/ui/CellReusePool.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {

class CollectionView;

class CollectionViewCell : public View {
public:
    explicit CollectionViewCell(const Rect& frame = {})
        : View(frame)
    {
    }
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    bool isSelected() const { return m_selected; }
    // Subclasses show the selection; call the base first.
    virtual void setSelected(bool selected) { m_selected = selected; }

private:
    friend class CellReusePool<CollectionViewCell>;
    std::string m_reuseIdentifier;
    bool m_selected = false;
};

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfItems(CollectionView& collection) = 0;
    virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& collection, int item) = 0;
    virtual void didSelectItem(CollectionView&, int /*item*/) { }
};

struct CollectionViewFlowLayout {
    enum class ScrollDirection { Vertical, Horizontal };
    Size itemSize {50, 50};
    double minimumInteritemSpacing = 10;
    double minimumLineSpacing = 10;
    ScrollDirection scrollDirection = ScrollDirection::Vertical;
};

class CollectionView : public View {
public:
    using CellMaker = std::function<std::shared_ptr<CollectionViewCell>()>;

    explicit CollectionView(const Rect& frame = {})
        : View(frame)
    {
    }

    CollectionViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(CollectionViewDataSource* dataSource) { m_dataSource = dataSource; }
    const CollectionViewFlowLayout& layout() const { return m_layout; }
    void setLayout(const CollectionViewFlowLayout& layout) { m_layout = layout; }
    bool showsVerticalScrollIndicator() const { return m_showsVerticalScrollIndicator; }
    void setShowsVerticalScrollIndicator(bool shows) { m_showsVerticalScrollIndicator = shows; }

    void registerCell(const std::string& identifier, CellMaker maker)
    {
        m_cellPool.registerCell(identifier, std::move(maker));
    }
    // A cell given back by an earlier reload, or a new one; null for an unknown identifier.
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& identifier);

    // Asks the data source for every item again; the selection is cleared.
    void reloadData();
    int numberOfItems() const { return static_cast<int>(m_cells.size()); }
    std::shared_ptr<CollectionViewCell> cellForItem(int item) const;
    // The selected item, or -1.
    int selectedItem() const { return m_selected; }

    // A person's tap on the item: the previous item is deselected, the item's cell selected
    // and the data source told. False for no such item.
    bool selectItemForTesting(int item);

private:
    void placeItems();

    CollectionViewDataSource* m_dataSource = nullptr;
    CollectionViewFlowLayout m_layout;
    bool m_showsVerticalScrollIndicator = true;
    CellReusePool<CollectionViewCell> m_cellPool;
    std::vector<std::shared_ptr<CollectionViewCell>> m_cells;
    int m_selected = -1;
};

} // namespace ostrel::platform
