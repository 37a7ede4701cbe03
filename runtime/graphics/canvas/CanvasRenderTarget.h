#pragma once

// The drawing surface of one 2D canvas. Every 2D canvas draws through the one GL
// context of the shared 2D context and its one framebuffer and stencil buffer; a
// canvas owns only its colour texture, which is attached each time the canvas is
// bound; the shared stencil buffer is resized to it when a GL draw needs it. The
// texture holds the canvas's top row in row 0. Main thread.

#include "runtime/graphics/canvas/Shared2dContext.h"
#include "runtime/graphics/gl/GraphicsMemory.h"
#include "runtime/script/ObjectRef.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>

namespace ostrel {

class GLContext;

class CanvasRenderTarget {
public:
    static constexpr std::int32_t kDefaultWidth = 300;
    static constexpr std::int32_t kDefaultHeight = 150;

    // Takes one reference on the shared 2D context; 300 x 150, storage not yet made.
    CanvasRenderTarget(Shared2dContext& shared, std::int32_t canvasId);
    // The same at the given size, as resize gives it (no storage when refused).
    CanvasRenderTarget(Shared2dContext& shared, std::int32_t canvasId, std::int32_t width, std::int32_t height);
    // Deletes what it made, leaves framebuffer 0 bound when it was the bound target.
    ~CanvasRenderTarget();
    CanvasRenderTarget(const CanvasRenderTarget&) = delete;
    CanvasRenderTarget& operator=(const CanvasRenderTarget&) = delete;

    // Negative sizes are ignored, 0 becomes 1; a real change marks the storage for a rebuild.
    // A size past the canvas limits, or one the graphics memory budget cannot hold, leaves the
    // canvas without storage (logged): a 1 x 1 surface that shows nothing.
    void resize(std::int32_t width, std::int32_t height);
    bool hasStorage() const { return m_hasStorage; }
    // Makes the storage when dirty (transparent, stencil clear); false when nothing was to do.
    bool rebuild();
    // Ready for drawing: the texture on the shared framebuffer, the viewport over the canvas.
    // The shared stencil buffer is attached when it has the canvas's size already; otherwise the
    // framebuffer goes without one until bindStencil (a frame painted in memory needs none, and
    // two canvases of different sizes drawn every frame would remake it twice a frame).
    void bind();
    // After bind, for drawing with GL: the stencil buffer at the canvas size, attached and clear.
    void bindStencil();

    std::int32_t width() const { return m_width; }
    std::int32_t height() const { return m_height; }
    bool dirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }
    // The 2D context may lend another texture for a flush, or take this one and leave 0.
    GLuint texture() const { return m_texture; }
    void setTexture(GLuint texture) { m_texture = texture; }
    GLuint framebuffer() const { return m_framebuffer; }
    GLuint stencilBuffer() const { return m_stencilBuffer; }
    GLContext* glContext() const { return m_glContext; }
    Shared2dContext* shared2dContext() const { return m_shared.get(); }
    std::int32_t canvasId() const { return m_canvasId; }

private:
    // The side of the shared stencil no canvas is drawn with: the size the shared 2D context
    // gives it first.
    static constexpr std::int32_t kSmallestStencil = 4;
    // Gives back the shared stencil's storage when it has this canvas's size.
    void releaseSharedStencil();

    ObjectRef<Shared2dContext> m_shared;
    GLContext* m_glContext;
    std::int32_t m_canvasId;
    std::int32_t m_width = kDefaultWidth;
    std::int32_t m_height = kDefaultHeight;
    bool m_dirty = true;
    bool m_hasStorage = true;
    // The colour texture's bytes, held from the resize that sets its size.
    GraphicsMemoryLease m_memory;
    GLuint m_framebuffer;
    GLuint m_texture = 0;
    GLuint m_stencilBuffer;
};

} // namespace ostrel
