/*
 * Keeps a node's ordered child list in step with the parent, depth and stage state of the children
 * in it. Adding takes the child out of its old parent, inserts it, sets parent and depth, lets a y
 * sort mode move it, and tells it about the stage last. Removing clears those links and then takes
 * the child off the stage. Stage changes reach the whole subtree through one loop with its own
 * stack, and bounds are joined from the children's own bounds and matrices.
 */
#include "runtime/nr/display/DisplayObjectContainer.h"

#include "runtime/core/Log.h"

#include <algorithm>

namespace ostrel::nr {

DisplayObjectContainer::DisplayObjectContainer(SceneTables& tables)
    : DisplayObject(tables, NodeKind::Container)
{
}

DisplayObjectContainer::DisplayObjectContainer(SceneTables& tables, NodeKind kind)
    : DisplayObject(tables, kind)
{
}

DisplayObjectContainer::~DisplayObjectContainer()
{
    // The children live on without a parent; nothing above them is on stage any more.
    for (DisplayObject* child : m_children) {
        child->m_parent = nullptr;
        child->m_depth = 0;
        if (child->onStage())
            child->onRemovedFromStage();
    }
}

bool DisplayObjectContainer::addChildAt(DisplayObject& child, std::int32_t index)
{
    // Only the container itself or a container with children can stand above it: a chain built
    // downwards (each new node added under the last) is then not walked up for every node.
    const bool mayBeAbove = &child == this
        || (child.isContainer() && !static_cast<DisplayObjectContainer&>(child).m_children.empty());
    // Walks from this container up to the root. Meeting the child on the way means the insertion
    // would close a loop of parents, and a later walk upwards would never end.
    for (DisplayObject* q = mayBeAbove ? this : nullptr; q; q = q->parent()) {
        if (q == &child) {
            nativeLog(LogLevel::Error, "addChildAt: node %d cannot be added under itself or its descendant %d",
                      child.id(), id());
            return false;
        }
    }
    // The parent and stage state stay as they are here, so a child already on stage gets no
    // removal or adding call. Moving A to index 2 in A, B, C first leaves B, C, and the insertion
    // then gives B, C, A.
    if (child.m_parent == this) {
        // A move inside this container: the index counts after the child left its place.
        m_children.erase(std::find(m_children.begin(), m_children.end(), &child));
    } else if (child.m_parent) {
        // This also clears the child's links and sends its removal call before it is linked here,
        // so the old list never holds a child that belongs to this container.
        child.m_parent->removeChild(child);
    }
    if (index >= 0 && static_cast<std::size_t>(index) <= m_children.size())
        m_children.insert(m_children.begin() + index, &child);
    else
        m_children.push_back(&child);
    child.m_parent = this;
    child.m_depth = depth() + 1;
    // Needs the child in the list already. In the two y sort modes the place found here replaces
    // the one asked for by index.
    reposition(child);
    markDirty(true);
    // Comes last, so that the child has its parent, depth and final place when it hears of the
    // stage.
    if (onStage() && !child.onStage())
        child.onAddedToStage();
    return true;
}

void DisplayObjectContainer::removeChild(DisplayObject& child)
{
    // A node that is not in this list keeps its parent, depth and stage state.
    auto it = std::find(m_children.begin(), m_children.end(), &child);
    if (it != m_children.end()) {
        m_children.erase(it);
        child.m_parent = nullptr;
        child.m_depth = 0;
        if (child.onStage())
            child.onRemovedFromStage();
    }
    markDirty(true);
}

// std::sort does not keep the order of children with equal keys, so such children may change
// places with each other.
void DisplayObjectContainer::sortBy(ChildrenSortMode mode)
{
    switch (mode) {
    case ChildrenSortMode::YAscending:
        std::sort(m_children.begin(), m_children.end(), [](auto* l, auto* r) { return l->y < r->y; });
        break;
    case ChildrenSortMode::YDescending:
        std::sort(m_children.begin(), m_children.end(), [](auto* l, auto* r) { return l->y > r->y; });
        break;
    case ChildrenSortMode::ZIndex:
        std::sort(m_children.begin(), m_children.end(), [](auto* l, auto* r) { return l->zIndex < r->zIndex; });
        break;
    case ChildrenSortMode::None:
        break;
    }
}

void DisplayObjectContainer::setChildrenSortMode(std::int32_t mode)
{
    childrenSortMode = static_cast<ChildrenSortMode>(mode);
    // Tested on the raw number: any mode is stored, but only 1 to 3 sort the list at once.
    if (!m_children.empty() && mode >= 1 && mode <= 3)
        sortBy(childrenSortMode);
}

// Sorts by zIndex whatever childrenSortMode says, and leaves that mode as it is.
void DisplayObjectContainer::sortChildren()
{
    sortBy(ChildrenSortMode::ZIndex);
}

bool DisplayObjectContainer::swapChildren(std::int32_t first, std::int32_t second)
{
    // Counted in 64 bits, so that both signed positions compare with the size without wrapping.
    const auto count = static_cast<std::int64_t>(m_children.size());
    if (first < 0 || second < 0 || first >= count || second >= count)
        return false;
    std::swap(m_children[static_cast<std::size_t>(first)], m_children[static_cast<std::size_t>(second)]);
    return true;
}

void DisplayObjectContainer::setSortableChildren(bool sortable)
{
    sortableChildren = sortable;
    if (sortable)
        sortChildren();
}

// Moves only this one child and scans outwards from its present place to the first neighbour that
// fits, so it relies on the other children being in y order already. A child level with its
// neighbours stays where it is.
void DisplayObjectContainer::reposition(DisplayObject& child)
{
    if (childrenSortMode != ChildrenSortMode::YAscending && childrenSortMode != ChildrenSortMode::YDescending)
        return;
    auto found = std::find(m_children.begin(), m_children.end(), &child);
    if (found == m_children.end())
        return;
    const bool ascending = childrenSortMode == ChildrenSortMode::YAscending;
    // "before" says whether a child at y must stand before the moving one.
    auto before = [&](float y) { return ascending ? y <= child.y : y >= child.y; };
    std::size_t i = static_cast<std::size_t>(found - m_children.begin());
    std::size_t count = m_children.size();
    // Towards the front: with ascending y 10, 20, 30, changing the last to 5 takes target from 1
    // to 0. The erase happens behind target, so target still names the right place afterwards.
    if (i > 0 && !before(m_children[i - 1]->y)) {
        std::size_t target = i - 1;
        while (target > 0 && !before(m_children[target - 1]->y))
            --target;
        m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(i));
        m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(target), &child);
    } else if (i + 1 < count && (ascending ? m_children[i + 1]->y < child.y : m_children[i + 1]->y > child.y)) {
        // Towards the end: with 10, 20, 30, changing the first to 25 stops next at 2. Erasing the
        // child shifts the later ones down by one, hence the insertion at next - 1, which gives
        // 20, 25, 30.
        std::size_t next = i + 1;
        while (next < count && (ascending ? m_children[next]->y < child.y : m_children[next]->y > child.y))
            ++next;
        m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(i));
        m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(next - 1), &child);
    }
}

void DisplayObjectContainer::onAddedToStage()
{
    changeStage(true);
}

void DisplayObjectContainer::onRemovedFromStage()
{
    changeStage(false);
}

void DisplayObjectContainer::changeStage(bool on)
{
    // The container, then each child in order, each container's subtree before its next
    // sibling; with a stack of its own, as script can nest containers far deeper than the
    // call stack reaches. Containers only mark themselves; the other kinds do their own part
    // (a Bitmap joins or leaves its bitmap data's users).
    auto markSelf = [on](DisplayObjectContainer& container) {
        if (on)
            container.DisplayObject::onAddedToStage();
        else
            container.DisplayObject::onRemovedFromStage();
    };
    markSelf(*this);
    std::vector<std::pair<DisplayObjectContainer*, std::size_t>> stack;
    stack.emplace_back(this, 0);
    while (!stack.empty()) {
        // Bound by reference so that next++ is kept in the stack entry and the walk resumes after
        // a finished subtree. A push may reallocate the stack and leave both names dangling, so
        // they are not used after one.
        auto& [container, next] = stack.back();
        if (next >= container->m_children.size()) {
            stack.pop_back();
            continue;
        }
        DisplayObject* child = container->m_children[next++];
        if (child->isContainer()) {
            auto& inner = static_cast<DisplayObjectContainer&>(*child);
            markSelf(inner);
            stack.emplace_back(&inner, 0);
        } else if (on) {
            child->onAddedToStage();
        } else {
            child->onRemovedFromStage();
        }
    }
}

void DisplayObjectContainer::measureChildrenBounds(Rect& rect)
{
    if (m_children.empty())
        return;
    bool any = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    auto add = [&](const Rect& r) {
        // Written as negated tests so that a NaN size is skipped along with zero and negative
        // ones.
        if (!(r.width > 0) || !(r.height > 0))
            return;
        if (!any) {
            minX = r.x;
            minY = r.y;
            maxX = r.x + r.width;
            maxY = r.y + r.height;
            any = true;
            return;
        }
        minX = std::min(minX, r.x);
        minY = std::min(minY, r.y);
        maxX = std::max(maxX, r.x + r.width);
        maxY = std::max(maxY, r.y + r.height);
    };
    // The rectangle passed in counts as the first box, so the result covers it as well as the
    // children.
    add(rect);
    for (DisplayObject* child : m_children) {
        Rect childBounds = child->getBounds(true);
        // Maps the child's box into this container's coordinates, rounded outwards to whole units.
        add(integerBounds(child->getLocalMatrix(), childBounds));
    }
    rect = any ? Rect {minX, minY, maxX - minX, maxY - minY} : Rect {};
}

} // namespace ostrel::nr
