#pragma once

// Where a node's picture lies in its bitmap data: the 11 words the script
// sends for a Bitmap or Mesh.

#include <cstdint>

namespace ostrel::nr {

struct TextureRecord {
    float bitmapX = 0;
    float bitmapY = 0;
    float bitmapWidth = 0;
    float bitmapHeight = 0;
    float offsetX = 0;
    float offsetY = 0;
    float textureWidth = 0;
    float textureHeight = 0;
    float sourceWidth = 0;
    float sourceHeight = 0;
    std::int32_t rotated = 0;
};

// One textured quad: the bitmap data it samples, the source rectangle in the
// texture, the target rectangle in node space and the texture's source size.
struct QuadEntry {
    std::int32_t bitmapDataId = 0;
    float sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
    float targetX = 0, targetY = 0, targetWidth = 0, targetHeight = 0;
    float textureSourceWidth = 0, textureSourceHeight = 0;
    bool operator==(const QuadEntry&) const = default;
};

} // namespace ostrel::nr
