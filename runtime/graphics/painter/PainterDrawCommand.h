#pragma once

// Drawings that reach the painter's back end already built: text, whose bitmap
// and quad the fonts side makes when the frame is rendered, and image quads.
// The back end owns each text command from the call that queues it until it has
// drawn it (or forgot the frame), then destroys it; of an image command it takes
// the owned texture and a kept source.

#include "runtime/graphics/gl/GraphicsMemory.h"
#include "runtime/graphics/painter/MemorySurface.h"
#include "runtime/graphics/painter/PathCache.h"

#include <array>
#include <cstdint>
#include <memory>

namespace ostrel {

// A text drawing queued through the painter. The back end calls execute while it
// renders the frame, with its program bound, the text uniforms set, and vertex
// attribute arrays 0 (position) and 1 (texture coordinate) ready for the
// command's own quad.
class PainterTextCommand {
public:
    // Where a text painted in memory puts its bitmap: premultiplied RGBA rows, top row first,
    // one to one onto device pixels with the top-left corner at (left, top).
    class BitmapTarget {
    public:
        virtual ~BitmapTarget() = default;
        virtual void drawBitmap(const MemorySurface::Picture& bitmap, float left, float top) = 0;
    };

    virtual ~PainterTextCommand() = default;
    virtual void execute(std::int32_t viewWidth, std::int32_t viewHeight, bool flip) = 0;
    // True when the text's bitmap lands one to one on whole device pixels, so that the back
    // end may paint it in memory with paint.
    virtual bool oneToOne() const { return false; }
    // A strokeText: drawn with the stroke paint's alpha, not the fill's.
    virtual bool stroke() const { return false; }
    virtual void paint(BitmapTarget&) { }
};

// Where an image draw takes its texture when the command owns none: a decoded
// image (uploaded on first use and kept with the image) or another canvas's
// texture. The caller lends the source for the call; the back end keeps a copy
// (keep) only when it queues a draw of its own for the quad, so images merged into
// the draw before them cost no allocation.
class ImageDrawSource {
public:
    virtual ~ImageDrawSource() = default;
    // The GL texture to draw from; 0 when none can be had.
    virtual std::uint32_t textureForDrawing() = 0;
    // What the texture comes from (the image or texture object): two sources of the same
    // identity draw from the same texture, so the back end may draw their quads as one.
    virtual const void* identity() const = 0;
    // A source of the same identity that holds its own counted reference to what this one
    // wraps, so the texture lives until the queued draw is done; this one may be left empty.
    virtual std::unique_ptr<ImageDrawSource> keep() = 0;
    // True when the texture serves this kind of drawing alone, so the back end may set its
    // filter for each draw; false for a texture others sample with their own settings.
    virtual bool filterable() const { return false; }
    // The texture's premultiplied RGBA pixels in memory, for a frame painted without GL; an
    // empty picture when the source keeps none (the frame is then drawn with GL).
    virtual MemorySurface::Picture pixelsForPainting() { return {}; }
};

struct ImageDrawCommand {
    // A GL texture name owned by the command (the back end deletes it after
    // drawing), or -1.
    std::int32_t texture = -1;
    // The budget's count of `texture`, given back when the command goes.
    GraphicsMemoryLease memory;
    // Where the texture comes from when the command owns none; lent for the call.
    ImageDrawSource* source = nullptr;
    // Quad corners in device space, strip order (x0, y1), (x0, y0), (x1, y1), (x1, y0).
    std::array<PainterVertex, 4> vertices {};
    // The quad maps texels one to one onto whole device pixels: every pixel centre falls
    // on a texel centre, so the draw samples without filtering and gives the texels
    // exactly, as a browser does for such a draw.
    bool pixelAligned = false;
};

} // namespace ostrel
