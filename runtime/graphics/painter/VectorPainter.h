#pragma once

// The vector painter a 2D context owns: a thin front over one PainterContext,
// which records paths, tessellates them and hands the geometry to the back end
// given at creation. Frames always run at device pixel ratio 1.

#include "runtime/graphics/painter/PainterBackend.h"
#include "runtime/graphics/painter/PainterContext.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace ostrel {

class PainterPrograms;

class VectorPainter {
public:
    // Null when the painter or its back end cannot be made.
    static std::unique_ptr<VectorPainter> create(const PainterBackend& backend);
    // Over the GL back end (flags PainterFlags; the 2D context passes 7), drawing into the
    // framebuffer with the stencil renderbuffer attached to it; flipFlag turns the picture
    // upside down. The target's GL context must be current. programs: the GL context's shared
    // set (without one the back end makes its own). beforeGLDrawing: called before a frame is
    // drawn with GL rather than painted in memory (see PainterGLBackend::setBeforeGLDrawing).
    static std::unique_ptr<VectorPainter> create(std::int32_t flags, std::int32_t flipFlag, std::uint32_t framebuffer,
                                                 std::uint32_t stencilBuffer,
                                                 std::shared_ptr<PainterPrograms> programs = nullptr,
                                                 std::function<void()> beforeGLDrawing = {});

    void beginFrame(std::int32_t width, std::int32_t height) { m_context->beginFrame(float(width), float(height), 1); }
    void endFrame() { m_context->endFrame(0); }
    // The target's pixels were written outside the painter, or its storage made anew.
    void targetChanged() { m_context->targetChanged(); }
    // Where the target's pixels changed since the last ask; see PainterBackend::takeChangedArea.
    bool takeChangedArea(std::int32_t area[4]) { return m_context->takeChangedArea(area); }
    // The target's pixels in memory when the last frame was painted there; see
    // PainterBackend::heldPixels.
    MemorySurface::Picture heldPixels(std::uint32_t texture) { return m_context->heldPixels(texture); }
    // Rows painted in memory wait for the target's texture; see PainterBackend::textureBehind.
    bool textureBehind() { return m_context->textureBehind(); }
    void catchUpTexture() { m_context->catchUpTexture(); }
    void save() { m_context->save(); }
    void restore() { m_context->restore(); }

    void setTransform(float a, float b, float c, float d, float e, float f)
    {
        m_context->setTransform(a, b, c, d, e, f);
    }
    void transform(float a, float b, float c, float d, float e, float f) { m_context->transform(a, b, c, d, e, f); }
    void translate(float x, float y) { m_context->translate(x, y); }
    void rotate(float angle) { m_context->rotate(angle); }
    void scale(float sx, float sy) { m_context->scale(sx, sy); }
    void setGlobalAlpha(float alpha) { m_context->setGlobalAlpha(alpha); }
    void setCompositeOperation(std::int32_t index) { m_context->setCompositeOperation(index); }
    void setFillColor(std::uint32_t packedRGBA) { m_context->setFillColor(packedRGBA); }
    void setStrokeColor(std::uint32_t packedRGBA) { m_context->setStrokeColor(packedRGBA); }
    void setFillGradient(std::int32_t type, const std::uint8_t* data, std::size_t byteLength)
    {
        m_context->setFillGradient(type, data, byteLength);
    }
    void setStrokeGradient(std::int32_t type, const std::uint8_t* data, std::size_t byteLength)
    {
        m_context->setStrokeGradient(type, data, byteLength);
    }
    void setStrokeWidth(float width) { m_context->setStrokeWidth(width); }
    float getStrokeWidth() const { return m_context->getStrokeWidth(); }
    void setLineCap(std::int32_t cap) { m_context->setLineCap(cap); }

    void beginPath() { m_context->beginPath(); }
    void moveTo(float x, float y) { m_context->moveTo(x, y); }
    void lineTo(float x, float y) { m_context->lineTo(x, y); }
    void bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y)
    {
        m_context->bezierTo(c1x, c1y, c2x, c2y, x, y);
    }
    void quadTo(float cx, float cy, float x, float y) { m_context->quadTo(cx, cy, x, y); }
    void arc(bool anticlockwise, float cx, float cy, float r, float a0, float a1)
    {
        m_context->arc(cx, cy, r, a0, a1, anticlockwise ? ArcCounterClockwise : ArcClockwise);
    }
    void rect(float x, float y, float w, float h) { m_context->rect(x, y, w, h); }
    void closePath() { m_context->closePath(); }
    void fill() { m_context->fill(); }
    void stroke() { m_context->stroke(); }
    bool clip(PainterClipRegion* region = nullptr) { return m_context->clip(region); }
    bool clipRegion(PainterClipRegion& region) { return m_context->clipRegion(region); }
    void clipToRegion(const PainterClipRegion& region, bool narrows = false)
    {
        m_context->clipToRegion(region, narrows);
    }
    void fillRect(float x, float y, float w, float h) { m_context->fillRect(x, y, w, h); }
    void clearRect(float x, float y, float w, float h) { m_context->clearRect(x, y, w, h); }
    void drawText(std::unique_ptr<PainterTextCommand> command) { m_context->drawText(std::move(command)); }
    void drawImage(ImageDrawCommand&& command) { m_context->drawImage(command); }
    void clearView() { m_context->clearView(); }

    PainterContext& context() { return *m_context; }

private:
    explicit VectorPainter(std::unique_ptr<PainterContext> context)
        : m_context(std::move(context))
    {
    }

    std::unique_ptr<PainterContext> m_context;
};

} // namespace ostrel
