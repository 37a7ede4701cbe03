#pragma once

// Image headers and decoding to pixels. PNG goes through libpng and JPEG
// (CMYK and YCCK turned into RGB here) through libjpeg-turbo, every other
// format through stb_image; GIF gives its first frame. The bytes come from files and the network: a header is checked
// against the size limits before any pixel memory is taken, and a corrupt or
// truncated file gives no pixels. Any thread.

#include "runtime/core/ByteBuffer.h"
#include "runtime/graphics/gl/GraphicsMemory.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ostrel {

// No side above this many pixels, and no picture above this many RGBA bytes, is decoded.
constexpr std::int32_t kMaxImageSide = 16384;
constexpr std::uint64_t kMaxImageBytes = 256ull * 1024 * 1024;

struct ImageHeader {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Channels the file holds, 1 to 4 (a PNG with tRNS counts its alpha).
    std::int32_t components = 0;
};

// Pixels with `components` 8-bit channels per pixel, or 16-bit packed ones after a conversion.
struct DecodedImage {
    ByteBuffer pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The pixels' bytes held against the graphics memory budget until the result goes.
    GraphicsMemoryLease memory;

    explicit operator bool() const { return !pixels.empty(); }
};

// Reads the header only. False, with the reason in `reason`, for what is no image, a side of
// 0, or a size beyond the limits.
bool readImageHeader(const std::uint8_t* bytes, std::size_t size, ImageHeader* header, std::string* reason);
// True when a picture of that size may be decoded.
bool imageSizeAllowed(std::int64_t width, std::int64_t height);

// Decodes to `components` channels (1 to 4); with premultiply (4 channels only) each colour
// channel becomes (C x (A + 1)) >> 8; flipY puts the last row first; a glType other than
// UNSIGNED_BYTE packs the result with convertPixels. Empty on any failure, with a log line.
DecodedImage decodeImage(const std::uint8_t* bytes, std::size_t size, std::uint32_t glType, std::int32_t components,
                         bool premultiply, bool flipY);
// The same from a file: an absolute path is read from disk, a relative one from the mounted
// packages or the bundle.
DecodedImage decodeImageFile(const std::string& path, std::uint32_t glType, std::int32_t components, bool premultiply,
                             bool flipY);
// The whole file for decoding, as decodeImageFile reads it; empty with the reason when it
// cannot be read.
ByteBuffer readImageFile(const std::string& path, std::string* reason);

// 16-bit packed pixels (UNSIGNED_SHORT_4_4_4_4 and _5_5_5_1 from 4 channels, _5_6_5 from 3),
// truncating; empty for a wrong channel count (logged) or another type.
ByteBuffer convertPixels(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t components,
                         std::uint32_t glType);
// In place, 4 channels; rows padded to `alignment` bytes.
void premultiplyAlpha(std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t alignment);
// In place, tightly packed 4-channel pixels: colour divided by alpha, rounded (what a browser
// hands out of a premultiplied surface); transparent and opaque pixels are left alone.
void unpremultiplyAlpha(std::uint8_t* pixels, std::size_t pixelCount);
void flipRowsVertically(std::uint8_t* pixels, std::size_t rowBytes, std::int32_t rows);
// Channels per GL format (ALPHA 1, RGB 3, RGBA 4, LUMINANCE 1, LUMINANCE_ALPHA 2); 0, logged,
// for any other.
std::int32_t componentsForGLFormat(std::uint32_t format);
// The same without the log line, for callers that report a bad format their own way.
std::int32_t channelsOfGLFormat(std::uint32_t format);

} // namespace ostrel
