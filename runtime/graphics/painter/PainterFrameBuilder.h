#pragma once

// The first half of the painter's back end: turns the fills, strokes, clips, text and images
// that the painter hands over during a frame into the frame the GL executor draws (calls in
// drawing order, per-path ranges, vertices, 16-bit indices, one uniform block per draw, the
// text and image commands). No GL call here: the executor (PainterGLBackend) reads the frame
// through a PainterFrameView when the painter's frame ends, and so can a test.
//
// Clips are calls of the frame like any draw: a SetClip call carries its paths' fans and the
// stencil-shape block that marks them, a ResetClip call drops the innermost clip. Each knows the
// device area its stencil work needs (the bounds of the clips in force and of its own paths), so
// a small clip costs its own area, not the view's. Draws under a
// clip are queued as they are, with their own composite operation: the executor cuts them by
// the clip where they land. Only an operation that changes the view outside its shape
// (source-in, source-out, destination-in, destination-atop) is bracketed by source-layer calls,
// so that the executor can blend the whole shape's layer with it.

#include "runtime/graphics/painter/PainterArray.h"
#include "runtime/graphics/painter/PainterBackend.h"
#include "runtime/graphics/painter/PainterFrame.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace ostrel {

// What the frame builder needs to know of an image id of the back end.
struct PainterTextureInfo {
    std::int32_t type = 0;  // PainterTextureType
    std::int32_t flags = 0; // PainterImageFlags
};

// The images the executor holds, as the builder asks about them.
class PainterTextureCatalogue {
public:
    // Nothing for an id that names no image (never made, or deleted).
    virtual std::optional<PainterTextureInfo> textureInfo(int image) const = 0;

protected:
    ~PainterTextureCatalogue() = default;
};

class PainterFrameBuilder {
public:
    // Indices are 16 bits, relative to a base: one base reaches this many vertices. A fill,
    // stroke or clip of more is queued as one call whose paths are drawn in runs, each with a
    // base of its own; a single path of more goes in pieces that each fit one base.
    static constexpr std::size_t maxCallVertices = 65535;
    // The most vertices of one piece of a strip: even, so that every piece starts at an even
    // place of the whole strip and its triangles keep their facing.
    static constexpr std::size_t stripPieceVertices = maxCallVertices - 1;

    // flags: PainterFlags (stencil strokes take two blocks a stroke); flipFlag: the view's rows
    // run upside down (the view quad's texture rows follow).
    PainterFrameBuilder(std::int32_t flags, std::int32_t flipFlag, const PainterTextureCatalogue& textures);
    PainterFrameBuilder(const PainterFrameBuilder&) = delete;
    PainterFrameBuilder& operator=(const PainterFrameBuilder&) = delete;

    void setViewport(float width, float height);
    float viewWidth() const { return m_viewWidth; }
    float viewHeight() const { return m_viewHeight; }

    void drawFill(const PaintStyle& paint, const BlendState& blend, const Scissor& scissor, float fringe,
                  const float* bounds, const PainterPath* paths, int pathCount);
    void drawStroke(const PaintStyle& paint, const BlendState& blend, const Scissor& scissor, float fringe,
                    float strokeWidth, const PainterPath* paths, int pathCount);
    // narrows: the paths lie inside the innermost clip in force and take its place (a clip at
    // the same save level) instead of adding one.
    void setClip(const PainterPath* paths, int pathCount, bool narrows = false);
    void resetClip();
    void drawText(std::unique_ptr<PainterTextCommand> command, const BlendState& blend, const PaintStyle& paint,
                  const Scissor& scissor);
    // Takes what it keeps from the command (its texture and memory, or a kept source).
    void drawImage(ImageDrawCommand& command, const BlendState& blend, const PaintStyle& paint, const Scissor& scissor);
    void drawTriangles(const PaintStyle& paint, const BlendState& blend, const Scissor& scissor,
                       const PainterVertex* vertices, int count);

    // Finishes the last call (its indices): the frame is complete for reading.
    void finish();
    bool empty() const { return m_calls.empty(); }
    std::size_t callCount() const { return m_calls.size(); }
    // The frame as queued, for a view of whole pixels of this size.
    PainterFrameView view(std::int32_t viewWidth, std::int32_t viewHeight) const;
    // Hands the queued text and image commands over to the executor, which drew them from the
    // view and now releases what they hold (a texture an image command owns is deleted on GL).
    // The frame's calls still name them by index until reset.
    std::vector<PainterQueuedCommand> takeCommands();
    // Forgets the frame (its commands are taken first).
    void reset();

private:
    struct Rollback {
        std::size_t calls, paths, vertices, uniforms;
    };
    Rollback mark() const;
    void rollback(const Rollback& mark);

    void paintToUniforms(PainterUniforms& frag, const PaintStyle& paint, const Scissor& scissor, float width,
                         float fringe, float strokeThr) const;
    PainterUniforms& uniformBlock(std::int32_t index) { return m_uniforms[std::size_t(index)].block; }

    PainterCall* lastOpenCall();
    bool appendCall(PainterCallType type, const BlendState& blend, std::int32_t uniformBlocks);
    bool reserveVertices(std::size_t count);
    // The alpha of the image quad whose four vertices come next.
    bool appendQuadAlpha(float alpha);
    bool reserveIndices(std::size_t count);
    bool reservePaths(std::size_t count);
    bool reserveUniforms(std::size_t blocks);
    // records: the path records the paths take (more than one for a path in pieces).
    bool copyPathVertices(PainterCall& call, const PainterPath* paths, int pathCount, std::size_t records, bool fill,
                          bool stroke);
    // One path's fan and strip as the call's records, in pieces when one base cannot reach
    // them; room for them reserved by the caller.
    void appendPathRecords(PainterCall& call, const PainterVertex* fan, std::int32_t fanCount,
                           const PainterVertex* strip, std::int32_t stripCount);
    void appendVertices(const PainterVertex* vertices, std::int32_t count);
    void finishLastCall();
    void finishCall(PainterCall& call);
    void assignPathBases(PainterCall& call);
    void appendStrip(PainterCall& call);
    // The six vertices over the whole view (the source layer's blit), queued
    // once a frame by the first call that wants them; room for them reserved by the caller.
    bool viewQuadWanted() const { return m_viewQuadOffset < 0; }
    void appendViewQuad();

    // An operation drawn through a source layer (the composite table says which) needs the
    // source's alpha over the whole view, not only under the shape: the draw goes onto a
    // transparent layer (begin; false when it cannot be queued), then the layer is blended over
    // the view, within the clip, with the operation (end).
    static bool needsSourceLayer(const BlendState& blend);
    bool beginSourceLayer();
    void endSourceLayer(const BlendState& blend, const Rollback& before);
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

    const PainterTextureCatalogue& m_textures;
    std::int32_t m_flags = 0;
    std::int32_t m_flipFlag = 0;
    float m_viewWidth = 0;
    float m_viewHeight = 0;
    PainterArray<PainterCall> m_calls;
    PainterArray<PainterCallPath> m_paths;
    PainterArray<PainterVertex> m_vertices;
    // Image quads' alpha, by vertex index, up to the last image's quad; 1 for other vertices.
    PainterArray<float> m_vertexAlphas;
    PainterArray<std::uint16_t> m_indices;
    PainterArray<PainterUniformSlot> m_uniforms;
    std::vector<PainterQueuedCommand> m_drawCommands;
    std::int32_t m_viewQuadOffset = -1;
    PaintStyle m_lastPaint;
    BlendState m_lastBlend;
    Scissor m_lastScissor;
    float m_lastFringe = 0;
    float m_lastStrokeWidth = 0;
    float m_boundsMinX = 0;
    float m_boundsMinY = 0;
    float m_boundsMaxX = 0;
    float m_boundsMaxY = 0;
    // The base finished calls use.
    std::int32_t m_indexBase = 0;
    // For each clip in force, outermost first: the bounds of the pixels its mark is on.
    std::vector<PainterRect> m_clipMarks;
};

} // namespace ostrel
