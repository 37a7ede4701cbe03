#pragma once

// The graphics objects the native context drives: the texture memory manager,
// the start-up splash, the root GL context, the canvas that is shown on screen
// and its rendering context, and the shared 2D context. Their classes live in
// the graphics library and derive from these.

#include <cstdint>

namespace ostrel {

class IGLContext;

// Texture memory manager.
class IImageCache {
public:
    virtual ~IImageCache() = default;
    // Called every frame with the frame loop's low-memory answer.
    virtual void setLowMemory(bool low) = 0;
};

// Start-up logo.
class ISplash {
public:
    virtual ~ISplash() = default;
    virtual void draw(IGLContext* root, float dt) = 0;
    // Whether the next draw puts the splash on the screen.
    virtual bool showing() const = 0;
    virtual void startFadeOut() = 0;
    virtual void onPause() = 0;
    virtual void onResume() = 0;
};

// The rendering context of one canvas element.
class ICanvasContext {
public:
    enum Kind : std::int32_t { Kind2D = 0, KindWebGL = 1 };

    virtual ~ICanvasContext() = default;
    virtual std::int32_t kind() const = 0;
    // 2D only: flushes the pending drawing into the render target.
    virtual void commit() = 0;
    // The colour texture the screen presents: a 2D render target's, a WebGL drawing buffer's.
    virtual std::uint32_t textureId() const = 0;
    // The texture's size in texels; 0 where unknown, and the screen then filters it.
    virtual std::int32_t textureWidth() const { return 0; }
    virtual std::int32_t textureHeight() const { return 0; }
    // 2D: changes whenever the texture's pixels may have changed (and differs between two
    // contexts of one runtime once either drew), so a screen that shows the texture at this
    // version has nothing new to show. Other kinds hand their pictures over themselves.
    virtual std::uint64_t pictureVersion() const { return 0; }
    // The screen has just shown the texture.
    virtual void presented() { }
    // 2D: the texels that may have changed since the last ask, as x, y, width, height (rows top
    // first; a width or height of 0 for none); false when they may lie anywhere.
    virtual bool takeChangedArea(std::int32_t[4]) { return false; }
};

// The canvas element that is shown on screen.
class ICanvasElement {
public:
    virtual ~ICanvasElement() = default;
    virtual bool isAddedToDocument() const = 0;
    // Also makes it the main canvas and sets its in-document flag.
    virtual void onAddToDocument() = 0;
    virtual void setMainMark(bool main) = 0;
    virtual ICanvasContext* renderingContext() = 0;
};

// The root (screen) GL context.
class IGLContext {
public:
    virtual ~IGLContext() = default;
    // Set when this frame handed a picture to the screen.
    virtual bool frameSubmitted() const = 0;
    virtual ICanvasContext* renderContext() const = 0;
    virtual void setRenderContext(ICanvasContext* context) = 0;
    // The texture the screen shows this frame, width x height texels.
    virtual void setDrawingBufferSource(std::uint32_t texture, bool flip, std::int32_t width, std::int32_t height) = 0;
    // Where the texture handed next with setDrawingBufferSource changed since the one handed
    // before it (x, y, width, height), when `known`; by default anywhere.
    virtual void setDrawingBufferChange(bool, const std::int32_t[4]) { }
    virtual void presentDrawingBuffer() = 0;
};

// A 2D drawing context on its own GL context under the root one.
class IShared2dContext {
public:
    virtual ~IShared2dContext() = default;
};

} // namespace ostrel
