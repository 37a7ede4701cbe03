#pragma once

// Pixels to PNG (libpng) and JPEG (libjpeg-turbo): PNG bytes in memory, PNG
// data URLs for toDataURL, and image files. Pixels are resized first
// (stb_image_resize) when the destination size differs. A failed encode is
// never reported as success. Any thread.

#include "runtime/core/ByteBuffer.h"

#include <cstdint>
#include <string>

namespace ostrel {

// PNG of 8-bit RGBA rows (top row first, or the last row first with flipY); empty on failure,
// also when the output buffer cannot grow.
ByteBuffer encodePng(bool flipY, const std::uint8_t* rgba, std::int32_t width, std::int32_t height);
// The same with `components` channels per pixel: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA.
ByteBuffer encodePngComponents(bool flipY, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                               std::int32_t components);

// "data:image/png;base64," and the Base64 of the PNG, resized to the destination first when it
// differs; a destination side of 0 or less is the source's. "data:," (logged) when the pixels
// cannot be encoded.
std::string encodePngDataURL(const std::uint8_t* rgba, std::int32_t width, std::int32_t height, bool flipY,
                             std::int32_t destWidth, std::int32_t destHeight);

// The JPEG quality used for a requested one: truncated, 0 means 90, above 100 is 100, below 2
// is 1.
std::int32_t jpegQuality(double quality);

// Writes a JPEG (asJpeg) or a PNG of the pixels (`components` channels) to `path`, resized to
// the destination first when it differs (a destination side of 0 or less is the source's). The
// arguments are checked before the file is opened; a failed write removes what it left.
bool savePixelsToFile(const std::string& path, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                      bool flipY, std::int32_t destWidth, std::int32_t destHeight, std::int32_t components,
                      double quality, bool asJpeg);

} // namespace ostrel
