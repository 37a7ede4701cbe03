#pragma once

// Drawings that reach the painter's back end already built: text, whose bitmap
// and quad the fonts side makes when the frame is rendered, and image quads.
// The back end owns each command from the call that queues it until it has
// drawn it (or forgot the frame), then destroys it.

#include "runtime/graphics/gl/GraphicsMemory.h"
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
    virtual ~PainterTextCommand() = default;
    virtual void execute(std::int32_t viewWidth, std::int32_t viewHeight, bool flip) = 0;
};

// Where an image draw takes its texture when the command owns none: a decoded
// image (uploaded on first use and kept with the image) or another canvas's
// texture. The source holds its own counted reference to what it wraps, so the
// texture lives until the command is destroyed.
class ImageDrawSource {
public:
    virtual ~ImageDrawSource() = default;
    // The GL texture to draw from; 0 when none can be had.
    virtual std::uint32_t textureForDrawing() = 0;
    // What the texture comes from (the image or texture object): two sources of the same
    // identity draw from the same texture, so the back end may draw their quads as one.
    virtual const void* identity() const = 0;
};

struct ImageDrawCommand {
    // A GL texture name owned by the command (the back end deletes it after
    // drawing when there is no image), or -1.
    std::int32_t texture = -1;
    // The budget's count of `texture`, given back when the command goes.
    GraphicsMemoryLease memory;
    std::unique_ptr<ImageDrawSource> image;
    std::unique_ptr<ImageDrawSource> sharedTexture;
    // Quad corners in device space, strip order (x0, y1), (x0, y0), (x1, y1), (x1, y0).
    std::array<PainterVertex, 4> vertices {};
};

} // namespace ostrel
