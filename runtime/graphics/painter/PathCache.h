#pragma once

// The flattened geometry of the vector painter: the point lists that path
// commands flatten into, the paths over them, and the vertex scratch area that
// every fill, stroke or clip build rewrites. All in device space.

#include "runtime/graphics/painter/PainterArray.h"

#include <array>
#include <cstdint>

namespace ostrel {

struct PainterVertex {
    float x = 0;
    float y = 0;
    float u = 0;
    float v = 0;
};
static_assert(sizeof(PainterVertex) == 16);

enum PathPointFlags : std::uint8_t {
    PointCorner = 1,
    PointLeft = 2,       // the path turns left here
    PointBevel = 4,      // the join is cut (bevel or round)
    PointInnerBevel = 8, // the inner side of the join would overlap its segments
};

struct PathPoint {
    float x = 0;
    float y = 0;
    float dx = 0; // unit direction to the next point
    float dy = 0;
    float length = 0; // distance to the next point
    float dmx = 0;    // extrusion vector of the join
    float dmy = 0;
    std::uint8_t flags = 0;
};

struct PainterPath {
    std::int32_t first = 0; // index of the first point in the cache
    std::int32_t count = 0;
    std::uint8_t closed = 0;
    std::int32_t bevelCount = 0;
    PainterVertex* fill = nullptr; // into the cache's vertices, valid until the next build
    std::int32_t fillCount = 0;
    PainterVertex* stroke = nullptr; // a stroke strip, or a fill's fringe strip
    PainterVertex* clip = nullptr;
    std::int32_t clipCount = 0;
    std::int32_t strokeCount = 0;
    std::int32_t winding = 1; // always solid
    std::int32_t convex = 0;
};

struct PathCache {
    static constexpr std::size_t initialPoints = 128;
    static constexpr std::size_t initialPaths = 16;
    static constexpr std::size_t initialVertices = 256;

    PainterArray<PathPoint> points;
    PainterArray<PainterPath> paths;
    PainterArray<PainterVertex> vertices;     // only the capacity matters: a scratch area
    std::array<float, 4> bounds {0, 0, 0, 0}; // min x, min y, max x, max y

    // Paths already oriented by a flatten (all but new ones), and what that did to
    // the last of them, so that commands extending it later continue the points
    // as they were given.
    std::size_t orientedPaths = 0;
    bool lastPathReversed = false;
    bool lastPathDroppedClosing = false;
    bool lastPathClosedByPass = false;

    bool allocate();
    void clear();
};

} // namespace ostrel
