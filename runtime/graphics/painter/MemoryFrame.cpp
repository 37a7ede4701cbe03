#include "runtime/graphics/painter/MemoryFrame.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ostrel {

namespace {

// The whole number a coordinate lies on, when it lies on one.
bool wholeNumber(float value, std::int32_t& whole)
{
    if (!std::isfinite(value) || std::fabs(value) > 1e7f)
        return false;
    float rounded = std::round(value);
    if (std::fabs(value - rounded) > 1e-3f)
        return false;
    whole = std::int32_t(rounded);
    return true;
}

// A rectangle of whole pixels, [x0, x1) x [y0, y1).
struct PixelRect {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The rectangle a fan of four corners covers, when they lie on whole pixels and the fan walks
// round the rectangle (each corner one edge away from the one before it), so that its two
// triangles cover the rectangle whole.
bool wholePixelRect(const PainterVertex* v, PixelRect& rect)
{
    std::int32_t x[4], y[4];
    for (int i = 0; i < 4; ++i) {
        if (!wholeNumber(v[i].x, x[i]) || !wholeNumber(v[i].y, y[i]))
            return false;
    }
    rect = {*std::min_element(x, x + 4), *std::min_element(y, y + 4), *std::max_element(x, x + 4),
            *std::max_element(y, y + 4)};
    for (int i = 0; i < 4; ++i) {
        int next = (i + 1) % 4;
        if ((x[i] != rect.x0 && x[i] != rect.x1) || (y[i] != rect.y0 && y[i] != rect.y1)
            || (x[i] == x[next]) == (y[i] == y[next]))
            return false;
    }
    return true;
}

// Whether every path of a fill call is a rectangle of whole pixels with no fringe.
bool wholePixelRects(const PainterFrameView& frame, const PainterCall& call)
{
    for (std::int32_t p = 0; p < call.pathCount; ++p) {
        const PainterCallPath& path = frame.path(call, p);
        PixelRect rect;
        if (path.fillVertexCount != 4 || path.strokeVertexCount != 0
            || !wholePixelRect(frame.vertex(call, path.fillVertexOffset), rect))
            return false;
    }
    return true;
}

MemorySurface::ShadedVertex shaded(const PainterVertex& v)
{
    return {v.x, v.y, v.u, v.v};
}

// A clip is cut as the GL back end cuts it: its paths' fans go into the stencil with a count up
// for each front face and down for each back face, and the pixels whose centres end with a
// count other than zero are let through, with no antialiasing. That is the pixels whose centres
// the paths' outlines wind round (non-zero rule), the rasteriser snapping each corner to a
// 1/256 of a pixel first and giving a centre that falls on an edge to one side only. Here
// everything is counted in 1/512 of a pixel, so that pixel centres are whole numbers too.
constexpr std::int64_t clipUnit = 512;
constexpr std::int64_t centreOffset = clipUnit / 2;
// Corners farther out than this (in pixels) are left to GL: the sums below stay within 64 bits.
constexpr float clipReach = float(1 << 20);

bool clipInReach(const PainterFrameView& frame, const PainterCall& call)
{
    for (std::int32_t p = 0; p < call.pathCount; ++p) {
        const PainterCallPath& path = frame.path(call, p);
        const PainterVertex* v = frame.vertex(call, path.fillVertexOffset);
        for (std::int32_t i = 0; i < path.fillVertexCount; ++i) {
            if (!(std::fabs(v[i].x) <= clipReach && std::fabs(v[i].y) <= clipReach))
                return false;
        }
    }
    return true;
}

std::int64_t floorDivide(std::int64_t n, std::int64_t d) // d > 0
{
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

std::int64_t snapped(float value)
{
    return std::int64_t(std::llround(double(value) * 256.0)) * (clipUnit / 256);
}

// An outline edge, top end first: the rows whose centres it crosses and the way it runs.
struct ClipEdge {
    std::int64_t xTop, yTop, xBottom, yBottom;
    std::int32_t firstRow, endRow;
    std::int32_t winding;
};

// The first row whose centre lies at or below y (in clip units): a centre on an edge's top end
// is the edge's, one on its bottom end is not.
std::int32_t firstRowFrom(std::int64_t y)
{
    return std::int32_t(floorDivide(y - centreOffset + clipUnit - 1, clipUnit));
}

// The first column whose centre on row centre y lies on or right of the edge.
std::int32_t crossingColumn(const ClipEdge& edge, std::int64_t y)
{
    std::int64_t height = edge.yBottom - edge.yTop;
    std::int64_t n = (y - edge.yTop) * (edge.xBottom - edge.xTop) + (edge.xTop - centreOffset) * height;
    return std::int32_t(floorDivide(n + clipUnit * height - 1, clipUnit * height));
}

// An outline: its corners in order, closed.
struct Outline {
    const PainterVertex* corners = nullptr;
    std::int32_t count = 0;
};

// The pixels of the view the outlines wind round, row by row.
void rasteriseOutlines(std::span<const Outline> outlines, std::int32_t viewWidth, std::int32_t viewHeight,
                       MemorySurface::ClipRuns& runs)
{
    // Scratch kept from call to call: a stage fills a hundred shapes a frame through here.
    static thread_local std::vector<ClipEdge> edges;
    static thread_local std::vector<const ClipEdge*> active;
    static thread_local std::vector<std::pair<std::int32_t, std::int32_t>> crossings; // column, winding
    edges.clear();
    active.clear();
    for (const Outline& outline : outlines) {
        if (outline.count < 3)
            continue;
        const PainterVertex* v = outline.corners;
        for (std::int32_t i = 0; i < outline.count; ++i) {
            const PainterVertex& a = v[i];
            const PainterVertex& b = v[(i + 1) % outline.count];
            std::int64_t ax = snapped(a.x), ay = snapped(a.y), bx = snapped(b.x), by = snapped(b.y);
            if (ay == by)
                continue;
            ClipEdge edge = ay < by ? ClipEdge {ax, ay, bx, by, 0, 0, 1} : ClipEdge {bx, by, ax, ay, 0, 0, -1};
            edge.firstRow = std::max(firstRowFrom(edge.yTop), 0);
            edge.endRow = std::min(firstRowFrom(edge.yBottom), viewHeight);
            if (edge.firstRow < edge.endRow)
                edges.push_back(edge);
        }
    }
    std::sort(edges.begin(), edges.end(), [](const ClipEdge& a, const ClipEdge& b) { return a.firstRow < b.firstRow; });
    std::int32_t top = edges.empty() ? 0 : edges.front().firstRow;
    std::int32_t bottom = top;
    for (const ClipEdge& edge : edges)
        bottom = std::max(bottom, edge.endRow);
    runs.clear(top);
    std::size_t next = 0;
    for (std::int32_t y = top; y < bottom; ++y) {
        while (next < edges.size() && edges[next].firstRow <= y)
            active.push_back(&edges[next++]);
        std::erase_if(active, [y](const ClipEdge* edge) { return edge->endRow <= y; });
        crossings.clear();
        const std::int64_t centre = std::int64_t(y) * clipUnit + centreOffset;
        for (const ClipEdge* edge : active)
            crossings.emplace_back(crossingColumn(*edge, centre), edge->winding);
        std::sort(crossings.begin(), crossings.end());
        std::int32_t winding = 0;
        for (std::size_t i = 0; i < crossings.size(); ++i) {
            winding += crossings[i].second;
            if (winding != 0 && i + 1 < crossings.size())
                runs.add(std::clamp(crossings[i].first, 0, viewWidth),
                         std::clamp(crossings[i + 1].first, 0, viewWidth));
        }
        runs.endRow();
    }
}

// The pixels of the view a clip call lets through, row by row.
void rasteriseClip(const PainterFrameView& frame, const PainterCall& call, MemorySurface::ClipRuns& runs)
{
    std::vector<Outline> outlines;
    for (std::int32_t p = 0; p < call.pathCount; ++p) {
        const PainterCallPath& path = frame.path(call, p);
        outlines.push_back({frame.vertex(call, path.fillVertexOffset), path.fillVertexCount});
    }
    rasteriseOutlines(outlines, frame.viewWidth, frame.viewHeight, runs);
}

// Whether the fan of the outline's corners covers it once, every triangle facing the viewer
// (turning clockwise in the framebuffer's rows, as GL keeps them): the outline is convex and
// walks round that way; and whether every corner has the one edge coordinate, so that the fan's
// pixels all take one colour.
bool flatFrontFan(const PainterVertex* v, std::int32_t count)
{
    if (count < 3)
        return false;
    for (std::int32_t i = 0; i < count; ++i) {
        const PainterVertex& a = v[i];
        const PainterVertex& b = v[(i + 1) % count];
        const PainterVertex& c = v[(i + 2) % count];
        if (a.u != v[0].u || a.v != v[0].v)
            return false;
        double turn = (double(b.x) - a.x) * (double(c.y) - b.y) - (double(b.y) - a.y) * (double(c.x) - b.x);
        if (!(turn < 0))
            return false;
    }
    return true;
}

// The runs of row y, as indices of runs' pairs [first, end).
std::pair<std::int32_t, std::int32_t> rowRuns(const MemorySurface::ClipRuns& runs, std::int32_t y)
{
    std::int32_t r = y - runs.top;
    if (r < 0 || std::size_t(r) + 1 >= runs.rowFirst.size())
        return {0, 0};
    return {runs.rowFirst[std::size_t(r)], runs.rowFirst[std::size_t(r) + 1]};
}

// The pixels both clips let through.
void intersectClips(const MemorySurface::ClipRuns& a, const MemorySurface::ClipRuns& b, MemorySurface::ClipRuns& out)
{
    std::int32_t y0 = std::max(a.y0, b.y0), y1 = std::min(a.y1, b.y1);
    out.clear(y0 < y1 ? y0 : 0);
    for (std::int32_t y = y0; y < y1; ++y) {
        auto [i, iEnd] = rowRuns(a, y);
        auto [j, jEnd] = rowRuns(b, y);
        while (i < iEnd && j < jEnd) {
            std::int32_t aFrom = a.runs[std::size_t(i) * 2], aTo = a.runs[std::size_t(i) * 2 + 1];
            std::int32_t bFrom = b.runs[std::size_t(j) * 2], bTo = b.runs[std::size_t(j) * 2 + 1];
            out.add(std::max(aFrom, bFrom), std::min(aTo, bTo));
            if (aTo < bTo)
                ++i;
            else
                ++j;
        }
        out.endRow();
    }
}

// Whether the runs are one rectangle: every row of it one run, the same.
bool rectangular(const MemorySurface::ClipRuns& runs)
{
    for (std::int32_t y = runs.y0; y < runs.y1; ++y) {
        std::size_t r = std::size_t(y - runs.top);
        if (runs.rowFirst[r + 1] - runs.rowFirst[r] != 1)
            return false;
        std::size_t run = std::size_t(runs.rowFirst[r]) * 2;
        if (runs.runs[run] != runs.x0 || runs.runs[run + 1] != runs.x1)
            return false;
    }
    return true;
}

// An image quad's corners, in strip order: (x0, y1), (x0, y0), (x1, y1), (x1, y0).
struct QuadBox {
    float x0, y0, x1, y1, u0, v0, u1, v1;
};

QuadBox quadBox(const PainterVertex* corner)
{
    return {corner[1].x, corner[1].y, corner[2].x, corner[2].y, corner[1].u, corner[1].v, corner[2].u, corner[2].v};
}

// Whether the four corners, in strip order, make an upright rectangle whose texture
// coordinates run along its axes: u with x alone, v with y alone.
bool uprightQuad(const PainterVertex* c)
{
    return c[0].x == c[1].x && c[2].x == c[3].x && c[0].y == c[2].y && c[1].y == c[3].y && c[0].u == c[1].u
        && c[2].u == c[3].u && c[0].v == c[2].v && c[1].v == c[3].v;
}

// The device pixels whose centres a quad edge pair [from, to) holds.
std::int32_t firstCentre(float edge)
{
    return std::int32_t(std::ceil(edge - 0.5f));
}

// The in-memory form of a call's composite operation: copy, and the operations that draw
// straight onto the canvas (leaving a pixel as it was where the source is clear), whose
// formula on 8-bit pixels the surface computes as the colour buffer does. The operations that
// clear outside the shape over the whole view go through a source layer and are left to GL.
std::optional<MemorySurface::Operation> memoryOperation(const BlendState& blend)
{
    using Factor = MemorySurface::Factor;
    if (blend == BlendState::copy())
        return MemorySurface::Operation::copy();
    if (blend.srcRGB != blend.srcAlpha || blend.dstRGB != blend.dstAlpha || blend.drawing() != CompositeDrawing::Direct)
        return std::nullopt;
    auto factor = [](std::int32_t bits) -> std::optional<Factor> {
        switch (bits) {
        case BlendZero:
            return Factor::Zero;
        case BlendOne:
            return Factor::One;
        case BlendSrcAlpha:
            return Factor::SourceAlpha;
        case BlendOneMinusSrcAlpha:
            return Factor::OneMinusSourceAlpha;
        case BlendDstAlpha:
            return Factor::DestinationAlpha;
        case BlendOneMinusDstAlpha:
            return Factor::OneMinusDestinationAlpha;
        default:
            return std::nullopt;
        }
    };
    std::optional<Factor> source = factor(blend.srcRGB), destination = factor(blend.dstRGB);
    if (!source || !destination)
        return std::nullopt;
    return MemorySurface::Operation {*source, *destination};
}

// Whether the rasteriser's snapping of a scaled quad's edge to 1/256 of a pixel could go another
// way than here. Its vertex program takes the edge to -1..1 across the view (2 x / size - 1, or
// the division done as a product with 1 / size) and the viewport back (n x size / 2 + size / 2,
// with one rounding or two); the edge is undecided when any of those ways, or the edge itself,
// lands on another 1/256 step, or halfway between two. Which pixels such a quad covers then
// turns on that rounding, so it is left to the rasteriser. Any other edge, one on a pixel centre
// included, snaps to one step, and the surface gives its centres to the side the rasteriser does.
bool snapUndecided(float edge, std::int32_t viewSize)
{
    if (!std::isfinite(edge) || std::fabs(edge) > 1e7f || viewSize <= 0)
        return true;
    const float size = float(viewSize), half = size * 0.5f;
    auto step = [](float value, bool& tie) {
        const double steps = double(value) * 256.0;
        const double below = std::floor(steps);
        tie = tie || steps - below == 0.5;
        return below + (steps - below >= 0.5 ? 1 : 0);
    };
    bool tie = false;
    const double mine = step(edge, tie);
    // volatile: each product and sum rounded on its own, as a program without fused steps does.
    volatile float quotient = 2.0f * edge / size;
    volatile float scaled = 2.0f * edge * (1.0f / size);
    for (float normalised : {float(quotient) - 1.0f, float(scaled) - 1.0f}) {
        volatile float product = normalised * half;
        const float twoRoundings = float(product) + half;
        const float oneRounding = std::fma(normalised, half, half);
        if (step(twoRoundings, tie) != mine || step(oneRounding, tie) != mine)
            return true;
    }
    return tie;
}

} // namespace

template<typename Visit>
void MemoryFrame::forEachTriangle(const PainterCall& call, bool strip, Visit&& visit) const
{
    m_frame.forEachPart(call, [&](const PainterCallPart& part) {
        const std::int32_t first = strip ? part.stripIndexOffset : part.fillIndexOffset;
        const std::int32_t count = strip ? part.stripIndexCount : part.fillIndexCount;
        if (count < 3 || first < 0 || std::size_t(first) + std::size_t(count) > m_frame.indices.size())
            return;
        const std::uint16_t* indices = m_frame.indices.data() + first;
        auto vertexAt = [&](std::int32_t i) -> const PainterVertex* {
            std::size_t at = std::size_t(part.indexBase) + indices[i];
            return at < m_frame.vertices.size() ? &m_frame.vertices[at] : nullptr;
        };
        auto draw = [&](const PainterVertex* a, const PainterVertex* b, const PainterVertex* c) {
            if (!a || !b || !c)
                return;
            // The view's rows run as the framebuffer's here, and GL keeps the triangles that
            // turn clockwise there: a negative area in the view's coordinates.
            double area = (double(b->x) - a->x) * (double(c->y) - a->y) - (double(b->y) - a->y) * (double(c->x) - a->x);
            if (area < 0)
                visit(*a, *b, *c);
        };
        if (!strip) {
            for (std::int32_t i = 0; i + 3 <= count; i += 3)
                draw(vertexAt(i), vertexAt(i + 1), vertexAt(i + 2));
            return;
        }
        // A strip's odd triangles run their first two corners the other way round, so that
        // every triangle of it turns as the first does.
        for (std::int32_t i = 0; i + 3 <= count; ++i) {
            if (i % 2 == 0)
                draw(vertexAt(i), vertexAt(i + 1), vertexAt(i + 2));
            else
                draw(vertexAt(i + 1), vertexAt(i), vertexAt(i + 2));
        }
    });
}

std::uint64_t MemoryFrame::trianglePixels(const PainterCall& call) const
{
    std::uint64_t pixels = 0;
    for (std::int32_t p = 0; p < call.pathCount; ++p) {
        const PainterCallPath& path = m_frame.path(call, p);
        float minX = 0, maxX = -1, minY = 0, maxY = -1;
        auto take = [&](std::int32_t offset, std::int32_t count) {
            const PainterVertex* v = m_frame.vertex(call, offset);
            for (std::int32_t i = 0; i < count; ++i) {
                if (!(std::fabs(v[i].x) <= clipReach && std::fabs(v[i].y) <= clipReach))
                    return false;
                if (maxX < minX) {
                    minX = maxX = v[i].x;
                    minY = maxY = v[i].y;
                }
                minX = std::min(minX, v[i].x);
                maxX = std::max(maxX, v[i].x);
                minY = std::min(minY, v[i].y);
                maxY = std::max(maxY, v[i].y);
            }
            return true;
        };
        if (!take(path.fillVertexOffset, path.fillVertexCount)
            || !take(path.strokeVertexOffset, path.strokeVertexCount))
            return 0;
        if (maxX >= minX)
            pixels += std::uint64_t(maxX - minX + 1) * std::uint64_t(maxY - minY + 1);
    }
    return std::max<std::uint64_t>(pixels, 1);
}

MemoryFrame::CallPlan MemoryFrame::planCall(const PainterCall& call) const
{
    CallPlan result;
    std::optional<MemorySurface::Operation> operation = memoryOperation(call.blend);
    if (!operation && call.type != PainterCallType::SetClip && call.type != PainterCallType::ResetClip)
        return result;
    bool replace = operation == MemorySurface::Operation::copy();
    bool over = operation == MemorySurface::Operation::sourceOver();
    const PainterUniforms& block = m_frame.block(call);
    switch (call.type) {
    case PainterCallType::ConvexFill: {
        // One colour. Rectangles whose edges lie on pixel edges have no fringe from the
        // painter, so the fan's four corners are all the call draws; other shapes are drawn
        // triangle by triangle, their fringe fading as the GL program fades it.
        if (!block.plainColour())
            return result;
        if (wholePixelRects(m_frame, call)) {
            for (std::int32_t p = 0; p < call.pathCount; ++p) {
                PixelRect rect;
                wholePixelRect(m_frame.vertex(call, m_frame.path(call, p).fillVertexOffset), rect);
                result.pixels += std::uint64_t(rect.x1 - rect.x0) * std::uint64_t(rect.y1 - rect.y0);
                if (p == 0 && rect.x0 <= 0 && rect.y0 <= 0 && rect.x1 >= m_frame.viewWidth
                    && rect.y1 >= m_frame.viewHeight && (replace || (over && block.alpha() == 1)))
                    result.coversView = true;
            }
            result.paintable = true;
            return result;
        }
        result.pixels = trianglePixels(call);
        result.paintable = result.pixels > 0;
        return result;
    }
    case PainterCallType::Stroke: {
        // One colour; drawn through the stencil, the first pass's block is that colour too,
        // with the threshold that keeps the stroke's solid middle.
        if (!block.plainColour())
            return result;
        if (m_stencilStrokes) {
            const PainterUniforms& first = m_frame.block(call, 1);
            if (first.shaderType() != PainterShaderType::BoxGradient || !first.oneColour() || !first.unscissored()
                || first.innerCol != block.innerCol)
                return result;
        }
        result.pixels = trianglePixels(call);
        result.paintable = result.pixels > 0;
        return result;
    }
    case PainterCallType::Image: {
        const PainterQueuedImage& image = m_frame.commands[std::size_t(call.image)].image;
        // A scaled image is filtered bilinearly: only from a source whose filter the back end
        // sets for each draw.
        if (image.texture >= 0 || !image.source || block.shaderType() != PainterShaderType::ImageCommand
            || (!call.pixelAligned && !image.source->filterable()))
            return result;
        if (!image.source->pixelsForPainting().pixels
            || m_frame.vertexAlphas.size() < std::size_t(call.vertexOffset + call.vertexCount))
            return result;
        for (std::int32_t quad = 0; quad + 4 <= call.vertexCount; quad += 4) {
            const PainterVertex* corners = m_frame.vertex(call, quad);
            if (!call.pixelAligned && !uprightQuad(corners)) {
                // Turned or skewed: drawn triangle by triangle.
                float minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
                for (int i = 0; i < 4; ++i) {
                    if (!(std::fabs(corners[i].x) <= clipReach && std::fabs(corners[i].y) <= clipReach))
                        return result;
                    minX = std::min(minX, corners[i].x);
                    maxX = std::max(maxX, corners[i].x);
                    minY = std::min(minY, corners[i].y);
                    maxY = std::max(maxY, corners[i].y);
                }
                result.pixels += std::uint64_t(maxX - minX + 1) * std::uint64_t(maxY - minY + 1);
                continue;
            }
            QuadBox box = quadBox(corners);
            // Mirrored quads are left to GL.
            if (!(box.x1 > box.x0 && box.y1 > box.y0 && box.u1 > box.u0 && box.v1 > box.v0))
                return result;
            if (!call.pixelAligned
                && (snapUndecided(box.x0, m_frame.viewWidth) || snapUndecided(box.x1, m_frame.viewWidth)
                    || snapUndecided(box.y0, m_frame.viewHeight) || snapUndecided(box.y1, m_frame.viewHeight)))
                return result;
            result.pixels += std::uint64_t(std::max(0, firstCentre(box.x1) - firstCentre(box.x0)))
                * std::uint64_t(std::max(0, firstCentre(box.y1) - firstCentre(box.y0)));
        }
        result.paintable = true;
        return result;
    }
    case PainterCallType::Text: {
        const PainterQueuedCommand& command = m_frame.commands[std::size_t(call.image)];
        result.paintable = command.text && command.text->oneToOne() && block.unscissored();
        return result;
    }
    case PainterCallType::SetClip:
        result.paintable = clipInReach(m_frame, call);
        return result;
    case PainterCallType::ResetClip:
        result.paintable = true;
        return result;
    default:
        return result;
    }
}

bool MemoryFrame::fillsView(const PainterCall& call, const float*& colour) const
{
    if (call.type != PainterCallType::ConvexFill || call.pathCount != 1)
        return false;
    CallPlan plan = planCall(call);
    if (!plan.paintable || !plan.coversView)
        return false;
    colour = m_frame.block(call).innerCol.data();
    return true;
}

// A software rasteriser spends some 6 ns on each pixel of a draw and a few microseconds on
// each draw; painting in memory takes well under 1 ns a pixel, plus the upload of the rows
// drawn and, when the frame does not begin by covering the view, a read-back of the view
// first: some 1 and 2 ns a pixel of the view. Only frames that win by that count go to memory.
MemoryFramePlan MemoryFrame::plan() const
{
    MemoryFramePlan plan;
    if (m_frame.viewWidth <= 0 || m_frame.viewHeight <= 0 || m_frame.calls.empty())
        return plan;
    // Draws under a clip land on the target with their own operation, cut by the clip, on GL
    // as here.
    for (std::size_t i = 0; i < m_frame.calls.size(); ++i) {
        CallPlan call = planCall(m_frame.calls[i]);
        if (!call.paintable)
            return plan;
        plan.pixels += call.pixels;
        if (i == 0)
            plan.coversView = call.coversView;
    }
    plan.paintable = true;
    const std::uint64_t view = std::uint64_t(m_frame.viewWidth) * std::uint64_t(m_frame.viewHeight);
    plan.cheaper = plan.pixels * 5 + m_frame.calls.size() * 2000 > view * (plan.coversView ? 1 : 3);
    return plan;
}

void MemoryFrame::paint(MemorySurface& surface, int threads) const
{
    MemorySurfaceKnown known;
    paint(surface, known, threads);
}

MemoryArea MemoryFrame::callArea(const PainterCall& call) const
{
    float minX = 0, minY = 0, maxX = -1, maxY = -1;
    auto take = [&](const PainterVertex* v, std::int32_t count) {
        for (std::int32_t i = 0; i < count; ++i) {
            if (maxX < minX) {
                minX = maxX = v[i].x;
                minY = maxY = v[i].y;
            }
            minX = std::min(minX, v[i].x);
            maxX = std::max(maxX, v[i].x);
            minY = std::min(minY, v[i].y);
            maxY = std::max(maxY, v[i].y);
        }
    };
    if (call.type == PainterCallType::Image) {
        take(m_frame.vertex(call, 0), call.vertexCount);
    } else {
        for (std::int32_t p = 0; p < call.pathCount; ++p) {
            const PainterCallPath& path = m_frame.path(call, p);
            take(m_frame.vertex(call, path.fillVertexOffset), path.fillVertexCount);
            take(m_frame.vertex(call, path.strokeVertexOffset), path.strokeVertexCount);
        }
    }
    if (!(maxX >= minX && maxY >= minY))
        return {};
    // A pixel past the corners on every side: whichever way a centre on an edge goes.
    auto low = [](float value, std::int32_t limit) {
        return std::int32_t(std::clamp(std::floor(value) - 1.0f, 0.0f, float(limit)));
    };
    auto high = [](float value, std::int32_t limit) {
        return std::int32_t(std::clamp(std::ceil(value) + 1.0f, 0.0f, float(limit)));
    };
    return {low(minX, m_frame.viewWidth), low(minY, m_frame.viewHeight), high(maxX, m_frame.viewWidth),
            high(maxY, m_frame.viewHeight)};
}

float MemoryFrame::fanFade(const PainterVertex& corner, float strokeMult) const
{
    return m_antialias
        ? std::min(1.0f, (1.0f - std::fabs(corner.u * 2.0f - 1.0f)) * strokeMult) * std::min(1.0f, corner.v)
        : 1.0f;
}

bool MemoryFrame::replacedPixels(const PainterCall& call, MemorySurface::ClipRuns& runs) const
{
    // As paintCall fills it: a convex fill off whole pixels whose fan covers its outline once.
    if (call.type != PainterCallType::ConvexFill || call.pathCount != 1 || wholePixelRects(m_frame, call))
        return false;
    const PainterUniforms& block = m_frame.block(call);
    const std::optional<MemorySurface::Operation> operation = memoryOperation(call.blend);
    if (!block.plainColour() || !operation)
        return false;
    const PainterCallPath& path = m_frame.path(call, 0);
    const PainterVertex* corner = m_frame.vertex(call, path.fillVertexOffset);
    if (!flatFrontFan(corner, path.fillVertexCount))
        return false;
    // Its colour as the surface rounds it: opaque over, or anything copied.
    const float alpha = block.innerCol[3] * fanFade(*corner, block.strokeMult);
    const bool opaque = std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f) == 255;
    if (!(*operation == MemorySurface::Operation::copy()
          || (*operation == MemorySurface::Operation::sourceOver() && opaque)))
        return false;
    const Outline outline {corner, path.fillVertexCount};
    rasteriseOutlines({&outline, 1}, m_frame.viewWidth, m_frame.viewHeight, runs);
    return true;
}

void MemoryFrame::outside(const MemorySurface::ClipRuns& runs, const MemoryArea& area, MemorySurface::ClipRuns& rest)
{
    rest.clear(area.y0);
    for (std::int32_t y = area.y0; y < area.y1; ++y) {
        std::int32_t x = area.x0;
        const std::size_t r = std::size_t(y - runs.top);
        if (y >= runs.top && r + 1 < runs.rowFirst.size()) {
            for (std::int32_t i = runs.rowFirst[r]; i < runs.rowFirst[r + 1] && x < area.x1; ++i) {
                const std::int32_t from = runs.runs[std::size_t(i) * 2], to = runs.runs[std::size_t(i) * 2 + 1];
                rest.add(x, std::min(from, area.x1));
                x = std::max(x, to);
            }
        }
        rest.add(x, area.x1);
        rest.endRow();
    }
}

MemoryArea MemoryFrame::paint(MemorySurface& surface, MemorySurfaceKnown& known, int threads) const
{
    MemoryArea changed;
    const MemoryArea view {0, 0, m_frame.viewWidth, m_frame.viewHeight};
    // The calls are set up one after another and their rows painted at the end, shared out among
    // threads when the frame is large; the texts' bitmaps, made and dropped during their call,
    // are kept until then.
    std::deque<std::vector<std::uint8_t>> bitmaps;
    surface.beginBands();
    // The clips in force, innermost last, each already cut by those around it: a clip inside a
    // clip lets through what both do.
    std::vector<MemorySurface::ClipRuns> clips;
    for (std::size_t index = 0; index < m_frame.calls.size(); ++index) {
        const PainterCall& call = m_frame.calls[index];
        if (call.type == PainterCallType::SetClip) {
            MemorySurface::ClipRuns runs;
            rasteriseClip(m_frame, call, runs);
            // A clip that narrows the innermost one takes its place, cut by it.
            if (call.narrows && !clips.empty()) {
                MemorySurface::ClipRuns narrowed;
                intersectClips(clips.back(), runs, narrowed);
                clips.back() = std::move(narrowed);
            } else {
                clips.emplace_back();
                if (clips.size() > 1)
                    intersectClips(clips[clips.size() - 2], runs, clips.back());
                else
                    clips.back() = std::move(runs);
            }
        } else if (call.type == PainterCallType::ResetClip) {
            if (!clips.empty())
                clips.pop_back();
        } else {
            const float* colour = nullptr;
            if (clips.empty() && fillsView(call, colour)) {
                // The view takes one colour's bytes, whatever it held: where it holds them
                // already, nothing changes.
                const bool same = known.uniform && std::equal(colour, colour + 4, known.colour);
                const MemoryArea repaint = same ? known.scribbled : view;
                if (!repaint.empty()) {
                    const MemorySurface::Operation operation =
                        memoryOperation(call.blend).value_or(MemorySurface::Operation::copy());
                    // A frame that clears the view and then fills its background: the pixels the
                    // fill replaces whatever they hold need not take the clear first.
                    static thread_local MemorySurface::ClipRuns replaced, rest;
                    if (index + 1 < m_frame.calls.size() && replacedPixels(m_frame.calls[index + 1], replaced)) {
                        outside(replaced, repaint, rest);
                        surface.fillRuns(rest, colour, operation);
                    } else {
                        surface.fillRect(repaint.x0, repaint.y0, repaint.x1, repaint.y1, colour, operation);
                    }
                }
                changed.unite(repaint);
                known.uniform = true;
                std::copy_n(colour, 4, known.colour);
                known.scribbled = {};
                continue;
            }
            MemoryArea area;
            paintCall(call, surface, bitmaps, area);
            changed.unite(area);
            known.scribbled.unite(area);
            continue;
        }
        // The surface keeps the runs it cuts by: it is given them again after every change.
        if (clips.empty())
            surface.resetClip();
        else if (rectangular(clips.back()))
            surface.setClip(clips.back().x0, clips.back().y0, clips.back().x1, clips.back().y1);
        else
            surface.setClip(clips.back());
    }
    surface.resetClip();
    surface.finishBands(threads);
    return changed;
}

void MemoryFrame::paintCall(const PainterCall& call, MemorySurface& surface,
                            std::deque<std::vector<std::uint8_t>>& bitmaps, MemoryArea& area) const
{
    const MemorySurface::Operation operation = memoryOperation(call.blend).value_or(MemorySurface::Operation::copy());
    const PainterUniforms& block = m_frame.block(call);
    if (call.type != PainterCallType::Text)
        area.unite(callArea(call));
    switch (call.type) {
    case PainterCallType::ConvexFill:
        if (!wholePixelRects(m_frame, call)) {
            const MemorySurface::EdgePaint paint {block.innerCol.data(), block.strokeMult, -1, m_antialias};
            // The triangles of a fan or of the fringe, as one draw each.
            std::vector<MemorySurface::ShadedVertex>& corners = m_strokeCorners;
            auto fill = [&](bool fringe) {
                corners.clear();
                forEachTriangle(call, fringe,
                                [&](const PainterVertex& a, const PainterVertex& b, const PainterVertex& c) {
                                    corners.insert(corners.end(), {shaded(a), shaded(b), shaded(c)});
                                });
                surface.fillTriangles(corners.data(), corners.size() / 3, paint, operation);
            };
            // A fan of one colour that covers its outline once is the outline's pixels: filled
            // row by row, as a clip's are found, rather than triangle by triangle.
            bool outlines = true;
            for (std::int32_t p = 0; p < call.pathCount && outlines; ++p) {
                const PainterCallPath& path = m_frame.path(call, p);
                outlines = flatFrontFan(m_frame.vertex(call, path.fillVertexOffset), path.fillVertexCount);
            }
            if (outlines) {
                static thread_local MemorySurface::ClipRuns runs;
                for (std::int32_t p = 0; p < call.pathCount; ++p) {
                    const PainterCallPath& path = m_frame.path(call, p);
                    const PainterVertex* corner = m_frame.vertex(call, path.fillVertexOffset);
                    const float fade = fanFade(*corner, block.strokeMult);
                    const float colour[4] = {block.innerCol[0] * fade, block.innerCol[1] * fade,
                                             block.innerCol[2] * fade, block.innerCol[3] * fade};
                    const Outline outline {corner, path.fillVertexCount};
                    rasteriseOutlines({&outline, 1}, m_frame.viewWidth, m_frame.viewHeight, runs);
                    surface.fillRuns(runs, colour, operation);
                }
            } else {
                fill(false);
            }
            if (m_antialias)
                fill(true);
            break;
        }
        for (std::int32_t p = 0; p < call.pathCount; ++p) {
            const PainterVertex* v = m_frame.vertex(call, m_frame.path(call, p).fillVertexOffset);
            float x0 = std::min({v[0].x, v[1].x, v[2].x, v[3].x}), x1 = std::max({v[0].x, v[1].x, v[2].x, v[3].x});
            float y0 = std::min({v[0].y, v[1].y, v[2].y, v[3].y}), y1 = std::max({v[0].y, v[1].y, v[2].y, v[3].y});
            surface.fillRect(std::int32_t(std::lround(x0)), std::int32_t(std::lround(y0)),
                             std::int32_t(std::lround(x1)), std::int32_t(std::lround(y1)), block.innerCol.data(),
                             operation);
        }
        break;
    case PainterCallType::Image: {
        const PainterQueuedImage& image = m_frame.commands[std::size_t(call.image)].image;
        MemorySurface::Picture picture = image.source->pixelsForPainting();
        for (std::int32_t quad = 0; quad + 4 <= call.vertexCount; quad += 4) {
            QuadBox box = quadBox(m_frame.vertex(call, quad));
            const float alpha = m_frame.vertexAlphas[std::size_t(call.vertexOffset + quad)];
            const PainterVertex* corners = m_frame.vertex(call, quad);
            if (!call.pixelAligned && !uprightQuad(corners)) {
                const MemorySurface::ShadedVertex shadedCorners[4] = {shaded(corners[0]), shaded(corners[1]),
                                                                      shaded(corners[2]), shaded(corners[3])};
                surface.drawPictureQuad(picture, shadedCorners, alpha, operation);
                continue;
            }
            if (!call.pixelAligned) {
                surface.drawScaledPicture(picture, {box.x0, box.y0, box.x1, box.y1, box.u0, box.v0, box.u1, box.v1},
                                          alpha, operation);
                continue;
            }
            std::int32_t dx = firstCentre(box.x0), dy = firstCentre(box.y0);
            // One to one: the texel under a pixel's centre is the quad's first texel plus the
            // pixel's distance from the quad's edge.
            std::int32_t sx = std::int32_t(std::floor(box.u0 * float(picture.width) + (float(dx) + 0.5f - box.x0)));
            std::int32_t sy = std::int32_t(std::floor(box.v0 * float(picture.height) + (float(dy) + 0.5f - box.y0)));
            surface.drawPicture(picture, sx, sy, dx, dy, firstCentre(box.x1) - dx, firstCentre(box.y1) - dy, alpha,
                                operation);
        }
        break;
    }
    case PainterCallType::Stroke: {
        const MemorySurface::EdgePaint paint {block.innerCol.data(), block.strokeMult, -1, m_antialias};
        if (!m_stencilStrokes) {
            std::vector<MemorySurface::ShadedVertex>& corners = m_strokeCorners;
            corners.clear();
            forEachTriangle(call, true, [&](const PainterVertex& a, const PainterVertex& b, const PainterVertex& c) {
                corners.insert(corners.end(), {shaded(a), shaded(b), shaded(c)});
            });
            surface.fillTriangles(corners.data(), corners.size() / 3, paint, operation);
            break;
        }
        // Each pixel once: first the solid middle (the first triangle to reach a pixel draws
        // it), then the fading edge where the middle left a pixel undrawn.
        const PainterUniforms& firstBlock = m_frame.block(call, 1);
        const MemorySurface::EdgePaint middle {firstBlock.innerCol.data(), firstBlock.strokeMult, firstBlock.strokeThr,
                                               m_antialias};
        std::vector<MemorySurface::ShadedVertex>& corners = m_strokeCorners;
        corners.clear();
        forEachTriangle(call, true, [&](const PainterVertex& a, const PainterVertex& b, const PainterVertex& c) {
            corners.insert(corners.end(), {shaded(a), shaded(b), shaded(c)});
        });
        surface.strokeTriangles(corners.data(), corners.size() / 3, middle, paint, operation);
        break;
    }
    case PainterCallType::Text: {
        const PainterQueuedCommand& command = m_frame.commands[std::size_t(call.image)];
        struct Target final : PainterTextCommand::BitmapTarget {
            MemorySurface& surface;
            std::deque<std::vector<std::uint8_t>>& bitmaps;
            float alpha;
            MemorySurface::Operation operation;
            MemoryArea& area;
            Target(MemorySurface& s, std::deque<std::vector<std::uint8_t>>& b, float a, MemorySurface::Operation o,
                   MemoryArea& changed)
                : surface(s)
                , bitmaps(b)
                , alpha(a)
                , operation(o)
                , area(changed)
            {
            }
            void drawBitmap(const MemorySurface::Picture& bitmap, float left, float top) override
            {
                // A bitmap wholly off the surface, or at no place (NaN, an infinity), draws
                // nothing, as on the rasteriser; a place past the int range would otherwise
                // wrap round onto the surface.
                const double fx = left, fy = top;
                if (!(fx > -double(bitmap.width) - 1 && fx < double(surface.width()) + 1
                      && fy > -double(bitmap.height) - 1 && fy < double(surface.height()) + 1))
                    return;
                if (!bitmap.pixels || bitmap.width <= 0 || bitmap.height <= 0)
                    return;
                const std::size_t bytes = std::size_t(bitmap.width) * std::size_t(bitmap.height) * 4;
                try {
                    bitmaps.emplace_back(bitmap.pixels, bitmap.pixels + bytes);
                } catch (const std::bad_alloc&) {
                    return;
                }
                const MemorySurface::Picture kept {bitmaps.back().data(), bitmap.width, bitmap.height};
                const std::int32_t x = std::int32_t(std::lround(left)), y = std::int32_t(std::lround(top));
                surface.drawPicture(kept, 0, 0, x, y, bitmap.width, bitmap.height, alpha, operation);
                area.unite({std::clamp(x, 0, surface.width()), std::clamp(y, 0, surface.height()),
                            std::clamp(x + bitmap.width, 0, surface.width()),
                            std::clamp(y + bitmap.height, 0, surface.height())});
            }
        } target(surface, bitmaps, block.alpha(), operation, area);
        command.text->paint(target);
        break;
    }
    default:
        break;
    }
}

} // namespace ostrel
