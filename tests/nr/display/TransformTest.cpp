/*
 * Pins down the affine arithmetic that places display nodes: splitting a matrix into scale, skew
 * and rotation, composing local matrices into world ones, inverting, and rounding bounds to whole
 * pixels. Nodes share a SceneTables and are linked with addChildAt, after which world matrices are
 * asked of the deepest node and the cached ones of its ancestors are read as fields. A point maps
 * as x' = a*x + c*y + tx and y' = b*x + d*y + ty throughout. Expected values are small enough to
 * work out by hand.
 */
#include "runtime/nr/display/DisplayObjectContainer.h"
#include "runtime/nr/display/SceneTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace ostrel::nr;

namespace {

// Compares with a tolerance, since sines and cosines of right angles are not exact in floats.
// Translations get ten times more room because they accumulate products of larger numbers.
void expectMatrix(const Matrix2D& m, const Matrix2D& expected)
{
    EXPECT_NEAR(m.a, expected.a, 1e-5);
    EXPECT_NEAR(m.b, expected.b, 1e-5);
    EXPECT_NEAR(m.c, expected.c, 1e-5);
    EXPECT_NEAR(m.d, expected.d, 1e-5);
    EXPECT_NEAR(m.tx, expected.tx, 1e-4);
    EXPECT_NEAR(m.ty, expected.ty, 1e-4);
}

// Skews are in radians and rotation in degrees. hasTransform stays false for a pure translation,
// which x and y alone can express.
struct SetMatrixCase {
    const char* name;
    Matrix2D input;
    float scaleX, scaleY, skewX, skewY, rotation;
    bool hasTransform;
};

} // namespace

TEST(DisplayTransformTest, SetMatrixDecomposesIntoProperties)
{
    const SetMatrixCase cases[] = {
        {"translation only", {1, 0, 0, 1, 5, 6}, 1, 1, 0, 0, 0, false},
        {"quarter turn", {0, 1, -1, 0, 0, 0}, 1, 1, kHalfPi, kHalfPi, 90, true},
        {"mirror", {-1, 0, 0, 1, 0, 0}, -1, 1, 0, 0, 0, true},
        {"scale", {2, 0, 0, 3, 0, 0}, 2, 3, 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SceneTables tables;
        DisplayObjectContainer parent(tables);
        DisplayObjectContainer node(tables);
        parent.addChildAt(node, 0);
        // Cleared after attaching the node, so that the check for a dirty parent below can be met
        // only by setMatrix.
        parent.dirty = false;
        const Matrix2D& m = c.input;
        node.setMatrix(m.a, m.b, m.c, m.d, m.tx, m.ty);
        EXPECT_EQ(node.x, m.tx);
        EXPECT_EQ(node.y, m.ty);
        EXPECT_NEAR(node.scaleX, c.scaleX, 1e-6);
        EXPECT_NEAR(node.scaleY, c.scaleY, 1e-6);
        EXPECT_NEAR(node.skewX, c.skewX, 1e-6);
        EXPECT_NEAR(node.skewY, c.skewY, 1e-6);
        EXPECT_NEAR(node.rotation, c.rotation, 1e-4);
        EXPECT_EQ(node.hasTransform, c.hasTransform);
        EXPECT_FALSE(node.localMatrixStale);
        expectMatrix(node.getLocalMatrix(), m);
        // A cached parent must redraw with the new placement.
        EXPECT_TRUE(parent.dirty);
        // Moving a node leaves its own content as it was, so only the parent's picture is out of
        // date.
        EXPECT_FALSE(node.dirty);
    }
}

TEST(DisplayTransformTest, RotationAndSkewSetters)
{
    SceneTables tables;
    DisplayObjectContainer node(tables);
    // A rotation is stored as two equal skews: 90 degrees gives pi/2 in both, and the matrix (cos,
    // sin, -sin, cos) = (0, 1, -1, 0).
    node.setRotation(90);
    EXPECT_NEAR(node.skewX, kHalfPi, 1e-6);
    EXPECT_NEAR(node.skewY, kHalfPi, 1e-6);
    EXPECT_TRUE(node.hasTransform);
    expectMatrix(node.getLocalMatrix(), {0, 1, -1, 0, 0, 0});
    // The same rotation again changes nothing, not even the stale flag.
    node.setRotation(90);
    EXPECT_FALSE(node.localMatrixStale);
    EXPECT_NEAR(node.skewX, kHalfPi, 1e-6);

    DisplayObjectContainer skewed(tables);
    // The degrees are kept as given while the radians are wrapped: 540 - 360 = 180 degrees, which
    // is pi. A skew on one axis leaves rotation at 0.
    skewed.setSkewX(540);
    EXPECT_EQ(skewed.skewXDegrees, 540);
    EXPECT_NEAR(skewed.skewX, kPi, 1e-5);
    EXPECT_EQ(skewed.rotation, 0);
    EXPECT_TRUE(skewed.hasTransform);

    DisplayObjectContainer scaled(tables);
    // Setting the scale to the 1 it already has must not switch the node to the transformed path.
    scaled.setScaleX(1);
    EXPECT_FALSE(scaled.hasTransform);
    scaled.setScaleY(-2);
    EXPECT_TRUE(scaled.hasTransform);
    expectMatrix(scaled.getLocalMatrix(), {1, 0, 0, -2, 0, 0});
}

TEST(DisplayTransformTest, WorldMatrixAppliesAnchorAndScrollBeforeTheLocalMatrix)
{
    SceneTables tables;
    DisplayObjectContainer parent(tables);
    DisplayObjectContainer node(tables);
    parent.addChildAt(node, 0);
    parent.setX(100);
    node.anchorOffsetX = 10;
    node.setScaleX(2);
    // (x, y) -> (x - 10) * 2 + 100.
    expectMatrix(node.getWorldMatrix(), {2, 0, 0, 1, 80, 0});
    // Read as a field, without asking the parent to compute it: the child's getWorldMatrix has to
    // have refreshed it on the way.
    expectMatrix(parent.worldMatrix, {1, 0, 0, 1, 100, 0});

    // The node's own scroll origin is subtracted before its scale, like the anchor: x = 80 - 5 * 2
    // = 70 and y = 0 - 7 = -7.
    node.scrollRect = {5, 7, 50, 50};
    expectMatrix(node.getWorldMatrix(), {2, 0, 0, 1, 70, -7});

    // The same map, relative to the parent, through its inverse.
    Matrix2D relative = node.getWorldMatrix();
    // Rewrites the world matrix in place into the parent's space: 70 - 100 = -30, with y
    // unchanged.
    node.relativeMatrix(parent, relative);
    expectMatrix(relative, {2, 0, 0, 1, -30, -7});
}

TEST(DisplayTransformTest, RelativeMatrixWalksLocalMatricesWhenTheAncestorIsSingular)
{
    SceneTables tables;
    DisplayObjectContainer ancestor(tables);
    DisplayObjectContainer middle(tables);
    DisplayObjectContainer node(tables);
    ancestor.addChildAt(middle, 0);
    middle.addChildAt(node, 0);
    // A zero scale flattens x, so the ancestor's world matrix has no inverse and the node's world
    // matrix has lost its x. The result must come from the local matrices between the two nodes.
    ancestor.setScaleX(0);
    middle.setX(3);
    middle.scrollRect = {1, 2, 10, 10};
    node.setY(4);
    Matrix2D m = node.getWorldMatrix();
    node.relativeMatrix(ancestor, m);
    // node's local (0, 4), then middle's scroll (-1, -2), then middle's local (+3, 0).
    expectMatrix(m, {1, 0, 0, 1, 2, 2});
}

// The result for a singular input depends on its shape: identity when b or c is set (1 * 4 - 2 * 2
// = 0), all zeros when both are 0. In the general case the determinant is 0 * 0 - 2 * -2 = 4, so
// tx = (-2 * 6 - 0 * 4) / 4 = -3.
TEST(DisplayTransformTest, InvertHandlesSingularMatrices)
{
    const struct {
        const char* name;
        Matrix2D input;
        Matrix2D expected;
    } cases[] = {
        {"general", {0, 2, -2, 0, 4, 6}, {0, -0.5f, 0.5f, 0, -3, 2}},
        {"general singular", {1, 2, 2, 4, 5, 5}, {1, 0, 0, 1, 0, 0}},
        {"axis aligned", {2, 0, 0, 4, 6, 8}, {0.5f, 0, 0, 0.25f, -3, -2}},
        {"axis aligned singular", {0, 0, 0, 4, 6, 8}, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectMatrix(invert(c.input), c.expected);
    }
}

TEST(DisplayTransformTest, BoundsHelpers)
{
    // Edges round outwards: 0.5 to 10.5 becomes 0 to 11, hence a width of 11 rather than 10.
    EXPECT_EQ(integerBounds({1, 0, 0, 1, 0.5f, 0.25f}, {0, 0, 10, 10}), (Rect {0, 0, 11, 11}));
    EXPECT_EQ(integerBounds({0, 1, -1, 0, 0, 0}, {0, 0, 10, 5}), (Rect {-5, 0, 5, 10}));

    // One pixel is added on each side after the transform: x runs from 1 + 10 - 1 = 10 to 4 + 10 +
    // 1 = 15.
    PaddedBounds padded = paddedTransformedBounds({1, 2, 3, 4}, {1, 0, 0, 1, 10, 20});
    EXPECT_EQ(padded.minX, 10);
    EXPECT_EQ(padded.minY, 21);
    EXPECT_EQ(padded.maxX, 15);
    EXPECT_EQ(padded.maxY, 27);
    EXPECT_EQ(padded.area, 5 * 6);
    // An empty rectangle keeps area 0; the padding alone must not make it look 2 wide.
    EXPECT_EQ(paddedTransformedBounds({1, 2, 0, 4}, {}).area, 0);

    Matrix2D m {2, 0, 0, 2, 1, 1};
    // The prepended matrix acts on a point first, so its offset is scaled by m: 3 * 2 + 1 = 7 and
    // 4 * 2 + 1 = 9.
    prependMatrix(m, 1, 0, 0, 1, 3, 4);
    EXPECT_EQ(m, (Matrix2D {2, 0, 0, 2, 7, 9}));
    prependMatrix(m, 0, 1, -1, 0, 0, 0);
    expectMatrix(m, {0, 2, -2, 0, 7, 9});
}

// NaN and negatives give 0, anything too large gives the greatest 32-bit int, and fractions are
// cut off, not rounded.
TEST(DisplayTransformTest, CheckedFloatToIntClamps)
{
    EXPECT_EQ(checkedFloatToInt(std::nan("")), 0);
    EXPECT_EQ(checkedFloatToInt(-5), 0);
    EXPECT_EQ(checkedFloatToInt(1e12), 2147483647);
    EXPECT_EQ(checkedFloatToInt(INFINITY), 2147483647);
    EXPECT_EQ(checkedFloatToInt(7.9), 7);
}

TEST(DisplayTransformTest, WorldMatricesOfDeepTrees)
{
    SceneTables tables;
    std::vector<std::unique_ptr<DisplayObjectContainer>> chain;
    for (int i = 0; i < 100; ++i) {
        chain.push_back(std::make_unique<DisplayObjectContainer>(tables));
        chain.back()->setX(1);
        if (i > 0)
            chain[static_cast<std::size_t>(i - 1)]->addChildAt(*chain.back(), 0);
    }
    // Shifts this node and all its descendants by -2 in y. Node i sits at x = i + 1, so node 20 is
    // at (21, -2).
    chain[10]->anchorOffsetY = 2;
    expectMatrix(chain.back()->getWorldMatrix(), {1, 0, 0, 1, 100, -2});
    // Every ancestor's cache is refreshed on the way down, beyond the first 64 levels too.
    expectMatrix(chain[20]->worldMatrix, {1, 0, 0, 1, 21, -2});
    expectMatrix(chain[80]->worldMatrix, {1, 0, 0, 1, 81, -2});
}
