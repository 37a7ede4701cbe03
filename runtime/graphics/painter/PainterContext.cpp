/*
 * Turns canvas-style calls into geometry and hands it to a table of back-end calls. Path calls
 * transform their points at once and append them to a float command list; fill, stroke and clip
 * flatten that list into m_pathCache and build their vertices there. Rectangles take a separate
 * route through m_rectCache, so they leave the current path alone. Drawing reads the top of a
 * fixed stack of states, which save copies and restore pops along with the clips set at that
 * level. Gradient textures outlive the frame's flush only while a state on the stack still names
 * them.
 */
#include "runtime/graphics/painter/PainterContext.h"

#include "runtime/core/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

namespace ostrel {

namespace {

constexpr float pi = 3.1415927f;
// The longest block one call appends: an arc's start and five cubic segments.
constexpr std::size_t maxBlockFloats = 3 + 5 * 7;

// A browser ignores a drawing call with a non-finite operand; so does the painter.
bool finite(std::initializer_list<float> values)
{
    for (float value : values) {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

// Takes the paint by value, so the style held in the state keeps its own alpha and repeated draws
// do not fade it further.
PaintStyle withAlpha(PaintStyle paint, float alpha)
{
    paint.innerColor[3] *= alpha;
    paint.outerColor[3] *= alpha;
    return paint;
}

} // namespace

// Returns null on any failure. The back end is started last, after the buffers are allocated, so
// an early return has nothing of the back end to undo.
std::unique_ptr<PainterContext> PainterContext::create(const PainterBackend& backend)
{
    const PainterBackend& b = backend;
    // narrowClip is not demanded here, so clipToRegion has to test for it before calling it.
    if (!b.create || !b.createTexture || !b.deleteTexture || !b.setViewport || !b.flushFrame || !b.drawFill
        || !b.drawStroke || !b.setClip || !b.resetClip || !b.drawText || !b.drawImage || !b.destroy) {
        nativeLog(LogLevel::Error, "VectorPainter: the back end lacks a call the painter needs");
        return nullptr;
    }
    std::unique_ptr<PainterContext> context(new PainterContext(backend));
    if (!context->m_commands.setCapacity(256) || !context->m_pathCache.allocate() || !context->m_rectCache.allocate())
        return nullptr;
    context->m_stateCount = 1;
    context->m_states[0] = PainterState();
    context->setTolerances(1);
    if (!backend.create(backend.user))
        return nullptr;
    // Set only once the back end's create has succeeded; the destructor relies on it to decide
    // whether deleteTexture and destroy may be called.
    context->m_backendCreated = true;
    return context;
}

PainterContext::PainterContext(const PainterBackend& backend)
    : m_backend(backend)
{
}

PainterContext::~PainterContext()
{
    if (!m_backendCreated)
        return;
    // Textures go before destroy, since deleteTexture needs the back end still running.
    for (std::int32_t texture : m_gradientTextures)
        m_backend.deleteTexture(m_backend.user, texture);
    m_backend.destroy(m_backend.user);
}

// Keeps lengths constant in device pixels while geometry is in view units. At a ratio of 2 the
// fringe is 0.5 units, one device pixel, and the tessellation tolerance 0.125. The ratio must be
// above zero; beginFrame sees to that.
void PainterContext::setTolerances(float ratio)
{
    m_tessellationTolerance = 0.25f / ratio;
    m_distanceTolerance = 0.01f / ratio;
    m_fringeWidth = 1.0f / ratio;
    m_devicePixelRatio = ratio;
}

void PainterContext::beginFrame(float width, float height, float devicePixelRatio)
{
    // The ratio is a divisor below and in setTolerances, so zero, negative and non-finite values
    // become 1.
    if (!std::isfinite(devicePixelRatio) || devicePixelRatio <= 0)
        devicePixelRatio = 1;
    // Saves left open by the last frame are dropped, and the frame starts from a default state.
    m_stateCount = 1;
    m_states[0] = PainterState();
    // The size comes in device pixels and is kept in view units for clearView: 1600 wide at a
    // ratio of 2 is 800.
    m_viewWidth = width / devicePixelRatio;
    m_viewHeight = height / devicePixelRatio;
    setTolerances(devicePixelRatio);
    m_backend.setViewport(m_backend.user, width, height, devicePixelRatio);
}

// The flush has to come before the textures are deleted, because queued draws may still refer to
// them. The path's commands do not carry over into the next frame.
void PainterContext::endFrame(int argument)
{
    m_commands.clear();
    m_flattenedCommands = 0;
    m_backend.flushFrame(m_backend.user, argument);
    deleteUnusedGradientTextures();
}

void PainterContext::deleteUnusedGradientTextures()
{
    // Everything queued has been drawn; a gradient still named by a state may be
    // drawn again and waits for a later flush.
    auto named = [this](std::int32_t texture) {
        // Saved states count as well as the top one, since a restore can bring their paint back.
        // Slots at m_stateCount and above are leftovers and are ignored.
        for (std::int32_t i = 0; i < m_stateCount; ++i) {
            if (m_states[i].fillPaint.image == texture || m_states[i].strokePaint.image == texture)
                return true;
        }
        return false;
    };
    // Compacts the list in place; kept never passes the read position. With textures 5, 6 and 7
    // and only 6 named, 5 and 7 are deleted and the list becomes just 6.
    std::size_t kept = 0;
    for (std::int32_t texture : m_gradientTextures) {
        if (named(texture))
            m_gradientTextures[kept++] = texture;
        else
            m_backend.deleteTexture(m_backend.user, texture);
    }
    m_gradientTextures.resize(kept);
}

void PainterContext::save()
{
    // A full stack is left as it is: the call does nothing and writes no slot past the end.
    if (m_stateCount >= maxStates)
        return;
    m_states[m_stateCount] = m_states[m_stateCount - 1];
    // Each state counts only the clips set at its own level. With two clips set, then a save and
    // one more clip, the restore resets one and leaves the outer two in force.
    m_states[m_stateCount].clip = 0;
    ++m_stateCount;
}

void PainterContext::restore()
{
    // As in a browser, restoring without a save does nothing, clips included.
    if (m_stateCount <= 1)
        return;
    for (std::int32_t i = 0; i < top().clip; ++i)
        m_backend.resetClip(m_backend.user);
    --m_stateCount;
}

void PainterContext::setTransform(float a, float b, float c, float d, float e, float f)
{
    if (!finite({a, b, c, d, e, f}))
        return;
    top().transform = {a, b, c, d, e, f};
}

void PainterContext::transform(float a, float b, float c, float d, float e, float f)
{
    if (!finite({a, b, c, d, e, f}))
        return;
    PainterTransform given {a, b, c, d, e, f};
    // The product is written into the first argument, so the copy is multiplied and then stored as
    // the new transform.
    painter_transform::multiply(given, top().transform);
    top().transform = given;
}

void PainterContext::translate(float x, float y)
{
    PainterTransform t = painter_transform::translation(x, y);
    transform(t[0], t[1], t[2], t[3], t[4], t[5]);
}

void PainterContext::rotate(float angle)
{
    if (!std::isfinite(angle))
        return;
    PainterTransform t = painter_transform::rotation(angle);
    transform(t[0], t[1], t[2], t[3], t[4], t[5]);
}

void PainterContext::scale(float sx, float sy)
{
    PainterTransform t = painter_transform::scale(sx, sy);
    transform(t[0], t[1], t[2], t[3], t[4], t[5]);
}

void PainterContext::setGlobalAlpha(float alpha)
{
    if (std::isfinite(alpha))
        top().alpha = alpha;
}

void PainterContext::setCompositeOperation(std::int32_t index)
{
    top().blend = BlendState::forCompositeOperation(index);
}

void PainterContext::setFillColor(std::uint32_t packedRGBA)
{
    top().fillPaint = PaintStyle::solid(packedRGBA);
}

void PainterContext::setStrokeColor(std::uint32_t packedRGBA)
{
    top().strokePaint = PaintStyle::solid(packedRGBA);
}

void PainterContext::setFillGradient(std::int32_t type, const std::uint8_t* data, std::size_t byteLength)
{
    // When the gradient cannot be decoded or gets no texture, made stays false and the previous
    // fill style remains.
    bool made = false;
    PaintStyle paint = gradientPaint(type, data, byteLength, made);
    if (made)
        top().fillPaint = paint;
}

void PainterContext::setStrokeGradient(std::int32_t type, const std::uint8_t* data, std::size_t byteLength)
{
    bool made = false;
    PaintStyle paint = gradientPaint(type, data, byteLength, made);
    if (made)
        top().strokePaint = paint;
}

// Decodes the stops into a one-row texture and builds the paint that maps it onto the canvas. A
// default paint is returned on failure, so callers must look at made, not at the paint.
PaintStyle PainterContext::gradientPaint(std::int32_t type, const std::uint8_t* data, std::size_t byteLength,
                                         bool& made)
{
    made = false;
    std::array<float, 6> header;
    std::uint8_t texels[gradientTexels * 4];
    if (!decodeGradient(type, data, byteLength, header, texels))
        return {};
    int texture = m_backend.createTexture(m_backend.user, PainterTextureRGBA, gradientTexels, 1, PainterImageNearest,
                                          texels);
    if (texture == 0) {
        nativeLog(LogLevel::Error, "VectorPainter: no texture for a gradient");
        return {};
    }
    // From here the context owns the texture: deleteUnusedGradientTextures or the destructor
    // deletes it.
    m_gradientTextures.push_back(texture);

    PaintStyle paint;
    // Both alphas start at 1, so after withAlpha they hold exactly the global alpha.
    paint.innerColor = {1, 1, 1, 1};
    paint.outerColor = {1, 1, 1, 1};
    paint.image = texture;
    if (type != 0) {
        // Both circles count, as in a browser: a point takes the colour of the largest t whose
        // circle (centre and radius moving from the start circle's to the end circle's) passes
        // through it. Paint space puts the start centre at the origin and is scaled so that
        // the numbers the shader squares stay near 1.
        float x0 = header[0], y0 = header[1], r0 = header[2], x1 = header[3], y1 = header[4], r1 = header[5];
        // The largest radius or centre offset becomes the unit. Two circles centred on (100, 50)
        // with radii 0 and 40 give a scale of 40, an end centre of (0, 0) and radii 0 and 1.
        float scale = std::max({std::fabs(r0), std::fabs(r1), std::fabs(x1 - x0), std::fabs(y1 - y0)});
        paint.transform = {scale, 0, 0, scale, x0, y0};
        // The scale is zero when both circles are the same single point. The divisions are
        // skipped, and the zero determinant makes the paint transparent below.
        if (scale > 0) {
            paint.endCentre = {(x1 - x0) / scale, (y1 - y0) / scale};
            paint.startRadius = r0 / scale;
            paint.endRadius = r1 / scale;
        }
        paint.gradientType = 1;
    } else {
        // The transform maps gradient space, where the axis runs from (0, 0) to (1, 0),
        // onto the canvas: the back end's texel (x / extent) is then the projection of
        // the point onto the axis, for an axis in any direction.
        float x0 = header[0], y0 = header[1], dx = header[2] - header[0], dy = header[3] - header[1];
        // For an axis from (10, 20) to (110, 20) this is {100, 0, 0, 100, 10, 20}, so the point
        // (60, 20) lies at 0.5 along the gradient. The determinant is dx squared plus dy squared,
        // which is zero when the two ends coincide.
        paint.transform = {dx, dy, -dy, dx, x0, y0};
        paint.extent = {1, 1};
        paint.radius = 0;
        paint.feather = 0;
        paint.gradientType = 0;
    }
    // A gradient with no extent paints nothing, as in a browser.
    if (paint.transform[0] * paint.transform[3] - paint.transform[1] * paint.transform[2] == 0) {
        paint.innerColor = {0, 0, 0, 0};
        paint.outerColor = {0, 0, 0, 0};
    }
    // Set for a gradient with no extent too, so that its transparent paint replaces the old style
    // instead of leaving it in force.
    made = true;
    return paint;
}

void PainterContext::setStrokeWidth(float width)
{
    if (std::isfinite(width))
        top().strokeWidth = width;
}

void PainterContext::setLineCap(std::int32_t cap)
{
    // Any value other than round or square falls back to butt.
    top().lineCap = cap == LineCapRound || cap == LineCapSquare ? cap : LineCapButt;
}

// Appends one block of commands, each an opcode followed by its coordinates. Points are
// transformed here, so a later change of transform does not move what is already in the path. The
// count must not exceed maxBlockFloats, the size of the local copy.
void PainterContext::appendCommands(const float* values, std::size_t count)
{
    float block[maxBlockFloats];
    std::memcpy(block, values, count * sizeof(float));
    const PainterTransform& t = top().transform;
    for (std::size_t i = 0; i < count;) {
        int points = 0;
        switch (int(block[i])) {
        case CommandMoveTo:
        case CommandLineTo:
            points = 1;
            break;
        case CommandBezierTo:
            points = 3;
            break;
        default:
            break;
        }
        if (points > 0) {
            // The end point is noted before the loop below transforms it, because quadTo works in
            // the caller's coordinates. For a curve the three points make this read block[i + 5]
            // and block[i + 6], its last pair.
            m_lastCommandX = block[i + 2 * points - 1];
            m_lastCommandY = block[i + 2 * points];
            for (int p = 0; p < points; ++p) {
                float* xy = &block[i + 1 + 2 * p];
                painter_transform::apply(t, xy[0], xy[1], xy[0], xy[1]);
            }
        }
        // Steps over the opcode and its coordinates: 3 floats for a move or line, 7 for a curve, 1
        // for a close.
        i += 1 + 2 * std::size_t(points);
    }

    std::size_t size = m_commands.size();
    std::size_t needed = size + count;
    // Asks for half the old capacity on top of what is needed, so that long paths do not
    // reallocate at each call: 260 floats needed with a capacity of 256 asks for 388. On failure
    // the whole block is dropped and the list never ends in half a command.
    if (!m_commands.ensure(needed, needed + m_commands.capacity() / 2))
        return;
    std::memcpy(m_commands.data() + size, block, count * sizeof(float));
    m_commands.resize(needed);
}

void PainterContext::beginPath()
{
    m_commands.clear();
    m_flattenedCommands = 0;
    m_pathCache.clear();
}

void PainterContext::moveTo(float x, float y)
{
    if (!finite({x, y}))
        return;
    float values[] = {CommandMoveTo, x, y};
    appendCommands(values, std::size(values));
}

void PainterContext::lineTo(float x, float y)
{
    if (!finite({x, y}))
        return;
    float values[] = {CommandLineTo, x, y};
    appendCommands(values, std::size(values));
}

void PainterContext::bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    if (!finite({c1x, c1y, c2x, c2y, x, y}))
        return;
    float values[] = {CommandBezierTo, c1x, c1y, c2x, c2y, x, y};
    appendCommands(values, std::size(values));
}

void PainterContext::quadTo(float cx, float cy, float x, float y)
{
    if (!finite({cx, cy, x, y}))
        return;
    // Raises the quadratic to a cubic by placing each control two thirds of the way from an end to
    // the quadratic's control. From (0, 0) with control (30, 60) to (90, 0), the controls are (20,
    // 40) and (50, 40).
    float x0 = m_lastCommandX;
    float y0 = m_lastCommandY;
    bezierTo(x0 + 2.0f / 3.0f * (cx - x0), y0 + 2.0f / 3.0f * (cy - y0), x + 2.0f / 3.0f * (cx - x),
             y + 2.0f / 3.0f * (cy - y), x, y);
}

void PainterContext::arc(float cx, float cy, float r, float a0, float a1, std::int32_t direction)
{
    if (!finite({cx, cy, r, a0, a1}))
        return;
    bool counterClockwise = direction == ArcCounterClockwise;
    // The sweep is brought to the asked direction: clockwise ends between 0 and a full turn,
    // counter-clockwise between minus a full turn and 0. From 0 to minus a quarter turn,
    // clockwise, becomes three quarters of a turn.
    float da = a1 - a0;
    if (!counterClockwise) {
        if (std::fabs(da) >= pi * 2)
            da = pi * 2;
        else {
            // The sweep is already less than a full turn in size, so one addition is enough; the
            // loop cannot run long on huge angles.
            while (da < 0)
                da += pi * 2;
        }
    } else {
        if (std::fabs(da) >= pi * 2)
            da = -pi * 2;
        else {
            while (da > 0)
                da -= pi * 2;
        }
    }

    // One cubic for about each quarter turn, rounded to the nearest: a full turn gives 4, three
    // quarters 3, and a tiny sweep is raised to 1. The upper limit of 5 is what maxBlockFloats
    // leaves room for.
    int segments = std::clamp(int(std::fabs(da) / (pi * 0.5f) + 0.5f), 1, 5);
    // kappa, worked out from this, is the control's distance from its end point as a share of the
    // radius: about 0.552 for a quarter turn.
    float halfStep = da / float(segments) / 2.0f;
    float sinHalf = std::sin(halfStep);
    // An arc of no sweep is only its start point; its controls stay on it.
    float kappa = sinHalf != 0 ? std::fabs(4.0f / 3.0f * (1.0f - std::cos(halfStep)) / sinHalf) : 0;
    // The tangents below point towards growing angles; the sign turns them round for a sweep that
    // runs the other way.
    if (counterClockwise)
        kappa = -kappa;

    float values[maxBlockFloats];
    std::size_t count = 0;
    float px = 0, py = 0, ptanx = 0, ptany = 0;
    for (int i = 0; i <= segments; ++i) {
        float angle = a0 + da * (float(i) / float(segments));
        float dx = std::cos(angle);
        float dy = std::sin(angle);
        float x = cx + dx * r;
        float y = cy + dy * r;
        float tanx = -dy * r * kappa;
        float tany = dx * r * kappa;
        if (i == 0) {
            // With a path already begun, a straight line joins it to the arc's start; otherwise
            // the arc starts the path.
            values[count++] = m_commands.size() > 0 ? CommandLineTo : CommandMoveTo;
            values[count++] = x;
            values[count++] = y;
        } else {
            // The first control leaves the previous point along its tangent, the second lies back
            // from the new point against its own, so neighbouring segments meet smoothly.
            float segment[] = {CommandBezierTo, px + ptanx, py + ptany, x - tanx, y - tany, x, y};
            std::memcpy(values + count, segment, sizeof(segment));
            count += std::size(segment);
        }
        px = x;
        py = y;
        ptanx = tanx;
        ptany = tany;
    }
    appendCommands(values, count);
}

void PainterContext::rect(float x, float y, float w, float h)
{
    if (!finite({x, y, w, h}))
        return;
    float values[] = {CommandMoveTo, x,     y, CommandLineTo, x, y + h, CommandLineTo, x + w, y + h,
                      CommandLineTo, x + w, y, CommandClose};
    appendCommands(values, std::size(values));
}

void PainterContext::closePath()
{
    float values[] = {CommandClose};
    appendCommands(values, std::size(values));
}

void PainterContext::fill()
{
    // Comes before flatten: clearing builds its own quad in m_rectCache, and fillRectCache then
    // points m_cache back at m_pathCache.
    clearForCopy();
    const PainterState& st = state();
    PaintStyle paint = st.fillPaint;
    // The path's points were transformed when appended, but the paint was not, so it takes the
    // transform in force at the fill.
    painter_transform::multiply(paint.transform, st.transform);
    paint = withAlpha(paint, st.alpha);

    flatten();
    if (!buildFillGeometry(m_backend.edgeAntialias ? m_fringeWidth : 0))
        return;
    m_backend.drawFill(m_backend.user, paint, st.blend, st.scissor, m_fringeWidth, m_pathCache.bounds.data(),
                       m_pathCache.paths.data(), int(m_pathCache.paths.size()));
}

void PainterContext::stroke()
{
    clearForCopy();
    const PainterState& st = state();
    const PainterTransform& t = st.transform;
    // In double, so that squares of large finite scales cannot overflow into a NaN width.
    double scale = (std::sqrt(double(t[0]) * t[0] + double(t[2]) * t[2])
                    + std::sqrt(double(t[1]) * t[1] + double(t[3]) * t[3]))
        / 2;
    // The width grows by the mean of the two axis scales: a width of 3 under a scale of 2 by 4
    // becomes 9. Negative widths end at 0 and the widest stroke is 200.
    float width = float(std::clamp(double(st.strokeWidth) * scale, 0.0, 200.0));
    PaintStyle paint = st.strokePaint;
    painter_transform::multiply(paint.transform, t);
    if (width < m_fringeWidth) {
        // A hairline is drawn one fringe wide and fades with the square of its share of it.
        float k = std::clamp(width / m_fringeWidth, 0.0f, 1.0f);
        // A width of a quarter fringe keeps one sixteenth of its alpha.
        paint = withAlpha(paint, k * k);
        width = m_fringeWidth;
    }
    paint = withAlpha(paint, st.alpha);

    flatten();
    // The geometry reaches half a fringe further on each side to hold the soft edge: width 4 with
    // a fringe of 1 gives 2.5. The back end is still told the width without it.
    float halfWidth = width * 0.5f + (m_backend.edgeAntialias ? m_fringeWidth * 0.5f : 0);
    if (!buildStrokeGeometry(halfWidth, st.lineCap, st.lineJoin, st.miterLimit))
        return;
    m_backend.drawStroke(m_backend.user, paint, st.blend, st.scissor, m_fringeWidth, width, m_pathCache.paths.data(),
                         int(m_pathCache.paths.size()));
}

// Sets the path as a clip and, if asked, copies its outlines out. Running out of memory for the
// copy empties the region but does not stop the clip, so true does not promise a filled region.
bool PainterContext::clip(PainterClipRegion* region)
{
    if (region)
        region->clear();
    flatten();
    if (!buildClipGeometry())
        return false;
    if (region) {
        try {
            for (std::size_t i = 0; i < m_pathCache.paths.size(); ++i) {
                const PainterPath& path = m_pathCache.paths[i];
                // The vertices belong to the path cache, so they are copied. A count below zero is
                // taken as none, which keeps the range from running backwards.
                region->emplace_back(path.clip, path.clip + std::max(path.clipCount, 0));
            }
        } catch (const std::bad_alloc&) {
            region->clear();
        }
    }
    // Even an empty region is handed over: as in a browser, it clips everything away.
    m_backend.setClip(m_backend.user, top().blend, m_pathCache.paths.data(), int(m_pathCache.paths.size()));
    // Pairs this clip with one resetClip in restore.
    ++top().clip;
    return true;
}

// Only reads the path's outlines and sets no clip. Unlike clip, it returns false when the copy
// runs out of memory, since the region is all the caller gets.
bool PainterContext::clipRegion(PainterClipRegion& region)
{
    region.clear();
    flatten();
    if (!buildClipGeometry())
        return false;
    try {
        for (std::size_t i = 0; i < m_pathCache.paths.size(); ++i) {
            const PainterPath& path = m_pathCache.paths[i];
            region.emplace_back(path.clip, path.clip + std::max(path.clipCount, 0));
        }
    } catch (const std::bad_alloc&) {
        region.clear();
        return false;
    }
    return true;
}

// Sets a clip from stored outlines, either as a further clip or, with narrows, in place of the one
// last set at this save level. Without such a clip, or without narrowClip in the back end, it is
// added as a further one.
void PainterContext::clipToRegion(const PainterClipRegion& region, bool narrows)
{
    std::vector<PainterPath> paths;
    try {
        paths.resize(region.size());
    } catch (const std::bad_alloc&) {
        // Still a clip, so that the restore pairs with it: an empty one.
        paths.clear();
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // The back end only reads a clip's vertices.
        paths[i].clip = const_cast<PainterVertex*>(region[i].data());
        paths[i].clipCount = std::int32_t(region[i].size());
    }
    // Narrowed, the clip stays one for the restore to drop.
    if (narrows && top().clip > 0 && m_backend.narrowClip) {
        m_backend.narrowClip(m_backend.user, top().blend, paths.data(), int(paths.size()));
        return;
    }
    m_backend.setClip(m_backend.user, top().blend, paths.data(), int(paths.size()));
    ++top().clip;
}

// Switches m_cache to m_rectCache and leaves it there, so each call must be followed by
// fillRectCache, which switches it back. The corners go through the current transform here.
void PainterContext::buildRectPath(float x, float y, float w, float h)
{
    m_cache = &m_rectCache;
    m_rectCache.clear();
    addPath();
    const PainterTransform& t = top().transform;
    float corners[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    for (auto& corner : corners) {
        float px, py;
        painter_transform::apply(t, corner[0], corner[1], px, py);
        addPoint(px, py, PointCorner);
    }
    if (m_rectCache.paths.empty())
        return;
    m_rectCache.paths.back().closed = 1;
    m_rectCache.bounds = {1e6f, 1e6f, -1e6f, -1e6f};
    orientPath(m_rectCache.paths.back(), false);
    measurePath(m_rectCache.paths.back());
}

// A rectangle whose edges lie on pixel boundaries covers every pixel wholly or not at all:
// its fringe would add a dozen triangles whose coverage is 1 at the pixel centres inside and
// 0 outside, the same pixels as the bare quad.
bool PainterContext::rectCacheIsPixelAligned() const
{
    // Anything but a single outline of four points counts as not aligned, and so keeps its fringe.
    if (m_rectCache.paths.size() != 1 || m_rectCache.paths[0].count != 4)
        return false;
    const PathPoint* p = m_rectCache.points.data() + m_rectCache.paths[0].first;
    auto onGrid = [this](float v) {
        // The fringe is one device pixel, so this converts to pixels. At a ratio of 2, 10.5 is
        // pixel 21 and on the grid, while 10.25 is 20.5 and off it.
        float pixels = v / m_fringeWidth;
        return std::fabs(pixels - std::round(pixels)) < 1e-3f;
    };
    for (int i = 0; i < 4; ++i) {
        if (!onGrid(p[i].x) || !onGrid(p[i].y))
            return false;
    }
    // Corners on the grid are not enough: a diamond through (5, 0), (10, 5), (5, 10) and (0, 5)
    // has them too. The first edge must run level, or upright as after a quarter turn, and the
    // others follow in step.
    bool upright = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
    bool turned = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
    return upright || turned;
}

void PainterContext::fillRectCache(const PaintStyle& paint, const BlendState& blend)
{
    bool fringe = m_backend.edgeAntialias && !rectCacheIsPixelAligned();
    if (buildFillGeometry(fringe ? m_fringeWidth : 0)) {
        m_backend.drawFill(m_backend.user, paint, blend, top().scissor, m_fringeWidth, m_rectCache.bounds.data(),
                           m_rectCache.paths.data(), int(m_rectCache.paths.size()));
    }
    // Done even when no geometry was built, so that later path calls work on the path's own cache
    // again.
    m_cache = &m_pathCache;
}

void PainterContext::fillRect(float x, float y, float w, float h)
{
    if (!finite({x, y, w, h}))
        return;
    // Must precede buildRectPath, because clearing the view overwrites the same m_rectCache.
    clearForCopy();
    const PainterState& st = state();
    PaintStyle paint = st.fillPaint;
    painter_transform::multiply(paint.transform, st.transform);
    paint = withAlpha(paint, st.alpha);
    buildRectPath(x, y, w, h);
    fillRectCache(paint, st.blend);
}

void PainterContext::clearRect(float x, float y, float w, float h)
{
    if (!finite({x, y, w, h}))
        return;
    PaintStyle paint = top().fillPaint;
    paint.innerColor = {0, 0, 0, 0};
    paint.outerColor = {0, 0, 0, 0};
    buildRectPath(x, y, w, h);
    // Source times one plus destination times zero: the pixels are replaced, not blended. The
    // global alpha and composite operation play no part, though the scissor still applies.
    fillRectCache(paint, BlendState {BlendOne, BlendZero, BlendOne, BlendZero});
}

void PainterContext::drawText(std::unique_ptr<PainterTextCommand> command)
{
    if (!command)
        return;
    // Reached only with a command to draw, so a null one does not clear the view under a copy
    // operation.
    clearForCopy();
    const PainterState& st = state();
    const PaintStyle& paint = command->stroke() ? st.strokePaint : st.fillPaint;
    m_backend.drawText(m_backend.user, std::move(command), st.blend, withAlpha(paint, st.alpha), st.scissor);
}

void PainterContext::drawImage(ImageDrawCommand& command)
{
    clearForCopy();
    const PainterState& st = state();
    // An image's paint is its own texels under the global alpha: the fill style has no part
    // in it, so a translucent or transparent fill set before does not fade the image.
    m_backend.drawImage(m_backend.user, command, st.blend, withAlpha(PaintStyle::solid(0xFFFFFFFF), st.alpha),
                        st.scissor);
}

// Runs before the shape is built, so under such an operation the view is cleared even when the
// fill or stroke then turns out to have no geometry.
void PainterContext::clearForCopy()
{
    if (top().blend.drawing() == CompositeDrawing::ClearsView)
        clearView();
}

void PainterContext::clearView()
{
    // Written as a negated comparison so that a NaN size also returns here.
    if (!(m_viewWidth > 0) || !(m_viewHeight > 0))
        return;
    // The view in its own units, whatever the transform.
    PainterTransform kept = top().transform;
    // buildRectPath reads the transform from the top state, so it is swapped out only while the
    // quad is built.
    top().transform = {1, 0, 0, 1, 0, 0};
    buildRectPath(0, 0, m_viewWidth, m_viewHeight);
    top().transform = kept;
    // Goes straight to fillRectCache; fillRect would call clearForCopy and come back here without
    // end.
    fillRectCache(PaintStyle::solid(0), BlendState::copy());
}

} // namespace ostrel
