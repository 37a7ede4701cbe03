#pragma once

// The rendering context of one canvas element: the base of the 2D and WebGL
// contexts of the graphics library, which gives the web library how they are
// made (WebLibrary::setCanvasContextFactory). The context holds a reference
// of its native canvas, never a protection of the canvas's script object: the
// script layer ties the two script objects to each other (context.canvas,
// canvas.glContext), so script keeps both or the collector takes both. The
// canvas points at its context until the context goes, and holds it only
// while the canvas stands in a document tree (HTMLCanvasElement).

#include "runtime/core/GraphicsServices.h"
#include "runtime/script/BoundObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

class HTMLCanvasElement;
class NativeContext;

// A rectangle of a rendering context, in its own pixels.
struct CanvasRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

class CanvasContext : public BoundObject, public ICanvasContext {
public:
    // Reference count 1, the creator's. engine: the native context the context belongs to
    // (none for one made outside a runtime). Every context takes the next id, from 0.
    explicit CanvasContext(HTMLCanvasElement* canvas, std::int32_t kind = Kind2D, NativeContext* engine = nullptr);
    ~CanvasContext() override;

    std::int32_t kind() const override { return m_kind; }

    // After the canvas's width or height changed, with both current values.
    virtual void resize(std::int32_t width, std::int32_t height) = 0;
    // After the page set the canvas's width or height, changed or not: as a browser does, a
    // context that keeps state and pixels across frames starts afresh.
    virtual void resetToSize(std::int32_t width, std::int32_t height) { resize(width, height); }
    // Before the page sets the canvas to that size: false when the context could not hold
    // storage of it in the graphics memory budget, even after freeing what the game dropped
    // (the size then does not change). Sizes past the device's limits are not refused here.
    virtual bool makeRoomForSize(std::int32_t, std::int32_t) { return true; }
    // The canvas's pixels as a data URL.
    virtual std::string toDataURL() = 0;
    // Makes the context's GL context current (a 2D context: also its render target the bound one).
    virtual void makeCurrent() = 0;
    // Redefines the level of the texture at the canvas size and fills it with the canvas pixels.
    virtual void copyToTexture(std::uint32_t texture, std::uint32_t target, std::int32_t level,
                               std::uint32_t internalFormat) = 0;
    // Copies the canvas pixels into an existing texture at an offset.
    virtual void copyToSubTexture(std::uint32_t texture, std::uint32_t target, std::int32_t level, std::int32_t xOffset,
                                  std::int32_t yOffset) = 0;
    // The canvas's pixels for an upload that turns them (flip, alpha): RGBA rows, top row first,
    // the colour multiplied by alpha when premultiplied is true and straight otherwise, with the
    // size read in width and height; empty when the context has none to give.
    virtual std::vector<std::uint8_t> readUploadPixels(bool premultiplied, std::int32_t& width, std::int32_t& height)
    {
        (void)premultiplied;
        width = height = 0;
        return {};
    }
    // A WebGL texture holding the canvas pixels, with a reference for the caller. The WebGL
    // texture class lives above this library, so it passes as its base.
    virtual ObjectRef<BoundObject> getSharedTexture() = 0;

    HTMLCanvasElement* canvas() const { return m_canvas; }
    NativeContext* engine() const { return m_engine; }
    std::uint32_t id() const { return m_id; }
    // Kept by the WebGL context; unused by the 2D context.
    const CanvasRect& viewport() const { return m_viewport; }
    const CanvasRect& scissor() const { return m_scissor; }
    void setViewport(const CanvasRect& rect) { m_viewport = rect; }
    void setScissor(const CanvasRect& rect) { m_scissor = rect; }

private:
    NativeContext* m_engine;
    CanvasRect m_viewport;
    CanvasRect m_scissor;
    HTMLCanvasElement* m_canvas;
    std::int32_t m_kind;
    std::uint32_t m_id;
};

} // namespace ostrel
