/*
 * Computes how many bytes a pixel rectangle takes under GL row alignment, and keeps rectangles
 * within a surface or texture level. The arithmetic helpers hold no state and make no GL calls.
 * readPixelsClipped builds on them: it clips the request, reads directly when nothing was cut off,
 * and otherwise zeroes the destination, reads the existing part into a temporary buffer and copies
 * it row by row to its place.
 */
#include "runtime/graphics/gl/PixelRectangle.h"

#include "runtime/graphics/gl/GlStateShadow.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ostrel {

std::int64_t pixelRowStride(std::int64_t width, std::int64_t bytesPerPixel, std::int32_t alignment)
{
    // An alignment of zero or less counts as 1, which also keeps the division below from dividing
    // by zero.
    std::int64_t a = alignment > 0 ? alignment : 1;
    // Rounds up to a multiple of a: 3 pixels of 3 bytes at alignment 4 give (9 + 3) / 4 * 4 = 12.
    return (width * bytesPerPixel + a - 1) / a * a;
}

std::int64_t pixelRectangleBytes(std::int64_t width, std::int64_t height, std::int64_t bytesPerPixel,
                                 std::int32_t alignment)
{
    // Without this, height 0 would give a negative size, which turns huge once cast to size_t.
    if (width <= 0 || height <= 0)
        return 0;
    return (height - 1) * pixelRowStride(width, bytesPerPixel, alignment) + width * bytesPerPixel;
}

GLRect clipPixelRectangle(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                          std::int64_t surfaceWidth, std::int64_t surfaceHeight)
{
    std::int64_t left = std::max<std::int64_t>(x, 0);
    std::int64_t top = std::max<std::int64_t>(y, 0);
    // A negative size counts as 0. With x = -2, width 5 and a surface 10 wide, left is 0 and right
    // is 3, so 3 columns remain.
    std::int64_t right = std::min(x + std::max<std::int64_t>(width, 0), surfaceWidth);
    std::int64_t bottom = std::min(y + std::max<std::int64_t>(height, 0), surfaceHeight);
    if (right <= left || bottom <= top)
        return {0, 0, 0, 0};
    // Inside the surface, so each value fits GL's 32 bits.
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right - left),
            static_cast<std::int32_t>(bottom - top)};
}

bool pixelRectangleInside(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                          std::int64_t levelWidth, std::int64_t levelHeight)
{
    return x >= 0 && y >= 0 && width >= 0 && height >= 0 && x + width <= levelWidth && y + height <= levelHeight;
}

void readPixelsClipped(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                       std::int64_t framebufferWidth, std::int64_t framebufferHeight, GLenum format, GLenum type,
                       std::int64_t bytesPerPixel, std::int32_t packAlignment, void* destination)
{
    GLRect inside = clipPixelRectangle(x, y, width, height, framebufferWidth, framebufferHeight);
    if (inside.width == width && inside.height == height) {
        GlStateShadow::readPixels(inside.x, inside.y, inside.width, inside.height, format, type, destination);
        return;
    }
    auto* to = static_cast<std::uint8_t*>(destination);
    std::memset(to, 0, static_cast<std::size_t>(pixelRectangleBytes(width, height, bytesPerPixel, packAlignment)));
    if (inside.width <= 0 || inside.height <= 0)
        return;
    // GLES2 has no pack offsets: read the part that exists, then place its rows.
    std::vector<std::uint8_t> part(
        static_cast<std::size_t>(pixelRectangleBytes(inside.width, inside.height, bytesPerPixel, packAlignment)));
    // GL packs these rows by its current pack alignment, so packAlignment must equal that state or
    // fromStride misses the row starts.
    GlStateShadow::readPixels(inside.x, inside.y, inside.width, inside.height, format, type, part.data());
    std::int64_t fromStride = pixelRowStride(inside.width, bytesPerPixel, packAlignment);
    std::int64_t toStride = pixelRowStride(width, bytesPerPixel, packAlignment);
    std::int64_t rowBytes = inside.width * bytesPerPixel;
    for (std::int64_t row = 0; row < inside.height; ++row) {
        // Offset of the row within the full rectangle: for x = -2 and y = -1, the first row read
        // lands in row 1, two pixels in.
        std::int64_t at = (inside.y - y + row) * toStride + (inside.x - x) * bytesPerPixel;
        std::memcpy(to + at, part.data() + row * fromStride, static_cast<std::size_t>(rowBytes));
    }
}

} // namespace ostrel
