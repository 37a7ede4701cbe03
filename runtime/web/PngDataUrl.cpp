/*
 * Turns RGBA pixels into PNG data URLs and hands image data URLs to the photo album. Encoding
 * settles the target size, checks it against the byte limit, and builds a table of row pointers
 * into either the source or a resized copy; libpng then writes from that table into a byte vector,
 * which is Base64-encoded. The pixels the table points into must stay alive until the writing
 * ends. Each failure to encode is answered with "data:,".
 */
#include "runtime/web/PngDataUrl.h"

#include "runtime/core/Log.h"
#include "runtime/core/PlatformUtils.h"

#include <png.h>

#include <csetjmp>
#include <string_view>
#include <vector>

namespace ostrel {

namespace {

// libpng calls this repeatedly with pieces of the file; the io pointer is the output vector given
// to png_set_write_fn.
void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Given explicitly because a null flush function makes libpng fall back on its own, which treats
// the io pointer as a FILE.
void flushNothing(png_structp)
{
}

// The rows to write, resized when the target differs; empty when the sizes are unusable.
std::vector<std::uint8_t> targetPixels(const std::uint8_t* rgba, std::int32_t width, std::int32_t height, bool bottomUp,
                                       std::int32_t targetWidth, std::int32_t targetHeight)
{
    std::vector<std::uint8_t> pixels;
    std::size_t rowBytes = static_cast<std::size_t>(targetWidth) * 4u;
    pixels.resize(rowBytes * static_cast<std::size_t>(targetHeight));
    for (std::int32_t y = 0; y < targetHeight; ++y) {
        // Scales down with integer division, so the result stays below height: from 4 rows to 2,
        // target rows 0 and 1 read source rows 0 and 2. The 64-bit product cannot overflow for
        // large images.
        std::int64_t sourceY = static_cast<std::int64_t>(y) * height / targetHeight;
        // Flips the row while sampling, so the result is top row first: in the same example, rows
        // 3 and 1 are read.
        if (bottomUp)
            sourceY = height - 1 - sourceY;
        const std::uint8_t* sourceRow = rgba + static_cast<std::size_t>(sourceY) * static_cast<std::size_t>(width) * 4u;
        std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * rowBytes;
        for (std::int32_t x = 0; x < targetWidth; ++x) {
            std::int64_t sourceX = static_cast<std::int64_t>(x) * width / targetWidth;
            const std::uint8_t* pixel = sourceRow + static_cast<std::size_t>(sourceX) * 4u;
            row[x * 4 + 0] = pixel[0];
            row[x * 4 + 1] = pixel[1];
            row[x * 4 + 2] = pixel[2];
            row[x * 4 + 3] = pixel[3];
        }
    }
    return pixels;
}

bool writePng(std::vector<std::uint8_t>& out, std::vector<png_bytep>& rows, std::int32_t width, std::int32_t height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports an error by jumping back here, skipping the rest of the function. The vectors
    // belong to the caller, so the jump bypasses no destructor of this function, and the libpng
    // structures are freed here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    // Eight bits in each of four channels matches the 4-byte pixels the rows point to.
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::string encodePngDataURL(const std::uint8_t* rgba, std::int32_t width, std::int32_t height, bool bottomUp,
                             std::int32_t targetWidth, std::int32_t targetHeight)
{
    // One unusable dimension discards both, so a target of 100 x 0 means the source size and not a
    // scaled one.
    if (targetWidth <= 0 || targetHeight <= 0) {
        targetWidth = width;
        targetHeight = height;
    }
    if (!rgba || width <= 0 || height <= 0)
        return "data:,";
    // Both sizes are positive by now, and even the largest 32-bit pair times 4 fits in 64 bits. An
    // 8192 x 8192 image comes to exactly the limit and is still encoded.
    std::uint64_t targetBytes = static_cast<std::uint64_t>(targetWidth) * static_cast<std::uint64_t>(targetHeight) * 4u;
    if (targetBytes > kMaxPngDataUrlBytes) {
        nativeLog(LogLevel::Error, "encodePngDataURL: %d x %d is too large", targetWidth, targetHeight);
        return "data:,";
    }
    // Same size: the rows point into the source, so no second buffer of the whole image.
    std::vector<std::uint8_t> resized;
    const std::uint8_t* source = rgba;
    std::int32_t sourceWidth = width;
    if (targetWidth != width || targetHeight != height) {
        resized = targetPixels(rgba, width, height, bottomUp, targetWidth, targetHeight);
        source = resized.data();
        sourceWidth = targetWidth;
        // targetPixels has already put the top row first; flipping again below would turn the
        // image upside down.
        bottomUp = false;
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(targetHeight));
    std::size_t rowBytes = static_cast<std::size_t>(sourceWidth) * 4u;
    for (std::int32_t y = 0; y < targetHeight; ++y) {
        std::int32_t sourceY = bottomUp ? targetHeight - 1 - y : y;
        // libpng asks for non-const row pointers but only reads through them when writing.
        rows[y] = const_cast<png_bytep>(source + static_cast<std::size_t>(sourceY) * rowBytes);
    }
    std::vector<std::uint8_t> png;
    if (!writePng(png, rows, targetWidth, targetHeight)) {
        nativeLog(LogLevel::Error, "encodePngDataURL: cannot encode %d x %d", targetWidth, targetHeight);
        return "data:,";
    }
    return "data:image/png;base64," + base64Encode(png.data(), png.size());
}

void saveDataURLToFile(const std::string&, const std::string& dataUrl)
{
    // The marker may stand anywhere in the text, and the comma is searched from there on, so an
    // earlier comma does no harm.
    std::size_t image = dataUrl.find("data:image");
    std::size_t comma = image == std::string::npos ? std::string::npos : dataUrl.find(',', image);
    if (comma == std::string::npos) {
        nativeLog(LogLevel::Error, "saveToFile: not an image data URL");
        return;
    }
    // In "data:image/png;base64,AAAA" the comma is at index 21 and the payload starts at 22. The
    // view avoids copying the payload, and a comma at the very end gives an empty one.
    std::vector<std::uint8_t> bytes = base64Decode(std::string_view(dataUrl).substr(comma + 1));
    saveImageToPhotosAlbum(bytes.data(), bytes.size());
}

} // namespace ostrel
