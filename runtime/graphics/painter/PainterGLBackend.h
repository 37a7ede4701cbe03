#pragma once

// The painter's GL back end: queues the fills, strokes, clips, text and images of
// one frame (vertices, 16-bit indices, one uniform block per draw) and renders
// them at flushFrame from its own vertex and index buffers, with a general OpenGL
// ES 2.0 program and small ones for the common paints, the stencil buffer for
// non-convex fills, strokes and clip paths, and an offscreen layer for clipping.
// Images of one texture queued one after the other, with one blend and filtering, are
// drawn as one call, each quad with its own alpha. A frame whose every draw is a one-colour
// rectangle on whole pixels, an image drawn one to one or text on whole pixels, under clips
// of any shape (cut by the pixel centres they hold, as the stencil cuts), is painted in memory
// and uploaded instead, when that costs less than rasterising it. Every GL call goes through the
// GL state record's wrappers. Main thread only, with the target's GL context current.

#include "runtime/graphics/painter/PainterArray.h"
#include "runtime/graphics/painter/PainterBackend.h"
#include "runtime/graphics/painter/PainterFrame.h"

#include <GLES2/gl2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel {

class PainterGLBackend {
public:
    static constexpr std::size_t maxCallVertices = 65535;

    // flags: PainterFlags; flipFlag selects the vertex shader that turns the picture
    // upside down; the target framebuffer and the stencil renderbuffer attached to it.
    PainterGLBackend(std::int32_t flags, std::int32_t flipFlag, GLuint targetFramebuffer, GLuint stencilRenderbuffer);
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
    void flushFrame(int flip);
    void drawFill(const PaintStyle& paint, const BlendState& blend, const Scissor& scissor, float fringe,
                  const float* bounds, const PainterPath* paths, int pathCount);
    void drawStroke(const PaintStyle& paint, const BlendState& blend, const Scissor& scissor, float fringe,
                    float strokeWidth, const PainterPath* paths, int pathCount);
    void setClip(const BlendState& blend, const PainterPath* paths, int pathCount);
    void resetClip();
    void drawText(std::unique_ptr<PainterTextCommand> command, const BlendState& blend, const PaintStyle& paint,
                  const Scissor& scissor);
    void drawImage(ImageDrawCommand& command, const BlendState& blend, const PaintStyle& paint, const Scissor& scissor);
    void drawTriangles(const PaintStyle& paint, const BlendState& blend, const Scissor& scissor,
                       const PainterVertex* vertices, int count);

    // Queued calls of the frame, for tests.
    std::size_t callCount() const { return m_calls.size(); }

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

    struct PainterClipLayer {
        GLuint framebuffer = 0;
        GLuint texture = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        bool active = false;
        bool hasContent = false;
        std::int32_t blitVertexOffset = -1;
    };

    struct Rollback {
        std::size_t calls, paths, vertices, uniforms;
    };
    Rollback mark() const;
    void rollback(const Rollback& mark);

    void checkError(const char* where);
    PainterTexture* findTexture(int image);
    const PainterTexture* findTexture(int image) const;
    void deleteGLTexture(PainterTexture& texture);
    void paintToUniforms(PainterUniforms& frag, const PaintStyle& paint, const Scissor& scissor, float width,
                         float fringe, float strokeThr) const;
    PainterUniforms& uniformBlock(std::int32_t index) { return m_uniforms[std::size_t(index)].block; }
    static PainterBlendFactors blendFactors(const BlendState& blend);

    PainterCall* lastOpenCall();
    bool appendCall(PainterCallType type, const BlendState& blend, std::int32_t uniformBlocks);
    bool reserveVertices(std::size_t count);
    // The alpha of the image quad whose four vertices come next.
    bool appendQuadAlpha(float alpha);
    bool reserveIndices(std::size_t count);
    bool reservePaths(std::size_t count);
    bool reserveUniforms(std::size_t blocks);
    bool copyPathVertices(PainterCall& call, const PainterPath* paths, int pathCount, bool fill, bool stroke);
    void finishLastCall();
    void finishCall(PainterCall& call);
    void appendStrip(PainterCall& call);
    bool ensureClipLayer();
    void ensureLayerQuad();
    void compositeClipLayer();
    // An operation that clears what lies outside the shape (source-in, destination-in, ...)
    // needs the source's alpha over the whole view, not only under the shape: the draw goes
    // onto a transparent layer (begin; false when it cannot be queued), then the layer is
    // blended over the view, within the clip, with the operation (end). Copy needs none: the
    // painter clears the view before it draws.
    static bool needsSourceLayer(const BlendState& blend);
    bool beginSourceLayer();
    void endSourceLayer(const BlendState& blend, const Rollback& before);
    void compositeSourceLayer(const PainterCall& call);
    // With an operation that needs it, `draw` (the same draw with source-over) goes onto a
    // source layer that is then blended with the operation: true when it was drawn so.
    template<typename Draw>
    bool drawnInSourceLayer(const BlendState& blend, Draw&& draw)
    {
        if (!needsSourceLayer(blend))
            return false;
        // The call before is finished first: a rollback must not take what finishing it added.
        finishLastCall();
        Rollback before = mark();
        if (!beginSourceLayer())
            return false;
        draw();
        endSourceLayer(blend, before);
        return true;
    }
    // Stencils the clip's region for the blit that follows (stencil test left on).
    void stencilClipPath(const PainterCall& clip);
    void bindClipLayer();
    // Starts drawing into a layer for a clip or a source layer: the call goes on the clip stack
    // (nothing changes when it cannot be kept) and the layer is bound.
    void openLayer(const PainterCall& call);
    void setUniforms(std::int32_t uniformOffset, int image);
    void bindTexture(GLuint texture);
    void bindTextureOutsideFlush(GLuint texture);
    // Enables blending with these factors.
    void setBlend(const PainterBlendFactors& blend);
    void setBlendOff();
    void setStencilMask(GLuint mask);
    void setStencilFunc(GLenum func, GLint ref, GLuint mask);
    void bindBuffers(const PainterCall& call);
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
    PainterFrameView frameView(std::int32_t viewWidth, std::int32_t viewHeight) const;

    // One linked program and where its uniforms are.
    struct ShaderProgram {
        GLuint program = 0;
        GLuint fragmentShader = 0;
        GLint viewSize = -1;
        GLint tex = -1;
        GLint frag = -1;
        GLint flipY = -1;
        bool failed = false;       // a variant that could not be made: the general program stands in
        bool flushUniforms = true; // viewSize, tex and flipY still to be set in this flush
    };
    // The programs besides the general one: the first seven are the draw types of the
    // fragment shader (PainterShaderType), each the general source with the type fixed; the
    // others are small programs of their own for the common paints.
    enum class ProgramKind : int {
        BoxGradient = int(PainterShaderType::BoxGradient),
        Image = int(PainterShaderType::Image),
        StencilShape = int(PainterShaderType::StencilShape),
        Triangles = int(PainterShaderType::Triangles),
        RadialGradient = int(PainterShaderType::RadialGradient),
        Text = int(PainterShaderType::Text),
        ImageCommand = int(PainterShaderType::ImageCommand),
        PlainColour,
        ImageQuad,
        Stencil,
        Count,
    };

    bool linkProgram(ShaderProgram& program, GLuint fragmentShader);
    static ProgramKind programKind(const PainterUniforms& block);
    ShaderProgram& programFor(const PainterUniforms& block);
    void applyUniformBlock(std::int32_t uniformOffset);

    GLuint m_program = 0;
    GLuint m_fragmentShader = 0;
    GLuint m_vertexShader = 0;
    GLint m_viewSizeLocation = -1;
    GLint m_texLocation = -1;
    GLint m_fragLocation = -1;
    GLint m_flipYLocation = -1;
    // The general program (the one above) decides the draw type per pixel from its
    // uniforms; each of the others runs only the code of one kind of paint, so that a
    // software rasteriser spends nothing on the rest. Made on first use.
    ShaderProgram m_general;
    std::array<ShaderProgram, std::size_t(ProgramKind::Count)> m_typePrograms;
    GLuint m_currentProgram = 0;
    std::int32_t m_flushFlip = 0;
    std::vector<PainterTexture> m_textures;
    std::int32_t m_nextTextureId = 0;
    float m_viewWidth = 0;
    float m_viewHeight = 0;
    GLuint m_vertexBuffer = 0;
    GLuint m_alphaBuffer = 0;
    GLuint m_indexBuffer = 0;
    std::int32_t m_flags = 0;
    PainterArray<PainterCall> m_calls;
    PainterArray<PainterCallPath> m_paths;
    PainterArray<PainterVertex> m_vertices;
    // Image quads' alpha, by vertex index, up to the last image's quad; 1 for other vertices.
    PainterArray<float> m_vertexAlphas;
    PainterArray<GLushort> m_indices;
    PainterArray<PainterUniformSlot> m_uniforms;
    GLuint m_boundTexture = 0;
    GLuint m_stencilWriteMask = 0;
    GLenum m_stencilFunc = 0;
    GLint m_stencilRef = 0;
    GLuint m_stencilFuncMask = 0;
    PainterBlendFactors m_blend {};
    bool m_blendEnabled = true;
    std::int32_t m_flipFlag = 0;
    GLenum m_frontFace = GL_CW;
    PainterClipLayer m_clipLayer;
    bool m_hasClipLayer = false;
    std::vector<PainterCall> m_clipStack;
    std::vector<PainterQueuedCommand> m_drawCommands;
    GLuint m_targetFramebuffer = 0;
    GLuint m_stencilRenderbuffer = 0;
    PaintStyle m_lastPaint;
    BlendState m_lastBlend;
    Scissor m_lastScissor;
    float m_lastFringe = 0;
    float m_lastStrokeWidth = 0;
    float m_boundsMinX = 0;
    float m_boundsMinY = 0;
    float m_boundsMaxX = 0;
    float m_boundsMaxY = 0;
    bool m_buffersBound = false;
    // The base finished calls use; -1 for the attribute pointers' base when unknown.
    std::int32_t m_indexBase = 0;
    std::int64_t m_attribBase = -1;
    MemorySurface m_surface;
    GraphicsMemoryLease m_surfaceMemory;
};

} // namespace ostrel
