// What a clip at the same save level does to the one in force: the two regions intersect into
// one, exactly, when either is one convex outline.

#include "runtime/graphics/painter/PainterClipRegion.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ostrel;

namespace {

std::vector<PainterVertex> outline(std::initializer_list<std::pair<float, float>> points)
{
    std::vector<PainterVertex> result;
    for (auto [x, y] : points)
        result.push_back({x, y, 0.5f, 1});
    return result;
}

std::vector<PainterVertex> box(float x0, float y0, float x1, float y1)
{
    return outline({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
}

std::vector<PainterVertex> circle(float cx, float cy, float r, int points)
{
    std::vector<PainterVertex> result;
    for (int i = 0; i < points; ++i) {
        double a = 2 * M_PI * i / points;
        result.push_back({float(cx + r * std::cos(a)), float(cy + r * std::sin(a)), 0.5f, 1});
    }
    return result;
}

double area(const PainterClipRegion& region)
{
    double total = 0;
    for (const auto& o : region) {
        double twice = 0;
        for (std::size_t i = 0; i < o.size(); ++i) {
            const PainterVertex& a = o[i];
            const PainterVertex& b = o[(i + 1) % o.size()];
            twice += double(a.x) * b.y - double(b.x) * a.y;
        }
        total += std::fabs(twice) / 2;
    }
    return total;
}

bool within(const PainterClipRegion& region, float x0, float y0, float x1, float y1)
{
    for (const auto& o : region) {
        for (const PainterVertex& v : o) {
            if (v.x < x0 - 1e-3f || v.x > x1 + 1e-3f || v.y < y0 - 1e-3f || v.y > y1 + 1e-3f)
                return false;
        }
    }
    return true;
}

} // namespace

TEST(PainterClipRegionTest, SameIsPointForPoint)
{
    EXPECT_TRUE(clip_region::same({box(0, 0, 10, 10)}, {box(0, 0, 10, 10)}));
    EXPECT_FALSE(clip_region::same({box(0, 0, 10, 10)}, {box(0, 0, 10, 11)}));
    EXPECT_FALSE(clip_region::same({box(0, 0, 10, 10)}, {box(0, 0, 10, 10), box(20, 20, 30, 30)}));
    EXPECT_TRUE(clip_region::same({}, {}));
}

TEST(PainterClipRegionTest, IntersectsWhenEitherIsOneConvexOutline)
{
    struct Case {
        const char* name;
        PainterClipRegion a, b;
        double area;
        std::array<float, 4> bounds;
    };
    // An L of two 10 x 10 squares' worth (20 x 20 minus a 10 x 10 corner): not convex.
    auto ell = outline({{0, 0}, {0, 20}, {20, 20}, {20, 10}, {10, 10}, {10, 0}});
    const Case cases[] = {
        {"two rectangles", {box(0, 0, 50, 40)}, {box(20, 10, 80, 60)}, 30.0 * 30.0, {20, 10, 50, 40}},
        {"a rectangle inside the other", {box(0, 0, 50, 40)}, {box(5, 5, 10, 10)}, 25, {5, 5, 10, 10}},
        {"apart", {box(0, 0, 10, 10)}, {box(20, 20, 30, 30)}, 0, {0, 0, 30, 30}},
        {"an L cut by a rectangle", {ell}, {box(5, 5, 15, 15)}, 75, {5, 5, 15, 15}},
        {"a rectangle cut by an L's square", {box(5, 5, 15, 15)}, {ell}, 75, {5, 5, 15, 15}},
        {"two outlines cut by a rectangle",
         {box(0, 0, 10, 10), box(20, 0, 30, 10)},
         {box(5, 0, 25, 10)},
         100,
         {5, 0, 25, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<PainterClipRegion> result = clip_region::intersection(c.a, c.b);
        ASSERT_TRUE(result);
        EXPECT_NEAR(area(*result), c.area, 1e-3);
        EXPECT_TRUE(within(*result, c.bounds[0], c.bounds[1], c.bounds[2], c.bounds[3]));
        if (c.area == 0) {
            EXPECT_TRUE(result->empty()) << "nothing lets anything through";
        }
    }
    // A circle inside a rectangle it overflows on one side: cut flat there.
    std::optional<PainterClipRegion> cut = clip_region::intersection({circle(50, 50, 20, 64)}, {box(0, 0, 100, 50)});
    ASSERT_TRUE(cut);
    EXPECT_NEAR(area(*cut), area({circle(50, 50, 20, 64)}) / 2, 1);
    EXPECT_TRUE(within(*cut, 30, 30, 70, 50));
}

TEST(PainterClipRegionTest, ShapesWithNoExactIntersectionAreLeftAlone)
{
    auto ell = outline({{0, 0}, {0, 20}, {20, 20}, {20, 10}, {10, 10}, {10, 0}});
    // Every corner of a star turns one way, but it winds round twice: not convex.
    std::vector<PainterVertex> star;
    for (int i = 0; i < 5; ++i) {
        double a = 2 * M_PI * (i * 2 % 5) / 5;
        star.push_back({float(50 + 40 * std::cos(a)), float(50 + 40 * std::sin(a)), 0.5f, 1});
    }
    EXPECT_FALSE(clip_region::intersection({ell}, {ell}));
    EXPECT_FALSE(clip_region::intersection({star}, {ell}));
    EXPECT_FALSE(clip_region::intersection({box(0, 0, 5, 5), box(10, 10, 20, 20)}, {ell}));
}

// A viewport clipped again and again without a restore: the region stays the same outline,
// point for point, so the next clip is seen to change nothing; a moving clip never grows it.
TEST(PainterClipRegionTest, RepeatedClipsDoNotGrowTheRegion)
{
    PainterClipRegion region {box(20, 40, 730, 1294)};
    for (int i = 0; i < 100; ++i) {
        std::optional<PainterClipRegion> next = clip_region::intersection(region, {box(20, 40, 730, 1294)});
        ASSERT_TRUE(next);
        ASSERT_TRUE(clip_region::same(*next, region)) << i;
    }
    PainterClipRegion moving {circle(375, 667, 300, 48)};
    for (int i = 0; i < 100; ++i) {
        std::optional<PainterClipRegion> next =
            clip_region::intersection(moving, {box(float(i % 7), 0, 750, 1334 - float(i % 5))});
        ASSERT_TRUE(next);
        ASSERT_EQ(next->size(), 1u);
        ASSERT_LE(next->front().size(), 48u + 4u) << i;
        moving = *next;
    }
}
