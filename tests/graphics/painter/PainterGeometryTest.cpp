#include "runtime/graphics/painter/VectorPainter.h"

#include "tests/graphics/painter/RecordingPainterBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

using namespace ostrel;
using ostrel::test::RecordedPath;
using ostrel::test::RecordingPainterBackend;

namespace {

constexpr float kGeometryPi = std::numbers::pi_v<float>;

struct Point {
    float x, y;
    bool operator==(const Point&) const = default;
};

class PainterGeometryTest : public ::testing::Test {
protected:
    void SetUp() override { start(true); }

    void start(bool edgeAntialias)
    {
        m_painter.reset();
        m_backend = std::make_unique<RecordingPainterBackend>();
        m_painter = VectorPainter::create(m_backend->table(edgeAntialias));
        ASSERT_TRUE(m_painter);
        m_painter->beginFrame(100, 100);
    }

    PainterContext& context() { return m_painter->context(); }

    std::vector<Point> points(const PainterPath& path)
    {
        std::vector<Point> out;
        const PathPoint* p = context().pathCache().points.data() + path.first;
        for (int i = 0; i < path.count; ++i)
            out.push_back({p[i].x, p[i].y});
        return out;
    }

    const PainterPath& onlyPath()
    {
        EXPECT_EQ(context().pathCache().paths.size(), 1u);
        return context().pathCache().paths[0];
    }

    std::unique_ptr<RecordingPainterBackend> m_backend;
    std::unique_ptr<VectorPainter> m_painter;
};

// The same closed polygon, whatever its first point and direction.
bool samePolygon(std::vector<Point> a, const std::vector<Point>& b)
{
    if (a.size() != b.size())
        return false;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t shift = 0; shift < a.size(); ++shift) {
            std::rotate(a.begin(), a.begin() + 1, a.end());
            if (a == b)
                return true;
        }
        std::reverse(a.begin(), a.end());
    }
    return false;
}

// The same points in the same or the reverse order.
bool sameOpenPath(std::vector<Point> a, const std::vector<Point>& b)
{
    if (a == b)
        return true;
    std::reverse(a.begin(), a.end());
    return a == b;
}

bool near(const PainterVertex& v, float x, float y, float u)
{
    return std::fabs(v.x - x) < 1e-4f && std::fabs(v.y - y) < 1e-4f && v.u == u;
}

} // namespace

TEST_F(PainterGeometryTest, FlatteningContinuesWhereTheLastFillStopped)
{
    m_painter->rect(0, 0, 10, 10);
    m_painter->fill();
    m_painter->rect(20, 0, 10, 10);
    m_painter->fill();
    ASSERT_EQ(m_backend->fills.size(), 2u);
    EXPECT_EQ(m_backend->fills[0].paths.size(), 1u);
    EXPECT_EQ(m_backend->fills[1].paths.size(), 2u);
    EXPECT_EQ(m_backend->fills[1].bounds, (std::array<float, 4> {0, 0, 30, 10}));

    m_painter->beginPath();
    m_painter->rect(40, 0, 10, 10);
    m_painter->fill();
    ASSERT_EQ(m_backend->fills.size(), 3u);
    EXPECT_EQ(m_backend->fills[2].paths.size(), 1u);
    EXPECT_EQ(m_backend->fills[2].bounds, (std::array<float, 4> {40, 0, 50, 10}));

    // endFrame resets the cursor but keeps the paths: the next frame adds to them.
    m_painter->endFrame();
    m_painter->beginFrame(100, 100);
    m_painter->rect(60, 0, 10, 10);
    m_painter->fill();
    EXPECT_EQ(m_backend->fills.back().paths.size(), 2u);
}

TEST_F(PainterGeometryTest, ExtendingAPathAfterAFillContinuesItAsGiven)
{
    // Turning right, so the pass reverses it for the fill.
    m_painter->moveTo(0, 0);
    m_painter->lineTo(10, 0);
    m_painter->lineTo(10, 10);
    m_painter->fill();
    m_painter->clip(); // flattens again with nothing new
    m_painter->lineTo(5, 20);
    m_painter->stroke();
    EXPECT_TRUE(sameOpenPath(points(onlyPath()), {{0, 0}, {10, 0}, {10, 10}, {5, 20}}));

    // A closing point dropped by the pass comes back when the path goes on.
    m_painter->beginPath();
    m_painter->moveTo(0, 0);
    m_painter->lineTo(10, 0);
    m_painter->lineTo(0, 10);
    m_painter->lineTo(0, 0);
    m_painter->stroke();
    EXPECT_EQ(onlyPath().count, 3);
    EXPECT_TRUE(onlyPath().closed);
    m_painter->lineTo(20, 20);
    m_painter->stroke();
    EXPECT_TRUE(sameOpenPath(points(onlyPath()), {{0, 0}, {10, 0}, {0, 10}, {0, 0}, {20, 20}}));
    EXPECT_FALSE(onlyPath().closed);
}

TEST_F(PainterGeometryTest, PathsTooShortToCoverAnythingDrawNothing)
{
    m_painter->moveTo(5, 5);
    m_painter->fill();
    m_painter->stroke();
    m_painter->beginPath();
    m_painter->moveTo(5, 5);
    m_painter->lineTo(5.005f, 5);
    m_painter->stroke();
    m_painter->beginPath();
    m_painter->moveTo(0, 0);
    m_painter->lineTo(10, 0);
    m_painter->fill();
    EXPECT_EQ(m_backend->count("drawFill"), 0u);
    EXPECT_EQ(m_backend->count("drawStroke"), 0u);

    // A line on an empty path starts the path at its point.
    m_painter->beginPath();
    m_painter->lineTo(0, 0);
    m_painter->lineTo(10, 0);
    m_painter->stroke();
    EXPECT_EQ(m_backend->count("drawStroke"), 1u);
    EXPECT_EQ(points(onlyPath()), (std::vector<Point> {{0, 0}, {10, 0}}));
}

TEST_F(PainterGeometryTest, FlatteningMergesNearPointsAndDropsTheClosingDuplicate)
{
    m_painter->moveTo(0, 0);
    m_painter->lineTo(0.005f, 0.005f);
    m_painter->lineTo(10, 0);
    m_painter->lineTo(10, 10);
    m_painter->lineTo(0.002f, 0);
    context().flatten();
    const PainterPath& path = onlyPath();
    EXPECT_EQ(path.count, 3);
    EXPECT_TRUE(path.closed);

    // A curve whose controls lie on its chord adds only its end point.
    m_painter->beginPath();
    m_painter->moveTo(0, 0);
    m_painter->bezierTo(3, 0, 6, 0, 9, 0);
    context().flatten();
    EXPECT_EQ(points(onlyPath()), (std::vector<Point> {{0, 0}, {9, 0}}));
}

TEST_F(PainterGeometryTest, ArcFlattensOntoItsCircle)
{
    m_painter->arc(false, 50, 50, 40, 0, kGeometryPi);
    context().flatten();
    std::vector<Point> flattened = points(onlyPath());
    EXPECT_GT(flattened.size(), 8u);
    for (const Point& p : flattened) {
        EXPECT_NEAR(std::hypot(p.x - 50, p.y - 50), 40, 0.04f);
        EXPECT_GE(p.y, 50 - 1e-3f); // clockwise from 0 to pi passes below the centre (y down)
    }
}

TEST_F(PainterGeometryTest, ConvexSquareFillHasHalfAFringeEachSideOfItsEdge)
{
    m_painter->rect(0, 0, 10, 10);
    m_painter->fill();
    ASSERT_EQ(m_backend->fills.size(), 1u);
    const RecordedPath& square = m_backend->fills[0].paths[0];
    EXPECT_TRUE(square.path.convex);

    // The fan's corners half a pixel inside, the fringe from there (u 0.5) to half a
    // pixel outside (u 1): the edge itself lies halfway, where a browser puts it.
    std::vector<Point> corners {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    auto inside = [](Point p) { return Point {p.x == 0 ? 0.5f : 9.5f, p.y == 0 ? 0.5f : 9.5f}; };
    auto outside = [](Point p) { return Point {p.x == 0 ? -0.5f : 10.5f, p.y == 0 ? -0.5f : 10.5f}; };
    ASSERT_EQ(square.fill.size(), 4u);
    ASSERT_EQ(square.stroke.size(), 10u);
    std::vector<Point> order = points(square.path);
    ASSERT_TRUE(samePolygon(order, corners));
    for (std::size_t i = 0; i < 4; ++i) {
        Point in = inside(order[i]);
        Point out = outside(order[i]);
        EXPECT_TRUE(near(square.fill[i], in.x, in.y, 0.5f)) << i;
        EXPECT_EQ(square.fill[i].v, 1);
        EXPECT_TRUE(near(square.stroke[2 * i], in.x, in.y, 0.5f)) << i;
        EXPECT_TRUE(near(square.stroke[2 * i + 1], out.x, out.y, 1)) << i;
    }
    // The strip closes on its first two vertices.
    EXPECT_TRUE(near(square.stroke[8], square.stroke[0].x, square.stroke[0].y, 0.5f));
    EXPECT_TRUE(near(square.stroke[9], square.stroke[1].x, square.stroke[1].y, 1));
}

TEST_F(PainterGeometryTest, SeveralPathsGetAFullFringeAndNoAntialiasingNone)
{
    m_painter->rect(0, 0, 10, 10);
    m_painter->rect(20, 0, 10, 10);
    m_painter->fill();
    const RecordedPath& first = m_backend->fills[0].paths[0];
    ASSERT_EQ(first.stroke.size(), 10u);
    // From a pixel and a half inside (u 0) to half a pixel outside (u 1), peaking at the fan's edge.
    std::vector<Point> order = points(first.path);
    for (std::size_t i = 0; i < 4; ++i) {
        float ix = order[i].x == 0 ? 1.5f : 8.5f, iy = order[i].y == 0 ? 1.5f : 8.5f;
        float ox = order[i].x == 0 ? -0.5f : 10.5f, oy = order[i].y == 0 ? -0.5f : 10.5f;
        EXPECT_TRUE(near(first.stroke[2 * i], ix, iy, 0)) << i;
        EXPECT_TRUE(near(first.stroke[2 * i + 1], ox, oy, 1)) << i;
    }

    start(false);
    m_painter->rect(0, 0, 10, 10);
    m_painter->fill();
    const RecordedPath& plain = m_backend->fills[0].paths[0];
    EXPECT_TRUE(plain.stroke.empty());
    ASSERT_EQ(plain.fill.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(near(plain.fill[i], points(plain.path)[i].x, points(plain.path)[i].y, 0.5f));
}

TEST_F(PainterGeometryTest, SharpCornersPastTheMiterLimitGetABevel)
{
    // Default miter limit 10: a turn of more than about 168.5 degrees is cut.
    struct Case {
        float turnDegrees;
        bool bevel;
    } cases[] = {{90, false}, {160, false}, {168, false}, {169, true}, {175, true}};
    for (const Case& c : cases) {
        m_painter->beginPath();
        float turn = c.turnDegrees * kGeometryPi / 180;
        m_painter->moveTo(0, 50);
        m_painter->lineTo(50, 50);
        m_painter->lineTo(50 + 40 * std::cos(turn), 50 + 40 * std::sin(turn));
        m_painter->stroke();
        const PainterPath& path = onlyPath();
        const PathPoint& corner = context().pathCache().points[path.first + 1];
        EXPECT_EQ(bool(corner.flags & PointBevel), c.bevel) << c.turnDegrees;
    }

    // With round joins every corner is cut, and its outer side follows the circle.
    m_painter->beginPath();
    m_painter->moveTo(0, 0);
    m_painter->lineTo(50, 0);
    m_painter->lineTo(50, 50);
    m_painter->lineTo(0, 50);
    context().flatten();
    ASSERT_TRUE(context().buildStrokeGeometry(10, LineCapButt, LineJoinRound, 10));
    const PainterPath& path = onlyPath();
    for (int i = 1; i < 3; ++i)
        EXPECT_TRUE(context().pathCache().points[path.first + i].flags & PointBevel) << i;
    // Each join ends on the next segment's two edges, one on either side of the line.
    const PathPoint* p = context().pathCache().points.data() + path.first;
    for (int i = 0; i < path.strokeCount; ++i) {
        const PainterVertex& v = path.stroke[i];
        if (v.u == 0.5f)
            continue;
        float distance = 1e9f;
        for (int s = 0; s + 1 < path.count; ++s) {
            // Distance from the vertex to segment s.
            float ax = p[s].x, ay = p[s].y, bx = p[s + 1].x, by = p[s + 1].y;
            float t = std::clamp(((v.x - ax) * (bx - ax) + (v.y - ay) * (by - ay))
                                     / ((bx - ax) * (bx - ax) + (by - ay) * (by - ay)),
                                 0.0f, 1.0f);
            distance = std::min(distance, std::hypot(v.x - ax - t * (bx - ax), v.y - ay - t * (by - ay)));
        }
        EXPECT_NEAR(distance, 10, 0.6f) << i;
    }
}

TEST_F(PainterGeometryTest, RightTurnRoundJoinEndsOnTheNextSegmentsEdges)
{
    // Mostly left turns (kept as given), with a right turn at the last corner.
    m_painter->moveTo(0, 0);
    m_painter->lineTo(100, 0);
    m_painter->lineTo(100, -100);
    m_painter->lineTo(0, -100);
    m_painter->lineTo(0, -150);
    context().flatten();
    ASSERT_TRUE(context().buildStrokeGeometry(10, LineCapButt, LineJoinRound, 10));
    const PainterPath& path = onlyPath();
    const PathPoint& corner = context().pathCache().points[path.first + 3];
    ASSERT_EQ(corner.x, 0);
    ASSERT_EQ(corner.y, -100);
    ASSERT_FALSE(corner.flags & PointLeft);
    // The two vertices before the end cap start the last segment: its left edge (u 0)
    // and the join's inner corner (u 1).
    const PainterVertex& left = path.stroke[path.strokeCount - 6];
    const PainterVertex& right = path.stroke[path.strokeCount - 5];
    EXPECT_EQ(left.u, 0);
    EXPECT_EQ(right.u, 1);
    EXPECT_NEAR(left.x, corner.x + corner.dy * 10, 1e-3f);
    EXPECT_NEAR(left.y, corner.y - corner.dx * 10, 1e-3f);
    EXPECT_NEAR(right.x, corner.x - corner.dmx * 10, 1e-3f);
    EXPECT_NEAR(right.y, corner.y - corner.dmy * 10, 1e-3f);
}

TEST_F(PainterGeometryTest, CapsOfAnOpenStroke)
{
    // Round caps of half width 10 at ratio 1: ncap = 8 divisions per half circle.
    m_painter->setLineCap(LineCapRound);
    m_painter->setStrokeWidth(19); // 9.5 plus half a fringe
    m_painter->moveTo(10, 50);
    m_painter->lineTo(90, 50);
    m_painter->stroke();
    ASSERT_EQ(m_backend->strokes.size(), 1u);
    const auto& round = m_backend->strokes[0].paths[0].stroke;
    EXPECT_EQ(round.size(), std::size_t((8 * 2 + 2) * 2));
    float leftmost = 1e9f;
    for (const PainterVertex& v : round)
        leftmost = std::min(leftmost, v.x);
    // The cap's vertex nearest the far end is at 3/7 of the half circle.
    EXPECT_NEAR(leftmost, 10 - 10 * std::sin(3 * kGeometryPi / 7), 1e-3f);

    // Butt caps fade from half a fringe inside the end to half a fringe outside;
    // square caps reach half the width beyond it, faded the same way.
    struct Case {
        int cap;
        float opaqueX;
        float clearX;
    } cases[] = {{LineCapButt, 10.5f, 9.5f}, {LineCapSquare, 10 - 1 + 0.5f, 10 - 1 - 0.5f}};
    for (const Case& c : cases) {
        m_painter->beginPath();
        m_painter->setLineCap(c.cap);
        m_painter->setStrokeWidth(2);
        m_painter->moveTo(10, 50);
        m_painter->lineTo(90, 50);
        m_painter->stroke();
        const auto& strip = m_backend->strokes.back().paths[0].stroke;
        ASSERT_EQ(strip.size(), 8u);
        EXPECT_NEAR(strip[0].x, c.clearX, 1e-4f) << c.cap;
        EXPECT_EQ(strip[0].v, 0);
        EXPECT_NEAR(strip[2].x, c.opaqueX, 1e-4f) << c.cap;
        EXPECT_EQ(strip[2].v, 1);
        EXPECT_NEAR(std::fabs(strip[2].y - 50), 1.5f, 1e-4f);
    }
}

TEST_F(PainterGeometryTest, AHundredThousandPointPathBuilds)
{
    m_painter->moveTo(0, 0);
    for (int i = 1; i < 100000; ++i)
        m_painter->lineTo(float(i % 1000) / 10, float(i / 1000) + (i % 2) * 0.5f);
    m_painter->setLineCap(LineCapRound);
    m_painter->stroke();
    m_painter->fill();
    m_painter->clip();
    ASSERT_EQ(m_backend->strokes.size(), 1u);
    ASSERT_EQ(m_backend->fills.size(), 1u);
    ASSERT_EQ(m_backend->clips.size(), 1u);
    const PainterPath& path = m_backend->strokes[0].paths[0].path;
    EXPECT_EQ(path.count, 100000);
    EXPECT_GE(path.strokeCount, 2 * 100000);
    EXPECT_EQ(m_backend->clips[0].paths[0].clip.size(), 100000u);
    EXPECT_GE(context().pathCache().vertices.capacity(), std::size_t(path.strokeCount));
    EXPECT_EQ(context().pathCache().vertices.capacity() % 256, 0u);
}

TEST(PainterArrayTest, AGrowthThatCannotBeSizedFailsAndKeepsTheArray)
{
    PainterArray<PainterVertex> vertices;
    ASSERT_TRUE(vertices.setCapacity(4));
    vertices.append({1, 2, 3, 4});
    // Bytes past what a size can hold, and a block larger than any object may be:
    // refused before anything is allocated.
    EXPECT_FALSE(vertices.ensure(std::numeric_limits<std::size_t>::max() / 2, 0));
    EXPECT_FALSE(vertices.setCapacity(std::size_t(std::numeric_limits<std::ptrdiff_t>::max()) / 16 + 1));
    EXPECT_EQ(vertices.capacity(), 4u);
    ASSERT_EQ(vertices.size(), 1u);
    EXPECT_EQ(vertices[0].v, 4);
    // Growth keeps what is there.
    ASSERT_TRUE(vertices.ensure(5, 300));
    EXPECT_EQ(vertices.capacity(), 300u);
    EXPECT_EQ(vertices[0].x, 1);

    std::size_t sum = 0;
    EXPECT_FALSE(checkedAdd(std::numeric_limits<std::size_t>::max(), 1, sum));
    EXPECT_FALSE(checkedMultiply(std::numeric_limits<std::size_t>::max() / 2, 3, sum));
    EXPECT_TRUE(checkedMultiply(100000, 16, sum));
    EXPECT_EQ(sum, 1600000u);
}
