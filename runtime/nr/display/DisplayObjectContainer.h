#pragma once

// A node with an ordered list of children (not owned: each child is owned by
// its script object and only unlinks itself when it goes).

#include "runtime/nr/display/DisplayObject.h"

#include <vector>

namespace ostrel::nr {

class DisplayObjectContainer : public DisplayObject {
public:
    DisplayObjectContainer(SceneTables& tables);
    ~DisplayObjectContainer() override;

    const std::vector<DisplayObject*>& children() const { return m_children; }

    // Inserts at `index` (the end when outside 0..count). A child of another
    // container leaves it first; a node cannot join itself or a descendant.
    // False when refused.
    bool addChildAt(DisplayObject& child, std::int32_t index);
    void removeChild(DisplayObject& child);
    void setChildrenSortMode(std::int32_t mode);
    void sortChildren();
    // Exchanges the children at two positions; false (nothing done) when either is outside the list.
    bool swapChildren(std::int32_t first, std::int32_t second);
    // Moves `child` to its place after its y changed (sort modes 1 and 2 only).
    void reposition(DisplayObject& child);

    void setSortableChildren(bool sortable) override;
    // The whole subtree, without recursion; containers do nothing more than mark themselves,
    // which the walk relies on (hence final).
    void onAddedToStage() final;
    void onRemovedFromStage() final;
    void measureChildrenBounds(Rect& rect) override;

protected:
    DisplayObjectContainer(SceneTables& tables, NodeKind kind);

private:
    void sortBy(ChildrenSortMode mode);
    void changeStage(bool on);

    std::vector<DisplayObject*> m_children;
};

} // namespace ostrel::nr
