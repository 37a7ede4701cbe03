#include "runtime/graphics/painter/MemorySurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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
