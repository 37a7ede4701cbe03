#include "platform/gl/ScreenImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

using ostrel::platform::ScreenImage;

TEST(GlScreenImageTest, PixelsAreAddressedTopLeftAndBounded)
{
    std::vector<uint8_t> pixels(3 * 2 * 4, 0);
    // Pixel (2, 1): the last one.
    pixels[20] = 0x11;
    pixels[21] = 0x22;
    pixels[22] = 0x33;
    pixels[23] = 0x44;
    ScreenImage image(3, 2, pixels);
    EXPECT_EQ(image.pixel(2, 1), 0x11223344u);
    EXPECT_EQ(image.pixel(1, 2), 0u);
    for (auto [x, y] : {std::pair {-1, 0}, {0, -1}, {3, 0}, {0, 2}})
        EXPECT_EQ(image.pixel(x, y), 0u) << x << "," << y;

    // Pixels that do not fill the size make no image rather than one read past its end.
    EXPECT_TRUE(ScreenImage(3, 2, std::vector<uint8_t>(23)).isEmpty());
    EXPECT_TRUE(ScreenImage(-1, 2).isEmpty());
    EXPECT_FALSE(ScreenImage().writePng(::testing::TempDir() + "gl-empty.png"));
}

TEST(GlScreenImageTest, UnreadablePngGivesNothing)
{
    std::string path = ::testing::TempDir() + "gl-broken.png";
    EXPECT_FALSE(ScreenImage::readPng(path + ".missing"));

    ScreenImage image(4, 4);
    ASSERT_TRUE(image.writePng(path));
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    in.close();
    // Cut inside the image data: the header still says 4 x 4.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() - 20);
    EXPECT_FALSE(ScreenImage::readPng(path));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a png";
    EXPECT_FALSE(ScreenImage::readPng(path));
    std::remove(path.c_str());
}
