#include "runtime/graphics/painter/PainterGLBackend.h"
#include "runtime/graphics/painter/VectorPainter.h"

#include "runtime/core/CollectionPacer.h"
#include "runtime/graphics/canvas/CanvasRenderTarget.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"

#include "platform/gl/EAGLContext.h"
#include "platform/gl/ScreenImage.h"
#include "tests/graphics/LogCapture.h"
#include "tests/graphics/painter/PainterGoldenDrawings.h"
#include "tests/support/GoldenCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

using namespace ostrel;
using ostrel::platform::EAGLContext;
using ostrel::platform::ScreenImage;

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// A 2D canvas's surface on the shared 2D context, with a painter over the GL back end
// drawing into it as the 2D context does (flags 7, no flip).
class PainterGLBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_host = EAGLContext::currentContext();
        m_root = std::make_unique<GLContext>(nullptr, GLContext::KindScreen);
        m_shared = new Shared2dContext(std::make_unique<GLContext>(m_root.get(), GLContext::KindShared2d));
    }
    void TearDown() override
    {
        painter.reset();
        target.reset();
        if (m_shared)
            m_shared->release();
        m_root.reset();
        EAGLContext::setCurrentContext(m_host);
    }

    void makeCanvas(int width, int height, std::int32_t flags = PainterAntialias | PainterStencilStrokes | PainterDebug)
    {
        painter.reset();
        target = std::make_unique<CanvasRenderTarget>(*m_shared, 1);
        target->resize(width, height);
        target->bind();
        // As the 2D context makes it: the stencil is fitted only for frames drawn with GL.
        painter = VectorPainter::create(flags, 0, target->framebuffer(), target->stencilBuffer(), nullptr,
                                        [this] { target->bindStencil(); });
        ASSERT_TRUE(painter);
    }

    // One frame of drawing, rendered into the canvas the way the 2D context flushes.
    void frame(const std::function<void(VectorPainter&)>& draw)
    {
        target->bind();
        painter->beginFrame(target->width(), target->height());
        draw(*painter);
        GlStateShadow::enable(GL_BLEND);
        GlStateShadow::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        GlStateShadow::disable(GL_STENCIL_TEST);
        painter->endFrame();
    }

    // The canvas as getImageData answers it: top row first, colour not premultiplied.
    ScreenImage pixels()
    {
        // A reader of the texture has the rows painted in memory uploaded first, as the 2D
        // context's readers do.
        painter->catchUpTexture();
        GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, target->framebuffer());
        ScreenImage image(target->width(), target->height());
        GlStateShadow::readPixels(0, 0, target->width(), target->height(), GL_RGBA, GL_UNSIGNED_BYTE,
                                  image.pixels().data());
        for (std::size_t i = 0; i < image.pixels().size(); i += 4) {
            std::uint8_t* p = &image.pixels()[i];
            if (p[3] == 0 || p[3] == 255)
                continue;
            for (int c = 0; c < 3; ++c)
                p[c] = std::uint8_t(std::min(255L, std::lround(p[c] * 255.0 / p[3])));
        }
        return image;
    }

    // The canvas's premultiplied bytes as the colour buffer holds them, top row first.
    std::vector<std::uint8_t> storedPixels()
    {
        painter->catchUpTexture();
        GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, target->framebuffer());
        std::vector<std::uint8_t> bytes(std::size_t(target->width()) * std::size_t(target->height()) * 4);
        GlStateShadow::readPixels(0, 0, target->width(), target->height(), GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        return bytes;
    }

    std::unique_ptr<CanvasRenderTarget> target;
    std::unique_ptr<VectorPainter> painter;
    Shared2dContext& shared() { return *m_shared; }

private:
    std::shared_ptr<EAGLContext> m_host;
    std::unique_ptr<GLContext> m_root;
    Shared2dContext* m_shared = nullptr;
};

class CountingTextCommand : public PainterTextCommand {
public:
    CountingTextCommand(int* executed, int* destroyed)
        : m_executed(executed)
        , m_destroyed(destroyed)
    {
    }
    ~CountingTextCommand() override { ++*m_destroyed; }
    void execute(std::int32_t width, std::int32_t height, bool flip) override
    {
        ++*m_executed;
        EXPECT_EQ(width, 40);
        EXPECT_EQ(height, 30);
        EXPECT_FALSE(flip);
    }

private:
    int* m_executed;
    int* m_destroyed;
};

// A texture a test made, as an image would hand it to the painter.
class TestImageSource : public ImageDrawSource {
public:
    explicit TestImageSource(GLuint texture)
        : m_texture(texture)
    {
    }
    std::uint32_t textureForDrawing() override { return m_texture; }
    const void* identity() const override { return reinterpret_cast<const void*>(std::uintptr_t(m_texture)); }
    std::unique_ptr<ImageDrawSource> keep() override { return std::make_unique<TestImageSource>(m_texture); }

private:
    GLuint m_texture;
};

// A 4 x 4 texture of one opaque colour (0xRRGGBB), nearest filtering.
GLuint solidTexture(std::uint32_t rgb)
{
    GLuint texture = GlStateShadow::genTexture();
    GlStateShadow::bindTexture(GL_TEXTURE_2D, texture);
    std::uint8_t pixels[4 * 4 * 4];
    for (int i = 0; i < 16; ++i) {
        pixels[i * 4] = std::uint8_t(rgb >> 16);
        pixels[i * 4 + 1] = std::uint8_t(rgb >> 8);
        pixels[i * 4 + 2] = std::uint8_t(rgb);
        pixels[i * 4 + 3] = 255;
    }
    GlStateShadow::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GlStateShadow::bindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// Draws an image quad of the texture at (x, y), size x size; owned: the command owns the texture;
// aligned: marked as mapping texels one to one onto pixels.
void drawQuad(VectorPainter& p, GLuint texture, float x, float y, float size, bool owned = false, bool aligned = false)
{
    TestImageSource source(texture);
    ImageDrawCommand command;
    if (owned)
        command.texture = std::int32_t(texture);
    else
        command.source = &source;
    command.vertices = {PainterVertex {x, y + size, 0, 1},
                        {x, y, 0, 0},
                        {x + size, y + size, 1, 1},
                        {x + size, y, 1, 0}};
    command.pixelAligned = aligned;
    p.drawImage(std::move(command));
}

// An image whose premultiplied pixels the painter may also read in memory, as a decoded
// image gives them: a texture made from the same pixels.
class PixelImageSource : public ImageDrawSource {
public:
    PixelImageSource(const std::vector<std::uint8_t>& pixels, std::int32_t width, std::int32_t height, GLuint texture)
        : m_pixels(pixels)
        , m_width(width)
        , m_height(height)
        , m_texture(texture)
    {
    }
    std::uint32_t textureForDrawing() override { return m_texture; }
    const void* identity() const override { return &m_pixels; }
    std::unique_ptr<ImageDrawSource> keep() override
    {
        return std::make_unique<PixelImageSource>(m_pixels, m_width, m_height, m_texture);
    }
    bool filterable() const override { return true; }
    MemorySurface::Picture pixelsForPainting() override { return {m_pixels.data(), m_width, m_height}; }

private:
    const std::vector<std::uint8_t>& m_pixels;
    std::int32_t m_width;
    std::int32_t m_height;
    GLuint m_texture;
};

// Draws the picture's texels [sx, sx + w) x [sy, sy + h) one to one at (x, y).
void drawPixels(VectorPainter& p, PixelImageSource& source, std::int32_t pictureWidth, std::int32_t pictureHeight,
                float sx, float sy, float w, float h, float x, float y)
{
    ImageDrawCommand command;
    command.source = &source;
    float u0 = sx / float(pictureWidth), u1 = (sx + w) / float(pictureWidth);
    float v0 = sy / float(pictureHeight), v1 = (sy + h) / float(pictureHeight);
    command.vertices = {PainterVertex {x, y + h, u0, v1}, {x, y, u0, v0}, {x + w, y + h, u1, v1}, {x + w, y, u1, v0}};
    command.pixelAligned = true;
    p.drawImage(std::move(command));
}

// Draws the whole picture w x h, centred on (cx, cy), turned by angle (radians), filtered.
void drawTurned(VectorPainter& p, PixelImageSource& source, float w, float h, float cx, float cy, float angle)
{
    ImageDrawCommand command;
    command.source = &source;
    const float c = std::cos(angle), s = std::sin(angle);
    auto corner = [&](float x, float y, float u, float v) {
        return PainterVertex {cx + x * c - y * s, cy + x * s + y * c, u, v};
    };
    command.vertices = {corner(-w / 2, h / 2, 0, 1), corner(-w / 2, -h / 2, 0, 0), corner(w / 2, h / 2, 1, 1),
                        corner(w / 2, -h / 2, 1, 0)};
    command.pixelAligned = false;
    p.drawImage(std::move(command));
}

// The largest difference of one channel between two RGBA pixels.
int channelDifference(std::uint32_t a, std::uint32_t b)
{
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8)
        largest = std::max(largest, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return largest;
}

// A white shape of two outlines that cross, within the top-left 2 x 2 pixels: a fill the stencil
// winds, which no loop in memory draws, so the frame it ends goes to the rasteriser.
void sendToRasteriser(VectorPainter& p)
{
    p.setCompositeOperation(1);
    p.setGlobalAlpha(1);
    p.setFillColor(0xFFFFFFFF);
    p.beginPath();
    p.moveTo(0, 0);
    p.lineTo(2, 2);
    p.lineTo(2, 0);
    p.lineTo(0, 2);
    p.closePath();
    p.fill();
}

// A grey cover, then under a clip of the path shape draws: a translucent fill over the whole
// canvas and sprites of the picture with their own alphas; after the restore one more sprite.
// The picture is 6 x 5.
void underClip(VectorPainter& p, PixelImageSource& image, const std::function<void(VectorPainter&)>& shape)
{
    p.setGlobalAlpha(1);
    p.setFillColor(0x808080FF);
    p.fillRect(0, 0, 64, 48);
    p.save();
    p.beginPath();
    shape(p);
    p.clip();
    p.setGlobalAlpha(0.4f);
    p.setFillColor(0x3CAAE6FF);
    p.fillRect(0, 0, 64, 48);
    for (int i = 0; i < 40; ++i) {
        p.setGlobalAlpha(float(i % 5 + 1) / 5);
        drawPixels(p, image, 6, 5, 0, 0, 6, 5, float((i * 7) % 60), float((i * 11) % 44));
    }
    p.restore();
    p.setGlobalAlpha(0.7f);
    drawPixels(p, image, 6, 5, 0, 0, 6, 5, 55, 40);
}

// A closed outline through the points (x, y pairs).
std::function<void(VectorPainter&)> outline(std::vector<float> points)
{
    return [points](VectorPainter& p) {
        p.moveTo(points[0], points[1]);
        for (std::size_t i = 2; i + 1 < points.size(); i += 2)
            p.lineTo(points[i], points[i + 1]);
        p.closePath();
    };
}

PainterPath convexSquare(std::vector<PainterVertex>& fill, float x, float y, float size)
{
    fill = {{x, y, 0.5f, 1}, {x, y + size, 0.5f, 1}, {x + size, y + size, 0.5f, 1}, {x + size, y, 0.5f, 1}};
    PainterPath path;
    path.count = 4;
    path.closed = 1;
    path.fill = fill.data();
    path.fillCount = 4;
    path.convex = 1;
    return path;
}

} // namespace

TEST_F(PainterGLBackendTest, GoldenCasesDrawnThroughThePainter)
{
    for (const auto& drawing : test::painterGoldenDrawings()) {
        test::GoldenCase golden;
        for (const auto& candidate : test::goldenCases()) {
            if (candidate.name == drawing.name)
                golden = candidate;
        }
        ASSERT_FALSE(golden.name.empty()) << drawing.name;
        makeCanvas(golden.width, golden.height);
        frame(drawing.draw);
        ScreenImage actual = pixels();
        if (!drawing.expectedFailure.empty()) {
            test::PictureComparison result = test::comparePictures(actual, *ScreenImage::readPng(golden.referencePng()),
                                                                   golden.mode());
            std::printf("golden %s: expected to fail (%s), %.1f %% match\n", drawing.name.c_str(),
                        drawing.expectedFailure.c_str(), result.share * 100);
            continue;
        }
        test::expectGoldenMatches(actual, golden, ".painter");
    }
}

TEST_F(PainterGLBackendTest, AFrameWithNothingQueuedMakesNoGLCall)
{
    makeCanvas(40, 30);
    GlStateShadow* shadow = GlStateShadow::current();
    ASSERT_TRUE(shadow);
    GlStateShadow::useProgram(0);
    std::int32_t draws = GlStateShadow::drawCallCount();
    painter->beginFrame(40, 30);
    painter->endFrame();
    EXPECT_EQ(GlStateShadow::drawCallCount(), draws);
    EXPECT_EQ(shadow->program, 0u);
}

TEST_F(PainterGLBackendTest, SameStyledFillsMergeIntoOneConvexCall)
{
    // Large enough that so few pixels are rasterised rather than painted in memory.
    makeCanvas(400, 300);
    std::int32_t draws = GlStateShadow::drawCallCount();
    frame([](VectorPainter& p) {
        p.setFillColor(0x00FF00FF);
        p.fillRect(2, 2, 10, 10);
        p.fillRect(20, 2, 10, 10);
        p.setFillColor(0xFF0000FF);
        p.fillRect(2, 18, 10, 10);
    });
    // Two calls, the green pair and the red one, none through the stencil. Edges on whole
    // pixels need no fringe: each call is its fans alone.
    EXPECT_EQ(GlStateShadow::drawCallCount() - draws, 2);
    ScreenImage image = pixels();
    EXPECT_EQ(image.pixel(6, 6), 0x00FF00FFu);
    EXPECT_EQ(image.pixel(25, 6), 0x00FF00FFu);
    EXPECT_EQ(image.pixel(6, 22), 0xFF0000FFu);
    EXPECT_EQ(image.pixel(16, 6), 0u);
    // Edges on whole pixels are crisp: the fringe straddles the edge.
    EXPECT_EQ(image.pixel(1, 6), 0u);
    EXPECT_EQ(image.pixel(2, 6), 0x00FF00FFu);
    EXPECT_EQ(image.pixel(11, 6), 0x00FF00FFu);
    EXPECT_EQ(image.pixel(12, 6), 0u);

    // Off the pixel grid the pair, one call, draws its fans and its fringe strip, and its edge
    // pixels are partly covered.
    draws = GlStateShadow::drawCallCount();
    frame([](VectorPainter& p) {
        p.setFillColor(0x00FF00FFu);
        p.fillRect(14.5f, 13, 4, 4);
        p.fillRect(31.5f, 13, 4, 4);
    });
    EXPECT_EQ(GlStateShadow::drawCallCount() - draws, 2);
    image = pixels();
    EXPECT_EQ(image.pixel(16, 15), 0x00FF00FFu);
    std::uint32_t edge = image.pixel(14, 15) & 0xFF;
    EXPECT_GT(edge, 0x40u);
    EXPECT_LT(edge, 0xC0u);
}

TEST_F(PainterGLBackendTest, OpaqueFillsReplaceWhatIsUnderAndTheirEdgesStillBlend)
{
    makeCanvas(40, 30);
    frame([](VectorPainter& p) {
        p.setFillColor(0xFFFFFFFF);
        p.fillRect(0, 0, 40, 30);
        p.setFillColor(0xFF0000FF);
        p.fillRect(4.5f, 4.5f, 10, 10);
        p.setFillColor(0x0000FF80);
        p.fillRect(20, 4, 10, 10);
    });
    ScreenImage image = pixels();
    EXPECT_EQ(image.pixel(9, 9), 0xFF0000FFu);
    // The half-covered edge pixel mixes the red with the white under it.
    std::uint32_t edge = image.pixel(4, 9);
    EXPECT_EQ(edge >> 24, 0xFFu);
    EXPECT_GT((edge >> 8) & 0xFF, 0x40u);
    EXPECT_LT((edge >> 8) & 0xFF, 0xC0u);
    EXPECT_EQ(edge & 0xFF, 0xFFu);
    // A translucent fill after it still blends.
    std::uint32_t faint = image.pixel(25, 9);
    EXPECT_NEAR(double(faint >> 24), 127, 2);
    EXPECT_EQ((faint >> 8) & 0xFF, 0xFFu);
    EXPECT_EQ(faint & 0xFF, 0xFFu);
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "the frame leaves blending on";
}

TEST_F(PainterGLBackendTest, MergingStopsBeforeSixteenBitIndicesRunOut)
{
    makeCanvas(40, 30);
    PainterGLBackend backend(PainterAntialias | PainterStencilStrokes, 0, target->framebuffer(),
                             target->stencilBuffer());
    ASSERT_TRUE(backend.create());
    backend.setViewport(40, 30);
    std::vector<PainterVertex> strip(30000, PainterVertex {1, 1, 0.5f, 1});
    PainterPath path;
    path.count = 15000;
    path.stroke = strip.data();
    path.strokeCount = int(strip.size());
    PaintStyle paint = PaintStyle::solid(0xFF0000FF);
    backend.drawStroke(paint, BlendState(), Scissor(), 1, 1, &path, 1);
    backend.drawStroke(paint, BlendState(), Scissor(), 1, 1, &path, 1);
    EXPECT_EQ(backend.callCount(), 1u);
    backend.drawStroke(paint, BlendState(), Scissor(), 1, 1, &path, 1);
    EXPECT_EQ(backend.callCount(), 2u);
    // Strokes of another width never merge: the width sets how their edges fade.
    path.strokeCount = 8;
    backend.drawStroke(paint, BlendState(), Scissor(), 1, 1, &path, 1);
    EXPECT_EQ(backend.callCount(), 2u);
    backend.drawStroke(paint, BlendState(), Scissor(), 1, 12, &path, 1);
    EXPECT_EQ(backend.callCount(), 3u);

    // A single path past the limit is a call of its own, drawn in pieces.
    LogCapture log;
    std::vector<PainterVertex> huge(70000, PainterVertex {1, 1, 0.5f, 1});
    path.stroke = huge.data();
    path.strokeCount = int(huge.size());
    backend.drawStroke(paint, BlendState(), Scissor(), 1, 1, &path, 1);
    EXPECT_EQ(backend.callCount(), 4u);
    EXPECT_FALSE(log.contains("too large"));
    backend.cancelFrame();
    EXPECT_EQ(backend.callCount(), 0u);
}

// A path of thousands of small shapes holds more vertices than 16-bit indices reach from one
// base: it is drawn in runs of its subpaths, and still fills, strokes and clips as one path.
// Its first and last subpaths are one square, in different runs: filled or stroked once in
// half-transparent blue, not once for each run.
TEST_F(PainterGLBackendTest, PathsOfMoreVerticesThanSixteenBitIndicesReachDrawAsOnePath)
{
    struct Miss {
        int count = 0;
        std::string first;
        void note(bool ok, int x, int y, std::uint32_t pixel)
        {
            if (ok)
                return;
            if (count++ == 0)
                first = std::to_string(x) + "," + std::to_string(y) + " = " + std::to_string(pixel);
        }
    };
    auto halfBlue = [](std::uint32_t pixel) {
        int alpha = int(pixel & 0xFF);
        return (pixel >> 8) == 0x0000FF && alpha >= 126 && alpha <= 130;
    };
    const std::uint32_t blue = 0x0000FF80;
    LogCapture log;

    // 8,000 squares of 2 x 2 every 3 pixels, filled (some 112,000 vertices), then outlined.
    for (bool stroked : {false, true}) {
        SCOPED_TRACE(stroked ? "stroke" : "fill");
        makeCanvas(320, 280);
        frame([&](VectorPainter& p) {
            const float half = stroked ? 0.5f : 0.0f, side = stroked ? 1.0f : 2.0f;
            auto square = [&] {
                p.moveTo(10 + half, 250 + half);
                p.lineTo(60 + half, 250 + half);
                p.lineTo(60 + half, 270 + half);
                p.lineTo(10 + half, 270 + half);
                p.closePath();
            };
            p.beginPath();
            square();
            for (int row = 0; row < 80; ++row)
                for (int col = 0; col < 100; ++col)
                    p.rect(float(col * 3) + half, float(row * 3) + half, side, side);
            square();
            if (stroked) {
                p.setStrokeColor(blue);
                p.setStrokeWidth(1);
                p.stroke();
            } else {
                p.setFillColor(blue);
                p.fill();
            }
        });
        ScreenImage image = pixels();
        Miss shapes, gaps;
        for (int row = 0; row < 80; ++row)
            for (int col = 0; col < 100; ++col) {
                int x = col * 3, y = row * 3;
                shapes.note(halfBlue(image.pixel(x, y)) && halfBlue(image.pixel(x + 1, y + 1)), x, y,
                            image.pixel(x, y));
                gaps.note(image.pixel(x + 2, y + 2) == 0, x + 2, y + 2, image.pixel(x + 2, y + 2));
            }
        EXPECT_EQ(shapes.count, 0) << shapes.first;
        EXPECT_EQ(gaps.count, 0) << gaps.first;
        // Inside the square for the fill, on its top side for the outline.
        std::uint32_t twice = image.pixel(35, stroked ? 250 : 260);
        EXPECT_TRUE(halfBlue(twice)) << std::hex << twice;
    }

    // A clip of 22,400 one-pixel squares every 2 pixels (some 90,000 vertices).
    makeCanvas(320, 280);
    frame([](VectorPainter& p) {
        p.save();
        p.beginPath();
        for (int row = 0; row < 140; ++row)
            for (int col = 0; col < 160; ++col)
                p.rect(float(col * 2), float(row * 2), 1, 1);
        p.clip();
        p.setFillColor(0x00FF00FF);
        p.fillRect(0, 0, 320, 280);
        p.restore();
    });
    ScreenImage image = pixels();
    Miss inside, outside;
    for (int row = 0; row < 140; ++row)
        for (int col = 0; col < 160; ++col) {
            int x = col * 2, y = row * 2;
            inside.note(image.pixel(x, y) == 0x00FF00FFu, x, y, image.pixel(x, y));
            outside.note(image.pixel(x + 1, y + 1) == 0, x + 1, y + 1, image.pixel(x + 1, y + 1));
        }
    EXPECT_EQ(inside.count, 0) << inside.first;
    EXPECT_EQ(outside.count, 0) << outside.first;
    EXPECT_FALSE(log.contains("too large"));
}

TEST_F(PainterGLBackendTest, UnknownImagesAndBlendFactorsFallBack)
{
    makeCanvas(40, 30);
    auto* backend = new PainterGLBackend(PainterAntialias, 0, target->framebuffer(), target->stencilBuffer());
    backend->setBeforeGLDrawing([this] { target->bindStencil(); });
    std::unique_ptr<VectorPainter> own = VectorPainter::create(backend->table());
    ASSERT_TRUE(own);
    target->bind();
    backend->setViewport(40, 30);
    std::vector<PainterVertex> fill;
    PainterPath square = convexSquare(fill, 5, 5, 10);
    // An image id the back end never gave out: drawn as the paint's colour.
    PaintStyle paint = PaintStyle::solid(0x0000FFFF);
    paint.image = 4242;
    float bounds[4] = {5, 5, 15, 15};
    BlendState odd {BlendOne, 3, BlendOne, BlendOneMinusSrcAlpha};
    backend->drawFill(paint, odd, Scissor(), 1, bounds, &square, 1);
    backend->flushFrame(0);
    GlStateShadow* shadow = GlStateShadow::current();
    EXPECT_EQ(shadow->blendSrcRGB, GLenum(GL_ONE));
    EXPECT_EQ(shadow->blendDstRGB, GLenum(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(shadow->blendDstAlpha, GLenum(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(pixels().pixel(10, 10), 0x0000FFFFu);
}

TEST_F(PainterGLBackendTest, NonPowerOfTwoTexturesDropRepeatAndMipmaps)
{
    makeCanvas(40, 30);
    PainterGLBackend backend(PainterAntialias, 0, target->framebuffer(), target->stencilBuffer());
    ASSERT_TRUE(backend.create());
    std::vector<std::uint8_t> data(300 * 150 * 4, 0x80);
    testing::internal::CaptureStdout();
    int id = backend.createTexture(PainterTextureRGBA, 300, 150, PainterImageRepeatX | PainterImageGenerateMipmaps,
                                   data.data());
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Repeat X/Y is not supported for non power-of-two textures (300 x 150)\n"),
              std::string::npos);
    EXPECT_NE(printed.find("Mip-maps is not support for non power-of-two textures (300 x 150)\n"), std::string::npos);
    int width = 0, height = 0;
    ASSERT_TRUE(backend.getTextureSize(id, width, height));
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 150);
    EXPECT_TRUE(backend.deleteTexture(id));
    EXPECT_FALSE(backend.deleteTexture(id));
    EXPECT_FALSE(backend.getTextureSize(id, width, height));
    // The freed slot is taken again, with a new id.
    int next = backend.createTexture(PainterTextureAlpha, 4, 4, 0, data.data());
    EXPECT_GT(next, id);
}

TEST_F(PainterGLBackendTest, ClipWithoutRestoreEndsWithTheFrame)
{
    makeCanvas(40, 30);
    frame([](VectorPainter& p) {
        p.beginPath();
        p.rect(0, 0, 20, 30);
        p.clip();
        p.setFillColor(0xFF0000FF);
        p.fillRect(0, 0, 40, 30);
    });
    ScreenImage first = pixels();
    EXPECT_EQ(first.pixel(10, 15), 0xFF0000FFu);
    EXPECT_EQ(first.pixel(30, 15), 0u);

    frame([](VectorPainter& p) {
        p.setFillColor(0x0000FFFF);
        p.fillRect(0, 0, 40, 30);
    });
    EXPECT_EQ(pixels().pixel(30, 15), 0x0000FFFFu);
}

TEST_F(PainterGLBackendTest, SaveAndRestoreInsideAClipKeepIt)
{
    makeCanvas(40, 30);
    frame([](VectorPainter& p) {
        p.save();
        p.beginPath();
        p.rect(0, 0, 20, 30);
        p.clip();
        p.save();
        p.restore();
        p.setFillColor(0x00FF00FF);
        p.fillRect(0, 0, 40, 30);
        p.restore();
        p.setFillColor(0x0000FFFF);
        p.fillRect(30, 0, 10, 30);
    });
    ScreenImage image = pixels();
    EXPECT_EQ(image.pixel(10, 15), 0x00FF00FFu);
    EXPECT_EQ(image.pixel(25, 15), 0u);
    EXPECT_EQ(image.pixel(35, 15), 0x0000FFFFu);
}

// Round portraits in a clipped panel: each small clip's work stays around its circle, and each
// restore gives the panel's clip back whole (its mark made again only where it changed); the
// last restore leaves no clip.
TEST_F(PainterGLBackendTest, SmallClipsInsideAClipLeaveItWhole)
{
    makeCanvas(60, 40);
    frame([](VectorPainter& p) {
        p.save();
        p.beginPath();
        p.rect(5, 5, 50, 30);
        p.clip();
        for (float x : {15.0f, 30.0f, 45.0f}) {
            p.save();
            p.beginPath();
            p.arc(false, x, 28, 5, 0, 6.2831855f);
            p.clip();
            p.setFillColor(0x00FF00FF);
            p.fillRect(0, 0, 60, 40);
            p.restore();
        }
        p.setFillColor(0xFF0000FF);
        p.fillRect(0, 0, 60, 20);
        p.restore();
        p.setFillColor(0x0000FFFF);
        p.fillRect(0, 37, 60, 3);
    });
    ScreenImage image = pixels();
    for (int x : {15, 30, 45})
        EXPECT_EQ(image.pixel(x, 28), 0x00FF00FFu) << "portrait at " << x;
    EXPECT_EQ(image.pixel(22, 28), 0u) << "between portraits";
    EXPECT_EQ(image.pixel(7, 7), 0xFF0000FFu) << "the panel's corner, far from the portraits";
    EXPECT_EQ(image.pixel(52, 18), 0xFF0000FFu);
    EXPECT_EQ(image.pixel(2, 2), 0u) << "outside the panel";
    EXPECT_EQ(image.pixel(57, 10), 0u);
    EXPECT_EQ(image.pixel(2, 38), 0x0000FFFFu) << "no clip after the last restore";
    EXPECT_EQ(image.pixel(30, 38), 0x0000FFFFu);
}

// A clip that narrows the one in force replaces it: what is drawn after lands in both, and one
// restore drops it.
TEST_F(PainterGLBackendTest, ANarrowedClipIsDroppedByOneRestore)
{
    makeCanvas(40, 30);
    PainterClipRegion wide {{{0, 0, 0.5f, 1}, {0, 30, 0.5f, 1}, {30, 30, 0.5f, 1}, {30, 0, 0.5f, 1}}};
    PainterClipRegion both {{{10, 0, 0.5f, 1}, {10, 30, 0.5f, 1}, {30, 30, 0.5f, 1}, {30, 0, 0.5f, 1}}};
    frame([&](VectorPainter& p) {
        p.save();
        p.clipToRegion(wide);
        p.clipToRegion(both, true);
        p.setFillColor(0xFF0000FF);
        p.fillRect(0, 0, 40, 15);
        p.restore();
        p.setFillColor(0x0000FFFF);
        p.fillRect(0, 15, 40, 15);
    });
    ScreenImage image = pixels();
    EXPECT_EQ(image.pixel(5, 5), 0u);
    EXPECT_EQ(image.pixel(20, 5), 0xFF0000FFu);
    EXPECT_EQ(image.pixel(35, 5), 0u);
    for (int x : {5, 20, 35})
        EXPECT_EQ(image.pixel(x, 20), 0x0000FFFFu) << x;
}

// Under a clip a draw meets the canvas as it is, with its own operation: grey, a clip of the
// whole canvas, an opaque red square with the operation (the browser's pixels).
TEST_F(PainterGLBackendTest, OperationsUnderAClipActOnTheCanvasAsItIs)
{
    struct UnderClipCase {
        CompositeOperation operation;
        std::uint32_t inside; // in the square
    };
    const UnderClipCase cases[] = {
        {CompositeOperation::SourceOver, 0xFF0000FFu},
        {CompositeOperation::Lighter, 0xFF8080FFu},
        {CompositeOperation::DestinationOver, 0x808080FFu},
        {CompositeOperation::SourceAtop, 0xFF0000FFu},
        {CompositeOperation::Xor, 0u},
        {CompositeOperation::DestinationOut, 0u},
        {CompositeOperation::SourceIn, 0xFF0000FFu},
        {CompositeOperation::Copy, 0xFF0000FFu},
    };
    for (const UnderClipCase& c : cases) {
        SCOPED_TRACE(compositeMode(std::int32_t(c.operation)).name);
        makeCanvas(40, 30);
        frame([&](VectorPainter& p) {
            p.setFillColor(0x808080FF);
            p.fillRect(0, 0, 40, 30);
            p.save();
            p.beginPath();
            p.rect(0, 0, 40, 30);
            p.clip();
            p.setCompositeOperation(std::int32_t(c.operation));
            p.setFillColor(0xFF0000FF);
            p.fillRect(10, 10, 10, 10);
            p.restore();
        });
        ScreenImage image = pixels();
        EXPECT_EQ(image.pixel(15, 15), c.inside);
        bool keepsOutside = BlendState::forCompositeOperation(c.operation).keepsDestinationOutside();
        EXPECT_EQ(image.pixel(30, 25), keepsOutside ? 0x808080FFu : 0u) << "outside the square";
    }
}

// Clips inside clips let through what all of them do, until each one's restore; a fill, a
// stroke and an image each meet the same region.
TEST_F(PainterGLBackendTest, NestedClipsIntersect)
{
    makeCanvas(60, 40);
    frame([](VectorPainter& p) {
        p.save();
        p.beginPath();
        p.rect(0, 0, 30, 40);
        p.clip();
        p.save();
        p.beginPath();
        p.arc(false, 30, 20, 15, 0, 2 * pi);
        p.clip();
        p.setFillColor(0xFF0000FFu);
        p.fillRect(0, 0, 60, 40);
        p.setStrokeColor(0x00FF00FFu);
        p.setStrokeWidth(4);
        p.beginPath();
        p.moveTo(0, 30);
        p.lineTo(60, 30);
        p.stroke();
        p.restore();
        p.setFillColor(0x0000FFFFu);
        p.fillRect(0, 0, 60, 4);
        p.restore();
        p.setFillColor(0xFFFFFFFFu);
        p.fillRect(50, 36, 10, 4);
    });
    ScreenImage image = pixels();
    EXPECT_EQ(image.pixel(22, 20), 0xFF0000FFu) << "in both";
    EXPECT_EQ(image.pixel(38, 20), 0u) << "in the circle only";
    EXPECT_EQ(image.pixel(5, 20), 0u) << "in the rectangle only";
    EXPECT_EQ(image.pixel(25, 30), 0x00FF00FFu) << "the stroke in both";
    EXPECT_EQ(image.pixel(40, 30), 0u) << "the stroke in the circle only";
    EXPECT_EQ(image.pixel(5, 2), 0x0000FFFFu) << "the outer clip after the inner restore";
    EXPECT_EQ(image.pixel(40, 2), 0u) << "outside the outer clip";
    EXPECT_EQ(image.pixel(55, 38), 0xFFFFFFFFu) << "after both restores";
}

// The operations that keep nothing outside their shape clear the rest of the view, within the
// clip; a draw after them, and outside the clip, is untouched. Blue square, the operation,
// then a red square that overlaps it: at (5, 5) only blue was there.
TEST_F(PainterGLBackendTest, OperationsThatKeepNothingOutsideTheShapeClearItWithinTheClip)
{
    struct ClearingCase {
        CompositeOperation operation;
        std::uint32_t overlap; // at (15, 15), where both squares lie
    };
    const ClearingCase cases[] = {
        {CompositeOperation::SourceIn, 0xFF0000FFu},
        {CompositeOperation::SourceOut, 0u},
        {CompositeOperation::DestinationIn, 0x0000FFFFu},
        {CompositeOperation::DestinationAtop, 0x0000FFFFu},
    };
    for (const ClearingCase& c : cases) {
        SCOPED_TRACE(compositeMode(std::int32_t(c.operation)).name);
        makeCanvas(60, 30);
        frame([&](VectorPainter& p) {
            p.setFillColor(0x0000FFFF);
            p.fillRect(0, 0, 20, 20);
            p.fillRect(45, 0, 15, 30);
            p.save();
            p.beginPath();
            p.rect(0, 0, 40, 30);
            p.clip();
            p.setCompositeOperation(std::int32_t(c.operation));
            p.setFillColor(0xFF0000FF);
            p.fillRect(10, 10, 20, 20);
            p.restore();
            p.setCompositeOperation(std::int32_t(CompositeOperation::SourceOver));
            p.setFillColor(0x00FF00FF);
            p.fillRect(0, 25, 5, 5);
        });
        ScreenImage image = pixels();
        EXPECT_EQ(image.pixel(5, 5), 0u);
        EXPECT_EQ(image.pixel(15, 15), c.overlap);
        EXPECT_EQ(image.pixel(50, 15), 0x0000FFFFu) << "outside the clip";
        EXPECT_EQ(image.pixel(2, 27), 0x00FF00FFu) << "drawn after";
    }
    // The table says which operations those are.
    for (const CompositeMode& mode : compositeModes()) {
        bool clears = mode.operation == CompositeOperation::Copy || mode.operation == CompositeOperation::SourceIn
            || mode.operation == CompositeOperation::SourceOut || mode.operation == CompositeOperation::DestinationIn
            || mode.operation == CompositeOperation::DestinationAtop;
        EXPECT_EQ(BlendState::forCompositeOperation(mode.operation).keepsDestinationOutside(), !clears) << mode.name;
    }
}

TEST_F(PainterGLBackendTest, TwoGradientsInOneFrameBothDraw)
{
    makeCanvas(40, 30);
    frame([](VectorPainter& p) {
        auto red = test::gradientStops({0, 0, 40, 0}, {{0, 0xFF0000FF}});
        auto blue = test::gradientStops({0, 0, 40, 0}, {{0, 0x0000FFFF}});
        p.setFillGradient(0, red.data(), red.size());
        p.fillRect(0, 0, 20, 30);
        p.setFillGradient(0, blue.data(), blue.size());
        p.fillRect(20, 0, 20, 30);
    });
    ScreenImage image = pixels();
    EXPECT_EQ(image.pixel(10, 15), 0xFF0000FFu);
    EXPECT_EQ(image.pixel(30, 15), 0x0000FFFFu);
}

TEST_F(PainterGLBackendTest, TextAndImageCommandsAreDrawnAndReleased)
{
    makeCanvas(40, 30);
    int executed = 0, destroyed = 0;
    GLuint texture = GlStateShadow::genTexture();
    GlStateShadow::bindTexture(GL_TEXTURE_2D, texture);
    std::uint8_t green[4 * 4 * 4];
    for (int i = 0; i < 16; ++i) {
        green[i * 4] = 0;
        green[i * 4 + 1] = 255;
        green[i * 4 + 2] = 0;
        green[i * 4 + 3] = 255;
    }
    GlStateShadow::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    GlStateShadow::bindTexture(GL_TEXTURE_2D, 0);
    frame([&](VectorPainter& p) {
        p.drawText(std::make_unique<CountingTextCommand>(&executed, &destroyed));
        ImageDrawCommand image;
        image.texture = std::int32_t(texture);
        image.vertices = {PainterVertex {10, 20, 0, 1}, {10, 10, 0, 0}, {20, 20, 1, 1}, {20, 10, 1, 0}};
        p.drawImage(std::move(image));
    });
    EXPECT_EQ(executed, 1);
    EXPECT_EQ(destroyed, 1);
    ScreenImage image = pixels();
    EXPECT_EQ(image.pixel(15, 15), 0x00FF00FFu);
    EXPECT_EQ(image.pixel(5, 15), 0u);
    // The command owned its texture: gone with it.
    EXPECT_FALSE(glIsTexture(texture));
}

TEST_F(PainterGLBackendTest, ImagesOfOneTextureInARowAreOneDraw)
{
    makeCanvas(40, 30);
    GLuint red = solidTexture(0xFF0000), blue = solidTexture(0x0000FF);
    struct Case {
        const char* name;
        std::function<void(VectorPainter&)> draw;
        std::int32_t draws;
    };
    Case cases[] = {
        {"one texture in a row",
         [&](VectorPainter& p) {
             for (int i = 0; i < 8; ++i)
                 drawQuad(p, red, float(i * 5), 0, 4);
         },
         1},
        {"another texture between",
         [&](VectorPainter& p) {
             drawQuad(p, red, 0, 0, 4);
             drawQuad(p, red, 5, 0, 4);
             drawQuad(p, blue, 10, 0, 4);
             drawQuad(p, red, 15, 0, 4);
         },
         3},
        // Each quad keeps its own alpha in the one draw.
        {"another alpha",
         [&](VectorPainter& p) {
             drawQuad(p, red, 0, 0, 4);
             p.setGlobalAlpha(0.5f);
             drawQuad(p, red, 5, 0, 4);
             drawQuad(p, red, 10, 0, 4);
         },
         1},
        {"another blend",
         [&](VectorPainter& p) {
             drawQuad(p, red, 0, 0, 4);
             p.setCompositeOperation(9);
             drawQuad(p, red, 5, 0, 4);
         },
         2},
        {"another filtering",
         [&](VectorPainter& p) {
             drawQuad(p, red, 0, 0, 4);
             drawQuad(p, red, 5, 0, 4, false, true);
         },
         2},
        {"a fill between",
         [&](VectorPainter& p) {
             drawQuad(p, red, 0, 0, 4);
             p.fillRect(5, 0, 4, 4);
             drawQuad(p, red, 10, 0, 4);
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t before = GlStateShadow::drawCallCount();
        frame([&](VectorPainter& p) {
            p.save();
            c.draw(p);
            p.restore();
        });
        EXPECT_EQ(GlStateShadow::drawCallCount() - before, c.draws);
    }
    // The last frame's pixels: every quad where it was put.
    ScreenImage image = pixels();
    EXPECT_EQ(image.pixel(2, 2), 0xFF0000FFu);
    EXPECT_EQ(image.pixel(7, 2), 0xFFFFFFFFu) << "the white fill";
    EXPECT_EQ(image.pixel(12, 2), 0xFF0000FFu);

    // Quads whose textures the commands own never share a draw: each is deleted after its own.
    GLuint first = solidTexture(0x00FF00), second = solidTexture(0x00FF00);
    std::int32_t before = GlStateShadow::drawCallCount();
    frame([&](VectorPainter& p) {
        drawQuad(p, first, 20, 10, 4, true);
        drawQuad(p, second, 25, 10, 4, true);
    });
    EXPECT_EQ(GlStateShadow::drawCallCount() - before, 2);
    EXPECT_FALSE(glIsTexture(first));
    EXPECT_FALSE(glIsTexture(second));
    image = pixels();
    EXPECT_EQ(image.pixel(22, 12), 0x00FF00FFu);
    EXPECT_EQ(image.pixel(27, 12), 0x00FF00FFu);

    // A run longer than 16-bit indices reach goes on in a second draw, and still draws it all.
    before = GlStateShadow::drawCallCount();
    frame([&](VectorPainter& p) {
        for (int i = 0; i < 20000; ++i)
            drawQuad(p, blue, i < 19990 ? 0 : float((i - 19990) * 4), i < 19990 ? 0 : 20, 4);
    });
    EXPECT_EQ(GlStateShadow::drawCallCount() - before, 2);
    image = pixels();
    EXPECT_EQ(image.pixel(1, 1), 0x0000FFFFu);
    EXPECT_EQ(image.pixel(1, 21), 0x0000FFFFu);
    EXPECT_EQ(image.pixel(38, 22), 0x0000FFFFu);
    GlStateShadow::deleteTexture(red);
    GlStateShadow::deleteTexture(blue);
}

// A clip of one outline of 70,000 points, more than 16-bit indices reach (a five-petal flower,
// the same upside down), cuts by that outline: the petals and the middle let the fill through,
// the notches between petals and the corners do not; after its restore nothing is cut.
TEST_F(PainterGLBackendTest, AClipOfMorePointsThanSixteenBitIndicesReachCutsByItsOutline)
{
    makeCanvas(40, 30);
    LogCapture log;
    frame([](VectorPainter& p) {
        p.save();
        p.beginPath();
        constexpr int points = 70000;
        for (int i = 0; i < points; ++i) {
            double a = 2 * M_PI * i / points, r = 9 + 5 * std::cos(5 * a);
            p.lineTo(float(20 + r * std::cos(a)), float(15 + r * std::sin(a)));
        }
        p.clip();
        p.setFillColor(0x00FF00FF);
        p.fillRect(0, 0, 40, 30);
        p.restore();
        p.setFillColor(0x0000FFFF);
        p.fillRect(30, 0, 10, 30);
    });
    EXPECT_FALSE(log.contains("too large"));
    ScreenImage image = pixels();
    EXPECT_EQ(image.pixel(20, 15), 0x00FF00FFu) << "the middle";
    EXPECT_EQ(image.pixel(23, 25), 0x00FF00FFu) << "a petal";
    EXPECT_EQ(image.pixel(25, 19), 0u) << "between two petals";
    EXPECT_EQ(image.pixel(2, 2), 0u) << "a corner";
    EXPECT_EQ(image.pixel(35, 15), 0x0000FFFFu);
}

// Frames of one-colour fills and strokes, images drawn one to one or turned and text are painted
// in memory (no GL draw) and give the pixels rasterising them gives: each case is drawn once as
// it is and once with a small shape of crossing outlines in the corner, which only GL draws.
TEST_F(PainterGLBackendTest, PlainFramesArePaintedInMemoryWithTheRasterisedPixels)
{
    // A 6 x 5 picture with opaque, clear and partly covered texels, premultiplied.
    const std::int32_t pw = 6, ph = 5;
    std::vector<std::uint8_t> picture(std::size_t(pw * ph) * 4);
    for (std::int32_t i = 0; i < pw * ph; ++i) {
        std::uint8_t alpha = std::uint8_t(i % 3 == 0 ? 255 : i % 3 == 1 ? 0 : 37 * (i % 7));
        picture[std::size_t(i) * 4] = std::uint8_t(alpha * (i % 4) / 3);
        picture[std::size_t(i) * 4 + 1] = std::uint8_t(alpha / 2);
        picture[std::size_t(i) * 4 + 2] = alpha;
        picture[std::size_t(i) * 4 + 3] = alpha;
    }

    struct Case {
        const char* name;
        std::function<void(VectorPainter&, PixelImageSource&)> draw;
        // How far a channel may differ. A texel times an alpha that falls on a half is rounded
        // up in memory and, on the rasteriser, up or down by a hair of float error in its
        // texel (a hair under the half for most texels): the two differ by one there.
        int tolerance = 0;
    };
    const Case cases[] = {
        {"opaque cover, translucent fills, a clear and a copy",
         [](VectorPainter& p, PixelImageSource&) {
             p.setFillColor(0x204060FF);
             p.fillRect(0, 0, 64, 48);
             p.setFillColor(0xE0503CCC);
             p.fillRect(10, 6, 30, 20);
             p.setFillColor(0x3CAAE680);
             p.fillRect(20, 12, 40, 30);
             p.clearRect(30, 20, 8, 8);
             p.setCompositeOperation(10);
             p.setFillColor(0x11223344);
             p.fillRect(50, 2, 10, 10);
         }},
        {"images over fills, clamped at the picture's edge, scaled by alpha",
         [](VectorPainter& p, PixelImageSource& image) {
             p.setFillColor(0x808080FF);
             p.fillRect(0, 0, 64, 48);
             for (int i = 0; i < 12; ++i)
                 drawPixels(p, image, pw, ph, 0, 0, pw, ph, float(5 + i * 4), float(4 + i * 3));
             drawPixels(p, image, pw, ph, 3, 2, 6, 6, 50, 30);
             p.setGlobalAlpha(0.6f);
             drawPixels(p, image, pw, ph, 1, 1, 4, 3, 10, 36);
             p.setGlobalAlpha(1);
             p.setCompositeOperation(10);
             drawPixels(p, image, pw, ph, 0, 0, pw, ph, 40, 4);
         }},
        // Sprites that do not overlap, each blended onto the canvas where the clip lets it.
        {"sprites, each with its own alpha, cut by a clip on whole pixels",
         [](VectorPainter& p, PixelImageSource& image) {
             p.setFillColor(0x808080FF);
             p.fillRect(0, 0, 64, 48);
             p.save();
             p.beginPath();
             p.rect(8, 6, 40, 30);
             p.clip();
             const float alphas[] = {0.5f, 0.25f, 0.75f, 0.6f, 1.0f, 0.1f, 0.9f, 1.0f / 3, 0.999f, 0.0f};
             for (int i = 0; i < 10; ++i) {
                 p.setGlobalAlpha(alphas[i]);
                 drawPixels(p, image, pw, ph, 0, 0, pw, ph, float(3 + (i % 5) * 10), i < 5 ? 3.0f : 33.0f);
             }
             p.setGlobalAlpha(0.4f);
             p.setFillColor(0x3CAAE6FF);
             p.fillRect(20, 14, 30, 10);
             p.restore();
             // Past the restore nothing is cut.
             p.setGlobalAlpha(0.7f);
             drawPixels(p, image, pw, ph, 0, 0, pw, ph, 55, 40);
         },
         1},
        // Clips of any shape cut by the pixel centres their outlines wind round, as the
        // stencil cuts them: turned, with a centre on every edge (which then goes to one side
        // only), a triangle, a shape of two outlines that overlap, one nested in a
        // rectangle (both cut), and one that lets nothing through.
        {"sprites and fills under a turned rectangle",
         [](VectorPainter& p, PixelImageSource& image) {
             underClip(p, image, [](VectorPainter& q) {
                 q.translate(32, 24);
                 q.rotate(0.2f);
                 q.rect(-20, -15, 40, 30);
                 q.setTransform(1, 0, 0, 1, 0, 0);
             });
         },
         1},
        {"a diamond and a rectangle whose edges run through pixel centres",
         [](VectorPainter& p, PixelImageSource& image) {
             underClip(p, image, outline({32.5f, 4.5f, 52.5f, 24.5f, 32.5f, 44.5f, 12.5f, 24.5f}));
             underClip(p, image, [](VectorPainter& q) { q.rect(10.5f, 5.5f, 20, 20); });
         },
         1},
        {"a triangle",
         [](VectorPainter& p, PixelImageSource& image) {
             underClip(p, image, outline({3.3f, 40.7f, 60.1f, 44.2f, 27.6f, 3.9f}));
         },
         1},
        {"two outlines that overlap",
         [](VectorPainter& p, PixelImageSource& image) {
             underClip(p, image, [](VectorPainter& q) {
                 q.rect(4.2f, 3.7f, 40, 30);
                 outline({20.25f, 10.75f, 60.5f, 12.1f, 30.3f, 46.8f})(q);
             });
         },
         1},
        {"a turned rectangle inside a rectangle",
         [](VectorPainter& p, PixelImageSource& image) {
             p.save();
             p.beginPath();
             p.rect(20, 10, 30, 30);
             p.clip();
             underClip(p, image, [](VectorPainter& q) {
                 q.translate(20, 24);
                 q.rotate(-0.7f);
                 q.rect(-10, -12, 28, 24);
                 q.setTransform(1, 0, 0, 1, 0, 0);
             });
             p.setFillColor(0xE0503CCC);
             p.fillRect(0, 0, 64, 48);
             p.restore();
         },
         1},
        {"an empty clip",
         [](VectorPainter& p, PixelImageSource& image) {
             underClip(p, image, [](VectorPainter& q) {
                 q.moveTo(10, 10);
                 q.lineTo(40, 10);
             });
         },
         1},
        // Shapes as a display list draws them: turned circles and squares filled and stroked,
        // opaque and translucent, with their fading edges. The fades and the filtered texels
        // are the rasteriser's sums in floats, in another order: a byte may differ by a level.
        {"turned circles and squares, filled and stroked",
         [](VectorPainter& p, PixelImageSource&) {
             p.setFillColor(0x102030FF);
             p.fillRect(0, 0, 64, 48);
             const std::uint32_t fills[] = {0xE04040FF, 0x40C06080, 0x4080E0FF, 0xE0C040C0};
             for (int i = 0; i < 4; ++i) {
                 p.save();
                 p.translate(float(12 + i * 14), float(14 + (i % 2) * 18));
                 p.rotate(0.3f * float(i + 1));
                 p.beginPath();
                 if (i % 2)
                     p.arc(false, 0, 0, 7.5f + float(i), 0, 6.2831853f);
                 else
                     p.rect(-7, -7, 14, 14);
                 p.setFillColor(fills[i]);
                 p.fill();
                 p.setStrokeColor(i < 2 ? 0xFFFFFFFF : 0xFFFFFF99);
                 p.setStrokeWidth(i < 3 ? 2.0f : 3.5f);
                 p.stroke();
                 p.restore();
             }
         },
         2},
        // Sprites turned by any angle, filtered, each with its own alpha, one under a round
        // clip.
        {"turned sprites with their alphas, one under a round clip",
         [](VectorPainter& p, PixelImageSource& image) {
             p.setFillColor(0x808080FF);
             p.fillRect(0, 0, 64, 48);
             for (int i = 0; i < 6; ++i) {
                 p.setGlobalAlpha(0.5f + 0.1f * float(i));
                 drawTurned(p, image, 12, 10, float(8 + i * 9), float(10 + (i % 3) * 7), 0.4f * float(i) - 1.0f);
             }
             p.setGlobalAlpha(1);
             p.save();
             p.beginPath();
             p.arc(false, 40, 34, 9, 0, 6.2831853f);
             p.clip();
             drawTurned(p, image, 24, 20, 40, 34, 2.3f);
             p.restore();
         },
         2},
    };

    GLuint texture = GlStateShadow::genTexture();
    GlStateShadow::bindTexture(GL_TEXTURE_2D, texture);
    GlStateShadow::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pw, ph, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GlStateShadow::bindTexture(GL_TEXTURE_2D, 0);
    PixelImageSource image(picture, pw, ph, texture);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeCanvas(64, 48);
        std::int32_t draws = GlStateShadow::drawCallCount();
        frame([&](VectorPainter& p) { c.draw(p, image); });
        EXPECT_EQ(GlStateShadow::drawCallCount(), draws) << "painted in memory";
        ScreenImage inMemory = pixels();

        makeCanvas(64, 48);
        draws = GlStateShadow::drawCallCount();
        frame([&](VectorPainter& p) {
            c.draw(p, image);
            sendToRasteriser(p);
        });
        EXPECT_GT(GlStateShadow::drawCallCount(), draws) << "rasterised";
        ScreenImage rasterised = pixels();
        int different = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                if ((x > 2 || y > 2) && channelDifference(inMemory.pixel(x, y), rasterised.pixel(x, y)) > c.tolerance
                    && ++different <= 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y << std::hex << ": " << inMemory.pixel(x, y)
                                  << " in memory, " << rasterised.pixel(x, y) << " rasterised";
            }
        }
        EXPECT_EQ(different, 0);
    }
    GlStateShadow::deleteTexture(texture);
}

// A frame that wipes the canvas with the colour it was wiped with last frame and moves a small
// square changes only the rows of the square's old and new places: only they are uploaded, and
// the canvas holds every frame's picture exactly. A frame with another wiping colour changes all.
TEST_F(PainterGLBackendTest, ASmallChangeUploadsOnlyTheRowsItChanged)
{
    const int width = 200, height = 150;
    makeCanvas(width, height);
    for (int f = 0; f < 16; ++f) {
        SCOPED_TRACE(f);
        const std::uint32_t wipe = f == 7 ? 0x405060FF : 0x203040FF;
        const int x = 10 + f * 11, y = 20 + f * 7;
        const std::uint64_t before = GlStateShadow::texelsUploadedCount();
        const std::int32_t draws = GlStateShadow::drawCallCount();
        frame([&](VectorPainter& p) {
            p.setFillColor(wipe);
            p.fillRect(0, 0, float(width), float(height));
            p.setFillColor(0xFFFF00FF);
            p.fillRect(float(x), float(y), 12, 12);
        });
        EXPECT_EQ(GlStateShadow::drawCallCount(), draws) << "painted in memory";
        // Nothing reaches the texture until something reads it; then only the rows changed.
        EXPECT_EQ(GlStateShadow::texelsUploadedCount(), before) << "uploaded before the texture was read";
        std::vector<std::uint8_t> stored = storedPixels();
        const std::uint64_t uploaded = GlStateShadow::texelsUploadedCount() - before;
        if (f == 0 || f == 7 || f == 8)
            EXPECT_EQ(uploaded, std::uint64_t(width * height));
        else
            EXPECT_LE(uploaded, std::uint64_t(width * (12 + 7 + 2 * 2))) << "the rows of the square's two places";
        int wrong = 0;
        for (int py = 0; py < height; ++py) {
            for (int px = 0; px < width; ++px) {
                const bool square = px >= x && px < x + 12 && py >= y && py < y + 12;
                const std::uint32_t expected = square ? 0xFFFF00FFu : wipe;
                const std::uint8_t* at = &stored[(std::size_t(py) * width + std::size_t(px)) * 4];
                const std::uint32_t got = std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16
                    | std::uint32_t(at[2]) << 8 | at[3];
                if (got != expected && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << px << ", " << py << std::hex << ": " << got << ", expected "
                                  << expected;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A large canvas and a small one, redrawn in turn every frame as a game's world and its screen
// are, both painted in memory: neither remakes the shared stencil buffer (which would count as
// storage made every frame, and pace the collector by it). A frame drawn with GL later still
// gets a clear stencil of its canvas's size for its clip.
TEST_F(PainterGLBackendTest, CanvasesOfTwoSizesPaintedInMemoryLeaveTheStencilAlone)
{
    makeCanvas(400, 300);
    auto small = std::make_unique<CanvasRenderTarget>(shared(), 2);
    small->resize(40, 30);
    small->bind();
    std::unique_ptr<VectorPainter> smallPainter =
        VectorPainter::create(PainterAntialias | PainterStencilStrokes | PainterDebug, 0, small->framebuffer(),
                              small->stencilBuffer(), nullptr, [&small] { small->bindStencil(); });
    ASSERT_TRUE(smallPainter);
    auto smallFrame = [&](std::uint32_t colour) {
        small->bind();
        smallPainter->beginFrame(40, 30);
        smallPainter->setFillColor(colour);
        smallPainter->fillRect(0, 0, 40, 30);
        smallPainter->endFrame();
    };
    std::uint64_t made = 0;
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        if (f == 1)
            made = CollectionPacer::madeTotal();
        const std::int32_t draws = GlStateShadow::drawCallCount();
        frame([f](VectorPainter& p) {
            p.setFillColor(f & 1 ? 0x203040FF : 0x405060FF);
            p.fillRect(0, 0, 400, 300);
        });
        smallFrame(f & 1 ? 0xFF0000FF : 0x00FF00FF);
        EXPECT_EQ(GlStateShadow::drawCallCount(), draws) << "painted in memory";
    }
    EXPECT_EQ(CollectionPacer::madeTotal(), made) << "storage made while the same two canvases were redrawn";
    // A small clipped fill on the large canvas is rasterised, through the stencil.
    const std::int32_t draws = GlStateShadow::drawCallCount();
    frame([](VectorPainter& p) {
        p.beginPath();
        p.rect(100, 100, 10, 10);
        p.clip();
        p.setFillColor(0xFFFF00FF);
        p.fillRect(95, 95, 20, 20);
    });
    EXPECT_GT(GlStateShadow::drawCallCount(), draws) << "rasterised";
    ScreenImage image = pixels();
    EXPECT_EQ(image.pixel(105, 105), 0xFFFF00FFu);
    EXPECT_EQ(image.pixel(97, 97), 0x203040FFu) << "outside the clip";
    EXPECT_EQ(image.pixel(300, 200), 0x203040FFu);
}

// A frame that does not begin by covering the canvas starts from what the canvas holds.
TEST_F(PainterGLBackendTest, AFrameInMemoryKeepsWhatTheCanvasHeld)
{
    makeCanvas(64, 48);
    frame([](VectorPainter& p) {
        p.setFillColor(0x00FF00FF);
        p.fillRect(0.5f, 0.5f, 40, 40);
    });
    std::int32_t draws = GlStateShadow::drawCallCount();
    frame([](VectorPainter& p) {
        const std::uint32_t colours[] = {0xFF0000FF, 0x0000FFFF, 0xFFFF0080, 0x00FFFFFF, 0xFF00FF80};
        for (int i = 0; i < 5; ++i) {
            p.setFillColor(colours[i]);
            p.fillRect(float(44 + i * 3), float(2 + i * 8), 10, 6);
        }
    });
    EXPECT_EQ(GlStateShadow::drawCallCount(), draws) << "painted in memory";
    ScreenImage image = pixels();
    EXPECT_EQ(image.pixel(20, 20), 0x00FF00FFu);
    EXPECT_EQ(image.pixel(45, 3), 0xFF0000FFu);
    EXPECT_EQ(image.pixel(60, 46), 0u);
}

// A four-corner fan must walk round its rectangle to be painted in memory as the rectangle: one
// that crosses it covers less, and is painted triangle by triangle, the one that turns away from
// the viewer left out as GL culls it.
TEST_F(PainterGLBackendTest, OnlyFansThatWalkRoundTheirRectangleArePaintedAsTheRectangle)
{
    struct Fan {
        const char* name;
        std::vector<PainterVertex> corners;
        // A pixel below the diagonal from (0, 0) to (30, 30).
        std::uint32_t belowDiagonal;
    };
    const Fan fans[] = {
        {"round", {{0, 0, 0.5f, 1}, {0, 30, 0.5f, 1}, {30, 30, 0.5f, 1}, {30, 0, 0.5f, 1}}, 0x0000FFFFu},
        {"crossed", {{0, 0, 0.5f, 1}, {30, 30, 0.5f, 1}, {30, 0, 0.5f, 1}, {0, 30, 0.5f, 1}}, 0u},
    };
    for (const Fan& fan : fans) {
        SCOPED_TRACE(fan.name);
        makeCanvas(40, 30);
        auto* backend = new PainterGLBackend(PainterAntialias, 0, target->framebuffer(), target->stencilBuffer());
        std::unique_ptr<VectorPainter> own = VectorPainter::create(backend->table());
        ASSERT_TRUE(own);
        target->bind();
        backend->setViewport(40, 30);
        PainterPath path;
        path.count = 4;
        path.closed = 1;
        path.fill = const_cast<PainterVertex*>(fan.corners.data());
        path.fillCount = 4;
        path.convex = 1;
        float bounds[4] = {0, 0, 30, 30};
        std::int32_t draws = GlStateShadow::drawCallCount();
        backend->drawFill(PaintStyle::solid(0x0000FFFF),
                          BlendState {BlendOne, BlendOneMinusSrcAlpha, BlendOne, BlendOneMinusSrcAlpha}, Scissor(), 1,
                          bounds, &path, 1);
        backend->flushFrame(0);
        EXPECT_EQ(GlStateShadow::drawCallCount(), draws) << "painted in memory";
        backend->catchUpTexture();
        ScreenImage image = pixels();
        EXPECT_EQ(image.pixel(25, 5), 0x0000FFFFu);
        EXPECT_EQ(image.pixel(5, 25), fan.belowDiagonal);
        EXPECT_EQ(image.pixel(35, 5), 0u);
    }
}

namespace {

// Draws the picture's texels [sx, sx + sw) x [sy, sy + sh) stretched over (x, y, w, h).
void drawStretched(VectorPainter& p, PixelImageSource& source, std::int32_t pictureWidth, std::int32_t pictureHeight,
                   float sx, float sy, float sw, float sh, float x, float y, float w, float h)
{
    ImageDrawCommand command;
    command.source = &source;
    float u0 = sx / float(pictureWidth), u1 = (sx + sw) / float(pictureWidth);
    float v0 = sy / float(pictureHeight), v1 = (sy + sh) / float(pictureHeight);
    command.vertices = {PainterVertex {x, y + h, u0, v1}, {x, y, u0, v0}, {x + w, y + h, u1, v1}, {x + w, y, u1, v0}};
    command.pixelAligned = false;
    p.drawImage(std::move(command));
}

// A picture and its texture, premultiplied, rows top first.
struct TestPicture {
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    GLuint texture = 0;

    TestPicture(std::vector<std::uint8_t> bytes, std::int32_t w, std::int32_t h)
        : pixels(std::move(bytes))
        , width(w)
        , height(h)
    {
        texture = GlStateShadow::genTexture();
        GlStateShadow::bindTexture(GL_TEXTURE_2D, texture);
        GlStateShadow::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                  pixels.data());
        GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        GlStateShadow::bindTexture(GL_TEXTURE_2D, 0);
    }
    ~TestPicture() { GlStateShadow::deleteTexture(texture); }
};

} // namespace

// Runs the drawing twice on a fresh canvas: as it is (painted in memory) and with a small shape
// of two outlines that cross in the top-left corner, which sends the frame to the rasteriser; the
// largest difference of a stored byte outside that corner.
class PainterMemoryRouteTest : public PainterGLBackendTest {
protected:
    int largestDifference(int width, int height, const std::function<void(VectorPainter&)>& draw, std::string& where)
    {
        makeCanvas(width, height);
        std::int32_t draws = GlStateShadow::drawCallCount();
        frame(draw);
        EXPECT_EQ(GlStateShadow::drawCallCount(), draws) << "painted in memory";
        std::vector<std::uint8_t> inMemory = storedPixels();
        makeCanvas(width, height);
        draws = GlStateShadow::drawCallCount();
        frame([&](VectorPainter& p) {
            draw(p);
            sendToRasteriser(p);
        });
        EXPECT_GT(GlStateShadow::drawCallCount(), draws) << "rasterised";
        std::vector<std::uint8_t> rasterised = storedPixels();
        int largest = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (x <= 2 && y <= 2)
                    continue;
                for (int c = 0; c < 4; ++c) {
                    std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 + std::size_t(c);
                    int difference = std::abs(int(inMemory[i]) - int(rasterised[i]));
                    if (difference > largest) {
                        largest = difference;
                        where = "pixel " + std::to_string(x) + ", " + std::to_string(y) + " channel "
                            + std::to_string(c) + ": " + std::to_string(inMemory[i]) + " in memory, "
                            + std::to_string(rasterised[i]) + " rasterised";
                    }
                }
            }
        }
        return largest;
    }
};

// Every operation that draws straight onto the canvas, and copy, on every pair of edge pixels
// (clear, opaque, black, white, the faintest and the fullest translucent, sums that saturate),
// unscaled and scaled by an alpha: in memory the colour buffer's own bytes, as the rasteriser
// blends them.
TEST_F(PainterMemoryRouteTest, CompositeOperationsOnEdgePixelsMatchTheRasteriser)
{
    const std::uint8_t edges[][4] = {
        {0, 0, 0, 0},       {255, 255, 255, 255}, {0, 0, 0, 255},     {1, 1, 1, 1},
        {254, 0, 127, 254}, {200, 100, 50, 255},  {128, 64, 0, 128},  {250, 250, 250, 250},
        {3, 0, 2, 9},       {90, 180, 45, 200},   {255, 0, 255, 255}, {17, 34, 51, 68},
    };
    constexpr int count = int(std::size(edges));
    // Pixel i of a count x count square pairs destination edges[i / count] with source edges[i % count].
    std::vector<std::uint8_t> under(std::size_t(count * count) * 4), over(under.size());
    for (int i = 0; i < count * count; ++i) {
        std::copy_n(edges[i / count], 4, &under[std::size_t(i) * 4]);
        std::copy_n(edges[i % count], 4, &over[std::size_t(i) * 4]);
    }
    TestPicture destination(under, count, count), source(over, count, count);
    PixelImageSource destinationImage(destination.pixels, count, count, destination.texture);
    PixelImageSource sourceImage(source.pixels, count, count, source.texture);

    struct Operation {
        const char* name;
        std::int32_t index;
    };
    const Operation operations[] = {
        {"source-over", 1}, {"source-atop", 4}, {"destination-over", 5}, {"destination-out", 7}, {"lighter", 9},
        {"copy", 10},       {"xor", 11}};
    const float alphas[] = {1.0f, 0.5f, 0.2f, 0.77f, 0.0f};
    for (const Operation& operation : operations) {
        for (float alpha : alphas) {
            SCOPED_TRACE(std::string(operation.name) + " at alpha " + std::to_string(alpha));
            std::string where;
            int difference = largestDifference(
                count + 6, count + 6,
                [&](VectorPainter& p) {
                    drawPixels(p, destinationImage, count, count, 0, 0, float(count), float(count), 3, 3);
                    p.setCompositeOperation(operation.index);
                    p.setGlobalAlpha(alpha);
                    drawPixels(p, sourceImage, count, count, 0, 0, float(count), float(count), 3, 3);
                    // A colour with the same operation, over half the square.
                    p.setFillColor(0xC8641EB4);
                    p.fillRect(3, 3, float(count), float(count / 2));
                },
                where);
            // A texel times an alpha that falls on a half rounds up in memory and, on the
            // rasteriser, up or down by a hair of float error: one level at most.
            EXPECT_LE(difference, alpha < 1 && alpha > 0 ? 1 : 0) << where;
        }
    }
}

// Images stretched or shrunk onto upright rectangles, on and off the pixel grid (edges on pixel
// centres too), with and without alpha and lighter, under a round clip: filtered in memory as
// the rasteriser filters them (weights of 8 bits, each blend of two texels rounded to the nearest). They give the same
// bytes; a level is allowed for a texture coordinate that the rasteriser's float interpolation
// puts on the other side of a 1/256 step.
TEST_F(PainterMemoryRouteTest, ScaledImagesMatchTheRasterisersFilter)
{
    // A 9 x 7 picture of steep and gentle steps, opaque and translucent.
    const std::int32_t pw = 9, ph = 7;
    std::vector<std::uint8_t> bytes(std::size_t(pw * ph) * 4);
    for (std::int32_t y = 0; y < ph; ++y) {
        for (std::int32_t x = 0; x < pw; ++x) {
            std::uint8_t* texel = &bytes[std::size_t(y * pw + x) * 4];
            std::uint8_t alpha = std::uint8_t((x + y) % 3 == 0 ? 255 : (x * 37 + y * 91) % 256);
            texel[0] = std::uint8_t(alpha * ((x * 5 + y) % 8) / 7);
            texel[1] = std::uint8_t(alpha * ((x + y * 3) % 5) / 4);
            texel[2] = std::uint8_t(alpha * (x % 2));
            texel[3] = alpha;
        }
    }
    TestPicture picture(bytes, pw, ph);
    PixelImageSource image(picture.pixels, pw, ph, picture.texture);

    struct Stretch {
        const char* name;
        float sx, sy, sw, sh, x, y, w, h;
    };
    const Stretch stretches[] = {
        {"twice the size", 0, 0, 9, 7, 4, 4, 18, 14},
        {"three and a bit times, off the grid", 0, 0, 9, 7, 3.3f, 4.1f, 29.7f, 23.45f},
        {"part of it, stretched", 2, 1, 4, 3, 5, 6, 33, 20},
        {"shrunk", 0, 0, 9, 7, 6, 5, 5.2f, 4.4f},
        {"wider only", 0, 0, 9, 7, 4, 4, 37, 7},
        {"its own size off the grid", 0, 0, 9, 7, 7.25f, 9.75f, 9, 7},
        // Every edge on a pixel centre: the centre goes to the left and top edges, as the
        // rasteriser gives it.
        {"its own size, edges on pixel centres", 0, 0, 9, 7, 7.5f, 9.5f, 9, 7},
        {"stretched, edges on pixel centres", 0, 0, 9, 7, 4.5f, 3.5f, 27, 21},
        // Edges a hair off a centre snap onto it (to 1/256 of a pixel) on the rasteriser.
        {"stretched, edges a hair off pixel centres", 0, 0, 9, 7, 5.5015f, 6.4985f, 20.0f, 15.003f},
    };
    for (const Stretch& stretch : stretches) {
        for (int variant = 0; variant < 3; ++variant) {
            SCOPED_TRACE(std::string(stretch.name)
                         + (variant == 0       ? ""
                                : variant == 1 ? ", alpha 0.6, lighter"
                                               : ", under a round clip"));
            std::string where;
            int difference = largestDifference(
                48, 40,
                [&](VectorPainter& p) {
                    p.setFillColor(0x406080FF);
                    p.fillRect(0, 0, 48, 40);
                    if (variant == 1) {
                        p.setGlobalAlpha(0.6f);
                        p.setCompositeOperation(9);
                    }
                    if (variant == 2) {
                        p.save();
                        p.beginPath();
                        p.arc(false, 20, 18, 14, 0, 2 * pi);
                        p.clip();
                    }
                    drawStretched(p, image, pw, ph, stretch.sx, stretch.sy, stretch.sw, stretch.sh, stretch.x,
                                  stretch.y, stretch.w, stretch.h);
                    if (variant == 2)
                        p.restore();
                },
                where);
            EXPECT_LE(difference, 1) << where;
        }
    }
}
