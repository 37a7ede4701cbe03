/*
 * Checks the paths that Graphics builds from drawing calls: the bounds they report, how fills and
 * strokes are ordered and coloured, how arcs are split into cubics, and how display commands reach
 * them. A fill or line style opens a path and later shape calls add geometry to it, so the style
 * has to come first where geometry is expected. The last test sends such calls through a
 * DisplayList as bytes.
 */
#include "runtime/nr/display/Graphics.h"
#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/SceneTables.h"
#include "runtime/nr/display/Sprite.h"
#include "tests/nr/decode/CommandWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using namespace ostrel::nr;

namespace {

constexpr float kHalfTurn = std::numbers::pi_v<float>;

// The two end points of a cubic; its control points are left out because the tests only compare
// where segments start and end.
struct Segment {
    float x0, y0, x1, y1;
};

// The cubic segments of a path's commands, each from the previous end point.
std::vector<Segment> cubicSegments(const GraphicsPath& path, int* moves = nullptr)
{
    std::vector<Segment> out;
    float x = 0, y = 0;
    const std::vector<float>& c = path.commands;
    // The opcode sits in the same float array as its operands, so the step has to match its size:
    // 3 floats for a move or line, 5 for a quadratic curve and 7 for a cubic. A wrong step would
    // read coordinates as opcodes.
    for (std::size_t i = 0; i < c.size();) {
        switch (static_cast<int>(c[i])) {
        case MoveTo:
        case LineTo:
            if (static_cast<int>(c[i]) == MoveTo && moves)
                ++*moves;
            x = c[i + 1];
            y = c[i + 2];
            i += 3;
            break;
        case CurveTo:
            x = c[i + 3];
            y = c[i + 4];
            i += 5;
            break;
        // Whatever is not listed above is read as a cubic, so a new opcode needs a case of its
        // own.
        default:
            out.push_back({x, y, c[i + 5], c[i + 6]});
            x = c[i + 5];
            y = c[i + 6];
            i += 7;
            break;
        }
    }
    return out;
}

} // namespace

// Shapes drawn without a fill or line are measured too, as the arc rows show. The arc from -3/4 pi
// starts at x 50 - 7.07 = 42.93, which is rounded down to 42, and ends at 60, so it is 18 wide;
// its top is 40 because it passes -pi/2.
TEST(GraphicsTest, BoundsOfEachShape)
{
    struct Case {
        const char* name;
        std::function<void(Graphics&)> draw;
        Rect bounds;
    };
    const Case cases[] = {
        {"fill and stroke of thickness 2 around a rectangle",
         [](Graphics& g) {
             g.beginFill(0xFF0000, 1);
             g.lineStyle(2, 0, 1);
             g.drawRect(0, 0, 10, 10);
         },
         {-1, -1, 12, 12}},
        {"thickness 1 reaches one pixel past the high side",
         [](Graphics& g) {
             // Half the thickness is rounded down on the low side and up on the high side: 1 gives
             // 0 and 1, so 0 to 11; 3 gives 1 and 2, so -1 to 12.
             g.lineStyle(1, 0, 1);
             g.drawRect(0, 0, 10, 10);
         },
         {0, 0, 11, 11}},
        {"thickness 3",
         [](Graphics& g) {
             g.lineStyle(3, 0, 1);
             g.drawRect(0, 0, 10, 10);
         },
         {-1, -1, 13, 13}},
        {"circle",
         [](Graphics& g) {
             // The circle runs from 40 to 60 but is reported as 39 to 62, one more below and two
             // more above. The ellipse row grows from 20 by 10 to 23 by 13 in the same way.
             g.beginFill(0xFF, 1);
             g.drawCircle(50, 50, 10);
         },
         {39, 39, 23, 23}},
        {"arc from 0 to 0 is the whole circle",
         [](Graphics& g) { g.drawArc(50, 50, 10, 0, 0, false); },
         {40, 40, 20, 20}},
        {"arc from -3/4 pi to 0 takes the quarter at -pi/2",
         [](Graphics& g) { g.drawArc(50, 50, 10, -3 * kHalfTurn / 4, 0, false); },
         {42, 40, 18, 10}},
        {"ellipse", [](Graphics& g) { g.drawEllipse(0, 0, 20, 10); }, {-1, -1, 23, 13}},
        {"rounded rectangle", [](Graphics& g) { g.drawRoundRect(0, 0, 20, 10, 4, 4); }, {0, 0, 20, 10}},
        {"moveTo alone changes nothing", [](Graphics& g) { g.moveTo(100, 100); }, {0, 0, 0, 0}},
        {"moveTo counts at the next drawing call",
         [](Graphics& g) {
             g.moveTo(-5, -5);
             g.lineTo(5, 5);
         },
         {-5, -5, 10, 10}},
    };
    for (const Case& c : cases) {
        SceneTables tables;
        Graphics g(tables);
        c.draw(g);
        Rect bounds;
        g.measureContentBounds(bounds);
        EXPECT_FLOAT_EQ(bounds.x, c.bounds.x) << c.name;
        EXPECT_FLOAT_EQ(bounds.y, c.bounds.y) << c.name;
        EXPECT_FLOAT_EQ(bounds.width, c.bounds.width) << c.name;
        EXPECT_FLOAT_EQ(bounds.height, c.bounds.height) << c.name;
    }
}

TEST(GraphicsTest, PathOrderAndColourPacking)
{
    SceneTables tables;
    Graphics g(tables);
    g.lineStyle(2, 0x00FF00, 0.5f);
    g.beginFill(0xFF0000, 1);
    ASSERT_EQ(g.paths().size(), 2u);
    // The fill goes beneath the line being drawn, and starts at the pen.
    EXPECT_EQ(g.paths()[0]->type(), GraphicsPathType::Solid);
    EXPECT_EQ(g.paths()[1]->type(), GraphicsPathType::Stroke);
    EXPECT_EQ(g.paths()[0]->commands, (std::vector<float> {MoveTo, 0, 0}));
    EXPECT_EQ(static_cast<SolidFillPath&>(*g.paths()[0]).colour, 0xFF0000FFu);
    // The colour moves up eight bits and alpha fills the low byte: 0.5 * 255 is 127.5, cut to 127,
    // or 0x7F.
    EXPECT_EQ(static_cast<StrokePath&>(*g.paths()[1]).colour, 0x00FF007Fu);
    // A gradient is appended whatever the stroke.
    g.beginGradientFill(0, std::vector<std::uint8_t>(32, 1));
    EXPECT_EQ(g.paths()[2]->type(), GraphicsPathType::Gradient);
    EXPECT_EQ(g.currentFill(), g.paths()[2].get());

    EXPECT_EQ(Graphics::packColour(0x1000000, 1), 0xFF0000FFu) << "a top byte keeps 0xFF there";
    // C++ leaves the conversion of NaN or an out-of-range float to an integer undefined, so such
    // alphas have to be caught first; both give 0.
    EXPECT_EQ(Graphics::packColour(0x123456, std::nanf("")), 0x12345600u);
    EXPECT_EQ(Graphics::packColour(0x123456, 1e20f), 0x12345600u);

    // Cleared, then drawn with neither fill nor line: no geometry.
    g.changed = 0;
    g.clear();
    EXPECT_EQ(g.changed, 1);
    g.drawRect(0, 0, 5, 5);
    EXPECT_TRUE(g.paths().empty());
    EXPECT_EQ(g.currentFill(), nullptr);
    EXPECT_EQ(g.currentStroke(), nullptr);
}

TEST(GraphicsTest, ArcsAreQuarterTurnCubicsOnTheCircle)
{
    SceneTables tables;
    auto onCircle = [](float x, float y, float cx, float cy, float r) {
        return std::fabs(std::hypot(x - cx, y - cy) - r) < 1e-3f;
    };
    {
        Graphics g(tables);
        g.beginFill(0xFF, 1);
        g.drawCircle(50, 50, 10);
        int moves = 0;
        auto segments = cubicSegments(*g.paths()[0], &moves);
        EXPECT_EQ(moves, 1);
        ASSERT_EQ(segments.size(), 4u);
        for (const Segment& s : segments)
            EXPECT_TRUE(onCircle(s.x1, s.y1, 50, 50, 10));
        EXPECT_NEAR(segments.back().x1, 60, 1e-3);
    }
    {
        // A whole turn from pi/4 needs five segments and closes on its start.
        Graphics g(tables);
        g.lineStyle(1, 0, 1);
        // Equal angles mean a whole turn. The cuts fall at pi/2, pi, 3/2 pi and 2 pi, leaving a
        // fifth piece from there to pi/4.
        g.drawArc(0, 0, 10, kHalfTurn / 4, kHalfTurn / 4, false);
        auto segments = cubicSegments(*g.paths()[0]);
        ASSERT_EQ(segments.size(), 5u);
        EXPECT_NEAR(segments.back().x1, segments.front().x0, 1e-3);
        EXPECT_NEAR(segments.back().y1, segments.front().y0, 1e-3);
        EXPECT_NEAR(segments.front().x0, 10 * std::cos(kHalfTurn / 4), 1e-3);
    }
    {
        // From a negative start the first segment ends at 0, not past it; anticlockwise
        // segments run the other way, each at most a quarter turn.
        Graphics g(tables);
        g.lineStyle(1, 0, 1);
        g.drawArc(0, 0, 10, -0.3f, 1.0f, false);
        auto segments = cubicSegments(*g.paths()[0]);
        ASSERT_EQ(segments.size(), 2u);
        EXPECT_NEAR(segments[0].x1, 10, 1e-3);
        EXPECT_NEAR(segments[0].y1, 0, 1e-3);
        g.clear();
        g.lineStyle(1, 0, 1);
        // The cuts are at 0 and -pi/2, about -1.57, so the third piece runs on to -2.
        g.drawArc(0, 0, 10, 0.3f, -2.0f, true);
        segments = cubicSegments(*g.paths()[0]);
        ASSERT_EQ(segments.size(), 3u);
        EXPECT_NEAR(segments[0].x1, 10, 1e-3) << "the first ends at 0";
        EXPECT_NEAR(segments[1].y1, -10, 1e-3) << "the second at -pi/2";
    }
    {
        // A rounded rectangle whose corners are half its sides is an ellipse.
        Graphics g(tables);
        g.beginFill(0xFF, 1);
        g.drawRoundRect(0, 0, 20, 10, 20, 10);
        auto segments = cubicSegments(*g.paths()[0]);
        ASSERT_EQ(segments.size(), 4u);
        EXPECT_NEAR(segments[0].y1, 10, 1e-3);
    }
}

TEST(GraphicsTest, DrawingCommandsReachAGraphicsOrASpritesOwn)
{
    SceneTables tables;
    DisplayList list(tables);
    Graphics graphics(tables);
    Sprite sprite(tables);
    DisplayObjectContainer plain(tables);
    // Commands address a sprite's drawing by the sprite's own id, kept in drawId, while the
    // Graphics has a separate id and no parent.
    EXPECT_EQ(sprite.graphics().drawId, sprite.id());
    EXPECT_NE(sprite.graphics().id(), sprite.id());
    EXPECT_EQ(sprite.graphics().parent(), nullptr);

    ostrel::nr::test::CommandWriter w;
    for (std::int32_t target : {graphics.id(), sprite.id(), plain.id()}) {
        w.i(152).i(target).i(0x00FF00).f(1);
        w.i(155).i(target).i(2).i(0).f(1);
        w.i(156).i(target).f(0).f(0).f(10).f(10);
        // Radius 5 about (5, 5) stays within the rectangle, so the width checked below is 10 plus
        // the line's 2.
        w.i(164).i(target).f(5).f(5).f(5).f(0).f(kHalfTurn).i(1);
        w.i(153).i(target).i(0).i(1).f(819.2f).f(0).f(0).f(819.2f).f(0).f(0).f(0.5f).i(0x00FF00FF);
    }
    sprite.dirty = false;
    auto bytes = w.bytes();
    list.applyCommandBuffer(bytes.data(), bytes.size());
    for (Graphics* g : {&graphics, &sprite.graphics()}) {
        ASSERT_EQ(g->paths().size(), 3u);
        // Several commands drew, but changed is 1: it marks a change and does not count them.
        EXPECT_EQ(g->changed, 1);
        auto& gradient = static_cast<GradientFillPath&>(*g->paths()[2]);
        // Six floats and one stop of a float and a colour, four bytes each, make 32.
        EXPECT_EQ(gradient.data.size(), 32u);
        Rect bounds;
        g->measureContentBounds(bounds);
        EXPECT_FLOAT_EQ(bounds.x, -1);
        EXPECT_FLOAT_EQ(bounds.width, 12);
    }
    EXPECT_TRUE(sprite.dirty) << "the sprite's own drawing changed";
    Rect spriteBounds;
    sprite.measureContentBounds(spriteBounds);
    EXPECT_FLOAT_EQ(spriteBounds.width, 12);

    // 148 asks for the texture again; 165 clears.
    sprite.graphics().changed = 0;
    ostrel::nr::test::CommandWriter again;
    again.i(148).i(sprite.id()).i(165).i(graphics.id());
    bytes = again.bytes();
    list.applyCommandBuffer(bytes.data(), bytes.size());
    EXPECT_EQ(sprite.graphics().changed, 1);
    EXPECT_TRUE(graphics.paths().empty());
    // 148 only raised the mark; the sprite's three paths are still there.
    EXPECT_EQ(sprite.graphics().paths().size(), 3u);
}
