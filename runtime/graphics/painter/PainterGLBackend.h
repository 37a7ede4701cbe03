#pragma once

// The painter's GL back end. Its frame builder (PainterFrameBuilder, no GL) queues the fills,
// strokes, clips, text and images of one frame; this class holds what lives on GL (the
// programs, the images, the buffers, the source layer) and, at flushFrame, executes the built
// frame from its own vertex and index buffers, with a general OpenGL ES 2.0 program and small
// ones for the common paints. Images of one texture queued one after the other, with one blend
// and filtering, are drawn as one call, each quad with its own alpha.
//
// The stencil holds the clip: its top bit marks the pixels inside every clip in force, its low
// seven bits count windings for non-convex fills, strokes and the clip paths themselves. A clip
// inside a clip keeps the bit only where both let through; a draw under a clip goes straight onto
// the target with its own composite operation and a stencil test, so every operation meets the
// canvas as it is and changes it only inside the clip. Dropping a clip rebuilds the bit from the
// clips still in force. Each clip's stencil work stays within the area the builder gave it (the
// bounds of the clips in force and of its own paths): outside it the bit is zero already.
//
// A frame whose every draw is a one-colour fill or stroke, an image drawn one to one, stretched
// onto an upright rectangle or turned, or text on whole pixels, with copy or an operation
// that draws straight onto the canvas (source-over, lighter, xor, ...), under clips of any shape
// (cut by the pixel centres they hold, as the stencil cuts), is painted in memory and uploaded
// instead, when that costs less than rasterising it. Every GL call goes through the GL state record's wrappers. Main
// thread only, with the target's GL context current.

#include "runtime/graphics/painter/MemoryFrame.h"
#include "runtime/graphics/painter/PainterArray.h"
#include "runtime/graphics/painter/PainterBackend.h"
#include "runtime/graphics/painter/PainterFrame.h"
#include "runtime/graphics/painter/PainterFrameBuilder.h"
#include "runtime/graphics/painter/PainterPrograms.h"

#include <GLES2/gl2.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ostrel {

class PainterGLBackend final : private PainterTextureCatalogue {
public:
    static constexpr std::size_t maxCallVertices = PainterFrameBuilder::maxCallVertices;

    // flags: PainterFlags; flipFlag selects the vertex shader that turns the picture
    // upside down; the target framebuffer and the stencil renderbuffer attached to it.
    // programs: a set shared with the other painters of the GL context; without one (or with
    // one of another configuration) create makes a set of its own.
    PainterGLBackend(std::int32_t flags, std::int32_t flipFlag, GLuint targetFramebuffer, GLuint stencilRenderbuffer,
                     std::shared_ptr<PainterPrograms> programs = nullptr);
    ~PainterGLBackend();
    PainterGLBackend(const PainterGLBackend&) = delete;
    PainterGLBackend& operator=(const PainterGLBackend&) = delete;

    // The call table over this back end; its destroy slot deletes the back end.
    PainterBackend table();

    // The table's operations.
    bool create();
    int createTexture(int type, int width, int height, int imageFlags, const std::uint8_t* data);
    bool deleteTexture(int image);
    bool updateTexture(int image, int x, int y, int width, int height, const std::uint8_t* data);
    bool getTextureSize(int image, int& width, int& height) const;
    void setViewport(float width, float height);
    void cancelFrame();
    void targetChanged();
    MemorySurface::Picture heldPixels(std::uint32_t texture) const;
    bool takeChangedArea(std::int32_t area[4]);
    bool textureBehind() const { return m_owedBottom > m_owedTop; }
    void catchUpTexture();
    // Called before a frame is drawn with GL (and never for one painted in memory): the target
    // gets what only GL drawing needs (the stencil at its size) then.
    void setBeforeGLDrawing(std::function<void()> prepare) { m_beforeGLDrawing = std::move(prepare); }
    void flushFrame(int flip);
    void drawFill(const PaintStyle& paint, const BlendState& blend, const Scissor& scissor, float fringe,
                  const float* bounds, const PainterPath* paths, int pathCount);
    void drawStroke(const PaintStyle& paint, const BlendState& blend, const Scissor& scissor, float fringe,
                    float strokeWidth, const PainterPath* paths, int pathCount);
    void setClip(const BlendState& blend, const PainterPath* paths, int pathCount);
    void resetClip();
    void narrowClip(const PainterPath* paths, int pathCount);
    void drawText(std::unique_ptr<PainterTextCommand> command, const BlendState& blend, const PaintStyle& paint,
                  const Scissor& scissor);
    void drawImage(ImageDrawCommand& command, const BlendState& blend, const PaintStyle& paint, const Scissor& scissor);
    void drawTriangles(const PaintStyle& paint, const BlendState& blend, const Scissor& scissor,
                       const PainterVertex* vertices, int count);

    // Queued calls of the frame, for tests.
    std::size_t callCount() const { return m_frame.callCount(); }

private:
    // Blend factors as GL enums: source colour, destination colour, source alpha, destination alpha.
    using PainterBlendFactors = std::array<GLenum, 4>;

    struct PainterTexture {
        std::int32_t id = 0; // 0: a free slot
        GLuint texture = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int32_t type = 0;
        std::int32_t flags = 0;
    };

    // The layer a draw under an operation that clears outside its shape goes onto first.
    struct PainterSourceLayer {
        GLuint framebuffer = 0;
        GLuint texture = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        bool made = false;
        bool active = false;
    };

    std::optional<PainterTextureInfo> textureInfo(int image) const override;
    void checkError(const char* where);
    PainterTexture* findTexture(int image);
    const PainterTexture* findTexture(int image) const;
    void deleteGLTexture(PainterTexture& texture);
    const PainterUniforms& uniformBlock(std::int32_t index) const { return m_view.uniforms[std::size_t(index)].block; }
    static PainterBlendFactors blendFactors(const BlendState& blend);

    // The clip in the stencil. A draw under a clip tests its bit; fills and strokes keep it.
    bool clipped() const { return !m_clipStack.empty(); }
    // The stencil test a draw without stencil passes of its own needs: the clip's, or none.
    void applyClipTest();
    void setStencilTest(bool on);
    // Adds a clip: its paths' windings, then a cover of the view that keeps the bit only where
    // the paths wind round and (when another clip is in force) the bit was set.
    void stencilClip(const PainterCall& clip, bool inner);
    void pushClip(const PainterCall& clip);
    void popClip(const PainterCall& reset);
    // Turns the scissor test on around the area's pixels.
    void setScissorArea(const PainterRect& area);
    // Zero in the stencil within the area.
    void clearStencil(const PainterRect& area);
    void drawViewQuad();

    bool ensureSourceLayer();
    void beginSourceLayer();
    void endSourceLayer(const PainterCall& call);
    void setUniforms(std::int32_t uniformOffset, int image);
    void bindTexture(GLuint texture);
    void bindTextureOutsideFlush(GLuint texture);
    // Enables blending with these factors.
    void setBlend(const PainterBlendFactors& blend);
    void setBlendOff();
    void setStencilMask(GLuint mask);
    void setStencilFunc(GLenum func, GLint ref, GLuint mask);
    void bindBuffers(const PainterCall& call);
    // The attribute pointers at this vertex, from which the indices drawn next count.
    void pointAttributesAt(std::int32_t indexBase);
    // The fans or the joined strip of a fill, stroke or clip call, one draw for each run of its
    // paths that shares a base.
    enum PartIndices { PartFans, PartStrip };
    void drawParts(const PainterCall& call, PartIndices which);
    void unbindBuffers();
    void drawFillCall(const PainterCall& call);
    void drawConvexFillCall(const PainterCall& call);
    void drawStrokeCall(const PainterCall& call);
    void drawTrianglesCall(const PainterCall& call);
    void drawTextCall(PainterCall& call);
    void drawImageCall(PainterCall& call);
    void drawFrame(int flip);
    void resetFrame();

    // Paints the frame in memory (MemoryFrame) and uploads it; false, having changed nothing,
    // when it cannot be or would cost more than rasterising it.
    bool paintFrameInMemory(int flip);

    // Makes the program for the block's paint current and gives it the block.
    void applyUniformBlock(std::int32_t uniformOffset);

    std::shared_ptr<PainterPrograms> m_programs;
    // Which programs have this painter's view, texture unit and flip in the current flush.
    std::array<bool, PainterPrograms::slotCount> m_uniformsSet {};
    GLuint m_currentProgram = 0;
    std::int32_t m_flushFlip = 0;
    std::vector<PainterTexture> m_textures;
    std::int32_t m_nextTextureId = 0;
    GLuint m_vertexBuffer = 0;
    GLuint m_alphaBuffer = 0;
    GLuint m_indexBuffer = 0;
    std::int32_t m_flags = 0;
    std::int32_t m_flipFlag = 0;
    GLenum m_frontFace = GL_CW;
    GLuint m_targetFramebuffer = 0;
    GLuint m_stencilRenderbuffer = 0;
    PainterFrameBuilder m_frame;
    // The built frame while it is drawn.
    PainterFrameView m_view;
    GLuint m_boundTexture = 0;
    bool m_stencilTest = false;
    GLuint m_stencilWriteMask = 0;
    GLenum m_stencilFunc = 0;
    GLint m_stencilRef = 0;
    GLuint m_stencilFuncMask = 0;
    PainterBlendFactors m_blend {};
    bool m_blendEnabled = true;
    PainterSourceLayer m_sourceLayer;
    // The clips in force while a frame is drawn, outermost first.
    std::vector<PainterCall> m_clipStack;
    bool m_buffersBound = false;
    // The base the attribute pointers sit at; -1 when unknown.
    std::int64_t m_attribBase = -1;
    MemorySurface m_surface;
    // The surface holds what m_surfaceTexture holds (the last frame on it was painted in memory),
    // rows [m_owedTop, m_owedBottom) of it not yet uploaded.
    bool m_surfaceHeld = false;
    GLuint m_surfaceTexture = 0;
    std::int32_t m_owedTop = 0, m_owedBottom = 0;
    std::function<void()> m_beforeGLDrawing;
    // What the surface held before the next frame, beyond its pixels.
    MemorySurfaceKnown m_surfaceKnown;
    // The target's pixels changed since the last takeChangedArea: within the area, or anywhere.
    MemoryArea m_changedArea;
    bool m_changedWhole = true;
    GraphicsMemoryLease m_surfaceMemory;
};

} // namespace ostrel
