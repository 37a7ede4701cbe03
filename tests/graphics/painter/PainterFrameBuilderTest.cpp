// The frame builder of the painter's back end, without a GL context: what a frame of clipped
// drawing queues for the GL executor.

#include "runtime/graphics/painter/PainterFrameBuilder.h"

#include <gtest/gtest.h>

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

// A clip is one call: its outline's fan, marked by one stencil-shape block; the view's quad, made
// once for the frame, is what the executor covers the view with to intersect it with the clips
// around it.
TEST_F(PainterFrameBuilderTest, NestedClipsAreCallsWithTheirFansAndOneViewQuad)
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
    }
    ASSERT_GE(frame.viewQuadOffset, 0);
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (int k = 0; k < 6; ++k) {
        const PainterVertex& v = frame.vertices[std::size_t(frame.viewQuadOffset + k)];
        minX = std::min(minX, v.x), minY = std::min(minY, v.y), maxX = std::max(maxX, v.x), maxY = std::max(maxY, v.y);
    }
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(minY, 0);
    EXPECT_EQ(maxX, 100);
    EXPECT_EQ(maxY, 50);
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
// A clip too large for 16-bit indices becomes such a call too.
TEST_F(PainterFrameBuilderTest, ClipsWithoutAreaOrTooLargeStillPairWithTheirReset)
{
    PainterPath line;
    line.count = 2;
    builder.setClip(&line, 1);
    std::vector<PainterVertex> many(PainterFrameBuilder::maxCallVertices + 1, PainterVertex {1, 1, 0.5f, 1});
    PainterPath huge;
    huge.clip = many.data();
    huge.clipCount = std::int32_t(many.size());
    builder.setClip(&huge, 1);
    builder.resetClip();
    builder.resetClip();
    PainterFrameView frame = finished();
    using T = PainterCallType;
    ASSERT_EQ(types(frame), (std::vector<T> {T::SetClip, T::SetClip, T::ResetClip, T::ResetClip}));
    EXPECT_EQ(frame.calls[0].fillIndexCount, 0);
    EXPECT_EQ(frame.calls[1].fillIndexCount, 0);
    EXPECT_LT(frame.vertices.size(), many.size());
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
