#pragma once

// The contract between the vector painter and the back end that renders it: a
// call table, copied into the painter at creation, whose first member is the
// back end's own context, passed back as the first argument of every call. The
// painter tessellates; the back end queues what it is given and draws it all at
// flushFrame. Slots the painter never calls may be left null.

#include "runtime/graphics/painter/PaintStyle.h"
#include "runtime/graphics/painter/PainterDrawCommand.h"
#include "runtime/graphics/painter/PathCache.h"

#include <cstdint>
#include <memory>

namespace ostrel {

// Painter flags, as given by whoever builds the back end.
enum PainterFlags : std::int32_t {
    PainterAntialias = 1,
    PainterStencilStrokes = 2,
    PainterDebug = 4,
};

// Back-end texture types and image flags.
enum PainterTextureType : std::int32_t { PainterTextureAlpha = 1, PainterTextureRGBA = 2 };
enum PainterImageFlags : std::int32_t {
    PainterImageGenerateMipmaps = 1,
    PainterImageRepeatX = 2,
    PainterImageRepeatY = 4,
    PainterImageFlipY = 8,
    PainterImagePremultiplied = 16,
    PainterImageNearest = 32,
    PainterImageNoDelete = 0x10000,
};

struct PainterBackend {
    void* user = nullptr;
    std::int32_t edgeAntialias = 0;
    // Non-zero on success; called once when the painter is made.
    int (*create)(void* user) = nullptr;
    // Returns the new image id, 0 on failure.
    int (*createTexture)(void* user, int type, int width, int height, int imageFlags,
                         const std::uint8_t* data) = nullptr;
    int (*deleteTexture)(void* user, int image) = nullptr;
    int (*updateTexture)(void* user, int image, int x, int y, int width, int height,
                         const std::uint8_t* data) = nullptr;
    int (*getTextureSize)(void* user, int image, int* width, int* height) = nullptr;
    void (*setViewport)(void* user, float width, float height, float devicePixelRatio) = nullptr;
    void (*cancelFrame)(void* user) = nullptr;
    // Renders everything queued since setViewport.
    void (*flushFrame)(void* user, int argument) = nullptr;
    // bounds: min x, min y, max x, max y of the paths' points. Each path's fill
    // vertices are a fan, its stroke vertices the antialiasing fringe strip. A path
    // too short to cover anything (fewer than three points; two for a stroke) comes
    // with no vertices at all and draws nothing.
    void (*drawFill)(void* user, const PaintStyle& paint, const BlendState& blend, const Scissor& scissor,
                     float fringeWidth, const float* bounds, const PainterPath* paths, int pathCount) = nullptr;
    void (*drawStroke)(void* user, const PaintStyle& paint, const BlendState& blend, const Scissor& scissor,
                       float fringeWidth, float strokeWidth, const PainterPath* paths, int pathCount) = nullptr;
    // The paths' clip vertices become the clip region until the matching resetClip.
    void (*setClip)(void* user, const BlendState& blend, const PainterPath* paths, int pathCount) = nullptr;
    void (*resetClip)(void* user) = nullptr;
    // The paths, which lie inside the innermost clip in force, take its place: the clip region
    // narrows without a clip more to reset. Optional: without it the painter sets a clip.
    void (*narrowClip)(void* user, const BlendState& blend, const PainterPath* paths, int pathCount) = nullptr;
    void (*drawText)(void* user, std::unique_ptr<PainterTextCommand> command, const BlendState& blend,
                     const PaintStyle& paint, const Scissor& scissor) = nullptr;
    // The back end takes what it keeps from the command (its texture, memory and a kept source).
    void (*drawImage)(void* user, ImageDrawCommand& command, const BlendState& blend, const PaintStyle& paint,
                      const Scissor& scissor) = nullptr;
    void (*drawTriangles)(void* user, const PaintStyle& paint, const BlendState& blend, const Scissor& scissor,
                          const PainterVertex* vertices, int count) = nullptr;
    void (*destroy)(void* user) = nullptr;
    // Something other than the back end wrote the target's pixels or gave it new storage:
    // whatever the back end kept of them is stale. Optional.
    void (*targetChanged)(void* user) = nullptr;
    // The pixels of the target's colour texture `texture` as the back end holds them in memory
    // (rows top first, premultiplied), when it holds exactly what that texture holds and has
    // nothing queued; an empty picture otherwise. Optional.
    MemorySurface::Picture (*heldPixels)(void* user, std::uint32_t texture) = nullptr;
    // The pixels of the target changed since the last call: true with the area [x0, y0, x1,
    // y1) they lie in (empty for none), false when they may lie anywhere. Optional.
    bool (*takeChangedArea)(void* user, std::int32_t area[4]) = nullptr;
    // The back end keeps rows painted in memory from the target's texture until something reads
    // the texture: a canvas drawn only into other canvases from its pixels in memory never
    // uploads them. textureBehind: such rows are waiting; catchUpTexture uploads them (the
    // target's GL context current). Optional, both or neither.
    bool (*textureBehind)(void* user) = nullptr;
    void (*catchUpTexture)(void* user) = nullptr;
};

} // namespace ostrel
