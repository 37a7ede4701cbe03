// The native Image without script: synchronous loads keep the header and the
// bytes or the path, the GL formats follow the channel count, a new load
// replaces the old picture and clear empties it and leaves the registry.

#include "runtime/graphics/image/Image.h"
#include "runtime/core/ImageSystem.h"
#include "tests/graphics/image/ImageFixtures.h"
#include "tests/support/TempContainer.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <fstream>

namespace ostrel::test {
namespace {

// Checks native images directly against an ImageSystem, using small PNGs built in memory. greyPng
// makes a picture one row high in whichever colour type it is given, and rows must hold width
// times the channel count in bytes. The tests load such bytes or a written file, then read back
// source, size, formats and pixels, and look in the registry. The ImageSystem is declared before
// the references to its images, so it outlives them.
Bytes greyPng(int colorType, Bytes rows, std::uint32_t width)
{
    PngLayout layout;
    layout.width = width;
    layout.height = 1;
    layout.colorType = colorType;
    layout.rows = std::move(rows);
    return makePng(layout);
}

TEST(ImageTest, LoadsKeepTheHeaderAndTheSourceAndFollowTheChannelCount)
{
    ImageSystem images(nullptr);
    ObjectRef<Image> image = Image::create(&images);
    EXPECT_EQ(images.findImage(static_cast<std::uint32_t>(image->imageId())), image.get());
    EXPECT_EQ(image->getGLFormat(), static_cast<std::uint32_t>(GL_INVALID_VALUE));

    // The rows hold two pixels, so 1 to 4 channels take 2, 4, 6 and 8 bytes.
    struct Case {
        int colorType;
        Bytes rows;
        std::uint32_t format;
    } cases[] = {
        {PNG_COLOR_TYPE_GRAY, {1, 2}, GL_LUMINANCE},
        {PNG_COLOR_TYPE_GRAY_ALPHA, {1, 2, 3, 4}, GL_LUMINANCE_ALPHA},
        {PNG_COLOR_TYPE_RGB, {1, 2, 3, 4, 5, 6}, GL_RGB},
        {PNG_COLOR_TYPE_RGBA, {1, 2, 3, 4, 5, 6, 7, 8}, GL_RGBA},
    };
    for (const Case& c : cases) {
        Bytes png = greyPng(c.colorType, c.rows, 2);
        ASSERT_TRUE(image->loadFromMemory(png.data(), png.size()));
        EXPECT_EQ(image->sourceKind(), Image::SourceMemory);
        EXPECT_EQ(image->width(), 2);
        EXPECT_EQ(image->getGLFormat(), c.format);
        EXPECT_EQ(image->getGLInternalFormat(), c.format);
        EXPECT_EQ(image->getGLType(), static_cast<std::uint32_t>(GL_UNSIGNED_BYTE));
        EXPECT_EQ(image->encodedData().size(), png.size());
    }

    TempContainer container;
    std::string path = container.path() + "/wide.png";
    Bytes wide = greyPng(PNG_COLOR_TYPE_RGB, Bytes(5 * 3, 9), 5);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(wide.data()), static_cast<std::streamsize>(wide.size()));
    ASSERT_TRUE(image->loadFromFile(path));
    EXPECT_EQ(image->sourceKind(), Image::SourceFile);
    EXPECT_EQ(image->filePath(), path);
    EXPECT_TRUE(image->encodedData().empty()) << "a file image keeps its path, not its bytes";
    EXPECT_EQ(image->width(), 5);
    // The image holds only the path, so decoding depends on the file still being there.
    DecodedImage pixels = image->decode(GL_UNSIGNED_BYTE, 4, false, false);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels.pixels.data()[0], 9);
    // The file has three channels and four are asked for, so alpha is filled in as 255.
    EXPECT_EQ(pixels.pixels.data()[3], 255);

    EXPECT_FALSE(image->loadFromFile(container.path() + "/missing.png"));
    Bytes notImage = {1, 2, 3, 4};
    EXPECT_FALSE(image->loadFromMemory(notImage.data(), notImage.size()));

    image->clear();
    EXPECT_EQ(image->width(), 0);
    EXPECT_EQ(image->sourceKind(), Image::SourceNone);
    EXPECT_FALSE(image->decode(GL_UNSIGNED_BYTE, 4, false, false));
    // The reference is still held here, so it is clear, not destruction, that takes the entry out.
    EXPECT_EQ(images.findImage(static_cast<std::uint32_t>(image->imageId())), nullptr);
    EXPECT_EQ(images.size(), 0u);
}

TEST(ImageTest, IdsAreNeverReused)
{
    ImageSystem images(nullptr);
    // The reference returned by create is a temporary, so the first image is gone at the end of
    // this statement. The second could then take the freed number, which the larger id rules out.
    std::int32_t first = Image::create(&images)->imageId();
    ObjectRef<Image> second = Image::create(&images);
    EXPECT_GT(second->imageId(), first);
    EXPECT_EQ(images.size(), 1u) << "the first image left the registry with its last reference";
}

} // namespace
} // namespace ostrel::test
