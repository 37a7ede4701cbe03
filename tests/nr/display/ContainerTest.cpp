/*
 * Checks that a container keeps its child order, parent links, dirty flags and stage membership in
 * step as nodes are added, moved, re-sorted and destroyed. The tests declare one SceneTables
 * before the nodes built on it, so that it is destroyed last. They also own the nodes, while a
 * parent lists plain pointers, so a node's destruction has to unlink it from its relatives.
 */
#include "runtime/nr/display/Bitmap.h"
#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/DisplayObjectContainer.h"
#include "runtime/nr/display/SceneTables.h"
#include "tests/graphics/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>

using namespace ostrel::nr;

namespace {

std::vector<float> childYs(const DisplayObjectContainer& parent)
{
    std::vector<float> ys;
    for (const DisplayObject* child : parent.children())
        ys.push_back(child->y);
    return ys;
}

// Holds a parent and children with the given y values. The members are destroyed in reverse order:
// children first, then the parent, then the tables they refer to.
struct SortFixture {
    SceneTables tables;
    DisplayObjectContainer parent {tables};
    std::vector<std::unique_ptr<DisplayObjectContainer>> children;

    explicit SortFixture(std::initializer_list<float> ys)
    {
        for (float y : ys) {
            children.push_back(std::make_unique<DisplayObjectContainer>(tables));
            children.back()->setY(y);
            // Index -1 appends, and no sort mode is set yet, so the parent starts in the order
            // given. The children vector keeps that order for good: children[1] stays the node
            // that began with the second y, wherever the parent moves it.
            parent.addChildAt(*children.back(), -1);
        }
    }
};

} // namespace

TEST(DisplayContainerTest, SortModesAndRepositionAfterSetY)
{
    {
        SortFixture f {5, 1, 3};
        // Mode 1 sorts by rising y, mode 2 by falling y and mode 3 by rising zIndex.
        f.parent.setChildrenSortMode(1);
        EXPECT_EQ(childYs(f.parent), (std::vector<float> {1, 3, 5}));
        f.children[1]->setY(10);
        EXPECT_EQ(childYs(f.parent), (std::vector<float> {3, 5, 10}));
        f.children[1]->setY(0);
        EXPECT_EQ(childYs(f.parent), (std::vector<float> {0, 3, 5}));
        f.children[0]->setY(4);
        EXPECT_EQ(childYs(f.parent), (std::vector<float> {0, 3, 4}));
    }
    {
        SortFixture f {5, 1, 3};
        f.parent.setChildrenSortMode(2);
        EXPECT_EQ(childYs(f.parent), (std::vector<float> {5, 3, 1}));
        f.children[1]->setY(10);
        EXPECT_EQ(childYs(f.parent), (std::vector<float> {10, 5, 3}));
        f.children[1]->setY(-1);
        EXPECT_EQ(childYs(f.parent), (std::vector<float> {5, 3, -1}));
        // A child added later finds its place by y as well.
        DisplayObjectContainer late(f.tables);
        late.setY(4);
        f.parent.addChildAt(late, 0);
        EXPECT_EQ(childYs(f.parent), (std::vector<float> {5, 4, 3, -1}));
        f.parent.removeChild(late);
    }
    {
        SortFixture f {5, 1, 3};
        // Written straight to the field, so nothing re-sorts until the mode is set. The y values
        // 5, 1, 3 get zIndex 2, 0, 1, which puts them in the order 1, 3, 5.
        f.children[0]->zIndex = 2;
        f.children[1]->zIndex = 0;
        f.children[2]->zIndex = 1;
        f.parent.setChildrenSortMode(3);
        EXPECT_EQ(childYs(f.parent), (std::vector<float> {1, 3, 5}));
        // Without sortable children a new zIndex does not move anything; with them it does.
        f.children[0]->setZIndex(-1);
        EXPECT_EQ(childYs(f.parent), (std::vector<float> {1, 3, 5}));
        // Turning the switch on sorts at once, with the zIndex values -1, 0, 1 now held by y 5, 1,
        // 3.
        f.parent.setSortableChildren(true);
        EXPECT_EQ(childYs(f.parent), (std::vector<float> {5, 1, 3}));
        f.children[0]->setZIndex(9);
        EXPECT_EQ(childYs(f.parent), (std::vector<float> {1, 3, 5}));
    }
}

TEST(DisplayContainerTest, AddChildAtIndexRules)
{
    SceneTables tables;
    DisplayObjectContainer parent(tables);
    DisplayObjectContainer a(tables), b(tables), c(tables), d(tables);
    parent.addChildAt(a, 0);
    parent.addChildAt(b, -1);
    // Both -1 and an index past the end append, giving a, b, c; d at 1 then pushes b and c back.
    parent.addChildAt(c, 99);
    parent.addChildAt(d, 1);
    EXPECT_EQ(parent.children(), (std::vector<DisplayObject*> {&a, &d, &b, &c}));
    EXPECT_EQ(d.parent(), &parent);
    EXPECT_EQ(d.depth(), 1);
    // Moving inside the same parent: the index counts after the child left.
    parent.addChildAt(a, 2);
    EXPECT_EQ(parent.children(), (std::vector<DisplayObject*> {&d, &b, &a, &c}));
    parent.removeChild(b);
    EXPECT_EQ(b.parent(), nullptr);
    EXPECT_EQ(b.depth(), 0);
    parent.dirty = false;
    // b has already left, yet the call still marks the parent dirty; the list keeps its three
    // children.
    parent.removeChild(b);
    EXPECT_TRUE(parent.dirty);
    EXPECT_EQ(parent.children().size(), 3u);
}

TEST(DisplayContainerTest, MarkDirtyStopsAtTheFirstDirtyAncestorAndReachesTheMaskedNode)
{
    SceneTables tables;
    DisplayObjectContainer top(tables), middle(tables), leaf(tables);
    top.addChildAt(middle, 0);
    middle.addChildAt(leaf, 0);
    top.dirty = middle.dirty = leaf.dirty = false;

    // Set by hand to a state the walk itself would not leave: a dirty parent under a clean top.
    // The early stop relies on a dirty node having dirty ancestors, since it skips whatever lies
    // above.
    middle.dirty = true;
    leaf.markDirty(true);
    EXPECT_TRUE(leaf.dirty);
    EXPECT_FALSE(top.dirty) << "the walk stops at the already dirty parent";

    middle.dirty = false;
    leaf.dirty = false;
    // With false the node itself stays clean and the marking starts at its parent.
    leaf.markDirty(false);
    EXPECT_FALSE(leaf.dirty);
    EXPECT_TRUE(middle.dirty);
    EXPECT_TRUE(top.dirty);

    DisplayObjectContainer masked(tables), maskedParent(tables), maskNode(tables);
    maskedParent.addChildAt(masked, 0);
    masked.setMask(&maskNode);
    // Cleared after linking, so only the call below can set them. maskNode has no parent, which
    // leaves the mask link as the only way to masked.
    masked.dirty = maskedParent.dirty = false;
    maskNode.markDirty(true);
    EXPECT_TRUE(masked.dirty);
    EXPECT_TRUE(maskedParent.dirty);
}

TEST(DisplayContainerTest, StageMembershipFollowsTheTree)
{
    SceneTables tables;
    DisplayObjectContainer stage(tables), group(tables), leaf(tables), other(tables);
    stage.onAddedToStage();
    // leaf joins group before group is on the stage, so adding group has to carry membership down
    // to leaf.
    group.addChildAt(leaf, 0);
    stage.addChildAt(group, 0);
    EXPECT_TRUE(group.onStage());
    EXPECT_TRUE(leaf.onStage());
    other.addChildAt(group, 0);
    EXPECT_FALSE(group.onStage());
    EXPECT_FALSE(leaf.onStage());
    EXPECT_TRUE(stage.children().empty()) << "a child leaves its old parent when it joins another";
}

// Script can nest containers far deeper than the call stack reaches: the whole chain joins and
// leaves the stage, and a measure stops where the drawing walk does (with one warning), counting
// what lies above that depth and nothing below it.
TEST(DisplayContainerTest, AChainDeeperThanTheStackJoinsTheStageAndIsMeasuredToTheWalkDepth)
{
    constexpr int depth = 200000;
    SceneTables tables;
    DisplayObjectContainer stage(tables);
    stage.onAddedToStage();
    // Built from the bottom up: chain[0] holds chain[1], which holds chain[2], and so on.
    std::vector<std::unique_ptr<DisplayObjectContainer>> chain(depth);
    for (int i = depth; i-- > 0;) {
        chain[std::size_t(i)] = std::make_unique<DisplayObjectContainer>(tables);
        if (i + 1 < depth) {
            ASSERT_TRUE(chain[std::size_t(i)]->addChildAt(*chain[std::size_t(i) + 1], -1));
        }
    }
    Bitmap shallow(tables), deep(tables);
    shallow.setWidth(10);
    shallow.setHeight(10);
    deep.setWidth(10);
    deep.setHeight(10);
    // Far to the right so that counting it would show: the width would be 1010 instead of 10.
    // shallow hangs from chain[10], well within the measured depth.
    deep.x = 1000;
    chain[10]->addChildAt(shallow, -1);
    chain.back()->addChildAt(deep, -1);

    stage.addChildAt(*chain.front(), -1);
    EXPECT_TRUE(chain.back()->onStage());
    EXPECT_TRUE(deep.onStage());
    {
        LogCapture log;
        Rect bounds = chain.front()->getBounds(false);
        EXPECT_EQ(bounds.x, 0);
        EXPECT_EQ(bounds.y, 0);
        EXPECT_EQ(bounds.width, 10);
        EXPECT_EQ(bounds.height, 10);
        EXPECT_TRUE(log.contains("deeper than 1024 levels: the rest is not measured"));
        // The depth counter has to return to zero after a measure that was cut short too, or the
        // next one would start part way down.
        EXPECT_EQ(tables.measureDepth, 0);
    }
    stage.removeChild(*chain.front());
    EXPECT_FALSE(chain.back()->onStage());
    EXPECT_FALSE(deep.onStage());
    // Back on the stage, then the chain goes from the top down, as script objects are collected.
    stage.addChildAt(*chain.front(), -1);
    for (auto& node : chain)
        node.reset();
    EXPECT_FALSE(deep.onStage());
}

TEST(DisplayContainerTest, RefusesCyclesAndSurvivesDeletionInAnyOrder)
{
    for (unsigned seed = 0; seed < 20; ++seed) {
        SCOPED_TRACE(seed);
        SceneTables tables;
        DisplayList list(tables);
        std::vector<std::unique_ptr<DisplayObjectContainer>> nodes;
        for (int i = 0; i < 8; ++i)
            nodes.push_back(std::make_unique<DisplayObjectContainer>(tables));
        list.setRoot(nodes[0].get());
        nodes[0]->onAddedToStage();
        // A chain 0 > 1 > 2 > 3, and 4..7 under 1.
        for (int i = 1; i < 4; ++i)
            ASSERT_TRUE(nodes[i - 1]->addChildAt(*nodes[i], -1));
        for (int i = 4; i < 8; ++i)
            ASSERT_TRUE(nodes[1]->addChildAt(*nodes[i], -1));
        {
            LogCapture log;
            // Node 0 is an ancestor of 3, and the second call adds a node to itself. Either would
            // close a loop that a walk up or down the tree could not leave.
            EXPECT_FALSE(nodes[3]->addChildAt(*nodes[0], 0));
            EXPECT_FALSE(nodes[2]->addChildAt(*nodes[2], 0));
            EXPECT_TRUE(log.contains("cannot be added under itself"));
        }
        EXPECT_EQ(nodes[0]->parent(), nullptr);
        // Move 3 from 2 to 5: it leaves 2's list.
        ASSERT_TRUE(nodes[5]->addChildAt(*nodes[3], 0));
        EXPECT_TRUE(nodes[2]->children().empty());
        nodes[0]->setMask(nodes[6].get());

        // Shuffles the indexes 0 to 7 from the seed, so a failing seed in the trace gives the same
        // order again with the same standard library.
        std::vector<int> order(nodes.size());
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), std::mt19937(seed));
        for (int index : order) {
            std::int32_t id = nodes[static_cast<std::size_t>(index)]->id();
            nodes[static_cast<std::size_t>(index)].reset();
            EXPECT_EQ(tables.node(id), nullptr);
            // Every surviving node's links point at live nodes only.
            for (auto& node : nodes) {
                if (!node)
                    continue;
                if (node->parent()) {
                    EXPECT_NE(tables.node(node->parent()->id()), nullptr);
                }
                for (DisplayObject* child : node->children())
                    EXPECT_EQ(child->parent(), node.get());
                if (node->mask()) {
                    EXPECT_EQ(node->mask()->maskedNode(), node.get());
                }
            }
        }
        // Deleting node 0 has to clear the list's root as well, at whatever point in the order it
        // came.
        EXPECT_EQ(list.root(), nullptr);
        EXPECT_EQ(tables.nodes.live(), 0u);
    }
}
