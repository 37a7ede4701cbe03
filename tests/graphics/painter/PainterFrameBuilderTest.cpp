// The frame builder of the painter's back end, without a GL context: what a frame of clipped
// drawing queues for the GL executor.

#include "runtime/graphics/painter/PainterFrameBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

using namespace ostrel;

namespace {

// Images as a back end would answer for them: id 7 is an RGBA image, nothing else exists.
class FrameBuilderTextures final : public PainterTextureCatalogue {
public:
    std::optional<PainterTextureInfo> textureInfo(int image) const override
    {
        if (image == 7)
            return PainterTextureInfo {PainterTextureRGBA, 0};
        return std::nullopt;
    }
};

// A path with its clip outline and its convex fill (a fan and no fringe) of one rectangle.
struct FrameBuilderRect {
    std::vector<PainterVertex> outline;
    PainterPath path;
    float bounds[4];

    FrameBuilderRect(float x0, float y0, float x1, float y1)
        : outline {{x0, y0, 0.5f, 1}, {x1, y0, 0.5f, 1}, {x1, y1, 0.5f, 1}, {x0, y1, 0.5f, 1}}
        , bounds {x0, y0, x1, y1}
    {
        path.count = 4;
        path.closed = 1;
        path.convex = 1;
        path.clip = outline.data();
        path.clipCount = 4;
        path.fill = outline.data();
        path.fillCount = 4;
    }
};

class PainterFrameBuilderTest : public ::testing::Test {
protected:
    PainterFrameBuilderTest() { builder.setViewport(100, 50); }

    PainterFrameView finished()
    {
        builder.finish();
        return builder.view(100, 50);
    }

    void fill(FrameBuilderRect& rect, CompositeOperation operation)
    {
        builder.drawFill(PaintStyle::solid(0xFF0000FF), BlendState::forCompositeOperation(operation), Scissor(), 1,
                         rect.bounds, &rect.path, 1);
    }

    static std::vector<PainterCallType> types(const PainterFrameView& frame)
    {
        std::vector<PainterCallType> result;
        for (const PainterCall& call : frame.calls)
            result.push_back(call.type);
        return result;
    }

    FrameBuilderTextures textures;
    PainterFrameBuilder builder {PainterAntialias | PainterStencilStrokes, 0, textures};
};

// The bounds of a clip call's cover quad.
PainterRect coverBounds(const PainterFrameView& frame, const PainterCall& clip)
{
    PainterRect bounds;
    for (std::int32_t k = 0; k < clip.triangleCount; ++k) {
        const PainterVertex& v = frame.vertices[std::size_t(clip.indexBase + clip.triangleOffset + k)];
        bounds = bounds.united({v.x, v.y, v.x, v.y});
    }
    return bounds;
}

// A clip is one call: its outline's fan, marked by one stencil-shape block, and a cover quad
// over its area only: the marked pixels of the clips around it and its own outline (a pixel more
// each side), never the whole view. A reset makes the mark again only where it changes.
TEST_F(PainterFrameBuilderTest, NestedClipsAreCallsWithTheirFansAndCoversOfTheirArea)
{
    FrameBuilderRect outer(10, 10, 60, 40), inner(30, 5, 90, 45), shape(0, 0, 100, 50);
    builder.setClip(&outer.path, 1);
    builder.setClip(&inner.path, 1);
    fill(shape, CompositeOperation::SourceOver);
    builder.resetClip();
    builder.resetClip();
    PainterFrameView frame = finished();

    using T = PainterCallType;
    EXPECT_EQ(types(frame), (std::vector<T> {T::SetClip, T::SetClip, T::ConvexFill, T::ResetClip, T::ResetClip}));
    for (int i = 0; i < 2; ++i) {
        const PainterCall& clip = frame.calls[std::size_t(i)];
        const FrameBuilderRect& rect = i == 0 ? outer : inner;
        SCOPED_TRACE(i);
        EXPECT_EQ(frame.block(clip).shaderType(), PainterShaderType::StencilShape);
        ASSERT_EQ(clip.pathCount, 1);
        ASSERT_EQ(clip.fillIndexCount, 6);
        // The fan's triangles name the outline's corners.
        const PainterCallPath& path = frame.path(clip, 0);
        for (int k = 0; k < 6; ++k) {
            std::int32_t vertex = clip.indexBase + frame.indices[std::size_t(path.fillIndexOffset + k)];
            const PainterVertex& v = frame.vertices[std::size_t(vertex)];
            bool corner = false;
            for (const PainterVertex& o : rect.outline)
                corner = corner || (o.x == v.x && o.y == v.y);
            EXPECT_TRUE(corner) << "index " << k;
        }
        ASSERT_EQ(clip.triangleCount, 6);
        EXPECT_EQ(coverBounds(frame, clip), clip.area);
    }
    // The outer clip: its own outline. The inner one: the outer's marks and its own outline,
    // within the view; its mark is left on what both let through.
    EXPECT_EQ(frame.calls[0].area, (PainterRect {9, 9, 61, 41}));
    EXPECT_EQ(frame.calls[0].inForce, (PainterRect {10, 10, 60, 40}));
    EXPECT_EQ(frame.calls[1].area, (PainterRect {9, 4, 91, 46}));
    EXPECT_EQ(frame.calls[1].inForce, (PainterRect {30, 10, 60, 40}));
    // Dropping the inner clip marks the outer's pixels again; dropping the outer clears them.
    EXPECT_EQ(frame.calls[3].area, (PainterRect {9, 9, 61, 41}));
    EXPECT_EQ(frame.calls[4].area, (PainterRect {9, 9, 61, 41}));
    EXPECT_EQ(frame.viewQuadOffset, -1) << "no clip covers the view";
}

// Round portraits in a list: each clip's stencil work (its cover and its reset) stays around its
// own circle, however large the view; and a clip outside the view has nothing to cover.
TEST_F(PainterFrameBuilderTest, ASmallClipsStencilWorkIsBoundedToItsArea)
{
    builder.setViewport(750, 1334);
    FrameBuilderRect portrait(100, 600, 156, 656), image(96, 596, 160, 660), away(800, 10, 900, 60);
    for (int row = 0; row < 3; ++row) {
        builder.setClip(&portrait.path, 1);
        fill(image, CompositeOperation::SourceOver);
        builder.resetClip();
    }
    builder.setClip(&away.path, 1);
    builder.resetClip();
    builder.finish();
    PainterFrameView frame = builder.view(750, 1334);
    const PainterRect around {99, 599, 157, 657};
    int clips = 0;
    for (const PainterCall& call : frame.calls) {
        if (call.type == PainterCallType::SetClip && clips++ < 3) {
            EXPECT_TRUE(call.convex) << "one convex outline: the executor marks it with its fan alone";
            EXPECT_EQ(call.area, around);
            EXPECT_EQ(coverBounds(frame, call), around);
        } else if (call.type == PainterCallType::ResetClip && clips <= 3) {
            EXPECT_EQ(call.area, around);
        } else if (call.type == PainterCallType::SetClip || call.type == PainterCallType::ResetClip) {
            EXPECT_TRUE(call.area.empty());
            EXPECT_EQ(call.triangleCount, 0);
        }
    }
    EXPECT_EQ(clips, 4);
    EXPECT_EQ(frame.viewQuadOffset, -1);
}

// A clip that narrows the one in force (a clip at the same save level) takes its place: however
// often it comes, one reset drops it, and each costs the area of the clip in force, not more.
TEST_F(PainterFrameBuilderTest, ANarrowingClipTakesThePlaceOfTheOneInForce)
{
    FrameBuilderRect viewport(5, 5, 95, 45), narrower(10, 5, 95, 45), shape(0, 0, 100, 50);
    builder.setClip(&viewport.path, 1);
    for (int i = 0; i < 50; ++i)
        builder.setClip(&narrower.path, 1, true);
    builder.resetClip();
    // No clip is left: a clip set now is the outermost again, its area its own outline.
    FrameBuilderRect small(40, 20, 50, 30);
    builder.setClip(&small.path, 1);
    builder.resetClip();
    PainterFrameView frame = finished();

    ASSERT_EQ(frame.calls.size(), 54u);
    for (int i = 1; i <= 50; ++i) {
        const PainterCall& call = frame.calls[std::size_t(i)];
        ASSERT_EQ(call.type, PainterCallType::SetClip);
        EXPECT_TRUE(call.narrows);
        EXPECT_EQ(call.inForce, (PainterRect {10, 5, 95, 45}));
        EXPECT_EQ(call.area, i == 1 ? (PainterRect {4, 4, 96, 46}) : (PainterRect {9, 4, 96, 46})) << i;
    }
    EXPECT_EQ(frame.calls[51].type, PainterCallType::ResetClip);
    EXPECT_EQ(frame.calls[51].area, (PainterRect {9, 4, 96, 46}));
    EXPECT_FALSE(frame.calls[52].narrows);
    EXPECT_EQ(frame.calls[52].area, (PainterRect {39, 19, 51, 31}));
}

// Under a clip a draw keeps its own operation and goes to the view as it is; only the
// operations that change the view outside their shape are bracketed by a source layer, whose
// end carries the operation. Copy needs none (the painter clears the view, in the clip, first).
TEST_F(PainterFrameBuilderTest, DrawsUnderAClipKeepTheirOwnOperation)
{
    struct Case {
        CompositeOperation operation;
        bool layer;
    };
    const Case cases[] = {
        {CompositeOperation::SourceOver, false},
        {CompositeOperation::Lighter, false},
        {CompositeOperation::DestinationOver, false},
        {CompositeOperation::SourceAtop, false},
        {CompositeOperation::Xor, false},
        {CompositeOperation::DestinationOut, false},
        {CompositeOperation::Copy, false},
        {CompositeOperation::SourceIn, true},
        {CompositeOperation::SourceOut, true},
        {CompositeOperation::DestinationIn, true},
        {CompositeOperation::DestinationAtop, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(compositeMode(std::int32_t(c.operation)).name);
        FrameBuilderRect clipRect(0, 0, 100, 50), square(20, 10, 40, 30);
        builder.setClip(&clipRect.path, 1);
        fill(square, c.operation);
        builder.resetClip();
        PainterFrameView frame = finished();
        using T = PainterCallType;
        const BlendState blend = BlendState::forCompositeOperation(c.operation);
        if (c.layer) {
            ASSERT_EQ(types(frame),
                      (std::vector<T> {T::SetClip, T::BeginSourceLayer, T::ConvexFill, T::EndSourceLayer,
                                       T::ResetClip}));
            EXPECT_EQ(frame.calls[2].blend, BlendState::sourceOver());
            EXPECT_EQ(frame.calls[3].blend, blend);
            EXPECT_EQ(frame.block(frame.calls[3]).shaderType(), PainterShaderType::ImageCommand);
        } else {
            ASSERT_EQ(types(frame), (std::vector<T> {T::SetClip, T::ConvexFill, T::ResetClip}));
            EXPECT_EQ(frame.calls[1].blend, blend);
        }
        builder.reset();
    }
}

// A clip whose path has no area still pairs with its reset: a call that lets nothing through.
TEST_F(PainterFrameBuilderTest, ClipsWithoutAreaStillPairWithTheirReset)
{
    PainterPath line;
    line.count = 2;
    builder.setClip(&line, 1);
    builder.resetClip();
    PainterFrameView frame = finished();
    using T = PainterCallType;
    ASSERT_EQ(types(frame), (std::vector<T> {T::SetClip, T::ResetClip}));
    EXPECT_EQ(frame.calls[0].fillIndexCount, 0);
}

// A triangle as the u of its three corners, in the order that gives its facing.
using FrameBuilderTriangle = std::array<float, 3>;

// The triangles a finished call draws from its fans (or, with strips, from its strips), run by
// run, as GL makes them: in a strip every odd triangle has its first two corners swapped, and a
// triangle with a repeated corner (a join between strips) has no area.
std::vector<FrameBuilderTriangle> drawnTriangles(const PainterFrameView& frame, const PainterCall& call, bool strips)
{
    std::vector<FrameBuilderTriangle> triangles;
    frame.forEachPart(call, [&](const PainterCallPart& part) {
        std::int32_t offset = strips ? part.stripIndexOffset : part.fillIndexOffset;
        std::int32_t count = strips ? part.stripIndexCount : part.fillIndexCount;
        auto corner = [&](std::int32_t k) {
            std::size_t vertex = std::size_t(part.indexBase + frame.indices[std::size_t(offset + k)]);
            EXPECT_LT(vertex, frame.vertices.size());
            return vertex < frame.vertices.size() ? frame.vertices[vertex].u : -1.0f;
        };
        if (!strips) {
            for (std::int32_t k = 0; k + 2 < count; k += 3)
                triangles.push_back({corner(k), corner(k + 1), corner(k + 2)});
            return;
        }
        for (std::int32_t k = 0; k + 2 < count; ++k) {
            FrameBuilderTriangle t {corner(k), corner(k + 1), corner(k + 2)};
            if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2])
                continue;
            if (k % 2)
                std::swap(t[0], t[1]);
            triangles.push_back(t);
        }
    });
    return triangles;
}

// One path of more vertices than a 16-bit base reaches (a polyline of a chart, tens of thousands
// of points long), as a fill with its fringe, a stroke and a clip: it is queued in pieces that
// together make exactly the whole path's triangles, each once, in order and with its facing, and
// a small path after it in the same call is drawn too.
TEST_F(PainterFrameBuilderTest, OnePathPastSixteenBitIndicesIsDrawnInPiecesWithItsOwnTriangles)
{
    // Every vertex carries its place in its fan or strip as u; the small path's are negative.
    auto numbered = [](std::size_t count, float first) {
        std::vector<PainterVertex> vertices(count);
        for (std::size_t i = 0; i < count; ++i)
            vertices[i] = {float(i % 300), float(i % 200), first + float(i), 1};
        return vertices;
    };
    std::vector<PainterVertex> fan = numbered(70001, 0), strip = numbered(140002, 0);
    std::vector<PainterVertex> smallFan = numbered(4, -100), smallStrip = numbered(10, -50);
    PainterPath paths[2];
    paths[0].fill = fan.data();
    paths[0].fillCount = std::int32_t(fan.size());
    paths[0].stroke = strip.data();
    paths[0].strokeCount = std::int32_t(strip.size());
    paths[0].clip = fan.data();
    paths[0].clipCount = std::int32_t(fan.size());
    paths[1].fill = smallFan.data();
    paths[1].fillCount = 4;
    paths[1].stroke = smallStrip.data();
    paths[1].strokeCount = 10;
    paths[1].clip = smallFan.data();
    paths[1].clipCount = 4;

    auto fanOf = [](const std::vector<PainterVertex>& v) {
        std::vector<FrameBuilderTriangle> triangles;
        for (std::size_t i = 1; i + 1 < v.size(); ++i)
            triangles.push_back({v[0].u, v[i].u, v[i + 1].u});
        return triangles;
    };
    auto stripOf = [](const std::vector<PainterVertex>& v) {
        std::vector<FrameBuilderTriangle> triangles;
        for (std::size_t i = 0; i + 2 < v.size(); ++i)
            triangles.push_back(i % 2 ? FrameBuilderTriangle {v[i + 1].u, v[i].u, v[i + 2].u}
                                      : FrameBuilderTriangle {v[i].u, v[i + 1].u, v[i + 2].u});
        return triangles;
    };
    auto joined = [](std::vector<FrameBuilderTriangle> a, const std::vector<FrameBuilderTriangle>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<FrameBuilderTriangle> fans = joined(fanOf(fan), fanOf(smallFan));
    const std::vector<FrameBuilderTriangle> strips = joined(stripOf(strip), stripOf(smallStrip));

    float bounds[4] = {0, 0, 300, 200};
    builder.drawFill(PaintStyle::solid(0xFF0000FF), BlendState(), Scissor(), 1, bounds, paths, 2);
    builder.drawStroke(PaintStyle::solid(0xFF0000FF), BlendState(), Scissor(), 1, 2, paths, 2);
    builder.setClip(paths, 2);
    builder.resetClip();
    PainterFrameView frame = finished();
    using T = PainterCallType;
    ASSERT_EQ(types(frame), (std::vector<T> {T::Fill, T::Stroke, T::SetClip, T::ResetClip}));
    EXPECT_EQ(drawnTriangles(frame, frame.calls[0], false), fans);
    EXPECT_EQ(drawnTriangles(frame, frame.calls[0], true), strips);
    EXPECT_EQ(drawnTriangles(frame, frame.calls[1], true), strips);
    EXPECT_EQ(drawnTriangles(frame, frame.calls[2], false), fans);
    // The room reckoned for each call's indices before they were written holds them all.
    for (const PainterCall& call : frame.calls)
        EXPECT_GE(call.indexNeed, call.fillIndexCount + call.stripIndexCount);
}

// A fill of more vertices than one 16-bit base reaches is one call drawn in runs of whole
// paths: every run's fan and strip indices stay within 16 bits of its base and name the run's
// own paths' vertices, and the runs hold every index of the call.
TEST_F(PainterFrameBuilderTest, AFillPastSixteenBitIndicesIsOneCallInRunsOfPaths)
{
    constexpr int shapes = 6000;
    std::vector<FrameBuilderRect> rects;
    rects.reserve(shapes);
    std::vector<std::vector<PainterVertex>> fringes(shapes);
    std::vector<PainterPath> paths;
    for (int i = 0; i < shapes; ++i) {
        float x = float(i % 100), y = float(i / 100);
        rects.emplace_back(x, y, x + 0.5f, y + 0.5f);
        // A fringe strip of ten vertices, each marked with its shape's number.
        fringes[std::size_t(i)].assign(10, PainterVertex {x, y, float(i), 0});
        PainterPath path = rects.back().path;
        path.convex = 0;
        path.stroke = fringes[std::size_t(i)].data();
        path.strokeCount = 10;
        paths.push_back(path);
    }
    float bounds[4] = {0, 0, 100, 60};
    builder.drawFill(PaintStyle::solid(0xFF0000FF), BlendState(), Scissor(), 1, bounds, paths.data(), shapes);
    PainterFrameView frame = finished();
    ASSERT_EQ(frame.calls.size(), 1u);
    const PainterCall& call = frame.calls[0];
    EXPECT_EQ(call.type, PainterCallType::Fill);
    ASSERT_EQ(call.pathCount, shapes);
    EXPECT_GT(std::size_t(call.vertexCount), PainterFrameBuilder::maxCallVertices);
    int runs = 0;
    std::int32_t fillIndices = 0, stripIndices = 0;
    frame.forEachPart(call, [&](const PainterCallPart& part) {
        ++runs;
        fillIndices += part.fillIndexCount;
        stripIndices += part.stripIndexCount;
        for (std::int32_t k = 0; k < part.fillIndexCount; ++k) {
            std::int32_t vertex = part.indexBase + frame.indices[std::size_t(part.fillIndexOffset + k)];
            ASSERT_LT(std::size_t(vertex), frame.vertices.size());
            const PainterVertex& v = frame.vertices[std::size_t(vertex)];
            // A corner of a rectangle: the vertex at half-unit steps, a fan's texture v of 1.
            ASSERT_EQ(v.v, 1.0f) << "fan index " << k;
        }
        std::int32_t previous = -1;
        for (std::int32_t k = 0; k < part.stripIndexCount; ++k) {
            std::int32_t vertex = part.indexBase + frame.indices[std::size_t(part.stripIndexOffset + k)];
            ASSERT_LT(std::size_t(vertex), frame.vertices.size());
            const PainterVertex& v = frame.vertices[std::size_t(vertex)];
            ASSERT_EQ(v.v, 0.0f) << "strip index " << k;
            // The strip visits the run's shapes in order, never going back to an earlier one.
            ASSERT_GE(v.u, float(previous));
            previous = std::int32_t(v.u);
        }
    });
    EXPECT_GE(runs, 2);
    EXPECT_EQ(fillIndices, call.fillIndexCount);
    EXPECT_EQ(stripIndices, call.stripIndexCount);
    EXPECT_EQ(fillIndices, shapes * 6);
}

// Paints name images through the catalogue: a known one is drawn from its texture, an unknown
// one as its colours.
TEST_F(PainterFrameBuilderTest, PaintsAskTheCatalogueAboutTheirImage)
{
    FrameBuilderRect square(20, 10, 40, 30), other(50, 10, 70, 30);
    PaintStyle known = PaintStyle::solid(0xFFFFFFFF);
    known.image = 7;
    PaintStyle unknown = known;
    unknown.image = 8;
    builder.drawFill(known, BlendState(), Scissor(), 1, square.bounds, &square.path, 1);
    builder.drawFill(unknown, BlendState(), Scissor(), 1, other.bounds, &other.path, 1);
    PainterFrameView frame = finished();
    ASSERT_EQ(frame.calls.size(), 2u);
    EXPECT_EQ(frame.block(frame.calls[0]).shaderType(), PainterShaderType::Image);
    EXPECT_EQ(frame.block(frame.calls[1]).shaderType(), PainterShaderType::BoxGradient);
}

} // namespace
