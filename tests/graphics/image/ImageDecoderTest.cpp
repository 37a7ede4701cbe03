// Decoding: the pixel tables (premultiply, 16-bit packings, channels per
// format), each fixture format to known pixels, and files cut short or with
// oversized headers failing without pixels.

#include "runtime/graphics/image/ImageDecoder.h"
#include "runtime/core/FileUtils.h"
#include "tests/graphics/image/ImageFixtures.h"
#include "tests/support/TempContainer.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>

namespace ostrel::test {
namespace {

// Checks image decoding from file bytes to pixels, with small PNG, JPEG and GIF pictures built in
// memory. A builder describes a picture, makePng, makeJpeg or makeGif turns it into file bytes,
// decode() hands those to decodeImage, and pixelsOf copies the result into a Bytes so a whole
// picture compares in one EXPECT_EQ. Several tests share the builders, so changing a fixture's
// bytes also changes what other tests expect. A failed decode is a DecodedImage that tests false,
// so success is asserted before pixels are read.
Bytes pixelsOf(const DecodedImage& image)
{
    return Bytes(image.pixels.data(), image.pixels.data() + image.pixels.size());
}

// The defaults ask for plain 8-bit RGBA, neither premultiplied nor flipped, so a test names just
// the option it is about. Note that the GL type comes last here but third in decodeImage.
DecodedImage decode(const Bytes& bytes, std::int32_t components = 4, bool premultiply = false, bool flipY = false,
                    std::uint32_t glType = GL_UNSIGNED_BYTE)
{
    return decodeImage(bytes.data(), bytes.size(), glType, components, premultiply, flipY);
}

// Four pixels with alphas 255, 128, 0 and 40. The third is blue at alpha 0: its 255 survives a
// plain decode and becomes 0 when premultiplied, which tells the two apart.
PngLayout rgbaPng()
{
    PngLayout layout;
    layout.width = 2;
    layout.height = 2;
    layout.rows = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40};
    return layout;
}

// Three palette entries but two transparency entries, so index 2 tests what happens past the end
// of the shorter table.
PngLayout palettePng()
{
    PngLayout layout;
    layout.width = 3;
    layout.height = 1;
    layout.colorType = PNG_COLOR_TYPE_PALETTE;
    layout.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    layout.transparency = {255, 0};
    layout.rows = {0, 1, 2};
    return layout;
}

// Samples are stored high byte first: the first row is 0x1234, 0xABCD, 0xFFFF and the second
// 0x00FF, 0x8000, 0x7FFF. 0x00FF separates keeping the high byte, which gives 0, from rounding,
// which would give 1.
PngLayout sixteenBitPng()
{
    PngLayout layout;
    layout.width = 1;
    layout.height = 2;
    layout.bitDepth = 16;
    layout.colorType = PNG_COLOR_TYPE_RGB;
    layout.rows = {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF, 0x00, 0xFF, 0x80, 0x00, 0x7F, 0xFF};
    return layout;
}

// Four pixels share one byte: 0x1B is 00 01 10 11 in binary. A 2-bit value scales to 8 bits by 255
// / 3 = 85, which is where the expected 0, 85, 170 and 255 come from.
PngLayout twoBitGreyPng()
{
    PngLayout layout;
    layout.width = 4;
    layout.height = 1;
    layout.bitDepth = 2;
    layout.colorType = PNG_COLOR_TYPE_GRAY;
    // Values 0, 1, 2, 3 packed high bits first.
    layout.rows = {0x1B};
    return layout;
}

// 16 x 16: the left half red, the right half blue, in whole 8 x 8 blocks so the colours stay
// near exact at quality 100.
Bytes splitJpeg()
{
    Bytes pixels;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            bool left = x < 8;
            pixels.insert(pixels.end(),
                          {static_cast<std::uint8_t>(left ? 255 : 0), 0, static_cast<std::uint8_t>(left ? 0 : 255)});
        }
    }
    return makeJpeg(pixels, 16, 16, 3, 100);
}

TEST(ImageDecoderTest, PixelTables)
{
    // The expected colours are c * (A + 1) / 256 rounded down: 255 at alpha 128 is 255 * 129 / 256
    // = 128. Alpha 255 multiplies by 256 / 256 and leaves the colour exact, and alpha 0 gives 0
    // for any 8-bit colour.
    struct Premultiply {
        std::uint8_t in[4];
        std::uint8_t out[4];
    } premultiplied[] = {
        {{255, 128, 0, 128}, {128, 64, 0, 128}},
        {{10, 20, 30, 255}, {10, 20, 30, 255}},
        {{200, 100, 50, 0}, {0, 0, 0, 0}},
        {{255, 255, 255, 1}, {1, 1, 1, 1}},
    };
    for (const Premultiply& c : premultiplied) {
        std::uint8_t pixel[4];
        // premultiplyAlpha works in place, so it gets a copy and the table's input stays intact
        // for the failure message.
        std::memcpy(pixel, c.in, 4);
        premultiplyAlpha(pixel, 1, 1, 1);
        EXPECT_EQ(Bytes(pixel, pixel + 4), Bytes(c.out, c.out + 4)) << int(c.in[0]) << "," << int(c.in[3]);
    }

    // Packing keeps the high bits of each channel. For 5_6_5, 0x08 >> 3 = 1, 0x04 >> 2 = 1 and
    // 0x0F >> 3 = 1 land at bits 11, 5 and 0, giving 0x0821. The one alpha bit of 5_5_5_1 is set
    // for any of the nonzero alphas here, 1 as well as 200, so it is not the top bit of alpha.
    struct Packing {
        std::uint32_t type;
        std::int32_t components;
        Bytes pixel;
        std::uint16_t packed;
    } packings[] = {
        {GL_UNSIGNED_SHORT_4_4_4_4, 4, {0x12, 0x34, 0x56, 0x78}, 0x1357},
        {GL_UNSIGNED_SHORT_5_5_5_1, 4, {255, 255, 255, 0}, 0xFFFE},
        {GL_UNSIGNED_SHORT_5_5_5_1, 4, {255, 255, 255, 1}, 0xFFFF},
        {GL_UNSIGNED_SHORT_5_5_5_1, 4, {0x08, 0x10, 0x07, 200}, 0x0881},
        {GL_UNSIGNED_SHORT_5_6_5, 3, {255, 255, 255}, 0xFFFF},
        {GL_UNSIGNED_SHORT_5_6_5, 3, {0x08, 0x04, 0x0F}, 0x0821},
    };
    for (const Packing& c : packings) {
        ByteBuffer packed = convertPixels(c.pixel.data(), 1, 1, c.components, c.type);
        ASSERT_EQ(packed.size(), 2u);
        std::uint16_t value;
        // The two bytes are read back as a native 16-bit value, the way GL reads packed types, so
        // the expected numbers do not depend on byte order.
        std::memcpy(&value, packed.data(), 2);
        EXPECT_EQ(value, c.packed) << std::hex << c.type;
    }
    Bytes rgb = {1, 2, 3};
    // A packed type fits one channel count: 4_4_4_4 refuses three channels and 5_6_5 refuses four.
    // A mismatch, or a type with no conversion such as GL_FLOAT, gives an empty buffer.
    EXPECT_TRUE(convertPixels(rgb.data(), 1, 1, 3, GL_UNSIGNED_SHORT_4_4_4_4).empty());
    EXPECT_TRUE(convertPixels(rgb.data(), 1, 1, 4, GL_UNSIGNED_SHORT_5_6_5).empty());
    EXPECT_TRUE(convertPixels(rgb.data(), 1, 1, 3, GL_FLOAT).empty());

    // 0 is the answer for a format that decoded pictures cannot fill, here depth.
    struct Format {
        std::uint32_t format;
        std::int32_t components;
    } formats[] = {{GL_ALPHA, 1},          {GL_RGB, 3}, {GL_RGBA, 4}, {GL_LUMINANCE, 1}, {GL_LUMINANCE_ALPHA, 2},
                   {GL_DEPTH_COMPONENT, 0}};
    for (const Format& c : formats)
        EXPECT_EQ(componentsForGLFormat(c.format), c.components) << std::hex << c.format;
}

TEST(ImageDecoderTest, FlipSwapsRowsInPlace)
{
    // Three rows of two bytes: with an odd row count the middle row has no partner and must stay
    // where it is.
    Bytes rows = {1, 1, 2, 2, 3, 3};
    flipRowsVertically(rows.data(), 2, 3);
    EXPECT_EQ(rows, (Bytes {3, 3, 2, 2, 1, 1}));
}

TEST(ImageDecoderTest, PngFixturesDecodeToKnownPixels)
{
    // headerComponents is what the file itself holds and components is what the decode is asked
    // for; they differ in the rows that add or drop channels. Dropping alpha leaves the colours
    // alone: the RGB row still has 0, 0, 255 for the pixel whose alpha was 0.
    struct Case {
        const char* name;
        PngLayout layout;
        std::int32_t headerComponents;
        std::int32_t components;
        Bytes pixels;
    } cases[] = {
        {"RGBA", rgbaPng(), 4, 4, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40}},
        {"RGBA as RGB", rgbaPng(), 4, 3, {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30}},
        // Index 0 opaque, 1 transparent, 2 beyond the tRNS entries and so opaque.
        {"palette with tRNS", palettePng(), 4, 4, {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255}},
        {"16-bit RGB", sixteenBitPng(), 3, 4, {0x12, 0xAB, 0xFF, 255, 0x00, 0x80, 0x7F, 255}},
        {"2-bit grey", twoBitGreyPng(), 1, 4, {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
        {"2-bit grey as grey", twoBitGreyPng(), 1, 1, {0, 85, 170, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes png = makePng(c.layout);
        ImageHeader header;
        // The header is read on its own first, so a wrong size or channel count is reported apart
        // from wrong pixels.
        ASSERT_TRUE(readImageHeader(png.data(), png.size(), &header, nullptr));
        EXPECT_EQ(header.width, static_cast<std::int32_t>(c.layout.width));
        EXPECT_EQ(header.height, static_cast<std::int32_t>(c.layout.height));
        EXPECT_EQ(header.components, c.headerComponents);
        DecodedImage image = decode(png, c.components);
        ASSERT_TRUE(image);
        EXPECT_EQ(image.width, static_cast<std::int32_t>(c.layout.width));
        EXPECT_EQ(pixelsOf(image), c.pixels);
    }
}

TEST(ImageDecoderTest, PremultiplyFlipAndPackingApplyToTheDecodedPixels)
{
    Bytes png = makePng(rgbaPng());
    // Premultiply and flip are both on. The last source pixel, 10, 20, 30 at alpha 40, scales by
    // 41 / 256 to 1, 3, 4 and ends up in the top row.
    DecodedImage image = decode(png, 4, true, true);
    ASSERT_TRUE(image);
    // Bottom row first, each colour scaled by (A + 1) / 256.
    EXPECT_EQ(pixelsOf(image), (Bytes {0, 0, 0, 0, 1, 3, 4, 40, 255, 0, 0, 255, 0, 128, 0, 128}));

    DecodedImage packed = decode(png, 4, false, false, GL_UNSIGNED_SHORT_4_4_4_4);
    // Four pixels at two bytes each. The first is opaque red, so its red and alpha nibbles are F
    // and the middle two are 0.
    ASSERT_EQ(packed.pixels.size(), 8u);
    std::uint16_t first;
    std::memcpy(&first, packed.pixels.data(), 2);
    EXPECT_EQ(first, 0xF00F);
    // The file is good, but 5_6_5 cannot hold four channels, so the failed packing fails the whole
    // decode.
    EXPECT_FALSE(decode(png, 4, false, false, GL_UNSIGNED_SHORT_5_6_5));
}

TEST(ImageDecoderTest, JpegAndGifFixturesDecodeToKnownPixels)
{
    Bytes jpeg = splitJpeg();
    ImageHeader header;
    ASSERT_TRUE(readImageHeader(jpeg.data(), jpeg.size(), &header, nullptr));
    EXPECT_EQ(header.components, 3);
    for (std::int32_t components : {4, 3}) {
        DecodedImage image = decode(jpeg, components, false, false);
        ASSERT_TRUE(image);
        ASSERT_EQ(image.width, 16);
        ASSERT_EQ(image.height, 16);
        // Finds one channel of a pixel in tightly packed rows 16 pixels wide: with three
        // components, at(13, 7, 2) is byte (7 * 16 + 13) * 3 + 2 = 377.
        auto at = [&](int x, int y, int channel) {
            return int(image.pixels.data()[(y * 16 + x) * components + channel]);
        };
        // Columns 2 and 13 lie well inside the red and blue halves, away from the edge at column
        // 8. JPEG is lossy, so colours get a tolerance of 4; alpha is filled in by the decoder and
        // must be exact.
        for (int y : {0, 7, 15}) {
            EXPECT_NEAR(at(2, y, 0), 255, 4);
            EXPECT_NEAR(at(2, y, 2), 0, 4);
            EXPECT_NEAR(at(13, y, 0), 0, 4);
            EXPECT_NEAR(at(13, y, 2), 255, 4);
            if (components == 4) {
                EXPECT_EQ(at(13, y, 3), 255);
            }
        }
    }
    // A one-channel 8 x 8 picture: grey is repeated into the colour channels and alpha becomes
    // 255.
    Bytes grey(64, 77);
    DecodedImage greyAsRgba = decode(makeJpeg(grey, 8, 8, 1, 100), 4);
    ASSERT_TRUE(greyAsRgba);
    EXPECT_NEAR(greyAsRgba.pixels.data()[0], 77, 1);
    EXPECT_NEAR(greyAsRgba.pixels.data()[2], 77, 1);
    EXPECT_EQ(greyAsRgba.pixels.data()[3], 255);

    Bytes gif = makeGif();
    DecodedImage image = decode(gif, 4);
    ASSERT_TRUE(image);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    Bytes pixels = pixelsOf(image);
    // The first three pixels are compared whole. For the fourth just the alpha is checked, since
    // the colour under a transparent pixel does not matter here.
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 12), (Bytes {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}));
    EXPECT_EQ(pixels[15], 0) << "index 3 is transparent";
}

// Every JPEG goes to libjpeg-turbo or to nothing. Behind fill bytes, which stb_image would skip
// (its JPEG decoder asserts on damaged data and ends the process), it is no picture. CMYK and
// YCCK files decode as ink times black, in every channel count.
TEST(ImageDecoderTest, JpegsDecodeOnlyThroughLibjpeg)
{
    Bytes rgb = splitJpeg();
    Bytes behindFill = {0xFF, 0xFF};
    // The picture behind the two extra bytes is the one that decodes in the JPEG test above, so
    // the refusal can come from nothing but those bytes.
    behindFill.insert(behindFill.end(), rgb.begin(), rgb.end());
    EXPECT_FALSE(decode(behindFill));

    Bytes ink;
    for (int i = 0; i < 8 * 8; ++i)
        ink.insert(ink.end(), {200, 100, 50, 128});
    // The same ink is stored in two ways, and both must decode to the same colours.
    for (J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
        SCOPED_TRACE(stored == JCS_CMYK ? "CMYK" : "YCCK");
        Bytes jpeg = makeJpeg(ink, 8, 8, 4, 100, stored);
        for (std::int32_t components : {4, 3, 2, 1}) {
            DecodedImage image = decode(jpeg, components);
            ASSERT_TRUE(image) << components;
            ASSERT_EQ(image.width, 8);
            // Samples pixel (5, 3). Its expected red is 200 * 128 / 255, about 100; green and blue
            // follow as 50 and 25.
            const std::uint8_t* p = image.pixels.data() + (3 * 8 + 5) * components;
            if (components >= 3) {
                EXPECT_NEAR(p[0], 100, 3);
                EXPECT_NEAR(p[1], 50, 3);
                EXPECT_NEAR(p[2], 25, 3);
            } else {
                // One and two channels hold luma. The weights 77, 150 and 29 add up to 256, so the
                // shift by 8 divides by their sum: 15925 >> 8 = 62.
                EXPECT_NEAR(p[0], (100 * 77 + 50 * 150 + 25 * 29) >> 8, 3);
            }
            // With four or two channels the last one is alpha, and ink has none, so it must be
            // opaque.
            if (components == 4 || components == 2) {
                EXPECT_EQ(p[components - 1], 255);
            }
        }
    }
}

TEST(ImageDecoderTest, FilesCutShortGiveNoPixels)
{
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"RGBA PNG", makePng(rgbaPng())},
        {"palette PNG", makePng(palettePng())},
        {"16-bit PNG", makePng(sixteenBitPng())},
        {"2-bit PNG", makePng(twoBitGreyPng())},
        {"JPEG", splitJpeg()},
        {"GIF", makeGif()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole file must decode first; otherwise the refusals below would prove nothing.
        ASSERT_TRUE(decode(c.bytes));
        // Tries each length from empty to one byte short, so even a file missing just its end
        // marker must fail instead of giving a partly filled picture.
        for (std::size_t length = 0; length < c.bytes.size(); ++length) {
            Bytes cut(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_FALSE(decode(cut)) << "cut to " << length << " of " << c.bytes.size();
        }
    }
}

TEST(ImageDecoderTest, OversizedHeadersAreRefusedBeforeAnyPixelMemory)
{
    // A real IHDR of 20,000 x 20,000 RGBA followed by one small IDAT: 1.6 GB if believed.
    PngLayout small = rgbaPng();
    Bytes png = makePng(small);
    auto setBigEndian = [&png](std::size_t at, std::uint32_t value) {
        png[at] = static_cast<std::uint8_t>(value >> 24);
        png[at + 1] = static_cast<std::uint8_t>(value >> 16);
        png[at + 2] = static_cast<std::uint8_t>(value >> 8);
        png[at + 3] = static_cast<std::uint8_t>(value);
    };
    // In a PNG the 8-byte signature and the chunk's length and type come before the IHDR data,
    // which puts width at byte 16 and height at byte 20.
    setBigEndian(16, 20000);
    setBigEndian(20, 20000);
    // The IHDR checksum covers the 4 type bytes and 13 data bytes from offset 12 and is stored at
    // 29. Without a new one the file could be refused as damaged, and the size limit would go
    // untested.
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17));
    setBigEndian(29, crc);

    Bytes gif = makeGif(20000, 20000);
    // Within each side but over the byte limit: 16,384 x 8,192 x 4 is 512 MiB.
    Bytes wideGif = makeGif(16384, 8192);
    for (const Bytes* bytes : {&png, &gif, &wideGif}) {
        std::string reason;
        EXPECT_FALSE(readImageHeader(bytes->data(), bytes->size(), nullptr, &reason));
        // The reason is checked as well, because a file refused for another fault would also
        // return false.
        EXPECT_EQ(reason, "image too large");
        EXPECT_FALSE(decode(*bytes));
    }
    // 16,384 x 4,096 x 4 is 256 MiB and passes. The next two fail on a side instead: one pixel too
    // wide, and zero.
    EXPECT_TRUE(imageSizeAllowed(16384, 4096));
    EXPECT_FALSE(imageSizeAllowed(16385, 1));
    EXPECT_FALSE(imageSizeAllowed(0, 1));
}

TEST(ImageDecoderTest, FilesDecodeFromDiskAndFromNames)
{
    TempContainer container;
    std::string path = container.path() + "/picture.png";
    Bytes png = makePng(palettePng());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read back.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    DecodedImage image = decodeImageFile(path, GL_UNSIGNED_BYTE, 4, false, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image.width, 3);
    EXPECT_FALSE(decodeImageFile(container.path() + "/missing.png", GL_UNSIGNED_BYTE, 4, false, false));
    std::string reason;
    // A file that cannot be opened gives empty bytes and sets the reason, which is how a caller
    // tells why there is nothing.
    EXPECT_TRUE(readImageFile(container.path() + "/missing.png", &reason).empty());
    EXPECT_EQ(reason, "can't fopen");
}

} // namespace
} // namespace ostrel::test
