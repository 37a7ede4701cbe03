#include "runtime/graphics/painter/PainterFrameBuilder.h"

#include "runtime/core/Log.h"
#include "runtime/graphics/painter/PainterClipRegion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace ostrel {

namespace {

// The transform as the three columns of a 3 x 3 matrix, each padded to a vec4.
std::array<float, 12> transformToMatrix(const PainterTransform& t)
{
    return {t[0], t[1], 0, 0, t[2], t[3], 0, 0, t[4], t[5], 1, 0};
}

std::array<float, 4> premultiplied(const std::array<float, 4>& color)
{
    return {color[0] * color[3], color[1] * color[3], color[2] * color[3], color[3]};
}

} // namespace

PainterFrameBuilder::PainterFrameBuilder(std::int32_t flags, std::int32_t flipFlag,
                                         const PainterTextureCatalogue& textures)
    : m_textures(textures)
    , m_flags(flags)
    , m_flipFlag(flipFlag)
{
}

void PainterFrameBuilder::setViewport(float width, float height)
{
    m_viewWidth = width;
    m_viewHeight = height;
}

void PainterFrameBuilder::paintToUniforms(PainterUniforms& frag, const PaintStyle& paint, const Scissor& scissor,
                                          float width, float fringe, float strokeThr) const
{
    frag = PainterUniforms();
    frag.innerCol = premultiplied(paint.innerColor);
    frag.outerCol = premultiplied(paint.outerColor);
    if (scissor.extent[0] < -0.5f || scissor.extent[1] < -0.5f) {
        frag.scissorExt = {1, 1};
        frag.scissorScale = {1, 1};
    } else {
        PainterTransform inverse;
        painter_transform::inverse(inverse, scissor.transform);
        frag.scissorMat = transformToMatrix(inverse);
        const PainterTransform& t = scissor.transform;
        frag.scissorExt = scissor.extent;
        frag.scissorScale = {std::sqrt(t[0] * t[0] + t[2] * t[2]) / fringe,
                             std::sqrt(t[1] * t[1] + t[3] * t[3]) / fringe};
    }
    frag.extent = paint.extent;
    frag.strokeMult = (width * 0.5f + fringe * 0.5f) / fringe;
    frag.strokeThr = strokeThr;

    PainterTransform inverse;
    std::optional<PainterTextureInfo> texture = m_textures.textureInfo(paint.image);
    if (texture) {
        if ((texture->flags & PainterImageFlipY) && paint.gradientType == 0) {
            float h = paint.extent[1] * 0.5f;
            PainterTransform flipped = painter_transform::translation(0, -h);
            painter_transform::multiply(flipped, painter_transform::scale(1, -1));
            painter_transform::multiply(flipped, painter_transform::translation(0, h));
            painter_transform::multiply(flipped, paint.transform);
            painter_transform::inverse(inverse, flipped);
        } else {
            painter_transform::inverse(inverse, paint.transform);
        }
        if (paint.gradientType != 0) {
            // The radial shader reads the circles where the box gradient keeps its extent.
            frag.setShaderType(PainterShaderType::RadialGradient);
            frag.extent = paint.endCentre;
            frag.radius = paint.startRadius;
            frag.feather = paint.endRadius;
        } else {
            frag.setShaderType(PainterShaderType::Image);
        }
        if (texture->type != PainterTextureRGBA)
            frag.setTexelType(PainterTexelType::Alpha);
        else if (texture->flags & PainterImagePremultiplied)
            frag.setTexelType(PainterTexelType::Premultiplied);
        else
            frag.setTexelType(PainterTexelType::Straight);
    } else {
        // No image, or one this back end does not know (deleted or never made): the
        // paint's own colours, as a box gradient.
        frag.setShaderType(PainterShaderType::BoxGradient);
        frag.radius = paint.radius;
        frag.feather = paint.feather;
        painter_transform::inverse(inverse, paint.transform);
    }
    frag.paintMat = transformToMatrix(inverse);
}

PainterFrameBuilder::Rollback PainterFrameBuilder::mark() const
{
    return {m_calls.size(), m_paths.size(), m_vertices.size(), m_uniforms.size()};
}

void PainterFrameBuilder::rollback(const Rollback& mark)
{
    // The view's quad goes with the vertices it was made among.
    if (m_viewQuadOffset >= std::int32_t(mark.vertices))
        m_viewQuadOffset = -1;
    m_calls.resize(mark.calls);
    m_paths.resize(mark.paths);
    m_vertices.resize(mark.vertices);
    if (m_vertexAlphas.size() > mark.vertices)
        m_vertexAlphas.resize(mark.vertices);
    m_uniforms.resize(mark.uniforms);
}

bool PainterFrameBuilder::appendQuadAlpha(float alpha)
{
    std::size_t first = m_vertices.size();
    std::size_t needed = first + 4;
    if (!m_vertexAlphas.ensure(needed, std::max<std::size_t>(needed, 4096) + m_vertexAlphas.capacity() / 2))
        return false;
    // The vertices of other calls since the last image have no alpha of their own.
    while (m_vertexAlphas.size() < first)
        m_vertexAlphas.append(1.0f);
    m_vertexAlphas.resize(first);
    for (int corner = 0; corner < 4; ++corner)
        m_vertexAlphas.append(alpha);
    return true;
}

bool PainterFrameBuilder::reserveVertices(std::size_t count)
{
    std::size_t needed = 0;
    if (!checkedAdd(m_vertices.size(), count, needed))
        return false;
    return m_vertices.ensure(needed, std::max<std::size_t>(needed, 4096) + m_vertices.capacity() / 2);
}

bool PainterFrameBuilder::reserveIndices(std::size_t count)
{
    std::size_t needed = 0;
    if (!checkedAdd(m_indices.size(), count, needed))
        return false;
    return m_indices.ensure(needed, std::max<std::size_t>(needed, 4096) + m_indices.capacity() / 2);
}

bool PainterFrameBuilder::reservePaths(std::size_t count)
{
    std::size_t needed = 0;
    if (!checkedAdd(m_paths.size(), count, needed))
        return false;
    return m_paths.ensure(needed, std::max<std::size_t>(needed, 128) + m_paths.capacity() / 2);
}

bool PainterFrameBuilder::reserveUniforms(std::size_t blocks)
{
    std::size_t needed = 0;
    if (!checkedAdd(m_uniforms.size(), blocks, needed))
        return false;
    return m_uniforms.ensure(needed, std::max<std::size_t>(needed, 128) + m_uniforms.capacity() / 2);
}

PainterCall* PainterFrameBuilder::lastOpenCall()
{
    if (m_calls.empty() || m_calls.back().finished)
        return nullptr;
    return &m_calls.back();
}

bool PainterFrameBuilder::appendCall(PainterCallType type, const BlendState& blend, std::int32_t uniformBlocks)
{
    std::size_t count = m_calls.size();
    if (!m_calls.ensure(count + 1, std::max<std::size_t>(count + 1, 128) + m_calls.capacity() / 2)
        || !reserveUniforms(std::size_t(uniformBlocks)))
        return false;
    PainterCall call;
    call.type = type;
    call.blend = blend;
    call.firstPath = std::int32_t(m_paths.size());
    call.vertexOffset = std::int32_t(m_vertices.size());
    call.uniformOffset = std::int32_t(m_uniforms.size());
    m_uniforms.resize(m_uniforms.size() + std::size_t(uniformBlocks));
    m_calls.append(call);
    return true;
}

void PainterFrameBuilder::appendVertices(const PainterVertex* vertices, std::int32_t count)
{
    std::memcpy(m_vertices.data() + m_vertices.size(), vertices, std::size_t(count) * sizeof(PainterVertex));
    m_vertices.resize(m_vertices.size() + std::size_t(count));
}

void PainterFrameBuilder::appendPathRecords(PainterCall& call, const PainterVertex* fan, std::int32_t fanCount,
                                            const PainterVertex* strip, std::int32_t stripCount)
{
    PainterCallPath record;
    if (std::size_t(fanCount) + std::size_t(stripCount) <= maxCallVertices) {
        if (fanCount > 0) {
            record.fillVertexOffset = std::int32_t(m_vertices.size()) - call.vertexOffset;
            record.fillVertexCount = fanCount;
            appendVertices(fan, fanCount);
        }
        if (stripCount > 0) {
            record.strokeVertexOffset = std::int32_t(m_vertices.size()) - call.vertexOffset;
            record.strokeVertexCount = stripCount;
            appendVertices(strip, stripCount);
        }
        m_paths.append(record);
        ++call.pathCount;
        return;
    }
    // Past one base's reach the path goes in pieces, each a record of its own that a base
    // reaches: the fan as fans from the path's first vertex, each repeating it and the vertex
    // where the piece before stopped; the strip as strips that each repeat the two vertices
    // where the one before stopped, always at an even place of the whole, so that every
    // triangle keeps its facing. The pieces make the whole path's triangles, each once.
    if (fanCount > 0) {
        std::int32_t from = 1;
        do {
            std::int32_t to = std::min<std::int32_t>(from + std::int32_t(maxCallVertices) - 1, fanCount);
            PainterCallPath piece;
            piece.fillVertexOffset = std::int32_t(m_vertices.size()) - call.vertexOffset;
            piece.fillVertexCount = to - from + 1;
            appendVertices(fan, 1);
            appendVertices(fan + from, to - from);
            m_paths.append(piece);
            ++call.pathCount;
            from = to - 1;
        } while (from + 1 < fanCount);
    }
    if (stripCount > 0) {
        std::int32_t from = 0;
        do {
            std::int32_t to = stripCount <= std::int32_t(maxCallVertices)
                ? stripCount
                : std::min<std::int32_t>(from + std::int32_t(stripPieceVertices), stripCount);
            PainterCallPath piece;
            piece.strokeVertexOffset = std::int32_t(m_vertices.size()) - call.vertexOffset;
            piece.strokeVertexCount = to - from;
            appendVertices(strip + from, to - from);
            m_paths.append(piece);
            ++call.pathCount;
            from = to - 2;
        } while (from + 2 < stripCount);
    }
}

bool PainterFrameBuilder::copyPathVertices(PainterCall& call, const PainterPath* paths, int pathCount,
                                           std::size_t records, bool fill, bool stroke)
{
    if (!reservePaths(records))
        return false;
    for (int i = 0; i < pathCount; ++i) {
        const PainterPath& path = paths[i];
        std::int32_t fanCount = fill ? std::max(path.fillCount, 0) : 0;
        std::int32_t stripCount = stroke ? std::max(path.strokeCount, 0) : 0;
        appendPathRecords(call, path.fill, fanCount, path.stroke, stripCount);
    }
    call.vertexCount = std::int32_t(m_vertices.size()) - call.vertexOffset;
    return true;
}

namespace {

// What one call's paths need: vertices (with what their pieces repeat), indices for the fans
// and the joined strip, and path records (a path past one base's reach takes one a piece).
struct CallNeed {
    std::size_t vertices = 0;
    std::size_t indices = 0;
    std::size_t records = 0;

    void add(std::int32_t fanCount, std::int32_t stripCount)
    {
        std::size_t fan = std::size_t(std::max(fanCount, 0)), strip = std::size_t(std::max(stripCount, 0));
        std::size_t fanPieces = fan > 0 ? 1 : 0, stripPieces = strip > 0 ? 1 : 0;
        if (fan + strip > PainterFrameBuilder::maxCallVertices) {
            // As appendPathRecords cuts them: each piece after the first repeats one vertex of
            // the fan besides its first, and two of the strip.
            constexpr std::size_t fanStep = PainterFrameBuilder::maxCallVertices - 2;
            constexpr std::size_t stripStep = PainterFrameBuilder::stripPieceVertices - 2;
            if (fan > PainterFrameBuilder::maxCallVertices)
                fanPieces = (fan - 2 + fanStep - 1) / fanStep;
            if (strip > PainterFrameBuilder::maxCallVertices)
                stripPieces = (strip - 2 + stripStep - 1) / stripStep;
            vertices += fanPieces > 1 ? fan - 2 + 2 * fanPieces : fan;
            vertices += stripPieces > 1 ? strip - 2 + 2 * stripPieces : strip;
            records += std::max<std::size_t>(fanPieces + stripPieces, 1);
        } else {
            vertices += fan + strip;
            records += 1;
        }
        if (fan > 2)
            indices += (fan - 2) * 3;
        // Each strip piece, and the joins between strips of one run.
        if (strip > 0)
            indices += strip + 2 * (stripPieces - 1) + 2 * stripPieces;
    }
};

// A call of more vertices than one base reaches is drawn in runs of paths; past this many
// its offsets would leave 32 bits.
constexpr std::size_t maxSplitCallVertices = std::size_t(1) << 28;

CallNeed callNeed(const PainterPath* paths, int pathCount, bool fill, bool stroke)
{
    CallNeed need;
    for (int i = 0; i < pathCount; ++i)
        need.add(fill ? paths[i].fillCount : 0, stroke ? paths[i].strokeCount : 0);
    return need;
}

bool sameScissor(const Scissor& a, const Scissor& b)
{
    return std::memcmp(&a, &b, sizeof(Scissor)) == 0;
}

bool samePaint(const PaintStyle& a, const PaintStyle& b)
{
    return std::memcmp(&a, &b, sizeof(PaintStyle)) == 0;
}

} // namespace

void PainterFrameBuilder::drawFill(const PaintStyle& paint, const BlendState& blend, const Scissor& scissor,
                                   float fringe, const float* bounds, const PainterPath* paths, int pathCount)
{
    if (drawnInSourceLayer(blend, [&] {
            drawFill(paint, BlendState::sourceOver(), scissor, fringe, bounds, paths, pathCount);
        }))
        return;
    if (pathCount <= 0)
        return;
    PainterCallType type = (pathCount == 1 && paths[0].convex) ? PainterCallType::ConvexFill : PainterCallType::Fill;
    CallNeed need = callNeed(paths, pathCount, true, true);
    if (need.vertices == 0)
        return;
    // Indices are 16 bits: a call of more vertices is drawn in runs of paths (a path past one
    // base's reach in pieces), each counted from its own base, all winding into the stencil
    // before the one cover.
    if (need.vertices + 6 > maxSplitCallVertices) {
        nativeLog(LogLevel::Error, "VectorPainter: a fill of %zu vertices is too large to draw", need.vertices);
        return;
    }
    Rollback before = mark();
    PainterCall* last = lastOpenCall();
    if (last && last->type == type && samePaint(m_lastPaint, paint) && m_lastBlend == blend
        && sameScissor(m_lastScissor, scissor) && m_lastFringe == fringe
        && std::size_t(last->vertexCount) + need.vertices + 6 <= maxCallVertices) {
        if (!reserveVertices(need.vertices + 6) || !reserveIndices(std::size_t(last->indexNeed) + need.indices)
            || !copyPathVertices(*last, paths, pathCount, need.records, true, true)) {
            rollback(before);
            last->vertexCount = std::int32_t(m_vertices.size()) - last->vertexOffset;
            return;
        }
        last->indexNeed += std::int32_t(need.indices);
        m_boundsMinX = std::min(m_boundsMinX, bounds[0]);
        m_boundsMinY = std::min(m_boundsMinY, bounds[1]);
        m_boundsMaxX = std::max(m_boundsMaxX, bounds[2]);
        m_boundsMaxY = std::max(m_boundsMaxY, bounds[3]);
        return;
    }

    finishLastCall();
    before = mark();
    std::int32_t blocks = type == PainterCallType::Fill ? 2 : 1;
    if (!reserveVertices(need.vertices + 6) || !reserveIndices(need.indices) || !appendCall(type, blend, blocks)) {
        rollback(before);
        return;
    }
    PainterCall& call = m_calls.back();
    if (!copyPathVertices(call, paths, pathCount, need.records, true, true)) {
        rollback(before);
        return;
    }
    call.indexNeed = std::int32_t(need.indices);
    if (type == PainterCallType::Fill) {
        uniformBlock(call.uniformOffset) = PainterUniforms::stencilShape();
        paintToUniforms(uniformBlock(call.uniformOffset + 1), paint, scissor, fringe, fringe, -1);
    } else {
        paintToUniforms(uniformBlock(call.uniformOffset), paint, scissor, fringe, fringe, -1);
    }
    call.image = paint.image;
    m_lastPaint = paint;
    m_lastBlend = blend;
    m_lastScissor = scissor;
    m_lastFringe = fringe;
    m_boundsMinX = bounds[0];
    m_boundsMinY = bounds[1];
    m_boundsMaxX = bounds[2];
    m_boundsMaxY = bounds[3];
}

void PainterFrameBuilder::drawStroke(const PaintStyle& paint, const BlendState& blend, const Scissor& scissor,
                                     float fringe, float strokeWidth, const PainterPath* paths, int pathCount)
{
    if (drawnInSourceLayer(blend, [&] {
            drawStroke(paint, BlendState::sourceOver(), scissor, fringe, strokeWidth, paths, pathCount);
        }))
        return;
    if (pathCount <= 0)
        return;
    CallNeed need = callNeed(paths, pathCount, false, true);
    if (need.vertices == 0)
        return;
    if (need.vertices > maxSplitCallVertices) {
        nativeLog(LogLevel::Error, "VectorPainter: a stroke of %zu vertices is too large to draw", need.vertices);
        return;
    }
    Rollback before = mark();
    PainterCall* last = lastOpenCall();
    // The width is part of the uniforms (the edge's fade), so only strokes of one width merge.
    if (last && last->type == PainterCallType::Stroke && samePaint(m_lastPaint, paint) && m_lastBlend == blend
        && sameScissor(m_lastScissor, scissor) && m_lastFringe == fringe && m_lastStrokeWidth == strokeWidth
        && std::size_t(last->vertexCount) + need.vertices <= maxCallVertices) {
        if (!reserveVertices(need.vertices) || !reserveIndices(std::size_t(last->indexNeed) + need.indices)
            || !copyPathVertices(*last, paths, pathCount, need.records, false, true)) {
            rollback(before);
            last->vertexCount = std::int32_t(m_vertices.size()) - last->vertexOffset;
            return;
        }
        last->indexNeed += std::int32_t(need.indices);
        return;
    }

    finishLastCall();
    before = mark();
    bool stencilStrokes = m_flags & PainterStencilStrokes;
    if (!reserveVertices(need.vertices) || !reserveIndices(need.indices)
        || !appendCall(PainterCallType::Stroke, blend, stencilStrokes ? 2 : 1)) {
        rollback(before);
        return;
    }
    PainterCall& call = m_calls.back();
    if (!copyPathVertices(call, paths, pathCount, need.records, false, true)) {
        rollback(before);
        return;
    }
    call.indexNeed = std::int32_t(need.indices);
    paintToUniforms(uniformBlock(call.uniformOffset), paint, scissor, strokeWidth, fringe, -1);
    if (stencilStrokes)
        paintToUniforms(uniformBlock(call.uniformOffset + 1), paint, scissor, strokeWidth, fringe,
                        1.0f - 0.5f / 255.0f);
    call.image = paint.image;
    m_lastPaint = paint;
    m_lastBlend = blend;
    m_lastScissor = scissor;
    m_lastFringe = fringe;
    m_lastStrokeWidth = strokeWidth;
}

void PainterFrameBuilder::drawTriangles(const PaintStyle& paint, const BlendState& blend, const Scissor& scissor,
                                        const PainterVertex* vertices, int count)
{
    if (drawnInSourceLayer(blend, [&] { drawTriangles(paint, BlendState::sourceOver(), scissor, vertices, count); }))
        return;
    if (count <= 0 || std::size_t(count) > maxCallVertices)
        return;
    finishLastCall();
    Rollback before = mark();
    if (!reserveVertices(std::size_t(count)) || !appendCall(PainterCallType::Triangles, blend, 1)) {
        rollback(before);
        return;
    }
    PainterCall& call = m_calls.back();
    std::memcpy(m_vertices.data() + m_vertices.size(), vertices, std::size_t(count) * 16);
    m_vertices.resize(m_vertices.size() + std::size_t(count));
    call.triangleOffset = 0;
    call.triangleCount = count;
    call.vertexCount = count;
    call.image = paint.image;
    paintToUniforms(uniformBlock(call.uniformOffset), paint, scissor, 1, 1, -1);
    uniformBlock(call.uniformOffset).setShaderType(PainterShaderType::Triangles);
}

void PainterFrameBuilder::setClip(const PainterPath* paths, int pathCount, bool narrows)
{
    CallNeed need;
    for (int i = 0; i < pathCount; ++i)
        need.add(paths[i].clipCount >= 3 ? paths[i].clipCount : 0, 0);
    std::size_t vertices = need.vertices, indices = need.indices, records = need.records;
    if (vertices + 6 > maxSplitCallVertices) {
        // Still a clip, so that the resetClip of its restore pairs with it: an empty
        // region, which lets nothing through rather than everything.
        nativeLog(LogLevel::Error, "VectorPainter: a clip of %zu vertices is too large to draw", vertices);
        pathCount = 0;
        vertices = indices = records = 0;
    }
    // Only a clip in force can be narrowed.
    narrows = narrows && !m_clipMarks.empty();
    finishLastCall();
    Rollback before = mark();
    if (!reserveVertices(vertices + 6) || !reserveIndices(indices) || !reservePaths(records)
        || !appendCall(PainterCallType::SetClip, BlendState(), 1)) {
        rollback(before);
        return;
    }
    // The bounds of the pixels the paths wind round: their points'.
    PainterRect bounds;
    for (int i = 0; i < pathCount; ++i) {
        for (std::int32_t k = 0; paths[i].clipCount >= 3 && k < paths[i].clipCount; ++k) {
            const PainterVertex& v = paths[i].clip[k];
            bounds = bounds.united({v.x, v.y, v.x, v.y});
        }
    }
    // Outside the marked pixels of the clips around it the mark is zero already, and outside
    // its own paths it gets no winding: its work covers those two, not the view. A pixel more on
    // each side takes in every centre on their edges.
    const PainterRect view {0, 0, m_viewWidth, m_viewHeight};
    const PainterRect around = m_clipMarks.empty() ? PainterRect() : m_clipMarks.back();
    PainterRect area = around.united(bounds);
    if (!area.empty())
        area = PainterRect {area.minX - 1, area.minY - 1, area.maxX + 1, area.maxY + 1}.intersected(view);
    PainterRect inForce = (m_clipMarks.empty() ? bounds : around.intersected(bounds)).intersected(view);
    try {
        if (narrows)
            m_clipMarks.back() = inForce;
        else
            m_clipMarks.push_back(inForce);
    } catch (const std::bad_alloc&) {
        rollback(before);
        return;
    }
    PainterCall& call = m_calls.back();
    call.indexNeed = std::int32_t(indices);
    call.area = area;
    call.inForce = inForce;
    call.narrows = narrows;
    for (int i = 0; i < pathCount; ++i) {
        const PainterPath& path = paths[i];
        appendPathRecords(call, path.clip, path.clipCount >= 3 ? path.clipCount : 0, nullptr, 0);
    }
    call.convex = pathCount == 1 && paths[0].clipCount >= 3
        && clip_region::convex({paths[0].clip, std::size_t(paths[0].clipCount)});
    // The cover quad over the area (none when it is empty: nothing is marked there).
    call.triangleOffset = std::int32_t(m_vertices.size()) - call.vertexOffset;
    if (!area.empty()) {
        float x0 = area.minX, y0 = area.minY, x1 = area.maxX, y1 = area.maxY;
        PainterVertex quad[6] = {{x0, y1, 0.5f, 1}, {x1, y1, 0.5f, 1}, {x1, y0, 0.5f, 1},
                                 {x0, y1, 0.5f, 1}, {x1, y0, 0.5f, 1}, {x0, y0, 0.5f, 1}};
        std::memcpy(m_vertices.data() + m_vertices.size(), quad, sizeof(quad));
        m_vertices.resize(m_vertices.size() + 6);
        call.triangleCount = 6;
    }
    call.vertexCount = std::int32_t(m_vertices.size()) - call.vertexOffset;
    uniformBlock(call.uniformOffset) = PainterUniforms::stencilShape();
    finishCall(call);
}

void PainterFrameBuilder::appendViewQuad()
{
    if (!viewQuadWanted())
        return;
    // Whole pixels, as the layer texture the executor blits with it.
    float w = float(std::int32_t(m_viewWidth)), h = float(std::int32_t(m_viewHeight));
    float top = m_flipFlag ? 1.0f : 0.0f, bottom = m_flipFlag ? 0.0f : 1.0f;
    PainterVertex quad[6] = {{0, h, 0, bottom}, {w, h, 1, bottom}, {w, 0, 1, top},
                             {0, h, 0, bottom}, {w, 0, 1, top},    {0, 0, 0, top}};
    m_viewQuadOffset = std::int32_t(m_vertices.size());
    std::memcpy(m_vertices.data() + m_vertices.size(), quad, sizeof(quad));
    m_vertices.resize(m_vertices.size() + 6);
}

bool PainterFrameBuilder::needsSourceLayer(const BlendState& blend)
{
    return blend.drawing() == CompositeDrawing::SourceLayer;
}

bool PainterFrameBuilder::beginSourceLayer()
{
    finishLastCall();
    if (std::int32_t(m_viewWidth) <= 0 || std::int32_t(m_viewHeight) <= 0)
        return false;
    Rollback before = mark();
    if (!reserveVertices(viewQuadWanted() ? 6 : 0)
        || !appendCall(PainterCallType::BeginSourceLayer, BlendState::sourceOver(), 0)) {
        rollback(before);
        return false;
    }
    m_calls.back().finished = true;
    appendViewQuad();
    return true;
}

void PainterFrameBuilder::endSourceLayer(const BlendState& blend, const Rollback& before)
{
    finishLastCall();
    if (!appendCall(PainterCallType::EndSourceLayer, blend, 1)) {
        // Without its end the layer would swallow what follows: the draw goes too.
        rollback(before);
        return;
    }
    PainterCall& call = m_calls.back();
    call.finished = true;
    PainterUniforms& layerBlit = uniformBlock(call.uniformOffset);
    layerBlit = PainterUniforms();
    layerBlit.innerCol[3] = 1;
    layerBlit.strokeThr = -1;
    layerBlit.setShaderType(PainterShaderType::ImageCommand);
}

void PainterFrameBuilder::resetClip()
{
    finishLastCall();
    Rollback before = mark();
    if (!appendCall(PainterCallType::ResetClip, BlendState(), 0)) {
        rollback(before);
        return;
    }
    PainterCall& call = m_calls.back();
    call.finished = true;
    // The mark changes where the dropped clip had it and where the clips left have it: it is
    // cleared and made again there only.
    if (!m_clipMarks.empty()) {
        PainterRect dropped = m_clipMarks.back();
        m_clipMarks.pop_back();
        PainterRect left = m_clipMarks.empty() ? PainterRect() : m_clipMarks.back();
        call.area = dropped.united(left);
        if (!call.area.empty())
            call.area = PainterRect {call.area.minX - 1, call.area.minY - 1, call.area.maxX + 1, call.area.maxY + 1}
                            .intersected({0, 0, m_viewWidth, m_viewHeight});
    }
}

void PainterFrameBuilder::drawText(std::unique_ptr<PainterTextCommand> command, const BlendState& blend,
                                   const PaintStyle& paint, const Scissor& scissor)
{
    if (drawnInSourceLayer(blend, [&] { drawText(std::move(command), BlendState::sourceOver(), paint, scissor); }))
        return;
    finishLastCall();
    Rollback before = mark();
    if (!appendCall(PainterCallType::Text, blend, 1)) {
        rollback(before);
        return;
    }
    try {
        m_drawCommands.push_back({std::move(command), PainterQueuedImage()});
    } catch (const std::bad_alloc&) {
        rollback(before);
        return;
    }
    PainterCall& call = m_calls.back();
    call.image = std::int32_t(m_drawCommands.size() - 1);
    call.finished = true;
    paintToUniforms(uniformBlock(call.uniformOffset), paint, scissor, 1, 1, -1);
    uniformBlock(call.uniformOffset).setShaderType(PainterShaderType::Text);
}

void PainterFrameBuilder::drawImage(ImageDrawCommand& command, const BlendState& blend, const PaintStyle& paint,
                                    const Scissor& scissor)
{
    if (drawnInSourceLayer(blend, [&] { drawImage(command, BlendState::sourceOver(), paint, scissor); }))
        return;
    bool owned = command.texture >= 0;
    if (!owned && !command.source)
        return;
    // Images of one texture drawn one after the other, with the same blend and filtering, are
    // one draw of all their quads, each quad with its own alpha (a vertex attribute): the
    // first keeps the texture alive for them all. A texture the command owns is its own alone.
    const void* identity = owned ? nullptr : command.source->identity();
    const float alpha = paint.innerColor[3];
    if (!m_calls.empty() && identity) {
        PainterCall& last = m_calls.back();
        if (last.type == PainterCallType::Image && !last.finished && last.imageIdentity == identity
            && last.blend == blend && last.pixelAligned == command.pixelAligned
            && std::size_t(last.vertexCount) + 4 <= maxCallVertices) {
            if (!reserveVertices(4) || !reserveIndices(std::size_t(last.indexNeed) + 6) || !appendQuadAlpha(alpha))
                return;
            std::memcpy(m_vertices.data() + m_vertices.size(), command.vertices.data(), sizeof(command.vertices));
            m_vertices.resize(m_vertices.size() + 4);
            last.vertexCount += 4;
            last.indexNeed += 6;
            return;
        }
    }
    finishLastCall();
    Rollback before = mark();
    if (!reserveVertices(4) || !reserveIndices(6) || !appendCall(PainterCallType::Image, blend, 1)
        || !appendQuadAlpha(alpha)) {
        rollback(before);
        return;
    }
    try {
        PainterQueuedImage queued;
        if (owned) {
            queued.texture = command.texture;
            queued.memory = std::move(command.memory);
        } else {
            queued.source = command.source->keep();
        }
        m_drawCommands.push_back({nullptr, std::move(queued)});
    } catch (const std::bad_alloc&) {
        rollback(before);
        return;
    }
    // The texture is the queue's now.
    command.texture = -1;
    PainterCall& call = m_calls.back();
    call.image = std::int32_t(m_drawCommands.size() - 1);
    call.imageIdentity = identity;
    call.pixelAligned = command.pixelAligned;
    std::memcpy(m_vertices.data() + m_vertices.size(), command.vertices.data(), sizeof(command.vertices));
    m_vertices.resize(m_vertices.size() + 4);
    call.vertexCount = 4;
    call.indexNeed = 6;
    // The alpha is the quads'.
    PaintStyle unscaled = paint;
    unscaled.innerColor[3] = 1;
    paintToUniforms(uniformBlock(call.uniformOffset), unscaled, scissor, 1, 1, -1);
    uniformBlock(call.uniformOffset).setShaderType(PainterShaderType::ImageCommand);
}

void PainterFrameBuilder::assignPathBases(PainterCall& call)
{
    // Paths take the call's base while their vertices are within 16 bits of it; a path past
    // that starts a run counted from its own first vertex. A path's fill and fringe vertices
    // lie together, and no path holds more than one base reaches.
    std::int32_t base = call.indexBase;
    for (std::int32_t p = 0; p < call.pathCount; ++p) {
        PainterCallPath& path = m_paths[std::size_t(call.firstPath + p)];
        std::int32_t count = path.fillVertexCount + path.strokeVertexCount;
        if (count > 0) {
            std::int32_t first = call.vertexOffset
                + (path.fillVertexCount > 0 ? path.fillVertexOffset : path.strokeVertexOffset);
            if (std::size_t(first - base) + std::size_t(count) > maxCallVertices + 1)
                base = first;
        }
        path.indexBase = base;
    }
}

void PainterFrameBuilder::finishLastCall()
{
    if (PainterCall* call = lastOpenCall())
        finishCall(*call);
}

void PainterFrameBuilder::appendStrip(PainterCall& call)
{
    bool first = true;
    std::int32_t count = 0;
    std::int32_t runBase = call.indexBase;
    for (std::int32_t p = 0; p < call.pathCount; ++p) {
        PainterCallPath& path = m_paths[std::size_t(call.firstPath + p)];
        path.stripIndexOffset = std::int32_t(m_indices.size());
        // A run of the call's paths counted from another base is a strip of its own.
        if (path.indexBase != runBase) {
            runBase = path.indexBase;
            first = true;
        }
        if (path.strokeVertexCount <= 0)
            continue;
        // Strips of several paths are joined by repeating the last index of one and the
        // first of the next: the triangles between them have no area.
        std::int32_t offset = path.strokeVertexOffset + call.vertexOffset - path.indexBase;
        if (!first) {
            m_indices.append(m_indices.back());
            m_indices.append(std::uint16_t(offset));
            count += 2;
        }
        for (std::int32_t i = 0; i < path.strokeVertexCount; ++i)
            m_indices.append(std::uint16_t(offset + i));
        count += path.strokeVertexCount;
        first = false;
    }
    call.stripIndexCount = count;
}

void PainterFrameBuilder::finishCall(PainterCall& call)
{
    call.finished = true;
    // The call keeps the base of the calls before it while its last vertex is still within
    // 16 bits of it; otherwise its own first vertex becomes the base.
    if (call.vertexOffset < m_indexBase
        || std::size_t(call.vertexOffset - m_indexBase) + std::size_t(call.vertexCount) > maxCallVertices + 1)
        m_indexBase = call.vertexOffset;
    call.indexBase = m_indexBase;
    std::int32_t delta = call.vertexOffset - call.indexBase;
    call.triangleOffset += delta;
    assignPathBases(call);
    if (call.type == PainterCallType::Fill || call.type == PainterCallType::ConvexFill
        || call.type == PainterCallType::SetClip) {
        std::int32_t fillIndices = 0;
        for (std::int32_t p = 0; p < call.pathCount; ++p) {
            PainterCallPath& path = m_paths[std::size_t(call.firstPath + p)];
            path.fillIndexOffset = std::int32_t(m_indices.size());
            std::int32_t offset = path.fillVertexOffset + call.vertexOffset - path.indexBase;
            for (std::int32_t i = 1; i + 1 < path.fillVertexCount; ++i) {
                m_indices.append(std::uint16_t(offset));
                m_indices.append(std::uint16_t(offset + i));
                m_indices.append(std::uint16_t(offset + i + 1));
                fillIndices += 3;
            }
        }
        call.fillIndexCount = fillIndices;
    }
    if (call.type == PainterCallType::Fill || call.type == PainterCallType::ConvexFill) {
        appendStrip(call);
        // The cover quad over the bounds (room for it was reserved with the call).
        float x0 = m_boundsMinX, y0 = m_boundsMinY, x1 = m_boundsMaxX, y1 = m_boundsMaxY;
        PainterVertex quad[6] = {{x0, y1, 0.5f, 1}, {x1, y1, 0.5f, 1}, {x1, y0, 0.5f, 1},
                                 {x0, y1, 0.5f, 1}, {x1, y0, 0.5f, 1}, {x0, y0, 0.5f, 1}};
        call.triangleOffset = std::int32_t(m_vertices.size()) - call.indexBase;
        call.triangleCount = 6;
        std::memcpy(m_vertices.data() + m_vertices.size(), quad, sizeof(quad));
        m_vertices.resize(m_vertices.size() + 6);
        call.vertexCount += 6;
    } else if (call.type == PainterCallType::Stroke) {
        appendStrip(call);
    } else if (call.type == PainterCallType::Image) {
        // Each quad's corners in strip order, as two triangles.
        call.firstIndex = std::int32_t(m_indices.size());
        for (std::int32_t quad = 0; quad + 4 <= call.vertexCount; quad += 4) {
            std::int32_t first = delta + quad;
            for (std::int32_t corner : {2, 1, 0, 1, 2, 3})
                m_indices.append(std::uint16_t(first + corner));
        }
        call.fillIndexCount = std::int32_t(m_indices.size()) - call.firstIndex;
    }
}

void PainterFrameBuilder::finish()
{
    finishLastCall();
}

PainterFrameView PainterFrameBuilder::view(std::int32_t viewWidth, std::int32_t viewHeight) const
{
    PainterFrameView frame;
    frame.calls = {m_calls.data(), m_calls.size()};
    frame.paths = {m_paths.data(), m_paths.size()};
    frame.vertices = {m_vertices.data(), m_vertices.size()};
    frame.indices = {m_indices.data(), m_indices.size()};
    frame.vertexAlphas = {m_vertexAlphas.data(), m_vertexAlphas.size()};
    frame.uniforms = {m_uniforms.data(), m_uniforms.size()};
    frame.commands = m_drawCommands;
    frame.viewWidth = viewWidth;
    frame.viewHeight = viewHeight;
    frame.viewQuadOffset = m_viewQuadOffset;
    return frame;
}

std::vector<PainterQueuedCommand> PainterFrameBuilder::takeCommands()
{
    std::vector<PainterQueuedCommand> taken;
    taken.swap(m_drawCommands);
    return taken;
}

void PainterFrameBuilder::reset()
{
    m_calls.clear();
    m_paths.clear();
    m_vertices.clear();
    m_vertexAlphas.clear();
    m_indices.clear();
    m_uniforms.clear();
    m_drawCommands.clear();
    m_viewQuadOffset = -1;
    m_indexBase = 0;
    m_clipMarks.clear();
}

} // namespace ostrel
