#pragma once

// An offscreen target of the native renderer: an id in the render-buffer
// table, the script object that made it, and its GL objects on the renderer's
// WebGL context (a colour texture in a framebuffer, a stencil buffer made on
// demand). A buffer made without a context has no GL objects and draws nothing.

#include "runtime/graphics/webgl/WebGLObjects.h"
#include "runtime/nr/display/RecordOwner.h"
#include "runtime/script/ObjectRef.h"

#include <cstdint>

namespace ostrel {
class WebGLRenderingContext;
}

namespace ostrel::nr {

struct SceneTables;

class RenderBuffer {
public:
    // Largest target accepted, in pixels: a bigger one would cost GPU memory
    // beyond what any frame of the game needs.
    static constexpr std::int64_t kMaxPixels = 8192LL * 8192LL;

    RenderBuffer(SceneTables& tables, WebGLRenderingContext* webgl);
    // Deletes the GL objects, then leaves the table.
    ~RenderBuffer();
    RenderBuffer(const RenderBuffer&) = delete;
    RenderBuffer& operator=(const RenderBuffer&) = delete;

    std::int32_t id() const { return m_id; }
    // The script object that made the buffer; cleared when that object goes.
    RecordOwner* owner = nullptr;

    // Gives the colour texture this size (a side of 0 or less becomes 3, a side
    // above the GL limit the limit) and leaves the framebuffer bound; a new
    // size drops the stencil buffer. False, keeping the old size, for a target
    // above kMaxPixels or without a context.
    bool resize(std::int32_t width, std::int32_t height);
    // Attaches a stencil buffer of the current size when there is none.
    void ensureStencil();

    std::int32_t width() const { return m_width; }
    std::int32_t height() const { return m_height; }
    WebGLTexture* texture() const { return m_texture.get(); }
    WebGLFramebuffer* framebuffer() const { return m_framebuffer.get(); }
    WebGLRenderbuffer* stencil() const { return m_stencil.get(); }

private:
    SceneTables& m_tables;
    std::int32_t m_id;
    ObjectRef<WebGLRenderingContext> m_webgl;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    ObjectRef<WebGLTexture> m_texture;
    ObjectRef<WebGLFramebuffer> m_framebuffer;
    ObjectRef<WebGLRenderbuffer> m_stencil;
};

} // namespace ostrel::nr
