#pragma once

// Pixel rectangles that script hands to GL, checked before any GL call. Drivers add an
// offset and a size in 32 bits, so a rectangle near the integer limits wraps inside the
// driver and reads or writes outside its memory; here every sum is taken in 64 bits and
// the rectangle is cut to what really exists, as a browser does.

#include "runtime/graphics/gl/GLContextServices.h"

#include <GLES2/gl2.h>

#include <cstdint>

namespace ostrel {

// Bytes of one row of `width` pixels padded to `alignment` (1, 2, 4 or 8).
std::int64_t pixelRowStride(std::int64_t width, std::int64_t bytesPerPixel, std::int32_t alignment);
// Bytes GL reads or writes for a rectangle: every row padded to the alignment but the last.
std::int64_t pixelRectangleBytes(std::int64_t width, std::int64_t height, std::int64_t bytesPerPixel,
                                 std::int32_t alignment);

// The part of (x, y, width, height) inside a surface of surfaceWidth x surfaceHeight;
// width or height 0 when nothing is inside.
GLRect clipPixelRectangle(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                          std::int64_t surfaceWidth, std::int64_t surfaceHeight);

// Whether a sub-image of width x height at (x, y) lies inside a level of levelWidth x levelHeight.
bool pixelRectangleInside(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                          std::int64_t levelWidth, std::int64_t levelHeight);

// Reads (x, y, width, height) of the bound framebuffer, of framebufferWidth x framebufferHeight,
// into `destination`, laid out as GL packs the whole rectangle at `packAlignment`; the caller
// checked it holds pixelRectangleBytes. Pixels outside the framebuffer read as zero.
void readPixelsClipped(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                       std::int64_t framebufferWidth, std::int64_t framebufferHeight, GLenum format, GLenum type,
                       std::int64_t bytesPerPixel, std::int32_t packAlignment, void* destination);

} // namespace ostrel
