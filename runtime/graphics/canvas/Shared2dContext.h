#pragma once

// The GL context on which the Canvas 2D implementation draws into its off-screen
// render targets: a child of the screen's context (kind 9), so every texture it
// draws is seen by the screen. Its default framebuffer is kept complete with a
// 4 x 4 colour texture and stencil buffer while no render target is bound.
// Script-visible; the creator holds the first reference.

#include "runtime/core/GraphicsServices.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/script/BoundObject.h"

#include <cstdint>
#include <memory>

namespace ostrel {

class CanvasRenderTarget;
class PainterPrograms;

class Shared2dContext : public BoundObject, public IShared2dContext {
public:
    // Takes a fresh child context of the root; it is current afterwards.
    explicit Shared2dContext(std::unique_ptr<GLContext> glContext);
    ~Shared2dContext() override;

    GLContext* glContext() const { return m_glContext.get(); }
    CanvasRenderTarget* renderTarget() const { return m_renderTarget; }
    void setRenderTarget(CanvasRenderTarget* target);
    GLuint texture() const { return m_texture; }
    // The painter programs of the 2D contexts (flags and flip as VectorPainter::create takes
    // them), made by the first painter that asks and kept while this context lives: each 2D
    // context compiling its own would cost the driver a thousand allocations and milliseconds
    // of processor time a canvas. Null when they cannot be made. Its GL context current.
    std::shared_ptr<PainterPrograms> painterPrograms(std::int32_t flags, std::int32_t flipFlag);
    // A version no 2D context of this runtime has had yet, for a picture just drawn.
    std::uint64_t nextPictureVersion() { return ++m_pictureVersions; }

private:
    std::unique_ptr<GLContext> m_glContext;
    CanvasRenderTarget* m_renderTarget = nullptr;
    GLuint m_texture = 0;
    std::uint64_t m_pictureVersions = 0;
    std::shared_ptr<PainterPrograms> m_painterPrograms;
};

} // namespace ostrel
