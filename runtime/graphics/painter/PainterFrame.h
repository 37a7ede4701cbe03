#pragma once

// One frame of the painter's GL back end as it is queued: the calls in drawing order, the
// per-path ranges of their vertices and indices, the vertices (with an alpha each for image
// quads), one uniform block per draw, and the text and image commands the calls draw. The frame
// builder (PainterFrameBuilder) makes it between setViewport and flushFrame; the GL executor
// (PainterGLBackend) and the in-memory painter (MemoryFrame) read it through a PainterFrameView.

#include "runtime/graphics/gl/GraphicsMemory.h"
#include "runtime/graphics/painter/PaintStyle.h"
#include "runtime/graphics/painter/PainterDrawCommand.h"
#include "runtime/graphics/painter/PainterUniforms.h"
#include "runtime/graphics/painter/PathCache.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace ostrel {

// A rectangle of device space (the view's coordinates); empty when min > max.
struct PainterRect {
    float minX = 1;
    float minY = 1;
    float maxX = 0;
    float maxY = 0;

    bool empty() const { return !(minX <= maxX && minY <= maxY); }
    // The rectangle both cover, and one that covers both.
    PainterRect intersected(const PainterRect& other) const
    {
        return {std::max(minX, other.minX), std::max(minY, other.minY), std::min(maxX, other.maxX),
                std::min(maxY, other.maxY)};
    }
    PainterRect united(const PainterRect& other) const
    {
        if (empty())
            return other;
        if (other.empty())
            return *this;
        return {std::min(minX, other.minX), std::min(minY, other.minY), std::max(maxX, other.maxX),
                std::max(maxY, other.maxY)};
    }
    bool operator==(const PainterRect&) const = default;
};

enum class PainterCallType : std::int32_t {
    Fill = 1,
    ConvexFill = 2,
    Stroke = 3,
    Triangles = 4,
    // A clip inside the clips in force (their intersection), until its ResetClip: its paths'
    // fans, marked with its one stencil-shape block, and a cover quad over `area` (its six
    // vertices at triangleOffset) that leaves the clip's mark only where the fans wound round
    // inside the clips around it. With `narrows` it takes the place of the innermost clip in
    // force (its paths lie inside that one: a clip at the same save level) instead of adding one.
    SetClip = 5,
    // Drops the innermost clip: the mark is made again from the clips left, within `area`.
    ResetClip = 6,
    Text = 7,
    Image = 8,
    // Around one draw under an operation that clears outside its shape: the draw goes onto a
    // transparent layer, which the end call blends over the view with the operation.
    BeginSourceLayer = 9,
    EndSourceLayer = 10,
};

struct PainterCall {
    PainterCallType type = PainterCallType::Fill;
    std::int32_t image = 0; // text and image calls: the index of the draw command
    std::int32_t firstPath = 0;
    std::int32_t pathCount = 0;
    std::int32_t triangleOffset = 0; // relative to the call's first vertex
    std::int32_t triangleCount = 0;
    std::int32_t uniformOffset = 0; // in blocks
    BlendState blend;               // the painter's factors; the GL back end maps them when it draws
    std::int32_t stripIndexCount = 0;
    std::int32_t fillIndexCount = 0;
    std::int32_t vertexCount = 0;
    // The call's first vertex.
    std::int32_t vertexOffset = 0;
    // Where the attribute pointers sit while the call draws: its indices and its
    // array offsets count from here once it is finished. Calls share a base while
    // their indices fit 16 bits, so the pointers seldom move.
    std::int32_t indexBase = 0;
    std::int32_t indexNeed = 0;
    // Image calls: their first index, and what their texture comes from (null when
    // no other image may join the call).
    std::int32_t firstIndex = 0;
    const void* imageIdentity = nullptr;
    bool pixelAligned = false;
    bool finished = false;
    // Clips, in device space. SetClip: the area its stencil work covers (the clips in force and
    // its own paths' bounds), and the bounds of the pixels left inside every clip once it is
    // set (`inForce`; outside them the mark is zero). ResetClip: the area where the mark changes
    // (the clips in force before and after it), within which it is cleared and made again.
    PainterRect area;
    PainterRect inForce;
    bool narrows = false;
    // SetClip: one convex outline, whose fan covers each pixel inside it once.
    bool convex = false;
};

// One path of a call, or one piece of a path that one base cannot reach (a fan or a strip of
// tens of thousands of vertices, queued as several records that make the same triangles).
struct PainterCallPath {
    std::int32_t fillIndexOffset = 0;
    std::int32_t fillVertexCount = 0;
    std::int32_t stripIndexOffset = 0;
    std::int32_t strokeVertexCount = 0;
    std::int32_t fillVertexOffset = 0; // relative to the call's first vertex
    std::int32_t strokeVertexOffset = 0;
    // Where the path's indices count from: the call's base, unless the call holds more
    // vertices than 16-bit indices reach from one base (a fill of thousands of shapes); then
    // its paths are drawn in runs, each run counted from its own first vertex.
    std::int32_t indexBase = 0;
};

// One run of a call's paths whose indices share a base: their fans and their joined strip.
struct PainterCallPart {
    std::int32_t indexBase = 0;
    std::int32_t fillIndexOffset = 0;
    std::int32_t fillIndexCount = 0;
    std::int32_t stripIndexOffset = 0;
    std::int32_t stripIndexCount = 0;
};

// What an image call draws from: a texture it owns, or a source it keeps.
struct PainterQueuedImage {
    std::int32_t texture = -1;
    GraphicsMemoryLease memory;
    std::unique_ptr<ImageDrawSource> source;
};

// A text or image command a call draws, owned by the frame until the executor takes it to
// release what it holds, after drawing it.
struct PainterQueuedCommand {
    std::unique_ptr<PainterTextCommand> text;
    PainterQueuedImage image;
};

// The queued frame, read only, with the view it is drawn into.
struct PainterFrameView {
    std::span<const PainterCall> calls;
    std::span<const PainterCallPath> paths;
    std::span<const PainterVertex> vertices;
    // The alpha of each vertex of an image call (its quad's global alpha), by vertex index;
    // shorter than the vertices when the last calls are not images.
    std::span<const float> vertexAlphas;
    std::span<const PainterUniformSlot> uniforms;
    std::span<const PainterQueuedCommand> commands;
    std::int32_t viewWidth = 0;
    std::int32_t viewHeight = 0;
    // The calls' indices, each call's counted from its base (PainterCall::indexBase).
    std::span<const std::uint16_t> indices;
    // The first of six vertices over the whole view, counted from the frame's first vertex, for
    // the source layers' blit; -1 when no call needs them.
    std::int32_t viewQuadOffset = -1;

    const PainterUniforms& block(const PainterCall& call, std::int32_t index = 0) const
    {
        return uniforms[std::size_t(call.uniformOffset + index)].block;
    }
    const PainterCallPath& path(const PainterCall& call, std::int32_t index) const
    {
        return paths[std::size_t(call.firstPath + index)];
    }
    // The runs of a finished fill, stroke or clip call, in order: one for a call within reach
    // of 16-bit indices, which is nearly every call.
    template<typename Visit>
    void forEachPart(const PainterCall& call, Visit&& visit) const
    {
        if (call.pathCount <= 0)
            return;
        const PainterCallPath& first = path(call, 0);
        PainterCallPart part {first.indexBase, first.fillIndexOffset, call.fillIndexCount, first.stripIndexOffset,
                              call.stripIndexCount};
        if (path(call, call.pathCount - 1).indexBase == first.indexBase) {
            visit(part);
            return;
        }
        // Each run's indices follow the run before it's: a run ends where the next begins.
        const std::int32_t fillEnd = first.fillIndexOffset + call.fillIndexCount;
        const std::int32_t stripEnd = first.stripIndexOffset + call.stripIndexCount;
        for (std::int32_t p = 1; p <= call.pathCount; ++p) {
            const PainterCallPath* next = p < call.pathCount ? &path(call, p) : nullptr;
            if (next && next->indexBase == part.indexBase)
                continue;
            part.fillIndexCount = (next ? next->fillIndexOffset : fillEnd) - part.fillIndexOffset;
            part.stripIndexCount = (next ? next->stripIndexOffset : stripEnd) - part.stripIndexOffset;
            visit(part);
            if (next)
                part = {next->indexBase, next->fillIndexOffset, 0, next->stripIndexOffset, 0};
        }
    }
    // The call's vertex at this offset from its first.
    const PainterVertex* vertex(const PainterCall& call, std::int32_t offset) const
    {
        return vertices.data() + call.vertexOffset + offset;
    }
};

} // namespace ostrel
