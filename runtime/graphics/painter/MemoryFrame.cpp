#include "runtime/graphics/painter/MemoryFrame.h"

#include <algorithm>
#include <cmath>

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

// An image quad's corners, in strip order: (x0, y1), (x0, y0), (x1, y1), (x1, y0).
struct QuadBox {
    float x0, y0, x1, y1, u0, v0, u1, v1;
};

QuadBox quadBox(const PainterVertex* corner)
{
    return {corner[1].x, corner[1].y, corner[2].x, corner[2].y, corner[1].u, corner[1].v, corner[2].u, corner[2].v};
}

// The device pixels whose centres a quad edge pair [from, to) holds.
std::int32_t firstCentre(float edge)
{
    return std::int32_t(std::ceil(edge - 0.5f));
}

} // namespace

MemoryFrame::CallPlan MemoryFrame::planCall(const PainterCall& call) const
{
    CallPlan result;
    if (call.blend != BlendState::sourceOver() && call.blend != BlendState::copy())
        return result;
    bool replace = call.blend == BlendState::copy();
    const PainterUniforms& block = m_frame.block(call);
    switch (call.type) {
    case PainterCallType::ConvexFill: {
        // One colour on rectangles whose edges lie on pixel edges: the painter gives them no
        // fringe, so the fan's four corners are all the call draws.
        if (!block.plainColour())
            return result;
        for (std::int32_t p = 0; p < call.pathCount; ++p) {
            const PainterCallPath& path = m_frame.path(call, p);
            if (path.fillVertexCount != 4 || path.strokeVertexCount != 0)
                return result;
            const PainterVertex* v = m_frame.vertex(call, path.fillVertexOffset);
            std::int32_t x[4], y[4];
            for (int i = 0; i < 4; ++i) {
                if (!wholeNumber(v[i].x, x[i]) || !wholeNumber(v[i].y, y[i]))
                    return result;
            }
            std::int32_t x0 = *std::min_element(x, x + 4), x1 = *std::max_element(x, x + 4);
            std::int32_t y0 = *std::min_element(y, y + 4), y1 = *std::max_element(y, y + 4);
            // The fan walks round the rectangle: each corner is one edge away from the one
            // before it, so its two triangles cover the rectangle whole.
            for (int i = 0; i < 4; ++i) {
                int next = (i + 1) % 4;
                if ((x[i] != x0 && x[i] != x1) || (y[i] != y0 && y[i] != y1) || (x[i] == x[next]) == (y[i] == y[next]))
                    return result;
            }
            result.pixels += std::uint64_t(x1 - x0) * std::uint64_t(y1 - y0);
            if (p == 0 && x0 <= 0 && y0 <= 0 && x1 >= m_frame.viewWidth && y1 >= m_frame.viewHeight
                && (replace || block.alpha() == 1))
                result.coversView = true;
        }
        result.paintable = true;
        return result;
    }
    case PainterCallType::Image: {
        const PainterQueuedImage& image = m_frame.commands[std::size_t(call.image)].image;
        if (!call.pixelAligned || image.texture >= 0 || !image.source
            || block.shaderType() != PainterShaderType::ImageCommand)
            return result;
        if (!image.source->pixelsForPainting().pixels)
            return result;
        for (std::int32_t quad = 0; quad + 4 <= call.vertexCount; quad += 4) {
            QuadBox box = quadBox(m_frame.vertex(call, quad));
            // Mirrored quads are left to GL.
            if (!(box.x1 > box.x0 && box.y1 > box.y0 && box.u1 > box.u0 && box.v1 > box.v0))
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
    default:
        return result;
    }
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

void MemoryFrame::paint(MemorySurface& surface) const
{
    for (const PainterCall& call : m_frame.calls)
        paintCall(call, surface);
}

void MemoryFrame::paintCall(const PainterCall& call, MemorySurface& surface) const
{
    bool replace = call.blend == BlendState::copy();
    const PainterUniforms& block = m_frame.block(call);
    switch (call.type) {
    case PainterCallType::ConvexFill:
        for (std::int32_t p = 0; p < call.pathCount; ++p) {
            const PainterVertex* v = m_frame.vertex(call, m_frame.path(call, p).fillVertexOffset);
            float x0 = std::min({v[0].x, v[1].x, v[2].x, v[3].x}), x1 = std::max({v[0].x, v[1].x, v[2].x, v[3].x});
            float y0 = std::min({v[0].y, v[1].y, v[2].y, v[3].y}), y1 = std::max({v[0].y, v[1].y, v[2].y, v[3].y});
            surface.fillRect(std::int32_t(std::lround(x0)), std::int32_t(std::lround(y0)),
                             std::int32_t(std::lround(x1)), std::int32_t(std::lround(y1)), block.innerCol.data(),
                             replace);
        }
        break;
    case PainterCallType::Image: {
        const PainterQueuedImage& image = m_frame.commands[std::size_t(call.image)].image;
        MemorySurface::Picture picture = image.source->pixelsForPainting();
        for (std::int32_t quad = 0; quad + 4 <= call.vertexCount; quad += 4) {
            QuadBox box = quadBox(m_frame.vertex(call, quad));
            std::int32_t dx = firstCentre(box.x0), dy = firstCentre(box.y0);
            // One to one: the texel under a pixel's centre is the quad's first texel plus the
            // pixel's distance from the quad's edge.
            std::int32_t sx = std::int32_t(std::floor(box.u0 * float(picture.width) + (float(dx) + 0.5f - box.x0)));
            std::int32_t sy = std::int32_t(std::floor(box.v0 * float(picture.height) + (float(dy) + 0.5f - box.y0)));
            surface.drawPicture(picture, sx, sy, dx, dy, firstCentre(box.x1) - dx, firstCentre(box.y1) - dy,
                                block.alpha(), replace);
        }
        break;
    }
    case PainterCallType::Text: {
        const PainterQueuedCommand& command = m_frame.commands[std::size_t(call.image)];
        struct Target final : PainterTextCommand::BitmapTarget {
            MemorySurface& surface;
            float alpha;
            bool replace;
            Target(MemorySurface& s, float a, bool r)
                : surface(s)
                , alpha(a)
                , replace(r)
            {
            }
            void drawBitmap(const MemorySurface::Picture& bitmap, float left, float top) override
            {
                surface.drawPicture(bitmap, 0, 0, std::int32_t(std::lround(left)), std::int32_t(std::lround(top)),
                                    bitmap.width, bitmap.height, alpha, replace);
            }
        } target(surface, block.alpha(), replace);
        command.text->paint(target);
        break;
    }
    default:
        break;
    }
}

} // namespace ostrel
