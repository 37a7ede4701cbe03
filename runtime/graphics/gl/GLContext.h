#pragma once

// A virtual GL context. Every GL user of the runtime (the screen, the shared 2D
// context, each off-screen WebGL canvas) owns one, with its own EAGL context, its
// own default framebuffer and its own record of GL state (GlStateShadow). All of them share the
// root's EAGL share group, so textures and buffers made in one are seen in all.
// Exactly one is current at a time; switching replays GL state only where two
// contexts share one GL context. Main thread only.

#include "runtime/core/GraphicsServices.h"
#include "runtime/graphics/gl/GLContextServices.h"
#include "runtime/graphics/gl/GLStats.h"
#include "runtime/graphics/gl/GraphicsMemory.h"

#include "platform/gl/EAGLContext.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>

namespace ostrel {

class GLContext : public IGLContext {
public:
    enum Kind : std::int32_t { KindShared2d = 9, KindScreen = 13 };
    // The attribute bit of a context that wants a depth buffer.
    static constexpr std::int32_t kDepthAttribute = 4;
    static constexpr GLenum kDepth24Stencil8 = 0x88F0;

    // A null parent makes a root, which works with the services the graphics library lends it
    // (none: a GlStateShadow and no drawing buffer); a child shares the parent's
    // EAGL share group and services. The new context is current afterwards.
    GLContext(GLContext* parent, std::int32_t kind, std::shared_ptr<const GLContextServices> services = {});
    ~GLContext() override;
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Null when none.
    static GLContext* current();
    void makeCurrent();

    // Makes the context current at its start current again at its end, unless that context
    // went meanwhile: for work done between a caller's GL calls that may switch contexts or
    // end some (freeing what the collector found).
    class CurrentKeeper {
    public:
        CurrentKeeper();
        ~CurrentKeeper();
        CurrentKeeper(const CurrentKeeper&) = delete;
        CurrentKeeper& operator=(const CurrentKeeper&) = delete;

    private:
        friend class GLContext;
        GLContext* m_context;
        CurrentKeeper* m_outer;
    };

    GLuint getDefaultFramebuffer() const { return m_defaultFramebuffer; }
    // A root made without a screen depth-stencil buffer gets a stencil buffer of the screen size here.
    GLuint getDepthStencilBuffer();
    // Off-screen contexts: the size of the default framebuffer's attachments.
    void setViewportSize(std::int32_t width, std::int32_t height);
    void resizeDepthStencilBuffer(std::int32_t width, std::int32_t height);
    // As resizeDepthStencilBuffer, but a stencil buffer already of that size keeps its storage
    // and contents (a reallocation costs the driver a fresh buffer and a full clear). True
    // when the storage is new, its contents undefined.
    bool fitStencilBuffer(std::int32_t width, std::int32_t height);
    // Whether fitStencilBuffer would keep the storage.
    bool stencilBufferFits(std::int32_t width, std::int32_t height) const;
    // Issues the rendering context's viewport and scissor: mapped to the screen on
    // the root's own framebuffer, unchanged off screen; only when that changed or forced.
    void applyViewportAndScissor(bool force);

    bool frameSubmitted() const override { return m_frameSubmitted; }
    // The frame loop clears it, and drawingBufferPresented, at every frame begin.
    void clearFrameSubmitted()
    {
        m_frameSubmitted = false;
        m_drawingBufferPresented = false;
    }
    // A frame drew on this context's own framebuffer.
    void markFrameSubmitted() { m_frameSubmitted = true; }
    ICanvasContext* renderContext() const override { return m_renderContext; }
    // A new rendering context may not cover the screen as the drawing buffer did: an owed
    // clear is made first.
    void setRenderContext(ICanvasContext* context) override;
    // The first call's flip holds for the context's life.
    void setDrawingBufferSource(std::uint32_t texture, bool flip, std::int32_t width, std::int32_t height) override;
    void setDrawingBufferChange(bool known, const std::int32_t area[4]) override;
    void presentDrawingBuffer() override;
    // When texture is what the drawing buffer presents, presents nothing from now on: the
    // texture is about to go.
    void forgetDrawingBufferSource(std::uint32_t texture);
    // Draws on the screen a drawing-buffer present left owed (see IDrawingBuffer): whatever
    // else draws on the screen calls this first.
    void settleDrawingBuffer();
    // Whether this frame's picture came from a drawing-buffer present, which writes every
    // screen pixel (a letterboxed canvas clears what lies beside it).
    bool drawingBufferPresented() const { return m_drawingBufferPresented; }
    // Whether a drawing-buffer present is to come, as far as the frame's begin can tell.
    bool presentsDrawingBuffer() const { return m_drawingBuffer && m_drawingBufferTexture != 0 && m_renderContext; }
    // The screen storage a swap moved on to holds an older picture. After a drawing-buffer
    // picture the next one most likely covers it whole, so its clear is owed rather than made:
    // a drawing-buffer present settles it by covering, and whatever else is to draw on the
    // screen first calls settleScreenClear.
    void oweScreenClear() { m_screenClearOwed = true; }
    void settleScreenClear();
    bool screenClearOwed() const { return m_screenClearOwed; }
    // To transparent black, the whole screen storage, GL left as the state record holds it and
    // the current context as it was; nothing for a context without screen storage.
    void clearScreen();
    // Made at the root on first use; null while the graphics library has not lent one.
    IDrawingBufferProgram* getDrawingBufferShader();
    // Presents the screen; nothing for off-screen contexts.
    virtual void swapBuffers() { }
    // Whether swapBuffers can show a texture as the screen's picture without drawing it.
    virtual bool presentsTextures() const { return false; }

    // The draw calls of the running and the last presented frame, kept at the root.
    GLStats& stats() { return root().m_stats; }
    GLContext& root();

    std::int32_t id() const { return m_id; }
    std::int32_t kind() const { return m_kind; }
    GLContext* parent() const { return m_parent; }
    std::int32_t childCount() const { return m_childCount; }
    std::int32_t maxTextureSize() const { return m_maxTextureSize; }
    // Tests stand for a device whose limit is below the software driver's.
    void setMaxTextureSizeForTesting(std::int32_t size) { m_maxTextureSize = size; }
    bool packedDepthStencil() const { return m_packedDepthStencil; }
    bool destroying() const { return m_destroying; }
    IGlStateShadow* stateShadow() const { return m_stateShadow.get(); }
    // Null when the platform refused to make one.
    const std::shared_ptr<platform::EAGLContext>& eaglContext() const { return m_eaglContext; }
    std::int32_t viewportWidth() const { return m_viewportWidth; }
    std::int32_t viewportHeight() const { return m_viewportHeight; }
    bool viewportDirty() const { return m_viewportDirty; }
    bool viewportMapped() const { return m_viewportMapped; }
    bool scissorMapped() const { return m_scissorMapped; }

    // Whether the space-separated extension list holds name as a whole word.
    static bool hasExtension(const char* extensions, const char* name);

protected:
    GLuint platformRenderbuffer() const { return m_platformRenderbuffer; }
    IDrawingBuffer* drawingBuffer() const { return m_drawingBuffer.get(); }
    // clearScreen's work, with this context current.
    virtual void clearScreenStorage() { }
    // The screen's depth-stencil renderbuffer, owned by this context.
    void adoptPlatformRenderbuffer(GLuint renderbuffer);

private:
    static GLRect mapToScreen(const GLRect& rect);

    ICanvasContext* m_renderContext = nullptr;
    bool m_frameSubmitted = false;
    std::int32_t m_maxTextureSize = 0;
    bool m_packedDepthStencil = false;
    GLuint m_defaultFramebuffer = 0;
    GLuint m_depthStencilBuffer = 0;
    // The budget's count of the depth/stencil storage, whatever size it last got.
    GraphicsMemoryLease m_depthStencilMemory;
    // The size resizeDepthStencilBuffer last gave the buffer (0 before).
    std::int32_t m_stencilStorageWidth = 0;
    std::int32_t m_stencilStorageHeight = 0;
    GLuint m_platformRenderbuffer = 0;
    std::shared_ptr<platform::EAGLContext> m_eaglContext;
    std::int32_t m_kind;
    bool m_ownsDepthStencilBuffer = false;
    bool m_ownsPlatformRenderbuffer = false;
    bool m_destroying = false;
    GLContext* m_parent;
    std::unique_ptr<IGlStateShadow> m_stateShadow;
    std::int32_t m_childCount = 0;
    std::unique_ptr<IDrawingBufferProgram> m_drawingBufferProgram;
    bool m_viewportMapped = false;
    bool m_scissorMapped = false;
    std::int32_t m_id;
    std::int32_t m_viewportWidth = 0;
    std::int32_t m_viewportHeight = 0;
    bool m_viewportDirty = false;
    std::unique_ptr<IDrawingBuffer> m_drawingBuffer;
    // Where the next source handed changed, when known (setDrawingBufferChange).
    bool m_sourceChangeKnown = false;
    GLRect m_sourceChange;
    std::uint32_t m_drawingBufferTexture = 0;
    bool m_drawingBufferPresented = false;
    bool m_screenClearOwed = false;
    std::shared_ptr<const GLContextServices> m_services;
    GLStats m_stats;
};

} // namespace ostrel
