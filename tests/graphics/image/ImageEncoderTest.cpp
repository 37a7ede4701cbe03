// Encoding: PNG bytes and data URLs that decode back to their pixels, JPEG
// quality, files written or refused, and the data-URL helpers.

#include "runtime/graphics/image/ImageEncoder.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/graphics/image/DataUrl.h"
#include "runtime/graphics/image/ImageDecoder.h"
#include "tests/graphics/image/ImageFixtures.h"
#include "tests/support/TempContainer.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

namespace ostrel::test {
namespace {

// Checks image encoding mostly by round trip: pixels are encoded to PNG bytes, a data URL or a
// file, decoded again with the runtime's own decoder, and compared with the source. PNG is
// lossless and must match exactly, while JPEG gets a small tolerance. Because both directions are
// used, a decoder fault can also show up here. The remaining tests cover the quality and data-URL
// helpers, and refusals that must leave nothing on disk.
Bytes encodedPixelsOf(const DecodedImage& image)
{
    return Bytes(image.pixels.data(), image.pixels.data() + image.pixels.size());
}

// Undoes encodePngDataURL step by step: cut out the payload, decode the base64, decode the PNG.
// Premultiply and flip stay off so that the bytes compare directly with the source.
DecodedImage decodeDataUrl(const std::string& url, std::int32_t components = 4)
{
    std::vector<std::uint8_t> png = base64Decode(splitDataURL(url));
    return decodeImage(png.data(), png.size(), GL_UNSIGNED_BYTE, components, false, false);
}

// Two rows of 8 bytes with alphas 255, 128, 0 and 40. Blue at alpha 0 would come back as black if
// the colours were premultiplied on the way.
const Bytes kTwoByTwo = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40};

TEST(ImageEncoderTest, DataUrlAtZeroSizeUsesTheSourceSizeAndDecodesBack)
{
    std::string url = encodePngDataURL(kTwoByTwo.data(), 2, 2, false, 0, 0);
    ASSERT_EQ(url.rfind("data:image/png;base64,", 0), 0u);
    DecodedImage image = decodeDataUrl(url);
    ASSERT_TRUE(image);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(encodedPixelsOf(image), kTwoByTwo);

    // flipY writes the last row first.
    DecodedImage flipped = decodeDataUrl(encodePngDataURL(kTwoByTwo.data(), 2, 2, true, -1, 0));
    ASSERT_TRUE(flipped);
    // Builds the expected picture by hand: bytes 8 to 15, the second row, followed by bytes 0 to
    // 7. The call above passes -1 and 0 as its destination, and both mean the source size.
    Bytes bottomUp(kTwoByTwo.begin() + 8, kTwoByTwo.end());
    bottomUp.insert(bottomUp.end(), kTwoByTwo.begin(), kTwoByTwo.begin() + 8);
    EXPECT_EQ(encodedPixelsOf(flipped), bottomUp);

    // Another destination resizes: a flat picture stays flat at any size.
    Bytes flat(4 * 4 * 4, 0);
    // Fills each pixel with red 200 and alpha 255, leaving green and blue at 0.
    for (std::size_t i = 0; i < flat.size(); i += 4)
        flat[i] = 200, flat[i + 3] = 255;
    // 4 x 4 to 2 x 3 scales the two sides by different amounts, so swapped width and height would
    // show in the size checks.
    DecodedImage resized = decodeDataUrl(encodePngDataURL(flat.data(), 4, 4, false, 2, 3));
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized.width, 2);
    EXPECT_EQ(resized.height, 3);
    EXPECT_EQ(encodedPixelsOf(resized)[0], 200);
    EXPECT_EQ(encodedPixelsOf(resized)[3], 255);

    // Nothing to encode: what a browser answers for a canvas of no pixels, never a PNG prefix
    // that passes for a picture.
    EXPECT_EQ(encodePngDataURL(nullptr, 2, 2, false, 0, 0), "data:,");
    EXPECT_EQ(encodePngDataURL(kTwoByTwo.data(), 0, 2, false, 0, 0), "data:,");
}

TEST(ImageEncoderTest, PngOutputGrowsPastItsFirstCapacity)
{
    // Noise does not compress: the PNG is larger than the raw 64 x 64 x 4 = 16,384 bytes the
    // output buffer starts with.
    Bytes noise(64 * 64 * 4);
    // A fixed seed gives the same noise on each run, so the PNG's size does not vary between runs.
    std::mt19937 random(7);
    for (std::uint8_t& byte : noise)
        byte = static_cast<std::uint8_t>(random());
    ByteBuffer png = encodePng(false, noise.data(), 64, 64);
    // Guards the test itself: if the PNG were no larger than the raw pixels, the buffer would not
    // have had to grow. The full comparison below then shows that no bytes were lost while
    // growing.
    ASSERT_GT(png.size(), noise.size());
    DecodedImage image = decodeImage(png.data(), png.size(), GL_UNSIGNED_BYTE, 4, false, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(encodedPixelsOf(image), noise);
}

TEST(ImageEncoderTest, JpegQualityTable)
{
    // The fraction is dropped, so 50.7 gives 50. 0, 0.5 and NaN give the default of 90, while -5
    // is raised to 1 and 150 lowered to 100. NaN needs care because converting it to an integer is
    // undefined in C++.
    struct Case {
        double requested;
        std::int32_t used;
    } cases[] = {{0, 90}, {0.5, 90}, {150, 100}, {100, 100}, {1, 1}, {2, 2}, {50.7, 50}, {-5, 1}, {NAN, 90}};
    for (const Case& c : cases)
        EXPECT_EQ(jpegQuality(c.requested), c.used) << c.requested;
}

TEST(ImageEncoderTest, SavedFilesDecodeAndBadArgumentsLeaveNoFile)
{
    TempContainer container;
    std::string dir = container.path() + "/";

    Bytes rgb;
    for (int i = 0; i < 8 * 8; ++i)
        rgb.insert(rgb.end(), {30, 160, 90});
    // A destination of 0 x 0 means the source size, 8 x 8 here; b.jpg shrinks the two sides by
    // different amounts.
    struct Case {
        const char* name;
        bool asJpeg;
        std::int32_t components;
        std::int32_t destWidth;
        std::int32_t destHeight;
    } cases[] = {
        {"a.jpg", true, 3, 8, 8},
        {"b.jpg", true, 3, 4, 2},
        {"c.png", false, 3, 8, 8},
        {"d.png", false, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + c.name;
        ASSERT_TRUE(
            savePixelsToFile(path, rgb.data(), 8, 8, false, c.destWidth, c.destHeight, c.components, 0, c.asJpeg));
        DecodedImage image = decodeImageFile(path, GL_UNSIGNED_BYTE, 3, false, false);
        ASSERT_TRUE(image);
        EXPECT_EQ(image.width, c.destWidth > 0 ? c.destWidth : 8);
        EXPECT_EQ(image.height, c.destHeight > 0 ? c.destHeight : 8);
        // The picture is one flat colour, so resizing cannot change it and the first pixel's green
        // stands for the rest.
        EXPECT_NEAR(image.pixels.data()[1], 160, c.asJpeg ? 3 : 0);
    }

    // RGBA in a JPEG loses its alpha, not its colour; flipY writes bottom-up.
    Bytes twoRows = {255, 0, 0, 0, 0, 0, 255, 255};
    ASSERT_TRUE(savePixelsToFile(dir + "e.png", twoRows.data(), 1, 2, true, 1, 2, 4, 0, false));
    DecodedImage flipped = decodeImageFile(dir + "e.png", GL_UNSIGNED_BYTE, 4, false, false);
    ASSERT_TRUE(flipped);
    EXPECT_EQ(encodedPixelsOf(flipped), (Bytes {0, 0, 255, 255, 255, 0, 0, 0}));

    // Each row spoils one argument of an otherwise good call: no pixels, no width, or a channel
    // count of 5 or 0. Five channels would need 8 * 8 * 5 = 320 bytes and rgb holds 192, so the
    // refusal has to come before the pixels are read.
    struct Refused {
        const char* name;
        const std::uint8_t* pixels;
        std::int32_t width;
        std::int32_t components;
    } refused[] = {
        {"no-pixels.jpg", nullptr, 8, 3},
        {"no-width.jpg", rgb.data(), 0, 3},
        {"five.jpg", rgb.data(), 8, 5},
        {"zero.png", rgb.data(), 8, 0},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(savePixelsToFile(dir + c.name, c.pixels, c.width, 8, false, 8, 8, c.components, 90, true));
        // Returning false is not enough: a refused save must not leave an empty or partial file
        // either.
        EXPECT_FALSE(std::filesystem::exists(dir + c.name));
    }
    // The arguments are good but the parent directory does not exist, and saving does not create
    // it.
    EXPECT_FALSE(savePixelsToFile(dir + "missing/dir.png", rgb.data(), 8, 8, false, 8, 8, 3, 0, false));
}

TEST(ImageEncoderTest, SplitDataUrlTable)
{
    // The payload is what follows the base64 marker, whatever parameters stand before it. A plain
    // name with a query keeps the part before the question mark, and a data URL without base64
    // gives nothing.
    struct Case {
        const char* url;
        const char* payload;
    } cases[] = {
        {"data:image/png;base64,iVBO", "iVBO"},
        {"data:image/jpeg;base64,/9j/4A==", "/9j/4A=="},
        {"data:image/svg+xml;charset=utf-8;base64,PHN2Zz4=", "PHN2Zz4="},
        {"x.png?v=2", "x.png"},
        {"abc", ""},
        {"data:image/png,rawbytes", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitDataURL(c.url), c.payload) << c.url;
}

TEST(ImageEncoderTest, OnlyPicturesReachThePhotoAlbum)
{
    TempContainer container;
    std::string album = photosAlbumDirectory();
    // The error code keeps a missing album directory from throwing: the loop ends at once and the
    // count is 0.
    auto photos = [&album] {
        std::error_code error;
        std::size_t count = 0;
        for (auto it = std::filesystem::directory_iterator(album, error);
             !error && it != std::filesystem::directory_iterator(); ++it)
            ++count;
        return count;
    };
    std::string png = encodePngDataURL(kTwoByTwo.data(), 2, 2, false, 0, 0);
    // A PNG signature alone is no picture.
    std::string signatureOnly = "data:image/png;base64," + base64Encode("\x89PNG\r\n\x1a\n\0\0\0\0", 12);
    // Three ways to be no picture: another media type, a signature with no image behind it, and an
    // empty payload. The signature is encoded with an explicit length of 12 because it ends in
    // zero bytes, which a C string would lose.
    EXPECT_FALSE(saveDataURLToPhotoAlbum("shot", "data:text/plain;base64,aGVsbG8="));
    EXPECT_FALSE(saveDataURLToPhotoAlbum("shot", signatureOnly));
    EXPECT_FALSE(saveDataURLToPhotoAlbum("shot", "data:image/png;base64,"));
    // The refusals must write nothing; the exact counts here and below rely on the album starting
    // empty.
    EXPECT_EQ(photos(), 0u);
    EXPECT_TRUE(saveDataURLToPhotoAlbum("shot", png));
    EXPECT_EQ(photos(), 1u);
}

} // namespace
} // namespace ostrel::test
