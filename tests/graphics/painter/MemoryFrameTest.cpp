// The in-memory frame painter on frames built by hand, without a GL context: which calls it
// takes or refuses, and the pixels it paints.

#include "runtime/graphics/painter/MemoryFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using namespace ostrel;

namespace {

// Premultiplied pixels a source lends for painting; no texture behind them.
class PictureSource : public ImageDrawSource {
public:
    PictureSource(const std::vector<std::uint8_t>* pixels, std::int32_t width, std::int32_t height,
                  bool filterable = true)
        : m_pixels(pixels)
        , m_width(width)
        , m_height(height)
        , m_filterable(filterable)
    {
    }
    std::uint32_t textureForDrawing() override { return 0; }
    const void* identity() const override { return m_pixels; }
    std::unique_ptr<ImageDrawSource> keep() override
    {
        return std::make_unique<PictureSource>(m_pixels, m_width, m_height, m_filterable);
    }
    bool filterable() const override { return m_filterable; }
    MemorySurface::Picture pixelsForPainting() override
    {
        if (!m_pixels)
            return {};
        return {m_pixels->data(), m_width, m_height};
    }

private:
    const std::vector<std::uint8_t>* m_pixels;
    std::int32_t m_width;
    std::int32_t m_height;
    bool m_filterable;
};

// A queued frame built call by call, as the GL back end queues one.
struct Frame {
    std::vector<PainterCall> calls;
    std::vector<PainterCallPath> paths;
    std::vector<PainterVertex> vertices;
    std::vector<float> alphas; // by vertex, up to the last image's
    std::vector<PainterUniformSlot> uniforms;
    std::vector<PainterQueuedCommand> commands;
    std::int32_t width = 8;
    std::int32_t height = 6;

    PainterFrameView view() const
    {
        return {calls, paths, vertices, alphas, uniforms, commands, width, height, {}, -1};
    }

    PainterCall& add(PainterCallType type, const PainterUniforms& block,
                     const BlendState& blend = BlendState::sourceOver())
    {
        PainterCall call;
        call.type = type;
        call.blend = blend;
        call.uniformOffset = std::int32_t(uniforms.size());
        call.firstPath = std::int32_t(paths.size());
        call.vertexOffset = std::int32_t(vertices.size());
        uniforms.push_back({block, 0});
        calls.push_back(call);
        return calls.back();
    }

    // A call of one path whose fan has these corners: a convex fill, or a clip.
    void fan(const std::vector<PainterVertex>& corners, const PainterUniforms& block,
             const BlendState& blend = BlendState::sourceOver(), PainterCallType type = PainterCallType::ConvexFill)
    {
        PainterCall& call = add(type, block, blend);
        PainterCallPath path;
        path.fillVertexCount = std::int32_t(corners.size());
        paths.push_back(path);
        vertices.insert(vertices.end(), corners.begin(), corners.end());
        call.pathCount = 1;
        call.vertexCount = std::int32_t(corners.size());
    }

    static std::vector<PainterVertex> corners(float x0, float y0, float x1, float y1)
    {
        return {{x0, y0, 0.5f, 1}, {x0, y1, 0.5f, 1}, {x1, y1, 0.5f, 1}, {x1, y0, 0.5f, 1}};
    }

    void rect(float x0, float y0, float x1, float y1, const PainterUniforms& block,
              const BlendState& blend = BlendState::sourceOver())
    {
        fan(corners(x0, y0, x1, y1), block, blend);
    }

    // A clip, and its end.
    void clip(const std::vector<PainterVertex>& outline)
    {
        fan(outline, PainterUniforms::stencilShape(), BlendState::sourceOver(), PainterCallType::SetClip);
    }
    void clipRect(float x0, float y0, float x1, float y1) { clip(corners(x0, y0, x1, y1)); }
    void resetClip() { add(PainterCallType::ResetClip, PainterUniforms()); }

    // An image call of one quad showing the source's texels [u0, u1) x [v0, v1) (in texels)
    // at (x, y), size w x h.
    PainterCall& image(std::unique_ptr<ImageDrawSource> source, std::int32_t pictureWidth, std::int32_t pictureHeight,
                       float u0, float v0, float x, float y, float w, float h, float alpha, bool aligned = true,
                       std::int32_t ownedTexture = -1)
    {
        PainterCall& call = add(PainterCallType::Image, imageBlock());
        PainterQueuedCommand command;
        command.image.source = std::move(source);
        command.image.texture = ownedTexture;
        commands.push_back(std::move(command));
        call.image = std::int32_t(commands.size() - 1);
        call.pixelAligned = aligned;
        float s0 = u0 / float(pictureWidth), s1 = (u0 + w) / float(pictureWidth);
        float t0 = v0 / float(pictureHeight), t1 = (v0 + h) / float(pictureHeight);
        vertices.insert(vertices.end(),
                        {{x, y + h, s0, t1}, {x, y, s0, t0}, {x + w, y + h, s1, t1}, {x + w, y, s1, t0}});
        alphas.resize(vertices.size() - 4, 1.0f);
        alphas.insert(alphas.end(), 4, alpha);
        call.vertexCount = 4;
        return call;
    }

    static PainterUniforms colour(float r, float g, float b, float a)
    {
        PainterUniforms block;
        block.innerCol = block.outerCol = {r * a, g * a, b * a, a};
        block.scissorExt = block.scissorScale = {1, 1};
        block.strokeMult = 1;
        block.strokeThr = -1;
        block.setShaderType(PainterShaderType::BoxGradient);
        return block;
    }

    // An image's alpha is its vertices'.
    static PainterUniforms imageBlock()
    {
        PainterUniforms block = colour(1, 1, 1, 1);
        block.setShaderType(PainterShaderType::ImageCommand);
        return block;
    }
};

std::uint32_t pixel(const MemorySurface& surface, int x, int y)
{
    const std::uint8_t* p = surface.row(y) + x * 4;
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// A 2 x 2 picture: opaque red, opaque green / opaque blue, clear.
const std::vector<std::uint8_t> quadPicture = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0};

std::unique_ptr<ImageDrawSource> quadSource()
{
    return std::make_unique<PictureSource>(&quadPicture, 2, 2);
}

} // namespace

// What the memory path takes: one-colour fills and strokes (rectangles on whole pixels walked
// round by their fan as rectangles), images drawn one to one, scaled onto an upright rectangle
// or turned, from pixels it can read, with copy
// or an operation that draws straight onto the canvas, and clips of any shape within reach of
// exact sums, which cut what is drawn under them with its own operation as GL's stencil does;
// anything else leaves the whole frame to GL.
TEST(MemoryFrameTest, PlanTakesOnlyCallsALoopGivesExactly)
{
    const PainterUniforms blue = Frame::colour(0, 0, 1, 1);
    struct Case {
        const char* name;
        std::function<void(Frame&)> build;
        bool paintable;
    };
    const Case cases[] = {
        {"whole-pixel rectangles", [&](Frame& f) { f.rect(0, 0, 4, 3, blue); }, true},
        {"copy", [&](Frame& f) { f.rect(1, 1, 4, 3, blue, BlendState::copy()); }, true},
        {"an image one to one", [](Frame& f) { f.image(quadSource(), 2, 2, 0, 0, 3, 2, 2, 2, 1); }, true},
        {"an image one to one with alpha", [](Frame& f) { f.image(quadSource(), 2, 2, 0, 0, 3, 2, 2, 2, 0.5f); }, true},
        {"a rectangle off the pixel grid", [&](Frame& f) { f.rect(0.5f, 0, 4, 3, blue); }, true},
        {"a fan that crosses its rectangle",
         [&](Frame& f) {
             f.fan({{0, 0, 0.5f, 1}, {4, 3, 0.5f, 1}, {4, 0, 0.5f, 1}, {0, 3, 0.5f, 1}}, blue);
         },
         true},
        {"a fill with a corner too far out to count exactly",
         [&](Frame& f) {
             f.fan({{0, 0, 0.5f, 1}, {0, 4, 0.5f, 1}, {4e6f, 4, 0.5f, 1}}, blue);
         },
         false},
        {"a fill with a corner not a number",
         [&](Frame& f) {
             f.fan({{0, 0, 0.5f, 1}, {0, 4, 0.5f, 1}, {std::nanf(""), 4, 0.5f, 1}}, blue);
         },
         false},
        {"a gradient",
         [&](Frame& f) {
             PainterUniforms gradient = blue;
             gradient.outerCol = {1, 0, 0, 1};
             f.rect(0, 0, 4, 3, gradient);
         },
         false},
        {"a scissor",
         [&](Frame& f) {
             PainterUniforms scissored = blue;
             scissored.scissorExt = {2, 2};
             f.rect(0, 0, 4, 3, scissored);
         },
         false},
        {"lighter", [&](Frame& f) { f.rect(0, 0, 4, 3, blue, BlendState::forCompositeOperation(9)); }, true},
        {"xor", [&](Frame& f) { f.rect(0, 0, 4, 3, blue, BlendState::forCompositeOperation(11)); }, true},
        // Source-in and the others that clear outside the shape go through a layer.
        {"source-in", [&](Frame& f) { f.rect(0, 0, 4, 3, blue, BlendState::forCompositeOperation(2)); }, false},
        {"factors of no operation",
         [&](Frame& f) {
             f.rect(0, 0, 4, 3, blue, BlendState {BlendOne, BlendOne, BlendZero, BlendOne});
         },
         false},
        {"lighter under a clip",
         [&](Frame& f) {
             f.clipRect(1, 1, 6, 5);
             f.image(quadSource(), 2, 2, 0, 0, 0, 0, 2, 2, 0.5f).blend = BlendState::forCompositeOperation(9);
             f.resetClip();
         },
         true},
        {"an image scaled", [](Frame& f) { f.image(quadSource(), 2, 2, 0, 0, 3, 2, 3.2f, 2.7f, 1, false); }, true},
        // An edge through pixel centres snaps onto them; one halfway between two of the
        // rasteriser's 1/256 steps could snap either way.
        {"an image scaled, an edge through pixel centres",
         [](Frame& f) { f.image(quadSource(), 2, 2, 0, 0, 3.5f, 2, 3, 2, 1, false); }, true},
        {"an image scaled, an edge halfway between two snapping steps",
         [](Frame& f) { f.image(quadSource(), 2, 2, 0, 0, 3.5f + 1.0f / 512, 2, 3, 2, 1, false); }, false},
        {"an image scaled from a texture others filter",
         [](Frame& f) {
             f.image(std::make_unique<PictureSource>(&quadPicture, 2, 2, false), 2, 2, 0, 0, 3, 2, 3, 3, 1, false);
         },
         false},
        {"an image whose pixels are not at hand",
         [](Frame& f) { f.image(std::make_unique<PictureSource>(nullptr, 2, 2), 2, 2, 0, 0, 3, 2, 2, 2, 1); }, false},
        {"an image of a texture the command owns",
         [](Frame& f) { f.image(nullptr, 2, 2, 0, 0, 3, 2, 2, 2, 1, true, 7); }, false},
        {"a mirrored image", [](Frame& f) { f.image(quadSource(), 2, 2, 0, 0, 5, 2, -2, 2, 1); }, false},
        {"a stroke", [&](Frame& f) { f.add(PainterCallType::Stroke, blue); }, true},
        {"a stroke of a gradient",
         [&](Frame& f) {
             PainterUniforms gradient = blue;
             gradient.outerCol = {1, 0, 0, 1};
             f.add(PainterCallType::Stroke, gradient);
         },
         false},
        {"a non-convex fill", [&](Frame& f) { f.add(PainterCallType::Fill, blue); }, false},
        {"a rectangle, images and fills under it",
         [&](Frame& f) {
             f.clipRect(1, 1, 6, 5);
             f.image(quadSource(), 2, 2, 0, 0, 0, 0, 2, 2, 0.5f);
             f.rect(0, 0, 3, 3, Frame::colour(1, 0, 0, 0.5f));
             f.resetClip();
         },
         true},
        {"nested rectangles, a reset without a clip",
         [&](Frame& f) {
             f.clipRect(1, 1, 6, 5);
             f.clipRect(2, 2, 3, 3);
             f.resetClip();
             f.resetClip();
             f.resetClip();
         },
         true},
        {"copy after the clip's end",
         [&](Frame& f) {
             f.clipRect(1, 1, 6, 5);
             f.resetClip();
             f.rect(0, 0, 3, 3, blue, BlendState::copy());
         },
         true},
        {"copy under a clip",
         [&](Frame& f) {
             f.clipRect(1, 1, 6, 5);
             f.rect(0, 0, 3, 3, blue, BlendState::copy());
         },
         true},
        {"a clip off the pixel grid", [](Frame& f) { f.clipRect(1.5f, 1, 6, 5); }, true},
        {"a turned rectangle",
         [](Frame& f) {
             f.clip({{3, 0, 0.5f, 1}, {0, 3, 0.5f, 1}, {3, 6, 0.5f, 1}, {6, 3, 0.5f, 1}});
         },
         true},
        {"a triangle",
         [](Frame& f) {
             f.clip({{0, 0, 0.5f, 1}, {0, 4, 0.5f, 1}, {4, 4, 0.5f, 1}});
         },
         true},
        {"a clip of no path", [](Frame& f) { f.add(PainterCallType::SetClip, PainterUniforms::stencilShape()); }, true},
        {"a clip with a corner too far out to count exactly",
         [](Frame& f) {
             f.clip({{0, 0, 0.5f, 1}, {0, 4, 0.5f, 1}, {4e6f, 4, 0.5f, 1}});
         },
         false},
        {"a clip with a corner not a number",
         [](Frame& f) {
             f.clip({{0, 0, 0.5f, 1}, {0, 4, 0.5f, 1}, {std::nanf(""), 4, 0.5f, 1}});
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame frame;
        // A frame is taken whole or not at all: a paintable rectangle first changes nothing.
        frame.rect(0, 0, 2, 2, blue);
        c.build(frame);
        EXPECT_EQ(MemoryFrame(frame.view()).plan().paintable, c.paintable);
    }
    Frame empty;
    EXPECT_FALSE(MemoryFrame(empty.view()).plan().paintable);
}

// The plan counts the pixels drawn and whether the first call replaces the view, and takes the
// frame when painting it, with the read-back that a frame not covering the view needs, costs
// less than rasterising it.
TEST(MemoryFrameTest, PlanWeighsPixelsAgainstTheView)
{
    const PainterUniforms blue = Frame::colour(0, 0, 1, 1);
    Frame covered;
    covered.width = 100;
    covered.height = 100;
    covered.rect(0, 0, 100, 100, blue);
    covered.rect(10, 10, 20, 30, Frame::colour(1, 0, 0, 0.5f));
    MemoryFramePlan plan = MemoryFrame(covered.view()).plan();
    EXPECT_TRUE(plan.paintable);
    EXPECT_TRUE(plan.coversView);
    EXPECT_EQ(plan.pixels, 10000u + 200u);
    EXPECT_TRUE(plan.cheaper);

    // A translucent cover does not replace the view; a small frame costs less rasterised.
    Frame translucent;
    translucent.width = 100;
    translucent.height = 100;
    translucent.rect(0, 0, 100, 100, Frame::colour(0, 0, 1, 0.5f));
    plan = MemoryFrame(translucent.view()).plan();
    EXPECT_TRUE(plan.paintable);
    EXPECT_FALSE(plan.coversView);
    EXPECT_TRUE(plan.cheaper);
    Frame small;
    small.width = 100;
    small.height = 100;
    small.rect(10, 10, 20, 20, blue);
    plan = MemoryFrame(small.view()).plan();
    EXPECT_TRUE(plan.paintable);
    EXPECT_FALSE(plan.cheaper);
}

// A small frame, painted: a cover, a translucent rectangle over it, a copy, and the picture drawn
// one to one, at full alpha and at half.
TEST(MemoryFrameTest, PaintsTheFramesPixels)
{
    Frame frame;
    frame.rect(0, 0, 8, 6, Frame::colour(0, 0, 0, 1));
    frame.rect(0, 0, 2, 1, Frame::colour(1, 1, 1, 0.5f));
    frame.rect(7, 5, 8, 6, Frame::colour(0, 1, 0, 0.2f), BlendState::copy());
    frame.image(quadSource(), 2, 2, 0, 0, 2, 2, 2, 2, 1);
    frame.image(quadSource(), 2, 2, 0, 0, 5, 2, 2, 2, 0.5f);
    // Texels (1, 0) and on, drawn at (4.0, 4.0): one column and both rows.
    frame.image(quadSource(), 2, 2, 1, 0, 4, 4, 1, 2, 1);
    ASSERT_TRUE(MemoryFrame(frame.view()).plan().paintable);
    MemorySurface surface;
    ASSERT_TRUE(surface.resize(8, 6));
    MemoryFrame(frame.view()).paint(surface);

    EXPECT_EQ(pixel(surface, 0, 0), 0x808080FFu); // white at half over black
    EXPECT_EQ(pixel(surface, 2, 0), 0x000000FFu);
    EXPECT_EQ(pixel(surface, 7, 5), 0x00330033u); // copied, premultiplied
    EXPECT_EQ(pixel(surface, 2, 2), 0xFF0000FFu);
    EXPECT_EQ(pixel(surface, 3, 2), 0x00FF00FFu);
    EXPECT_EQ(pixel(surface, 2, 3), 0x0000FFFFu);
    EXPECT_EQ(pixel(surface, 3, 3), 0x000000FFu); // the clear texel leaves black
    EXPECT_EQ(pixel(surface, 5, 2), 0x800000FFu); // red at half over black
    EXPECT_EQ(pixel(surface, 6, 3), 0x000000FFu);
    EXPECT_EQ(pixel(surface, 4, 4), 0x00FF00FFu);
    EXPECT_EQ(pixel(surface, 4, 5), 0x000000FFu);
    std::int32_t top = 0, bottom = 0;
    surface.takeDirtyRows(top, bottom);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 6);
}

// Under a clip only its pixels are drawn, a clip inside it cutting within it; each end gives the
// clip around back, the last lets all through again; each image quad takes its own alpha.
TEST(MemoryFrameTest, PaintsUnderClipsAndWithEachQuadsAlpha)
{
    const PainterUniforms white = Frame::colour(1, 1, 1, 1);
    Frame frame;
    frame.rect(0, 0, 8, 6, Frame::colour(0, 0, 0, 1));
    frame.clipRect(1, 1, 7, 5);
    frame.rect(0, 0, 8, 1, white); // above the clip: nothing
    frame.rect(0, 4, 8, 6, white); // its last row inside
    frame.clipRect(2, 2, 3, 3);
    frame.rect(0, 2, 8, 3, white); // only (2, 2)
    frame.resetClip();
    // Red at a quarter cut by the outer clip to its column 1; then, merged into the same call,
    // red at three quarters.
    PainterCall& sprites = frame.image(quadSource(), 2, 2, 0, 0, 0, 3, 2, 1, 0.25f);
    frame.vertices.insert(frame.vertices.end(), {{5, 4, 0, 0.5f}, {5, 3, 0, 0}, {6, 4, 0.5f, 0.5f}, {6, 3, 0.5f, 0}});
    frame.alphas.insert(frame.alphas.end(), 4, 0.75f);
    sprites.vertexCount = 8;
    frame.resetClip();
    frame.rect(0, 5, 1, 6, white); // past the end: drawn
    ASSERT_TRUE(MemoryFrame(frame.view()).plan().paintable);
    MemorySurface surface;
    ASSERT_TRUE(surface.resize(8, 6));
    MemoryFrame(frame.view()).paint(surface);

    EXPECT_EQ(pixel(surface, 3, 0), 0x000000FFu);
    EXPECT_EQ(pixel(surface, 0, 4), 0x000000FFu);
    EXPECT_EQ(pixel(surface, 1, 4), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(surface, 6, 4), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(surface, 7, 4), 0x000000FFu);
    EXPECT_EQ(pixel(surface, 2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(surface, 3, 2), 0x000000FFu);
    EXPECT_EQ(pixel(surface, 0, 3), 0x000000FFu);
    EXPECT_EQ(pixel(surface, 1, 3), 0x004000FFu); // the green texel at a quarter: 255 x 0.25, rounded
    EXPECT_EQ(pixel(surface, 5, 3), 0xBF0000FFu); // 255 x 0.75, rounded
    EXPECT_EQ(pixel(surface, 0, 5), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(surface, 4, 5), 0x000000FFu);
}

// A clip that is no rectangle lets through the pixels whose centres its outlines wind round
// (what the stencil lets through), for fills and for the texels of images alike; inside a
// rectangular clip it lets through only what both do, its end gives the outer one back, and a
// clip of no path lets nothing through until its end.
TEST(MemoryFrameTest, PaintsUnderClipsOfAnyShape)
{
    // Whether the centre of pixel (x, y) lies inside the polygon: its winding number, counted
    // the slow way (no corner or edge of the shapes below falls on a centre).
    auto inside = [](const std::vector<PainterVertex>& polygon, int x, int y) {
        double px = x + 0.5, py = y + 0.5;
        int winding = 0;
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const PainterVertex& a = polygon[i];
            const PainterVertex& b = polygon[(i + 1) % polygon.size()];
            double side = (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
            if (a.y <= py && b.y > py && side > 0)
                ++winding;
            else if (b.y <= py && a.y > py && side < 0)
                --winding;
        }
        return winding != 0;
    };
    // An 8 x 4 picture whose every texel is its own opaque colour.
    std::vector<std::uint8_t> texels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x)
            texels.insert(texels.end(), {std::uint8_t(x * 30), std::uint8_t(y * 60), 200, 255});
    }
    auto texel = [&](int x, int y) {
        const std::uint8_t* t = &texels[std::size_t(y * 8 + x) * 4];
        return std::uint32_t(t[0]) << 24 | std::uint32_t(t[1]) << 16 | std::uint32_t(t[2]) << 8 | t[3];
    };
    const std::vector<PainterVertex> triangle = {{1.3f, 0.7f, 0.5f, 1}, {22.6f, 5.2f, 0.5f, 1}, {4.1f, 15.8f, 0.5f, 1}};
    // A square turned by about 30 degrees, walked round the other way.
    const std::vector<PainterVertex> turned = {{12.2f, 1.1f, 0.5f, 1},
                                               {6.3f, 11.4f, 0.5f, 1},
                                               {16.6f, 17.3f, 0.5f, 1},
                                               {22.4f, 7.1f, 0.5f, 1}};

    for (const auto* shape : {&triangle, &turned}) {
        SCOPED_TRACE(shape == &triangle ? "triangle" : "turned square");
        Frame frame;
        frame.width = 24;
        frame.height = 16;
        frame.rect(0, 0, 24, 16, Frame::colour(0, 0, 0, 1));
        frame.clipRect(2, 2, 20, 14);
        frame.clip(*shape);
        frame.rect(0, 0, 24, 8, Frame::colour(1, 1, 1, 1));
        // The picture at (9, 8) and (3, 12): runs begin and end inside it.
        frame.image(std::make_unique<PictureSource>(&texels, 8, 4), 8, 4, 0, 0, 9, 8, 8, 4, 1);
        frame.image(std::make_unique<PictureSource>(&texels, 8, 4), 8, 4, 0, 0, 3, 12, 8, 4, 1);
        frame.resetClip();
        frame.rect(0, 14, 24, 16, Frame::colour(1, 0, 0, 1)); // cut by the rectangle again: nothing
        frame.rect(19, 8, 24, 12, Frame::colour(0, 1, 0, 1)); // its column 19 only
        frame.resetClip();
        frame.add(PainterCallType::SetClip, PainterUniforms::stencilShape());
        frame.rect(0, 0, 24, 16, Frame::colour(1, 0, 0, 1)); // nothing
        frame.resetClip();
        frame.rect(23, 0, 24, 1, Frame::colour(0, 0, 1, 1)); // past every end: drawn
        ASSERT_TRUE(MemoryFrame(frame.view()).plan().paintable);
        MemorySurface surface;
        ASSERT_TRUE(surface.resize(24, 16));
        MemoryFrame(frame.view()).paint(surface);

        int drawn = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 24; ++x) {
                std::uint32_t expected = 0x000000FFu;
                // The shape's clip lets through only what the rectangle around it does too.
                if (inside(*shape, x, y) && x >= 2 && x < 20 && y >= 2 && y < 14) {
                    if (y < 8)
                        expected = 0xFFFFFFFFu;
                    else if (x >= 9 && x < 17 && y < 12)
                        expected = texel(x - 9, y - 8);
                    else if (x >= 3 && x < 11 && y >= 12)
                        expected = texel(x - 3, y - 12);
                    drawn += expected != 0x000000FFu;
                }
                if (x == 19 && y >= 8 && y < 12)
                    expected = 0x00FF00FFu;
                if (x == 23 && y == 0)
                    expected = 0x0000FFFFu;
                ASSERT_EQ(pixel(surface, x, y), expected) << "pixel " << x << ", " << y;
            }
        }
        EXPECT_GT(drawn, 60);
    }
}

// A frame taller than a band of rows, painted on one, two and eight threads: the same bytes, and
// those of its calls painted one after another.
TEST(MemoryFrameTest, PaintsTheSameBytesOnAnyNumberOfThreads)
{
    std::vector<std::uint8_t> texels;
    for (int i = 0; i < 16 * 16; ++i)
        texels.insert(texels.end(), {std::uint8_t(i * 7 % 200), std::uint8_t(i % 130), 0, std::uint8_t(200 + i % 56)});
    Frame frame;
    frame.width = 40;
    frame.height = 160;
    frame.rect(0, 0, 40, 160, Frame::colour(0.1f, 0.2f, 0.3f, 1));
    for (int i = 0; i < 30; ++i) {
        const float x = float(i * 13 % 37) - 4.3f, y = float(i * 29 % 170) - 6.25f;
        if (i % 10 == 4)
            frame.clip({{x, y, 0.5f, 1}, {x + 30, y + 50, 0.5f, 1}, {x - 10, y + 70, 0.5f, 1}});
        if (i % 10 == 9)
            frame.resetClip();
        frame.image(std::make_unique<PictureSource>(&texels, 16, 16), 16, 16, 0, 0, x, y, 23.5f, 41.25f, 0.7f, false);
        frame.rect(float(i % 30), y, float(i % 30 + 7), y + 33, Frame::colour(1, 0.5f, 0, 0.5f));
    }
    ASSERT_TRUE(MemoryFrame(frame.view()).plan().paintable);
    MemorySurface expected;
    ASSERT_TRUE(expected.resize(40, 160));
    MemoryFrame(frame.view()).paint(expected, 1);
    for (int threads : {2, 8}) {
        MemorySurface actual;
        ASSERT_TRUE(actual.resize(40, 160));
        MemoryFrame(frame.view()).paint(actual, threads);
        for (int y = 0; y < 160; ++y) {
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(pixel(actual, x, y), pixel(expected, x, y))
                    << threads << " threads, pixel " << x << ", " << y;
        }
    }
}

// A frame that clears the view and then fills its background gives the bytes of the same frame
// drawn call by call (a reset between the two keeps them apart): over a surface that held other
// pixels, with a background that covers all, part or none of the view, opaque over or copied,
// and with fills that replace nothing (translucent over), cleared to a colour or to nothing.
TEST(MemoryFrameTest, AClearUnderABackgroundGivesTheBytesOfBothDrawn)
{
    struct Background {
        float x0, y0, x1, y1;
        PainterUniforms block;
        BlendState blend;
    };
    const Background backgrounds[] = {
        {0.5f, 0.5f, 39.5f, 29.5f, Frame::colour(0.1f, 0.2f, 0.3f, 1), BlendState::sourceOver()},
        {-3.25f, -2.5f, 50.75f, 41.0f, Frame::colour(0.9f, 0.2f, 0.3f, 1), BlendState::sourceOver()},
        {6.3f, 4.7f, 25.2f, 17.6f, Frame::colour(0.1f, 0.8f, 0.3f, 1), BlendState::sourceOver()},
        {6.3f, 4.7f, 25.2f, 17.6f, Frame::colour(0.1f, 0.8f, 0.3f, 0.5f), BlendState::copy()},
        {6.3f, 4.7f, 25.2f, 17.6f, Frame::colour(0.1f, 0.8f, 0.3f, 0.5f), BlendState::sourceOver()},
        {60.5f, 40.5f, 70.5f, 50.5f, Frame::colour(0.4f, 0.4f, 0.4f, 1), BlendState::sourceOver()},
    };
    const PainterUniforms clears[] = {Frame::colour(0, 0, 0, 0), Frame::colour(0.5f, 0.25f, 1, 1)};
    std::mt19937 random(41);
    std::vector<std::uint8_t> before(40 * 30 * 4);
    for (auto& byte : before)
        byte = std::uint8_t(random());
    for (const Background& background : backgrounds) {
        for (const PainterUniforms& clear : clears) {
            MemorySurface expected, actual;
            for (bool apart : {true, false}) {
                Frame frame;
                frame.width = 40;
                frame.height = 30;
                frame.rect(0, 0, 40, 30, clear, BlendState::copy());
                if (apart)
                    frame.resetClip();
                frame.rect(background.x0, background.y0, background.x1, background.y1, background.block,
                           background.blend);
                frame.rect(3.5f, 2.25f, 12.5f, 9.75f, Frame::colour(1, 1, 1, 0.5f));
                ASSERT_TRUE(MemoryFrame(frame.view()).plan().paintable);
                MemorySurface& surface = apart ? expected : actual;
                ASSERT_TRUE(surface.resize(40, 30));
                std::copy(before.begin(), before.end(), surface.row(0));
                MemoryFrame(frame.view()).paint(surface);
            }
            for (int y = 0; y < 30; ++y) {
                for (int x = 0; x < 40; ++x)
                    ASSERT_EQ(pixel(actual, x, y), pixel(expected, x, y))
                        << "background " << background.x0 << ", " << background.y0 << " pixel " << x << ", " << y;
            }
        }
    }
}
