/*
 * Drives a painter against the recording back end and checks both ends: the commands and state
 * held in the painter's context, and the calls, paints, vertices and textures that arrive at the
 * table. The fixture opens a 100 by 100 frame before each test. Path calls append transformed
 * points to the context, and fill, stroke and clip then hand built paths to the back end straight
 * away. Gradients bake a texture as soon as they are set, while texture deletion and text
 * execution wait for the end of the frame. Tests about creation and clip nesting use recorders of
 * their own, so that their call logs start empty.
 */
#include "runtime/graphics/painter/VectorPainter.h"

#include "tests/graphics/painter/RecordingPainterBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <sstream>

using namespace ostrel;
using ostrel::test::RecordingPainterBackend;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

class VectorPainterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_painter = VectorPainter::create(m_backend.table());
        // A fatal failure in SetUp keeps the test body from running, so tests can use the painter
        // without a null check.
        ASSERT_TRUE(m_painter);
        m_painter->beginFrame(100, 100);
    }

    PainterContext& context() { return m_painter->context(); }

    // The codes of the recorded commands, in order.
    std::vector<int> commandCodes()
    {
        std::vector<int> codes;
        const float* commands = context().commands();
        std::size_t count = context().commandCount();
        for (std::size_t i = 0; i < count;) {
            int code = int(commands[i]);
            codes.push_back(code);
            i += code == CommandBezierTo ? 7 : code == CommandClose ? 1 : 3;
        }
        return codes;
    }

    // Declared before the painter so that it is destroyed after it: the painter's destructor still
    // calls deleteTexture and destroy through the table.
    RecordingPainterBackend m_backend;
    std::unique_ptr<VectorPainter> m_painter;
};

// Packs a gradient the way the painter reads it: the header floats, then 8 bytes a stop, a float
// offset followed by a packed colour, both in the machine's byte order. Four header floats and two
// stops make 32 bytes.
std::vector<std::uint8_t> gradientData(std::vector<float> header, std::vector<std::pair<float, std::uint32_t>> stops)
{
    std::vector<std::uint8_t> data(header.size() * 4 + stops.size() * 8);
    std::memcpy(data.data(), header.data(), header.size() * 4);
    for (std::size_t i = 0; i < stops.size(); ++i) {
        std::memcpy(data.data() + header.size() * 4 + i * 8, &stops[i].first, 4);
        std::memcpy(data.data() + header.size() * 4 + i * 8 + 4, &stops[i].second, 4);
    }
    return data;
}

// Widened to int so that a failed comparison prints numbers instead of characters. The index
// counts texels, so 512 starts at byte 2048.
std::array<int, 4> texel(const std::vector<std::uint8_t>& texels, int index)
{
    return {texels[index * 4], texels[index * 4 + 1], texels[index * 4 + 2], texels[index * 4 + 3]};
}

// Counts its runs in an int owned by the test, because the command itself is given away to the
// painter. The int must live until the last flush.
class TestTextCommand : public PainterTextCommand {
public:
    explicit TestTextCommand(int* executed)
        : m_executed(executed)
    {
    }
    void execute(std::int32_t, std::int32_t, bool) override { ++*m_executed; }

private:
    int* m_executed;
};

} // namespace

TEST(VectorPainterCreateTest, AFailedBackEndOrAMissingCallGivesNoPainter)
{
    RecordingPainterBackend refusing;
    refusing.createResult = 0;
    EXPECT_FALSE(VectorPainter::create(refusing.table()));
    // A back end that refused to start is not told to shut down.
    EXPECT_EQ(refusing.destroyed, 0);

    RecordingPainterBackend incomplete;
    PainterBackend table = incomplete.table();
    table.drawStroke = nullptr;
    EXPECT_FALSE(VectorPainter::create(table));
    // The table is checked for gaps before its first call, so an incomplete back end has nothing
    // to undo.
    EXPECT_EQ(incomplete.count("create"), 0u);

    RecordingPainterBackend fine;
    {
        auto painter = VectorPainter::create(fine.table());
        ASSERT_TRUE(painter);
        EXPECT_EQ(painter->context().stateCount(), 1);
        EXPECT_FLOAT_EQ(painter->context().tessellationTolerance(), 0.25f);
        EXPECT_FLOAT_EQ(painter->context().distanceTolerance(), 0.01f);
        EXPECT_FLOAT_EQ(painter->context().fringeWidth(), 1.0f);
    }
    EXPECT_EQ(fine.destroyed, 1);
}

TEST_F(VectorPainterTest, StateDefaultsAndBeginFrameResetThem)
{
    const PainterState& state = context().state();
    EXPECT_EQ(state.fillPaint.innerColor, (std::array<float, 4> {1, 1, 1, 1}));
    EXPECT_EQ(state.strokePaint.innerColor, (std::array<float, 4> {0, 0, 0, 1}));
    EXPECT_EQ(state.strokeWidth, 1);
    EXPECT_EQ(state.miterLimit, 10);
    EXPECT_EQ(state.lineJoin, LineJoinMiter);
    EXPECT_EQ(state.lineCap, LineCapButt);
    EXPECT_EQ(state.blend, BlendState::forCompositeOperation(1));
    EXPECT_EQ(state.scissor.extent, (std::array<float, 2> {-1, -1}));
    EXPECT_EQ(m_backend.viewport, (std::array<float, 3> {100, 100, 1}));

    m_painter->setFillColor(0xFF000080);
    m_painter->setStrokeWidth(7);
    // The value 9 must not be stored as it is: the state still reads butt afterwards.
    m_painter->setLineCap(9);
    EXPECT_EQ(context().state().lineCap, LineCapButt);
    m_painter->setLineCap(LineCapSquare);
    m_painter->save();
    // Begins a frame with a save still open. The stack falls back to one state, and that state
    // returns to its defaults instead of keeping the width and cap set above.
    m_painter->beginFrame(50, 40);
    EXPECT_EQ(context().stateCount(), 1);
    EXPECT_EQ(context().state().strokeWidth, 1);
    EXPECT_EQ(context().state().lineCap, LineCapButt);
    EXPECT_EQ(context().state().fillPaint, PaintStyle::solid(0xFFFFFFFF));
}

TEST_F(VectorPainterTest, CompositeIndicesOutsideTheTableMeanCopy)
{
    // Index 1 is source-over for premultiplied colour, which is also the default blend of a fresh
    // state.
    EXPECT_EQ(BlendState::forCompositeOperation(1),
              (BlendState {BlendOne, BlendOneMinusSrcAlpha, BlendOne, BlendOneMinusSrcAlpha}));
    EXPECT_EQ(BlendState::forCompositeOperation(11),
              (BlendState {BlendOneMinusDstAlpha, BlendOneMinusSrcAlpha, BlendOneMinusDstAlpha,
                           BlendOneMinusSrcAlpha}));
    // The value 10 lies between 9 and 11, which both have blends of their own, so a check of the
    // two ends of the range alone would not be enough.
    for (int index : {0, 10, 12, -3}) {
        m_painter->setCompositeOperation(index);
        EXPECT_EQ(context().state().blend, (BlendState {BlendOne, BlendZero, BlendOne, BlendZero})) << index;
    }
}

// The stack starts with one state, so 31 saves fill it and the other nine add nothing. On the way
// back 31 restores reach the bottom state, and the nine left over must not remove it.
TEST_F(VectorPainterTest, FortySavesAndRestoresKeepAtMostThirtyTwoStates)
{
    int highest = 0;
    for (int i = 0; i < 40; ++i) {
        m_painter->save();
        highest = std::max(highest, context().stateCount());
    }
    EXPECT_EQ(highest, 32);
    for (int i = 0; i < 40; ++i)
        m_painter->restore();
    EXPECT_EQ(context().stateCount(), 1);
}

TEST_F(VectorPainterTest, SaveAndRestoreKeepTheStateBelow)
{
    m_painter->setStrokeWidth(3);
    m_painter->translate(5, 0);
    m_painter->save();
    m_painter->setStrokeWidth(9);
    m_painter->scale(2, 2);
    m_painter->restore();
    EXPECT_EQ(context().state().strokeWidth, 3);
    // The translation made before the save survives, while the scale made after it is gone.
    EXPECT_EQ(context().state().transform, (PainterTransform {1, 0, 0, 1, 5, 0}));
}

TEST_F(VectorPainterTest, PointsAreStoredTransformedWithTheGivenTransformFirst)
{
    // The latest transform applies to the point first: (1, 1) is scaled to (2, 3) and then moved
    // to (12, 3). In the other order it would land on (22, 3).
    m_painter->translate(10, 0);
    m_painter->scale(2, 3);
    m_painter->moveTo(1, 1);
    // Replaces the transform instead of adding to it, so (2, 0) turns to (0, 2) and moves to (5,
    // 7). The first point was transformed when it was added and stays at (12, 3).
    m_painter->setTransform(0, 1, -1, 0, 5, 5); // a quarter turn, then (5, 5)
    m_painter->lineTo(2, 0);
    const float* commands = context().commands();
    ASSERT_EQ(context().commandCount(), 6u);
    EXPECT_EQ(commands[1], 12);
    EXPECT_EQ(commands[2], 3);
    EXPECT_EQ(commands[4], 5);
    EXPECT_EQ(commands[5], 7);
}

// An arc takes one cubic for each quarter turn it covers. Sweeps of 7 and -7 go past a full turn
// and stop at four. From 0 to a quarter turn anticlockwise goes the long way round, three
// quarters, and an empty sweep still gives one cubic.
TEST_F(VectorPainterTest, ArcSegmentsFollowTheSweep)
{
    struct Case {
        float a0, a1;
        bool anticlockwise;
        int segments;
    } cases[] = {
        {0, 2 * kPi, false, 4},    {0, 2 * kPi, true, 4},  {0, 7, false, 4},
        {0, -7, true, 4},          {0, kPi / 2, false, 1}, {0, kPi, false, 2},
        {0, 1.5f * kPi, false, 3}, {0, kPi / 2, true, 3},  {1, 1, false, 1},
    };
    for (const Case& c : cases) {
        m_painter->beginPath();
        m_painter->arc(c.anticlockwise, 50, 50, 10, c.a0, c.a1);
        std::vector<int> codes = commandCodes();
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes[0], CommandMoveTo);
        // The leading move is not a segment, hence the minus one.
        EXPECT_EQ(int(codes.size()) - 1, c.segments) << c.a0 << " to " << c.a1 << " anticlockwise " << c.anticlockwise;
        for (std::size_t i = 0; i < context().commandCount(); ++i)
            ASSERT_TRUE(std::isfinite(context().commands()[i]));
    }
    // On a path that has commands, the arc starts with a line to its first point.
    m_painter->beginPath();
    m_painter->moveTo(0, 0);
    m_painter->arc(false, 50, 50, 10, 0, kPi);
    EXPECT_EQ(commandCodes(), (std::vector<int> {CommandMoveTo, CommandLineTo, CommandBezierTo, CommandBezierTo}));
}

TEST_F(VectorPainterTest, QuadToBecomesACubicFromTheLastUntransformedPoint)
{
    m_painter->scale(2, 2);
    m_painter->moveTo(0, 0);
    m_painter->quadTo(3, 3, 6, 0);
    // Skips the move's three floats. The cubic's control points lie two thirds of the way from
    // each end to the quadratic's control point: (2, 2) and (4, 2) here, which the scale turns
    // into (4, 4) and (8, 4).
    const float* c = context().commands() + 3;
    ASSERT_EQ(int(c[0]), CommandBezierTo);
    float expected[] = {4, 4, 8, 4, 12, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(c[1 + i], expected[i]) << i;
}

TEST_F(VectorPainterTest, NonFiniteOperandsDropTheCommand)
{
    m_painter->moveTo(1, 1);
    // The baseline is one valid move. Each call below has at least one bad operand and must add
    // nothing, not even the line with which an arc joins a path that has begun.
    std::size_t commands = context().commandCount();
    m_painter->moveTo(notANumber, 0);
    m_painter->lineTo(0, infinity);
    m_painter->bezierTo(0, 0, 0, notANumber, 1, 1);
    m_painter->quadTo(notANumber, 0, 1, 1);
    m_painter->arc(false, 0, 0, infinity, 0, 1);
    m_painter->arc(false, 0, 0, 1, notANumber, 1);
    m_painter->rect(0, 0, -infinity, 1);
    EXPECT_EQ(context().commandCount(), commands);

    // One bad operand must leave all six numbers of the transform alone, since a single NaN would
    // spread to each point added later.
    PainterTransform before = context().state().transform;
    m_painter->translate(notANumber, 0);
    m_painter->scale(infinity, 1);
    m_painter->rotate(notANumber);
    m_painter->transform(1, 0, 0, 1, infinity, 0);
    m_painter->setTransform(notANumber, 0, 0, 1, 0, 0);
    EXPECT_EQ(context().state().transform, before);

    m_painter->setStrokeWidth(notANumber);
    m_painter->setGlobalAlpha(infinity);
    EXPECT_EQ(context().state().strokeWidth, 1);
    EXPECT_EQ(context().state().alpha, 1);

    m_painter->fillRect(0, 0, notANumber, 10);
    m_painter->clearRect(infinity, 0, 10, 10);
    // Rectangles with a bad operand are dropped before they reach the back end.
    EXPECT_EQ(m_backend.count("drawFill"), 0u);
}

TEST_F(VectorPainterTest, FillPaintTakesTheStateTransformAndAlpha)
{
    m_painter->setFillColor(0x336699CC);
    m_painter->setGlobalAlpha(0.5f);
    m_painter->translate(3, 4);
    m_painter->rect(0, 0, 10, 10);
    m_painter->fill();
    ASSERT_EQ(m_backend.fills.size(), 1u);
    const PaintStyle& paint = m_backend.fills[0].paint;
    // The paint picks up the state's transform when the fill is made, so the translation counts
    // although it came after the colour was set.
    EXPECT_EQ(paint.transform, (PainterTransform {1, 0, 0, 1, 3, 4}));
    // Red is the top byte of the colour and alpha the lowest. The global alpha scales alpha alone:
    // 0xCC / 255 is 0.8 and halves to 0.4, while red and blue stay as given.
    EXPECT_FLOAT_EQ(paint.innerColor[0], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(paint.innerColor[2], 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(paint.innerColor[3], 0xCC / 255.0f * 0.5f);
    EXPECT_FLOAT_EQ(paint.outerColor[3], 0xCC / 255.0f * 0.5f);
    EXPECT_EQ(m_backend.fills[0].fringe, 1);
    // The 10 by 10 rectangle moved by (3, 4), with no fringe added to the bounds.
    EXPECT_EQ(m_backend.fills[0].bounds, (std::array<float, 4> {3, 4, 13, 14}));
}

// The width is multiplied by the scale and limited to 200, so 150 at scale 2 draws at 200. Below 1
// the line is drawn at width 1 and fades with the square of its width instead: 0.25 at scale 2 is
// 0.5 wide, which gives an alpha of 0.25. The global alpha of 0.5 then halves that to 0.125.
TEST_F(VectorPainterTest, StrokeWidthIsScaledClampedAndHairlinesFade)
{
    struct Case {
        float width;
        float scale;
        float drawnWidth;
        float alpha;
    } cases[] = {
        {0.5f, 1, 1, 0.25f}, {300, 1, 200, 1}, {2, 3, 6, 1}, {0.25f, 2, 1, 0.25f}, {0, 1, 1, 0}, {150, 2, 200, 1},
    };
    for (const Case& c : cases) {
        // A new frame resets the transform, so the scales of the cases do not multiply up.
        m_painter->beginFrame(100, 100);
        m_painter->beginPath();
        m_painter->scale(c.scale, c.scale);
        m_painter->setStrokeWidth(c.width);
        m_painter->setGlobalAlpha(0.5f);
        m_painter->moveTo(0, 0);
        m_painter->lineTo(10, 0);
        m_painter->stroke();
        ASSERT_FALSE(m_backend.strokes.empty());
        // The recorder keeps the strokes of earlier cases, so the current one is the last.
        const auto& stroke = m_backend.strokes.back();
        EXPECT_FLOAT_EQ(stroke.strokeWidth, c.drawnWidth) << c.width << " at " << c.scale;
        EXPECT_FLOAT_EQ(stroke.paint.innerColor[3], c.alpha * 0.5f) << c.width << " at " << c.scale;
        EXPECT_FLOAT_EQ(stroke.paint.outerColor[3], c.alpha * 0.5f);
        // The strip's half width is the drawn half width plus half a fringe.
        float top = 0;
        // The line runs along y = 0, so the smallest y is the strip's half width: a drawn width of
        // 6 gives 3 + 0.5 = 3.5.
        for (const PainterVertex& v : stroke.paths[0].stroke)
            top = std::min(top, v.y);
        EXPECT_NEAR(-top, c.drawnWidth / 2 + 0.5f, 1e-4f);
    }
}

TEST_F(VectorPainterTest, FillRectLeavesTheCurrentPathAlone)
{
    m_painter->moveTo(0, 0);
    m_painter->lineTo(10, 0);
    // Comes in the middle of a path on purpose: the rectangle must neither join the open path nor
    // end it, so the next line still starts from (10, 0).
    m_painter->fillRect(20, 20, 5, 5);
    m_painter->lineTo(10, 10);
    m_painter->stroke();

    ASSERT_EQ(m_backend.fills.size(), 1u);
    EXPECT_EQ(m_backend.fills[0].bounds, (std::array<float, 4> {20, 20, 25, 25}));
    ASSERT_EQ(m_backend.strokes.size(), 1u);
    ASSERT_EQ(m_backend.strokes[0].paths.size(), 1u);
    // The struct was copied, but its first index refers to the painter's own point cache. That
    // cache still holds this stroke because nothing has been built since.
    const PainterPath& path = m_backend.strokes[0].paths[0].path;
    EXPECT_EQ(path.count, 3);
    EXPECT_FALSE(path.closed);
    // In either direction: the fill pass orients paths to turn left.
    const PathPoint* points = context().pathCache().points.data() + path.first;
    std::vector<std::pair<float, float>> got {{points[0].x, points[0].y},
                                              {points[1].x, points[1].y},
                                              {points[2].x, points[2].y}};
    std::vector<std::pair<float, float>> given {{0, 0}, {10, 0}, {10, 10}};
    // Only a complete reversal is accepted as the other direction; points in another order still
    // fail.
    if (got != given)
        std::reverse(got.begin(), got.end());
    EXPECT_EQ(got, given);
}

TEST_F(VectorPainterTest, ClearRectUnderARotationClearsTheRotatedSquare)
{
    // An opaque red fill colour, so that the checks below show clearing ignores it.
    m_painter->setFillColor(0xFF0000FF);
    m_painter->rotate(kPi / 4);
    m_painter->clearRect(0, 0, 10, 10);
    ASSERT_EQ(m_backend.fills.size(), 1u);
    const auto& fill = m_backend.fills[0];
    // With this blend the source replaces what was there, so a transparent black source erases
    // instead of leaving the pixels as they were.
    EXPECT_EQ(fill.blend, (BlendState {BlendOne, BlendZero, BlendOne, BlendZero}));
    EXPECT_EQ(fill.paint.innerColor, (std::array<float, 4> {0, 0, 0, 0}));
    EXPECT_EQ(fill.paint.outerColor, (std::array<float, 4> {0, 0, 0, 0}));

    // The square's corners under the rotation: (0, 0), (7.07, 7.07), (0, 14.14), (-7.07, 7.07).
    float h = 10 / std::sqrt(2.0f);
    std::array<std::array<float, 2>, 4> corners {{{0, 0}, {h, h}, {0, 2 * h}, {-h, h}}};
    ASSERT_EQ(fill.paths.size(), 1u);
    const auto& fillVertices = fill.paths[0].fill;
    ASSERT_EQ(fillVertices.size(), 4u);
    // Each fill vertex sits half a fringe inside one rotated corner (0.5 along each edge: 0.71 away).
    for (const auto& corner : corners) {
        bool near = false;
        for (const PainterVertex& v : fillVertices)
            near = near || std::hypot(v.x - corner[0], v.y - corner[1]) < 0.72f;
        EXPECT_TRUE(near) << corner[0] << "," << corner[1];
    }
    // The bounds follow the rotated corners themselves, not the inset vertices: -7.07 on the left
    // and 14.14 at the bottom.
    EXPECT_NEAR(fill.bounds[0], -h, 1e-4f);
    EXPECT_NEAR(fill.bounds[3], 2 * h, 1e-4f);
}

TEST_F(VectorPainterTest, LinearGradientTexels)
{
    auto twoStops = gradientData({0, 0, 100, 0}, {{0, 0xFF0000FF}, {1, 0x0000FFFF}});
    m_painter->setFillGradient(0, twoStops.data(), twoStops.size());
    // The texture is made when the gradient is set, before anything is drawn with it.
    ASSERT_EQ(m_backend.textures.size(), 1u);
    const auto& texture = m_backend.textures[0];
    EXPECT_EQ(texture.type, PainterTextureRGBA);
    EXPECT_EQ(texture.width, 1024);
    EXPECT_EQ(texture.height, 1);
    EXPECT_EQ(texture.flags, PainterImageNearest);
    EXPECT_EQ(texel(texture.data, 0), (std::array<int, 4> {255, 0, 0, 255}));
    // Blue x 1023/1024 plus red x 1/1024, truncated.
    EXPECT_EQ(texel(texture.data, 1023), (std::array<int, 4> {0, 0, 254, 255}));
    // Texel i takes the colour at i / 1024, so 512 is exactly halfway: 127.5 is cut to 127 in both
    // red and blue.
    EXPECT_EQ(texel(texture.data, 512), (std::array<int, 4> {127, 0, 127, 255}));

    const PaintStyle& paint = context().state().fillPaint;
    EXPECT_EQ(paint.image, texture.id);
    EXPECT_EQ(paint.gradientType, 0);
    EXPECT_EQ(paint.feather, 0);
    // The stop colours live in the texture, so the paint's own colour is plain white.
    EXPECT_EQ(paint.innerColor, (std::array<float, 4> {1, 1, 1, 1}));

    // A single stop colours the whole ramp, before its offset as well as after it.
    auto oneStop = gradientData({0, 0, 1, 1}, {{0.5f, 0x10203040}});
    m_painter->setStrokeGradient(0, oneStop.data(), oneStop.size());
    ASSERT_EQ(m_backend.textures.size(), 2u);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(texel(m_backend.textures[1].data, i), (std::array<int, 4> {0x10, 0x20, 0x30, 0x40})) << i;
    EXPECT_EQ(context().state().strokePaint.image, m_backend.textures[1].id);

    // More stops than the fixed buffer holds; a stop without a finite offset is left out.
    std::vector<std::pair<float, std::uint32_t>> many;
    // Offsets rise by 1/39. The first twenty stops are transparent-free green and the other twenty
    // white.
    for (int i = 0; i < 40; ++i)
        many.push_back({float(i) / 39, i < 20 ? 0x00FF00FFu : 0xFFFFFFFFu});
    many.push_back({notANumber, 0x0000FFFF});
    auto manyStops = gradientData({0, 0, 1, 1}, many);
    m_painter->setFillGradient(0, manyStops.data(), manyStops.size());
    ASSERT_EQ(m_backend.textures.size(), 3u);
    // The ramp starts green and ends white; the blue of the stop with a NaN offset appears at
    // neither end.
    EXPECT_EQ(texel(m_backend.textures[2].data, 0), (std::array<int, 4> {0, 255, 0, 255}));
    EXPECT_EQ(texel(m_backend.textures[2].data, 1023), (std::array<int, 4> {255, 255, 255, 255}));
}

TEST_F(VectorPainterTest, LinearGradientPaintProjectsOntoItsAxis)
{
    // Where the back end reads the texel: the inverse paint transform, over the extent.
    auto texelAt = [](const PaintStyle& paint, float x, float y) {
        PainterTransform inverse;
        EXPECT_TRUE(painter_transform::inverse(inverse, paint.transform));
        float u, v;
        painter_transform::apply(inverse, x, y, u, v);
        return u / paint.extent[0];
    };
    // A point's fraction is its offset from the start projected onto the axis. In the diagonal
    // case the offset is (160, 0) and the axis (160, 40), so it is 25600 / 27200, about 0.94. The
    // last case is the start point itself.
    struct Case {
        float x0, y0, x1, y1;
        float px, py;
        float t;
    } cases[] = {
        {0, 0, 160, 0, 40, 77, 0.25f},                                     // horizontal: only x counts
        {10, 0, 10, 100, 3, 50, 0.5f},                                     // vertical
        {0, 40, 160, 80, 160, 40, (160.0f * 160) / (160 * 160 + 40 * 40)}, // diagonal: projection
        {0, 40, 160, 80, 0, 40, 0},
    };
    for (const Case& c : cases) {
        // One stop is enough, as only the paint's geometry is checked and not the texels.
        auto data = gradientData({c.x0, c.y0, c.x1, c.y1}, {{0, 0xFF0000FF}});
        m_painter->setFillGradient(0, data.data(), data.size());
        EXPECT_NEAR(texelAt(context().state().fillPaint, c.px, c.py), c.t, 1e-5f) << c.x0 << "," << c.y0;
        EXPECT_EQ(context().state().fillPaint.innerColor[3], 1);
    }
    // Under a transform, the paint follows the user space of the fill.
    m_painter->scale(2, 2);
    m_painter->rect(0, 0, 10, 10);
    m_painter->fill();
    // Still uses the gradient of the last case, set before the scale. Canvas (320, 160) is (160,
    // 80) in user space, the gradient's end point, hence 1.
    EXPECT_NEAR(texelAt(m_backend.fills.back().paint, 320, 160), 1.0f, 1e-5f);

    // A gradient of no length paints nothing.
    auto point = gradientData({5, 5, 5, 5}, {{0, 0xFF0000FF}});
    m_painter->setFillGradient(0, point.data(), point.size());
    // With no axis to project onto, the paint turns fully transparent instead of dividing by a
    // length of 0.
    EXPECT_EQ(context().state().fillPaint.innerColor, (std::array<float, 4> {0, 0, 0, 0}));
}

// A radial paint carries both circles, relative to the start centre and scaled by the largest
// of the radii and the centre offset; the same stops bake the same texture.
TEST_F(VectorPainterTest, RadialGradientCarriesBothCircles)
{
    std::vector<std::pair<float, std::uint32_t>> stops {{0, 0xFF0000FF}, {0.3f, 0x00FF0080}, {1, 0x0000FFFF}};
    // The header holds x, y and radius of the start circle, then of the end circle. The centres
    // are 40 apart on each axis, more than either radius, so 40 is the scale: the end centre
    // becomes (1, 1) and the radii 5 / 40 and 20 / 40.
    auto moved = gradientData({10, 10, 5, 50, 50, 20}, stops);
    auto concentric = gradientData({10, 10, 0, 10, 10, 20}, stops);
    m_painter->setFillGradient(1, moved.data(), moved.size());
    PaintStyle first = context().state().fillPaint;
    m_painter->setFillGradient(1, concentric.data(), concentric.size());
    PaintStyle second = context().state().fillPaint;
    ASSERT_EQ(m_backend.textures.size(), 2u);
    // The geometry goes into the paint and only the stops into the texture, so both gradients bake
    // equal texels.
    EXPECT_EQ(m_backend.textures[0].data, m_backend.textures[1].data);

    EXPECT_EQ(first.gradientType, 1);
    EXPECT_EQ(first.transform, (PainterTransform {40, 0, 0, 40, 10, 10}));
    EXPECT_EQ(first.endCentre, (std::array<float, 2> {1, 1}));
    EXPECT_EQ(first.startRadius, 5.0f / 40);
    EXPECT_EQ(first.endRadius, 0.5f);

    // With a shared centre the larger radius, 20, sets the scale, so the end radius is 1.
    EXPECT_EQ(second.transform, (PainterTransform {20, 0, 0, 20, 10, 10}));
    EXPECT_EQ(second.endCentre, (std::array<float, 2> {0, 0}));
    EXPECT_EQ(second.startRadius, 0);
    EXPECT_EQ(second.endRadius, 1);

    // Two equal circles, or none at all, paint nothing, as in a browser.
    auto same = gradientData({10, 10, 5, 10, 10, 5}, stops);
    m_painter->setFillGradient(1, same.data(), same.size());
    // Equal circles keep their colour but carry equal radii, and that is how they are told apart
    // here.
    EXPECT_EQ(context().state().fillPaint.endRadius, context().state().fillPaint.startRadius);
    auto none = gradientData({10, 10, 0, 10, 10, 0}, stops);
    m_painter->setFillGradient(1, none.data(), none.size());
    // All-zero circles leave nothing to scale by, so this paint is made transparent instead.
    EXPECT_EQ(context().state().fillPaint.innerColor, (std::array<float, 4> {0, 0, 0, 0}));
}

TEST_F(VectorPainterTest, AGradientBufferIsReadOnlyWithinItsLength)
{
    // Every length short of a header and one stop, each in a heap block of exactly
    // that size, so a read past the end is caught by the address sanitizer.
    for (int type : {0, 1}) {
        // Four header floats for a linear gradient, six for a radial one. Adding 8 for a stop, the
        // lengths tried run from 0 to 23 and from 0 to 31.
        std::size_t header = type ? 24 : 16;
        auto full = gradientData(type ? std::vector<float> {1, 2, 3, 4, 5, 6} : std::vector<float> {1, 2, 3, 4},
                                 {{0, 0xFFFFFFFF}});
        for (std::size_t length = 0; length < header + 8; ++length) {
            auto block = std::make_unique<std::uint8_t[]>(length);
            std::memcpy(block.get(), full.data(), length);
            std::size_t before = m_backend.textures.size();
            m_painter->setFillGradient(type, block.get(), length);
            ASSERT_EQ(m_backend.textures.size(), before + 1);
            const auto& texels = m_backend.textures.back().data;
            // Without one complete stop a texture is still baked, with all 1024 texels of four
            // bytes at 0.
            EXPECT_EQ(std::count(texels.begin(), texels.end(), 0), 4096) << "type " << type << " length " << length;
        }
    }
    // The header values that fit are used; the rest are 0.
    auto full = gradientData({7, 8, 9, 10}, {});
    // Six bytes hold the 7 and only half of the 8, so the start x is used and the cut value counts
    // as 0.
    auto block = std::make_unique<std::uint8_t[]>(6);
    std::memcpy(block.get(), full.data(), 6);
    m_painter->setFillGradient(0, block.get(), 6);
    // (7, 0) to (0, 0): the axis points back to the origin.
    EXPECT_EQ(context().state().fillPaint.transform, (PainterTransform {-7, 0, 0, -7, 7, 0}));
}

TEST_F(VectorPainterTest, GradientTexturesOfAFrameLiveUntilItsFlush)
{
    auto red = gradientData({0, 0, 10, 0}, {{0, 0xFF0000FF}});
    auto blue = gradientData({0, 0, 10, 0}, {{0, 0x0000FFFF}});
    m_painter->setFillGradient(0, red.data(), red.size());
    m_painter->rect(0, 0, 10, 10);
    m_painter->fill();
    m_painter->setFillGradient(0, blue.data(), blue.size());
    // The same path is filled again with another gradient. Both textures must exist until the
    // flush, as a back end may draw its queued fills only then.
    m_painter->fill();
    ASSERT_EQ(m_backend.fills.size(), 2u);
    int first = m_backend.fills[0].paint.image;
    int second = m_backend.fills[1].paint.image;
    EXPECT_NE(first, second);
    EXPECT_TRUE(m_backend.deletedTextures.empty());

    m_painter->endFrame();
    // The first is deleted after the flush; the second is still the state's fill paint.
    auto flush = std::find(m_backend.calls.begin(), m_backend.calls.end(), "flushFrame");
    auto deletion = std::find(m_backend.calls.begin(), m_backend.calls.end(), "deleteTexture");
    EXPECT_LT(flush, deletion);
    EXPECT_EQ(m_backend.deletedTextures, (std::vector<int> {first}));

    m_painter->beginFrame(100, 100);
    m_painter->endFrame();
    // The new frame reset the fill paint, so nothing refers to the second texture any more and
    // this frame's end deletes it.
    EXPECT_EQ(m_backend.deletedTextures, (std::vector<int> {first, second}));

    m_painter->setFillGradient(0, red.data(), red.size());
    int third = context().state().fillPaint.image;
    // Destroyed early, while the recorder can still be read: a texture held only by the state is
    // deleted, and destroy comes last.
    m_painter.reset();
    EXPECT_EQ(m_backend.deletedTextures.back(), third);
    EXPECT_EQ(m_backend.calls.back(), "destroy");
}

TEST_F(VectorPainterTest, RestoreResetsExactlyTheClipsOfTheStateItLeaves)
{
    // A restore sends one reset for each clip set in the state it leaves. A clip made in the
    // bottom state is not reset, because a restore there has no state to leave. In "clip save clip
    // restore restore" only the inner clip is undone, hence one reset.
    struct Case {
        const char* steps;
        const char* backendCalls;
    } cases[] = {
        {"clip save restore", "setClip"},
        {"save clip restore", "setClip resetClip"},
        {"save clip clip restore", "setClip setClip resetClip resetClip"},
        {"clip save clip restore restore", "setClip setClip resetClip"},
        {"save save clip restore restore", "setClip resetClip"},
        {"save clip save restore restore", "setClip resetClip"},
        {"clip restore", "setClip"},
        // A region narrowing the clip of the state it is set in takes its place: one reset.
        {"save clip narrow narrow restore", "setClip narrowClip narrowClip resetClip"},
        {"save narrow restore", "setClip resetClip"},
        {"clip save narrow restore", "setClip setClip resetClip"},
    };
    const PainterClipRegion region {{{12, 12, 0.5f, 1}, {12, 28, 0.5f, 1}, {28, 28, 0.5f, 1}, {28, 12, 0.5f, 1}}};
    // Each case has its own recorder and painter, so no clips or calls carry over from the case
    // before.
    for (const Case& c : cases) {
        RecordingPainterBackend backend;
        auto painter = VectorPainter::create(backend.table());
        ASSERT_TRUE(painter);
        painter->beginFrame(100, 100);
        // One rectangle serves all the clip steps of a case, because clipping does not use up the
        // path.
        painter->rect(10, 10, 20, 20);
        std::istringstream steps(c.steps);
        for (std::string step; steps >> step;) {
            if (step == "clip")
                painter->clip();
            else if (step == "narrow")
                painter->clipToRegion(region, true);
            else if (step == "save")
                painter->save();
            else
                painter->restore();
        }
        std::string received;
        // Calls such as create and setViewport are left out, so only the order of the clip calls
        // is compared.
        for (const std::string& call : backend.calls) {
            if (call == "setClip" || call == "resetClip" || call == "narrowClip")
                received += (received.empty() ? "" : " ") + call;
        }
        EXPECT_EQ(received, c.backendCalls) << c.steps;
    }
}

TEST_F(VectorPainterTest, ClipHandsOverItsOutlineAndKeepsThePath)
{
    m_painter->rect(10, 10, 20, 20);
    m_painter->clip();
    ASSERT_EQ(m_backend.clips.size(), 1u);
    ASSERT_EQ(m_backend.clips[0].paths.size(), 1u);
    const auto& clip = m_backend.clips[0].paths[0];
    // The outline is the four exact corners, at 10 and 30. It is not moved in by half a fringe as
    // the vertices of a fill are.
    EXPECT_EQ(clip.clip.size(), 4u);
    EXPECT_EQ(clip.path.fillCount, 0);
    EXPECT_EQ(clip.path.strokeCount, 0);
    for (const PainterVertex& v : clip.clip) {
        EXPECT_TRUE(v.x == 10 || v.x == 30);
        EXPECT_TRUE(v.y == 10 || v.y == 30);
        EXPECT_EQ(v.u, 0.5f);
        EXPECT_EQ(v.v, 1);
    }
    m_painter->fill();
    // The rectangle is still the current path after clipping, so this fill draws it.
    EXPECT_EQ(m_backend.fills.size(), 1u);

    // An empty path clips everything away, as in a browser: the region is handed over empty.
    m_painter->beginPath();
    m_painter->clip();
    ASSERT_EQ(m_backend.clips.size(), 2u);
    // The call is still made, with no paths. Skipping it would leave the earlier clip in force and
    // let drawing through.
    EXPECT_TRUE(m_backend.clips[1].paths.empty());
}

// Text is painted in the fill's alpha; an image only in the global alpha, whatever the fill.
TEST_F(VectorPainterTest, TextTakesTheFillAlphaAndImagesOnlyTheGlobalAlpha)
{
    int executed = 0;
    m_painter->setFillColor(0x11223380);
    m_painter->setGlobalAlpha(0.5f);
    m_painter->setCompositeOperation(9);
    m_painter->translate(40, 0);
    m_painter->drawText(std::make_unique<TestTextCommand>(&executed));
    ImageDrawCommand image;
    image.texture = 77;
    m_painter->drawImage(std::move(image));
    m_painter->drawText(nullptr);

    ASSERT_EQ(m_backend.commands.size(), 2u);
    // The fill's alpha times the global one: 0x80 / 255 * 0.5, about 0.25. The image below ignores
    // the fill's alpha and has 0.5.
    EXPECT_FLOAT_EQ(m_backend.commands[0].paint.innerColor[3], 0x80 / 255.0f * 0.5f);
    EXPECT_FLOAT_EQ(m_backend.commands[1].paint.innerColor[3], 0.5f);
    EXPECT_FLOAT_EQ(m_backend.commands[1].paint.outerColor[3], 0.5f);
    for (const auto& command : m_backend.commands) {
        // Text and images carry their own placement: the paint keeps its own transform.
        EXPECT_EQ(command.paint.transform, (PainterTransform {1, 0, 0, 1, 0, 0}));
        EXPECT_EQ(command.blend, (BlendState {BlendOne, BlendOne, BlendOne, BlendOne}));
    }
    ASSERT_TRUE(m_backend.commands[1].image);
    EXPECT_EQ(m_backend.commands[1].image->texture, 77);
    // Handing over the text only queues it; the flush at the end of the frame runs it, once. The
    // null command given above was dropped, which is why just two commands were recorded.
    EXPECT_EQ(executed, 0);
    m_painter->endFrame();
    EXPECT_EQ(executed, 1);
}
