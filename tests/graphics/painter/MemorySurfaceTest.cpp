#include "runtime/graphics/painter/MemorySurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using namespace ostrel;

namespace {

// What an 8-bit colour buffer stores for source-over: s + d x (255 - sa) / 255, rounded.
std::uint8_t overByte(std::uint8_t s, std::uint8_t sa, std::uint8_t d)
{
    long value = s + std::lround(d * (255 - sa) / 255.0);
    return std::uint8_t(std::min(255L, value));
}

std::vector<std::uint8_t> randomPremultiplied(std::mt19937& random, std::size_t pixels)
{
    std::vector<std::uint8_t> bytes(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        // Many opaque and clear texels, as sprites have, and every alpha between.
        int kind = int(random() % 4);
        std::uint8_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : std::uint8_t(random() % 256);
        for (int c = 0; c < 3; ++c)
            bytes[i * 4 + std::size_t(c)] = std::uint8_t(alpha ? random() % (alpha + 1u) : 0);
        bytes[i * 4 + 3] = alpha;
    }
    return bytes;
}

} // namespace

// Every row length exercises both the four-at-a-time loop and its tail; every pixel must
// be the rounded source-over of its own source and destination.
TEST(MemorySurfaceTest, SourceOverRoundsEveryPixelAsAColourBufferDoes)
{
    std::mt19937 random(7);
    for (int width = 1; width <= 13; ++width) {
        MemorySurface surface;
        ASSERT_TRUE(surface.resize(width, 3));
        std::vector<std::uint8_t> under = randomPremultiplied(random, std::size_t(width) * 3);
        for (int y = 0; y < 3; ++y)
            std::copy_n(under.data() + std::size_t(y * width) * 4, width * 4, surface.row(y));
        std::vector<std::uint8_t> source = randomPremultiplied(random, std::size_t(width) * 3);
        // Runs of four wholly opaque, then four wholly clear texels, as sprites have.
        for (int i = 0; i < std::min(width, 8); ++i) {
            std::uint8_t* texel = source.data() + std::size_t(i) * 4;
            texel[3] = i < 4 ? 255 : 0;
            for (int c = 0; c < 3; ++c)
                texel[c] = i < 4 ? std::uint8_t(random() % 256) : 0;
        }
        surface.drawPicture({source.data(), width, 3}, 0, 0, 0, 0, width, 3, 1.0f,
                            MemorySurface::Operation::sourceOver());
        for (std::size_t i = 0; i < source.size(); ++i) {
            std::size_t pixel = i / 4 * 4;
            std::uint8_t expected = overByte(source[i], source[pixel + 3], under[i]);
            ASSERT_EQ(surface.row(0)[i], expected) << "width " << width << " byte " << i;
        }
    }
}

TEST(MemorySurfaceTest, PicturesAreCutClampedAndScaled)
{
    // A 2 x 2 picture: red, green / blue, half-transparent white.
    const std::uint8_t picture[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 128, 128, 128, 128};
    MemorySurface surface;
    ASSERT_TRUE(surface.resize(6, 4));
    auto pixel = [&](int x, int y) {
        const std::uint8_t* p = surface.row(y) + x * 4;
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    };

    // Texels past the picture's edge repeat its edge, as a clamped sampler gives them; the
    // part beyond the surface is cut.
    surface.drawPicture({picture, 2, 2}, 1, 0, 4, 1, 3, 2, 1.0f, MemorySurface::Operation::copy());
    EXPECT_EQ(pixel(4, 1), 0x00FF00FFu);
    EXPECT_EQ(pixel(5, 1), 0x00FF00FFu);
    EXPECT_EQ(pixel(4, 2), 0x80808080u);
    EXPECT_EQ(pixel(3, 1), 0u);

    // Alpha scales every channel before the blend: red at 0.5 over nothing.
    surface.drawPicture({picture, 2, 2}, 0, 0, 0, 0, 1, 1, 0.5f, MemorySurface::Operation::sourceOver());
    EXPECT_EQ(pixel(0, 0), 0x80000080u);
    // Replacing writes even clear texels: the half-white one scaled to nothing.
    surface.drawPicture({picture, 2, 2}, 1, 1, 0, 0, 1, 1, 0.0f, MemorySurface::Operation::copy());
    EXPECT_EQ(pixel(0, 0), 0u);

    std::int32_t top = 0, bottom = 0;
    surface.takeDirtyRows(top, bottom);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 3);
    surface.takeDirtyRows(top, bottom);
    EXPECT_EQ(top, bottom);
}

TEST(MemorySurfaceTest, FillsBlendOrReplaceInsideTheSurface)
{
    MemorySurface surface;
    ASSERT_TRUE(surface.resize(4, 4));
    const float opaqueBlue[4] = {0, 0, 1, 1};
    const float halfRed[4] = {0.5f, 0, 0, 0.5f}; // premultiplied
    const float clear[4] = {0, 0, 0, 0};
    surface.fillRect(-5, -5, 50, 50, opaqueBlue, MemorySurface::Operation::sourceOver());
    surface.fillRect(1, 1, 3, 3, halfRed, MemorySurface::Operation::sourceOver());
    surface.fillRect(3, 0, 4, 1, clear, MemorySurface::Operation::copy());
    surface.fillRect(0, 3, 1, 4, clear, MemorySurface::Operation::sourceOver());
    const std::uint8_t* inside = surface.row(1) + 4;
    EXPECT_EQ(inside[0], 128);
    EXPECT_EQ(inside[1], 0);
    EXPECT_EQ(inside[2], 127); // 255 x (255 - 128) / 255
    EXPECT_EQ(inside[3], 255);
    const std::uint8_t* replaced = surface.row(0) + 12;
    EXPECT_EQ(replaced[2] | replaced[3], 0);
    // Nothing over blue leaves it blue.
    EXPECT_EQ(surface.row(3)[2], 255);
    // Empty and reversed rectangles draw nothing; a surface of no size is refused.
    surface.fillRect(2, 2, 2, 4, clear, MemorySurface::Operation::copy());
    surface.fillRect(3, 3, 1, 1, clear, MemorySurface::Operation::copy());
    EXPECT_EQ(surface.row(2)[2 * 4 + 3], 255);
    EXPECT_FALSE(surface.resize(0, 5));
    EXPECT_EQ(surface.width(), 0);
}

// An edge's pixels whose fade is below the threshold are left as they were under every
// operation, also those that would replace or clear a pixel; the others are drawn.
TEST(MemorySurfaceTest, EdgePixelsBelowTheThresholdAreLeft)
{
    using Operation = MemorySurface::Operation;
    using Factor = MemorySurface::Factor;
    const Operation operations[] = {Operation::copy(),
                                    Operation::sourceOver(),
                                    Operation::lighter(),
                                    {Factor::OneMinusDestinationAlpha, Factor::OneMinusSourceAlpha},
                                    {Factor::Zero, Factor::SourceAlpha}};
    const float under[4] = {0, 0, 1, 1};
    const float colour[4] = {0.5f, 0.25f, 0, 0.5f};
    for (const Operation& operation : operations) {
        MemorySurface surface;
        ASSERT_TRUE(surface.resize(16, 2));
        surface.fillRect(0, 0, 16, 2, under, Operation::copy());
        // u runs from 0 to 1 across the surface: the fade at column x is 1 - |2u - 1|, below 0.3
        // in the two columns at each side.
        const MemorySurface::ShadedVertex a {0, 0, 0, 1}, b {16, 0, 1, 1}, c {0, 2, 0, 1}, d {16, 2, 1, 1};
        MemorySurface::EdgePaint paint;
        paint.colour = colour;
        paint.threshold = 0.3f;
        surface.fillTriangle(a, b, c, paint, operation);
        surface.fillTriangle(b, c, d, paint, operation);
        for (int y = 0; y < 2; ++y) {
            for (int x : {0, 1, 14, 15}) {
                const std::uint8_t* p = surface.row(y) + x * 4;
                EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 255 && p[3] == 255)
                    << "operation " << int(operation.source) << "/" << int(operation.destination) << " x " << x;
            }
            const std::uint8_t* middle = surface.row(y) + 8 * 4;
            EXPECT_FALSE(middle[0] == 0 && middle[1] == 0 && middle[2] == 255 && middle[3] == 255)
                << "operation " << int(operation.source) << "/" << int(operation.destination);
        }
    }
}

// Triangles given as one draw give the bytes of each drawn on its own in order: overlapping and
// translucent (each pixel takes them in order), flat and fading, whole and cut by a rectangle and
// by runs, with several operations, unbanded and in bands on 1, 2 and 8 threads.
TEST(MemorySurfaceTest, TrianglesDrawnAsOneDrawGiveThemDrawnOneByOne)
{
    using Operation = MemorySurface::Operation;
    constexpr int width = 90, height = 140;
    std::mt19937 random(31);
    std::uniform_real_distribution<float> across(-8.0f, 98.0f), down(-8.0f, 148.0f), edge(0.0f, 1.0f);
    std::vector<MemorySurface::ShadedVertex> corners;
    for (int i = 0; i < 60; ++i) {
        // Every fourth triangle one edge coordinate at its corners: flat.
        const bool flat = i % 4 == 0;
        for (int k = 0; k < 3; ++k)
            corners.push_back({across(random), down(random), flat ? 0.5f : edge(random), flat ? 1.0f : edge(random)});
    }
    const std::size_t triangles = corners.size() / 3;
    const float colours[2][4] = {{0.3f, 0.5f, 0.1f, 0.6f}, {0.9f, 0.1f, 0.2f, 1.0f}};
    MemorySurface::ClipRuns runs;
    runs.clear(10);
    for (int y = 10; y < 120; ++y) {
        runs.add(y % 13, 30 + y % 20);
        runs.add(55, 80 - y % 7);
        runs.endRow();
    }
    const auto under = randomPremultiplied(random, std::size_t(width) * height);
    auto draw = [&](MemorySurface& surface, bool oneDraw, int threads, Operation operation, int clip, int paintKind) {
        std::copy(under.begin(), under.end(), surface.row(0));
        if (threads > 0)
            surface.beginBands();
        if (clip == 1)
            surface.setClip(7, 5, 70, 111);
        else if (clip == 2)
            surface.setClip(runs);
        MemorySurface::EdgePaint paint;
        paint.colour = colours[paintKind % 2];
        paint.strokeMult = paintKind == 2 ? 3.0f : 1.0f;
        paint.threshold = paintKind == 2 ? 0.3f : -1.0f;
        paint.antialias = paintKind != 3;
        if (oneDraw) {
            surface.fillTriangles(corners.data(), triangles, paint, operation);
        } else {
            for (std::size_t t = 0; t < triangles; ++t)
                surface.fillTriangle(corners[t * 3], corners[t * 3 + 1], corners[t * 3 + 2], paint, operation);
        }
        surface.resetClip();
        if (threads > 0)
            surface.finishBands(threads);
    };
    const Operation operations[] = {Operation::sourceOver(),
                                    Operation::lighter(),
                                    Operation::copy(),
                                    {MemorySurface::Factor::OneMinusDestinationAlpha, MemorySurface::Factor::One}};
    for (const Operation& operation : operations) {
        for (int clip = 0; clip < 3; ++clip) {
            for (int paintKind = 0; paintKind < 4; ++paintKind) {
                MemorySurface expected;
                ASSERT_TRUE(expected.resize(width, height));
                draw(expected, false, 0, operation, clip, paintKind);
                std::int32_t expectedTop = 0, expectedBottom = 0;
                expected.takeDirtyRows(expectedTop, expectedBottom);
                for (int threads : {0, 1, 2, 8}) {
                    MemorySurface actual;
                    ASSERT_TRUE(actual.resize(width, height));
                    draw(actual, true, threads, operation, clip, paintKind);
                    for (int y = 0; y < height; ++y)
                        ASSERT_EQ(0, std::memcmp(actual.row(y), expected.row(y), actual.stride()))
                            << "operation " << int(operation.source) << "/" << int(operation.destination) << " clip "
                            << clip << " paint " << paintKind << " threads " << threads << " row " << y;
                    std::int32_t top = 0, bottom = 0;
                    actual.takeDirtyRows(top, bottom);
                    EXPECT_EQ(top, expectedTop);
                    EXPECT_EQ(bottom, expectedBottom);
                }
            }
        }
    }
}
