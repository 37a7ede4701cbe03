/*
 * Walks the display tree and turns its nodes into quads, meshes and commands for the renderer.
 * drawChildren folds a child's matrix, alpha and tint into the target state, picks the route for
 * filters, masks or clipping, and puts the state back afterwards; drawContent emits the picture
 * itself. Effects that need a finished picture draw the node into an offscreen target first and
 * then draw that target as a quad. The target passed along must be the one m_current points to,
 * because the quad writers read m_current. Vertices go in before the command that draws them.
 */
#include "runtime/nr/render/DisplayListWalk.h"

#include "runtime/core/DisplayMetrics.h"
#include "runtime/core/Log.h"
#include "runtime/graphics/webgl/WebGLObjects.h"
#include "runtime/nr/display/Bitmap.h"
#include "runtime/nr/display/BitmapNode.h"
#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/DisplayObjectContainer.h"
#include "runtime/nr/display/FilterData.h"
#include "runtime/nr/display/Graphics.h"
#include "runtime/nr/display/Mesh.h"
#include "runtime/nr/display/ParticleSystem.h"
#include "runtime/nr/display/RenderBuffer.h"
#include "runtime/nr/display/SceneTables.h"
#include "runtime/nr/display/Sprite.h"
#include "runtime/nr/display/TextField.h"
#include "runtime/nr/raster/NodeRasterizer.h"

#include <algorithm>
#include <cmath>

namespace ostrel::nr {

namespace {

constexpr std::int32_t kBlendNormal = 0;
constexpr std::int32_t kBlendMask = 3;

// Kinds of the warnings given once per node.
constexpr std::int32_t kWarnMesh = 0;
constexpr std::int32_t kWarnRepeat = 1;
constexpr std::int32_t kWarnMask = 2;

bool isPlainContainer(const DisplayObject& node)
{
    return node.kind() == NodeKind::Container || node.kind() == NodeKind::ArmatureDisplay;
}

// One positive side is enough here, while drawClipped wants two: a node with a 10 by 0 mask
// rectangle takes the clipping route and is not drawn.
bool hasRectangles(const DisplayObject& node)
{
    return node.maskRect.width > 0 || node.maskRect.height > 0 || node.scrollRect.width > 0
        || node.scrollRect.height > 0;
}

// The scroll rectangle when both its sides are positive, else the mask rectangle.
Rect clipRectangle(const DisplayObject& node)
{
    if (node.scrollRect.width > 0 && node.scrollRect.height > 0)
        return node.scrollRect;
    return node.maskRect;
}

bool finiteRect(const Rect& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

BitmapDataEntry* entryOf(const BitmapDataRef& ref)
{
    return ref.entry();
}

} // namespace

std::uint32_t quadColour(const RenderTargetState& target)
{
    return vertexColour(target.tint, target.alpha);
}

DisplayListWalk::DisplayListWalk(DisplayListRenderer& renderer)
    : m_renderer(renderer)
    , m_tables(renderer.displayList().tables())
{
}

DisplayListWalk::~DisplayListWalk()
{
    for (auto& [id, target] : m_caches)
        freeTarget(std::move(target));
}

// Puts a local transform in front of the target's matrix, so the local one applies first. With a
// scale of 2 and tx 10, adding a shift of 5 gives 10 + 5 x 2 = 20. The products read the old copy
// because the fields are overwritten one by one.
void DisplayListWalk::concat(RenderTargetState& t, float a, float b, float c, float d, float tx, float ty)
{
    Matrix2D& m = t.matrix;
    const Matrix2D old = m;
    if (!(a == 1 && b == 0 && c == 0 && d == 1)) {
        m.a = a * old.a + b * old.c;
        m.b = a * old.b + b * old.d;
        m.c = c * old.a + d * old.c;
        m.d = c * old.b + d * old.d;
    }
    m.tx = old.tx + tx * old.a + ty * old.c;
    m.ty = old.ty + tx * old.b + ty * old.d;
}

// Moves the target's own pending offset into its matrix and zeroes it, so a second call adds
// nothing. This offset is separate from the renderer's, which origin adds without touching the
// matrix.
void DisplayListWalk::applyPendingOffset(RenderTargetState& t)
{
    if (t.pendingOffsetX == 0 && t.pendingOffsetY == 0)
        return;
    t.matrix.tx += t.pendingOffsetX * t.matrix.a + t.pendingOffsetY * t.matrix.c;
    t.matrix.ty += t.pendingOffsetX * t.matrix.b + t.pendingOffsetY * t.matrix.d;
    t.pendingOffsetX = 0;
    t.pendingOffsetY = 0;
}

void DisplayListWalk::render(DisplayObject& node, const Matrix2D& matrix)
{
    RenderTargetState& screen = m_renderer.screenTargetState();
    m_current = &screen;
    concat(screen, matrix.a, matrix.b, matrix.c, matrix.d, matrix.tx, matrix.ty);
    drawNode(node, screen, 0, 0);
    const Matrix2D inverse = invert(matrix);
    concat(screen, inverse.a, inverse.b, inverse.c, inverse.d, inverse.tx, inverse.ty);
}

// Frees the pictures of nodes that are gone or no longer cached. It must not run in the middle of
// a walk: drawCached switches cacheAsBitmap off while it redraws, and the cache in use would be
// dropped.
void DisplayListWalk::pruneCaches()
{
    for (auto it = m_caches.begin(); it != m_caches.end();) {
        DisplayObject* node = m_tables.node(it->first);
        if (node && node->cacheAsBitmap) {
            ++it;
            continue;
        }
        freeTarget(std::move(it->second));
        it = m_caches.erase(it);
    }
}

// Adds the renderer's pending offset and the quad's own to the matrix position, both through the
// matrix. With a = 2, tx = 10, a pending 3 and an offset of 4, x becomes 10 + 6 + 8 = 24.
void DisplayListWalk::origin(float offsetX, float offsetY, float& x, float& y) const
{
    const Matrix2D& m = m_current->matrix;
    x = m.tx;
    y = m.ty;
    if (m_renderer.pendingOffsetX != 0 || m_renderer.pendingOffsetY != 0) {
        x += m_renderer.pendingOffsetX * m.a + m_renderer.pendingOffsetY * m.c;
        y += m_renderer.pendingOffsetX * m.b + m_renderer.pendingOffsetY * m.d;
    }
    if (offsetX != 0 || offsetY != 0) {
        x += offsetX * m.a + offsetY * m.c;
        y += offsetX * m.b + offsetY * m.d;
    }
}

// Corners run top left, top right, bottom right, bottom left in the node's own axes. The source
// rectangle is in the units of textureW and textureH and is divided by them; the destination size
// alone sets the extent.
void DisplayListWalk::writeQuad(bool rotated, float sourceX, float sourceY, float sourceW, float sourceH, float offsetX,
                                float offsetY, float destW, float destH, float textureW, float textureH)
{
    const RenderTargetState& t = *m_current;
    const Matrix2D& m = t.matrix;
    float ox, oy;
    origin(offsetX, offsetY, ox, oy);
    // The columns span the destination size (the source size divides out).
    const float xa = m.a * destW, xb = m.b * destW;
    const float ya = m.c * destH, yb = m.d * destH;
    const std::uint32_t colour = quadColour(t);
    float u0, v0, u1, v1, u2, v2, u3, v3;
    if (!rotated) {
        u0 = sourceX, v0 = sourceY;
        u1 = sourceX + sourceW, v1 = sourceY;
        u2 = sourceX + sourceW, v2 = sourceY + sourceH;
        u3 = sourceX, v3 = sourceY + sourceH;
    } else {
        // A rotated source lies on its side, sourceH wide and sourceW high. At (10, 20) with 30 by
        // 5, the corners read (15, 20), (15, 50), (10, 50) and (10, 20).
        u0 = sourceX + sourceH, v0 = sourceY;
        u1 = sourceX + sourceH, v1 = sourceY + sourceW;
        u2 = sourceX, v2 = sourceY + sourceW;
        u3 = sourceX, v3 = sourceY;
    }
    const RenderVertex corners[4] = {
        {ox, oy, u0 / textureW, v0 / textureH, colour},
        {ox + xa, oy + xb, u1 / textureW, v1 / textureH, colour},
        {ox + xa + ya, oy + xb + yb, u2 / textureW, v2 / textureH, colour},
        {ox + ya, oy + yb, u3 / textureW, v3 / textureH, colour},
    };
    if (!m_renderer.addQuad(corners)) {
        // The arrays are full: what is written so far is drawn and they start again.
        m_renderer.executeEarly();
        m_renderer.addQuad(corners);
    }
}

// Writes a mesh's vertices and its usable triangles and reports how many triangles were kept,
// which the caller hands on to the draw command. After a false return triangles is 0 and no draw
// may be recorded.
bool DisplayListWalk::writeMesh(const DisplayObject& node, const std::vector<float>& uvs,
                                const std::vector<float>& positions, const std::vector<float>& indices, float sourceX,
                                float sourceY, float sourceW, float sourceH, float offsetX, float offsetY, float destW,
                                float destH, float textureW, float textureH, std::int32_t& triangles)
{
    triangles = 0;
    // The shorter array decides, and a trailing odd value is dropped: 10 positions with 7 uv
    // values give 3 pairs.
    const std::size_t pairs = std::min(positions.size(), uvs.size()) / 2;
    const auto warnOnce = [&](const char* why) {
        if (firstWarning(kWarnMesh, node))
            nativeLog(LogLevel::Warning, "mesh %d is not drawn: %s", node.id(), why);
    };
    if (pairs == 0)
        return false;
    if (pairs > 65536 || pairs * DisplayListRenderer::kFloatsPerVertex > DisplayListRenderer::kSegmentFloatLimit
        || indices.size() > static_cast<std::size_t>(DisplayListRenderer::kIndexCount)) {
        warnOnce("too large");
        return false;
    }
    const RenderTargetState& t = *m_current;
    const Matrix2D& m = t.matrix;
    float ox, oy;
    origin(offsetX, offsetY, ox, oy);
    const float rx = destW / sourceW == 1 ? 1 : destW / sourceW;
    const float ry = destH / sourceH == 1 ? 1 : destH / sourceH;
    const float xa = m.a * rx, xb = m.b * rx, ya = m.c * ry, yb = m.d * ry;
    const std::uint32_t colour = quadColour(t);
    std::vector<RenderVertex> vertices(pairs);
    for (std::size_t i = 0; i < pairs; ++i) {
        const float x = positions[2 * i], y = positions[2 * i + 1];
        const float u = uvs[2 * i], v = uvs[2 * i + 1];
        // uvs are fractions of the source rectangle: u 0.5 in a source 100 wide at x 20 of a 200
        // wide texture gives (50 + 20) / 200 = 0.35.
        vertices[i] = {ox + x * xa + y * ya, oy + x * xb + y * yb, (u * sourceW + sourceX) / textureW,
                       (v * sourceH + sourceY) / textureH, colour};
    }
    // Triangles naming a vertex the mesh does not have are left out.
    std::vector<std::uint16_t> kept;
    kept.reserve(indices.size());
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        std::uint16_t triangle[3];
        bool inside = true;
        for (std::size_t k = 0; k < 3; ++k) {
            const float value = indices[i + k];
            // The range is tested on the float, before the cast, because converting NaN or a value
            // outside 16 bits is undefined.
            if (!(value >= 0 && value < static_cast<float>(pairs))) {
                inside = false;
                break;
            }
            triangle[k] = static_cast<std::uint16_t>(value);
        }
        if (inside)
            kept.insert(kept.end(), triangle, triangle + 3);
    }
    if (kept.empty())
        return false;
    const auto count = static_cast<std::int32_t>(pairs);
    const auto indexCount = static_cast<std::int32_t>(kept.size());
    if (!m_renderer.addMesh(vertices.data(), count, kept.data(), indexCount)) {
        // The first refusal may only mean that earlier shapes filled the arrays, so they are drawn
        // and the mesh is offered once more.
        m_renderer.executeEarly();
        if (!m_renderer.addMesh(vertices.data(), count, kept.data(), indexCount)) {
            warnOnce("larger than the vertex or index block");
            return false;
        }
    }
    triangles = indexCount / 3;
    return true;
}

void DisplayListWalk::drawTexture(std::int32_t textureId, std::int32_t kind, std::int32_t triangles)
{
    RenderCommandList& commands = m_renderer.commands();
    if (FilterData* filter = m_current->directFilter)
        commands.drawTextureFiltered(textureId, filter->id(), kind, triangles);
    else
        commands.drawTexture(textureId, kind, triangles);
}

void DisplayListWalk::drawRenderBuffer(std::int32_t renderBufferId)
{
    RenderCommandList& commands = m_renderer.commands();
    if (FilterData* filter = m_current->directFilter)
        commands.drawRenderBufferFiltered(renderBufferId, filter->id());
    else
        commands.drawRenderBuffer(renderBufferId);
}

void DisplayListWalk::setBlendMode(std::int32_t mode)
{
    // currentBlendMode mirrors the mode last put in the list; a change recorded past this function
    // would make the test skip a needed command.
    if (m_renderer.currentBlendMode == mode)
        return;
    m_renderer.currentBlendMode = mode;
    m_renderer.commands().setBlendMode(mode);
}

bool DisplayListWalk::firstWarning(std::int32_t kind, const DisplayObject& node)
{
    return m_warned.emplace(kind, node.id()).second;
}

// Returns the node's mask, or null when drawing it would come back to this node. Two cases are
// caught: the mask is an ancestor, or it is already being drawn further up the call stack, as when
// mask B holds a node masked by C and C holds one masked by B. Such a node is drawn unmasked
// instead of recursing without end.
DisplayObject* DisplayListWalk::drawableMask(DisplayObject& node)
{
    DisplayObject* maskNode = node.mask();
    if (!maskNode)
        return nullptr;
    bool drawing = std::find(m_masksDrawing.begin(), m_masksDrawing.end(), maskNode) != m_masksDrawing.end();
    for (const DisplayObject* up = node.parent(); up && !drawing; up = up->parent())
        drawing = up == maskNode;
    if (!drawing)
        return maskNode;
    if (firstWarning(kWarnMask, node))
        nativeLog(LogLevel::Warning, "%s mask %d of node %d contains the node: drawn without the mask", "drawMasked",
                  maskNode->id(), node.id());
    return nullptr;
}

Rect DisplayListWalk::targetBounds(DisplayObject& node)
{
    const Rect padded = node.getBounds(false);
    if (!finiteRect(padded))
        return padded;
    float left = 0, top = 0, right = 0, bottom = 0;
    for (std::int32_t id : node.filters) {
        if (const FilterData* filter = m_tables.filter(id)) {
            left += filter->paddingLeft();
            top += filter->paddingTop();
            right += filter->paddingRight();
            bottom += filter->paddingBottom();
        }
    }
    // What the padding added to the content's bounds (getBounds only ever widens).
    left = std::max(left, 0.0f), top = std::max(top, 0.0f), right = std::max(right, 0.0f);
    bottom = std::max(bottom, 0.0f);
    const RenderTargetState& screen = m_renderer.screenTargetState();
    // No padding reaches further than a screen from the content: beyond that a filter's spill
    // is never seen whole, and a target that size costs memory and time for nothing.
    const float reach = std::max({screen.width, screen.height, 1.0f});
    const float limit = static_cast<float>(std::max<std::int32_t>(m_renderer.maxTargetSide(), 1));
    if (left <= reach && top <= reach && right <= reach && bottom <= reach && padded.width <= limit
        && padded.height <= limit)
        return padded;
    // Each axis keeps its content whole; what is left of the limit goes to the padding on its two
    // sides in proportion.
    auto fit = [reach, limit](float start, float side, float before, float after, float& outStart, float& outSide) {
        const float contentStart = start + before;
        const float content = side - before - after;
        before = std::min(before, reach);
        after = std::min(after, reach);
        // With a reach of 1000, a limit of 8192 and 7192 of content padded by 1500 on both sides,
        // the padding is first cut to 1000 a side. The 1000 left over for 2000 gives kept = 0.5,
        // so 500 stay on either side. Content above the limit gets no padding, and newTarget cuts
        // its size.
        if (content + before + after > limit && before + after > 0) {
            const float kept = std::max(limit - content, 0.0f) / (before + after);
            before *= kept;
            after *= kept;
        }
        outStart = contentStart - before;
        outSide = content + before + after;
    };
    Rect bounded;
    fit(padded.x, padded.width, left, right, bounded.x, bounded.width);
    fit(padded.y, padded.height, top, bottom, bounded.y, bounded.height);
    return bounded;
}

// Makes a cleared offscreen target and leaves it bound and as m_current. The former target is not
// remembered, so the caller has to go back with switchTarget.
DisplayListWalk::Target DisplayListWalk::newTarget(float width, float height)
{
    auto target = std::make_unique<RenderTargetState>();
    // Sides come from script-driven bounds: at least one pixel, at most what GL can hold.
    const float limit = static_cast<float>(std::max<std::int32_t>(m_renderer.maxTargetSide(), 1));
    target->width = std::clamp(std::ceil(width), 1.0f, limit);
    target->height = std::clamp(std::ceil(height), 1.0f, limit);
    target->renderBuffer = m_renderer.makeRenderBuffer();
    target->renderBufferId = target->renderBuffer->id();
    RenderCommandList& commands = m_renderer.commands();
    // Stencil and scissor belong to the former target; left on, a scissor would also cut the clear
    // below and the drawing that follows.
    commands.stencilOff();
    commands.scissorOff();
    commands.resizeBuffer(target->renderBufferId, target->width, target->height);
    commands.bindRenderTarget(target->renderBufferId, target->width, target->height);
    commands.clear();
    m_current = target.get();
    return target;
}

// Gives the target's buffer back. Recorded commands may still name it and run later, so with a
// display list the id goes into the release queue; without one it is released at once. Id 0 is the
// screen and is not freed.
void DisplayListWalk::freeTarget(Target target)
{
    if (!target || !target->renderBufferId)
        return;
    if (DisplayList* list = m_tables.displayList)
        list->releaseQueue().addRenderBuffer(target->renderBufferId);
    else
        m_tables.releaseRenderBuffer(target->renderBufferId);
}

// Returns to a target and sets stencil and scissor to what it had, since newTarget switched both
// off. The blend mode is not part of this and carries over.
void DisplayListWalk::switchTarget(RenderTargetState& target)
{
    m_current = &target;
    RenderCommandList& commands = m_renderer.commands();
    commands.bindRenderTarget(target.renderBufferId, target.width, target.height);
    if (target.stencilOn)
        commands.stencilOn();
    else
        commands.stencilOff();
    if (target.scissorOn)
        commands.scissorOn(target.scissorBox.x, target.scissorBox.y, target.scissorBox.width, target.scissorBox.height);
    else
        commands.scissorOff();
}

void DisplayListWalk::pushMaskRect(float x, float y, float width, float height)
{
    RenderTargetState& t = *m_current;
    RenderCommandList& commands = m_renderer.commands();
    if (t.maskDepth == 0) {
        t.stencilOn = true;
        commands.stencilOn();
        commands.clearBuffers(false, false, true);
    }
    writeQuad(false, 0, 0, width, height, x, y, width, height, width, height);
    // pushMask gets the depth before the increment and popMask the depth after the decrement, so a
    // matching pair carries the same number: two nested masks push 0 and 1, then pop 1.
    commands.pushMask(t.maskDepth);
    ++t.maskDepth;
}

// Undoes the latest pushMaskRect and needs the same rectangle, matrix and pending offset, because
// it writes the same quad again. The outermost level writes none: turning the stencil off ends it.
void DisplayListWalk::popMaskRect(float x, float y, float width, float height)
{
    RenderTargetState& t = *m_current;
    RenderCommandList& commands = m_renderer.commands();
    --t.maskDepth;
    if (t.maskDepth <= 0) {
        t.maskDepth = 0;
        t.stencilOn = false;
        commands.stencilOff();
        return;
    }
    writeQuad(false, 0, 0, width, height, x, y, width, height, width, height);
    commands.popMask(t.maskDepth);
}

// Draws one node and returns a count of what was drawn; drawMasked and drawFiltered take 0 to mean
// an empty picture. The depth limit guards the call stack. A cached node being redrawn takes two
// levels, as it passes through here again with its flag off.
std::int32_t DisplayListWalk::drawNode(DisplayObject& node, RenderTargetState& target, float offsetX, float offsetY)
{
    if (m_depth >= kMaxDepth) {
        if (!m_depthWarned) {
            m_depthWarned = true;
            nativeLog(LogLevel::Warning, "display list deeper than %d levels: the rest is not drawn", kMaxDepth);
        }
        return 0;
    }
    ++m_depth;
    std::int32_t count = node.cacheAsBitmap ? drawCached(node, target, offsetX, offsetY)
                                            : drawContent(node, target, offsetX, offsetY);
    --m_depth;
    return count;
}

std::int32_t DisplayListWalk::drawCached(DisplayObject& node, RenderTargetState&, float offsetX, float offsetY)
{
    const Rect bounds = targetBounds(node);
    if (!finiteRect(bounds))
        return 0;
    std::int32_t count = 1;
    // The reference is kept while the children are drawn, and they may add caches of their own, so
    // the container must keep references valid on insertion.
    Target& cache = m_caches[node.id()];
    if (node.dirty || !cache) {
        RenderTargetState* remembered = m_current;
        if (cache) {
            RenderCommandList& commands = m_renderer.commands();
            commands.bindRenderTarget(cache->renderBufferId, cache->width, cache->height);
            const float limit = static_cast<float>(std::max<std::int32_t>(m_renderer.maxTargetSide(), 1));
            const float width = std::clamp(std::ceil(bounds.width), 1.0f, limit);
            const float height = std::clamp(std::ceil(bounds.height), 1.0f, limit);
            if (width != cache->width || height != cache->height) {
                cache->width = width;
                cache->height = height;
                commands.resizeBuffer(cache->renderBufferId, width, height);
            }
            commands.clear();
            switchTarget(*cache);
        } else {
            cache = newTarget(bounds.width, bounds.height);
        }
        // Drawing in upside down, y to height - y, lets the finished picture be drawn out without
        // a flip. For a height of 100, y 0 lands on 100. drawMasked does the opposite and flips
        // its content on the way out.
        cache->matrix = {1, 0, 0, -1, 0, cache->height};
        cache->alpha = 1;
        cache->tint = 0xFFFFFF;
        // With the flag still set, drawNode would come straight back here.
        node.cacheAsBitmap = false;
        count += drawNode(node, *cache, -bounds.x, -bounds.y);
        node.cacheAsBitmap = true;
        switchTarget(*remembered);
    }
    // The node was drawn shifted by the negative bounds corner, so the quad is moved back by it.
    // This is set after the redraw because drawing a node resets the pending offset.
    m_renderer.pendingOffsetX = offsetX + bounds.x;
    m_renderer.pendingOffsetY = offsetY + bounds.y;
    writeQuad(false, 0, 0, cache->width, cache->height, 0, 0, cache->width, cache->height, cache->width, cache->height);
    drawRenderBuffer(cache->renderBufferId);
    m_renderer.pendingOffsetX = 0;
    m_renderer.pendingOffsetY = 0;
    node.dirty = false;
    return count;
}

std::int32_t DisplayListWalk::drawGraphicsQuad(DisplayObject& owner, std::int32_t drawId, bool storeResult)
{
    Graphics* graphics = graphicsOf(&owner);
    if (!graphics)
        return 0;
    const Rect& b = graphics->contentBounds;
    if (!(b.width > 0 && b.height > 0))
        return 0;
    // Passing the node's size as the texture size makes the uvs run from 0 to 1, whatever
    // resolution the texture was rasterised at.
    writeQuad(false, 0, 0, b.width, b.height, b.x, b.y, b.width, b.height, b.width, b.height);
    RenderCommandList& commands = m_renderer.commands();
    if (FilterData* filter = m_current->directFilter)
        commands.drawGraphicsFiltered(drawId, filter->id());
    else
        commands.drawGraphics(drawId);
    // The draw command may be recorded before its texture exists, because the list is run
    // afterwards. When nothing could be drawn, changed stays set and the next walk tries again.
    if (graphics->changed) {
        CanvasRenderingContext2D* context = m_renderer.getCanvasContext();
        bool drawn = context
            && renderGraphicsTexture(*context, *graphics, DisplayMetrics::getCanvasScaleFactorX(),
                                     DisplayMetrics::getCanvasScaleFactorY());
        if (storeResult)
            graphics->raster.ready = drawn;
    }
    return 1;
}

// Emits the node's own picture. The offset reaches the quad writers through the renderer's pending
// offset, which has to be zero again on leaving, or a later quad could be shifted by it.
std::int32_t DisplayListWalk::drawContent(DisplayObject& node, RenderTargetState& target, float offsetX, float offsetY)
{
    m_renderer.pendingOffsetX = offsetX;
    m_renderer.pendingOffsetY = offsetY;
    std::int32_t count = 0;
    switch (node.kind()) {
    case NodeKind::Bitmap:
        count = drawBitmap(static_cast<Bitmap&>(node));
        break;
    case NodeKind::TextField: {
        auto& field = static_cast<TextField&>(node);
        if (field.textDirty == 1)
            field.prepareDrawing();
        const Rect& r = field.textureRect;
        if (!(r.width > 0 && r.height > 0) || field.drawItems().empty())
            break;
        const float width = r.width - r.x, height = r.height - r.y;
        const Matrix2D saved = target.matrix;
        concat(target, 1, 0, 0, 1, r.x, r.y);
        writeQuad(false, 0, 0, width, height, 0, 0, width, height, width, height);
        target.matrix = saved;
        RenderCommandList& commands = m_renderer.commands();
        if (FilterData* filter = m_current->directFilter)
            commands.drawTextFiltered(field.id(), filter->id());
        else
            commands.drawText(field.id());
        // renderTextTexture sets the flag to 0 on success, so after a failed drawing the next walk
        // tries again.
        if (field.textDirty != 0) {
            CanvasRenderingContext2D* context = m_renderer.getCanvasContext();
            field.raster.ready = context
                && renderTextTexture(*context, field, DisplayMetrics::getCanvasScaleFactorX(),
                                     DisplayMetrics::getCanvasScaleFactorY());
        }
        count = 1;
        break;
    }
    case NodeKind::Graphics:
        count = drawGraphicsQuad(node, static_cast<Graphics&>(node).drawId, true);
        break;
    case NodeKind::ParticleSystem:
        count = drawParticles(static_cast<ParticleSystem&>(node), target, offsetX, offsetY);
        break;
    case NodeKind::BitmapNode: {
        auto& batch = static_cast<BitmapNode&>(node);
        BitmapDataEntry* entry = entryOf(batch.texture());
        if (!entry || entry->sourceKind() < 0)
            break;
        for (const QuadEntry& q : batch.quads()) {
            writeQuad(false, q.sourceX, q.sourceY, q.sourceWidth, q.sourceHeight, q.targetX, q.targetY, q.targetWidth,
                      q.targetHeight, q.textureSourceWidth, q.textureSourceHeight);
            // The smoothing command has to stand before the draw it is meant for.
            matchSmoothing(q.bitmapDataId, batch.smoothing);
            drawTexture(q.bitmapDataId, 0, 2);
            ++count;
        }
        break;
    }
    case NodeKind::Mesh: {
        auto& mesh = static_cast<Mesh&>(node);
        if (mesh.meshChanged)
            mesh.rebuildQuad();
        for (const QuadEntry& q : mesh.quads()) {
            std::int32_t triangles = 0;
            if (!writeMesh(mesh, mesh.uvs, mesh.vertices, mesh.indices, q.sourceX, q.sourceY, q.sourceWidth,
                           q.sourceHeight, q.targetX, q.targetY, q.targetWidth, q.targetHeight, q.textureSourceWidth,
                           q.textureSourceHeight, triangles))
                continue;
            drawTexture(q.bitmapDataId, 0, triangles);
            ++count;
        }
        break;
    }
    case NodeKind::Sprite: {
        auto& sprite = static_cast<Sprite&>(node);
        if (!sprite.graphics().paths().empty())
            count = drawGraphicsQuad(node, sprite.spriteId(), false);
        // The children get the offset as an argument; left pending as well, it would be added a
        // second time to the mask rectangles drawMasked writes.
        m_renderer.pendingOffsetX = 0;
        m_renderer.pendingOffsetY = 0;
        return drawChildren(sprite, target, offsetX, offsetY) + count;
    }
    case NodeKind::Container:
    case NodeKind::ArmatureDisplay:
        m_renderer.pendingOffsetX = 0;
        m_renderer.pendingOffsetY = 0;
        return drawChildren(static_cast<DisplayObjectContainer&>(node), target, offsetX, offsetY);
    default:
        break;
    }
    m_renderer.pendingOffsetX = 0;
    m_renderer.pendingOffsetY = 0;
    return count;
}

// Draws the children in list order, so later ones cover earlier ones. The target's alpha, tint and
// matrix are changed in place for a child and restored at the end of its round, drawn or not.
std::int32_t DisplayListWalk::drawChildren(DisplayObjectContainer& container, RenderTargetState& target, float offsetX,
                                           float offsetY)
{
    std::int32_t count = 0;
    const float savedAlpha = target.alpha;
    const std::uint32_t savedTint = target.tint;
    // A copy: drawing runs no script, but a rasterised text may not move the list under us.
    const std::vector<DisplayObject*> children = container.children();
    for (DisplayObject* child : children) {
        // Alpha multiplies down the tree, 0.5 in 0.5 giving 0.25, whereas a child's tint replaces
        // the inherited one unless it is white.
        target.alpha = savedAlpha * child->alpha;
        if (child->tint != 0xFFFFFF)
            target.tint = child->tint;
        const Matrix2D savedMatrix = target.matrix;
        float childX, childY;
        // With a transform, the position goes into the matrix and the anchor stays an offset, so
        // it is scaled and turned with the child. At x 100 with anchor 10 and scale 2, the origin
        // lands on 80; without a transform everything stays an offset and it is 90.
        if (child->hasTransform) {
            const Matrix2D& local = child->getLocalMatrix();
            concat(target, local.a, local.b, local.c, local.d, child->x + offsetX, child->y + offsetY);
            childX = -child->anchorOffsetX;
            childY = -child->anchorOffsetY;
        } else {
            childX = child->x + offsetX - child->anchorOffsetX;
            childY = child->y + offsetY - child->anchorOffsetY;
        }
        // A node used as a mask is left out here; drawMasked draws it into the mask's target.
        const bool skipped = !child->visible || !(child->alpha > 0) || child->maskedNode();
        if (!skipped) {
            // Filters come first because drawFiltered deals with mask and rectangles itself;
            // drawMasked likewise takes care of the rectangles. The last two routes set the normal
            // blend mode, since an earlier sibling may have left another.
            if (!child->filters.empty()) {
                count += drawFiltered(*child, target, childX, childY);
            } else if (child->blendMode != kBlendNormal
                       || (child->mask() && child->mask()->onStage() && drawableMask(*child))) {
                count += drawMasked(*child, target, childX, childY);
            } else if (hasRectangles(*child)) {
                setBlendMode(kBlendNormal);
                count += drawClipped(*child, target, childX, childY);
            } else {
                setBlendMode(kBlendNormal);
                count += drawNode(*child, target, childX, childY);
            }
        }
        target.alpha = savedAlpha;
        target.tint = savedTint;
        target.matrix = savedMatrix;
    }
    return count;
}

std::int32_t DisplayListWalk::drawClipped(DisplayObject& node, RenderTargetState& target, float offsetX, float offsetY)
{
    const Rect r = clipRectangle(node);
    if (!(r.width > 0 && r.height > 0) || !finiteRect(r))
        return 0;
    // Scrolling moves the content so that the rectangle's corner lands on the node's origin: at
    // scroll x 30 the offset drops by 30, and the clip edge r.x + offsetX is back at the old
    // offset.
    if (node.scrollRect.width > 0 && node.scrollRect.height > 0) {
        offsetX -= r.x;
        offsetY -= r.y;
    }
    const Matrix2D& m = target.matrix;
    // A scissor is one upright box. A turned or skewed matrix, or an enclosing scissor that would
    // be lost, makes the stencil do the clipping instead.
    if (target.insideScissor || m.b != 0 || m.c != 0) {
        // pushMaskRect reads the pending offset while drawNode takes its offset as arguments, so
        // it is set around the push and the pop and cleared for the node.
        m_renderer.pendingOffsetX = offsetX;
        m_renderer.pendingOffsetY = offsetY;
        pushMaskRect(r.x, r.y, r.width, r.height);
        m_renderer.pendingOffsetX = 0;
        m_renderer.pendingOffsetY = 0;
        std::int32_t count = drawNode(node, target, offsetX, offsetY);
        m_renderer.pendingOffsetX = offsetX;
        m_renderer.pendingOffsetY = offsetY;
        popMaskRect(r.x, r.y, r.width, r.height);
        m_renderer.pendingOffsetX = 0;
        m_renderer.pendingOffsetY = 0;
        return count;
    }
    float x0 = r.x + offsetX, y0 = r.y + offsetY;
    float x1 = x0 + r.width, y1 = y0 + r.height;
    if (m.a == 1 && m.d == 1) {
        x0 += m.tx, x1 += m.tx, y0 += m.ty, y1 += m.ty;
    } else {
        x0 = x0 * m.a + m.tx, x1 = x1 * m.a + m.tx;
        y0 = y0 * m.d + m.ty, y1 = y1 * m.d + m.ty;
    }
    // A negative scale swaps the edges, as in targets with a flipped y axis, so they are sorted
    // again. The command takes y negated: 20 to 50 becomes -50 with height 30.
    const float minX = std::min(x0, x1), maxX = std::max(x0, x1);
    const float minY = std::min(y0, y1), maxY = std::max(y0, y1);
    // The box is kept in the target so that switchTarget can turn it on again after the node has
    // used an offscreen target.
    if (!target.scissorOn)
        target.scissorBox = {minX, -maxY, maxX - minX, maxY - minY};
    target.scissorOn = true;
    m_renderer.commands().scissorOn(minX, -maxY, maxX - minX, maxY - minY);
    target.insideScissor = true;
    std::int32_t count = drawNode(node, target, offsetX, offsetY);
    target.scissorOn = false;
    target.scissorBox = {};
    m_renderer.commands().scissorOff();
    target.insideScissor = false;
    return count;
}

std::int32_t DisplayListWalk::drawMasked(DisplayObject& node, RenderTargetState& target, float offsetX, float offsetY)
{
    const Rect r = clipRectangle(node);
    const bool hasRect = r.width > 0 && r.height > 0 && finiteRect(r);
    DisplayObject* maskNode = drawableMask(node);
    if (maskNode) {
        const Matrix2D& local = maskNode->getLocalMatrix();
        // A mask squeezed to nothing on one axis covers no area, so the node is hidden instead of
        // being drawn unmasked.
        if ((local.a == 0 && local.b == 0) || (local.c == 0 && local.d == 0))
            return 0;
    }
    const bool containerWithChildren = node.isContainer()
        && !static_cast<DisplayObjectContainer&>(node).children().empty();
    // Without a mask, a node without children takes the blend mode directly. With children, the
    // group has to be flattened first, or the children would blend with one another.
    if (!maskNode && !containerWithChildren) {
        if (hasRect)
            pushMaskRect(r.x + offsetX, r.y + offsetY, r.width, r.height);
        setBlendMode(node.blendMode);
        std::int32_t count = drawNode(node, target, offsetX, offsetY);
        if (hasRect)
            popMaskRect(r.x + offsetX, r.y + offsetY, r.width, r.height);
        return count;
    }

    const Rect bounds = targetBounds(node);
    if (!(bounds.width > 0 && bounds.height > 0) || !finiteRect(bounds))
        return 0;
    // The content is drawn with the bounds' corner at 0, 0 and without the alpha and tint reached
    // so far; these apply once, when the finished picture goes to the target.
    Target content = newTarget(bounds.width, bounds.height);
    std::int32_t count = drawNode(node, *content, -bounds.x, -bounds.y);
    if (maskNode) {
        Target mask = newTarget(bounds.width, bounds.height);
        // The mask gets its matrix relative to the node and the same shift by the bounds, so its
        // picture lines up with the content.
        Matrix2D relative = maskNode->getWorldMatrix();
        maskNode->relativeMatrix(node, relative);
        relative.tx -= bounds.x;
        relative.ty -= bounds.y;
        mask->matrix = relative;
        // Lets drawableMask notice a loop while the mask's own nodes are drawn.
        m_masksDrawing.push_back(maskNode);
        count += drawNode(*maskNode, *mask, 0, 0);
        m_masksDrawing.pop_back();
        content->matrix = {1, 0, 0, -1, 0, mask->height};
        switchTarget(*content);
        setBlendMode(kBlendMask);
        writeQuad(false, 0, 0, mask->width, mask->height, 0, 0, mask->width, mask->height, mask->width, mask->height);
        m_renderer.commands().drawRenderBuffer(mask->renderBufferId);
        freeTarget(std::move(mask));
    }
    const Matrix2D savedMatrix = target.matrix;
    const float savedAlpha = target.alpha;
    switchTarget(target);
    if (count < 1) {
        freeTarget(std::move(content));
        return count;
    }
    setBlendMode(node.blendMode);
    ++count;
    if (hasRect)
        pushMaskRect(r.x + offsetX, r.y + offsetY, r.width, r.height);
    // Flips the picture on its way out: with bounds.y 20, no offset and a height of 100, y 0 goes
    // to 120 and y 100 to 20.
    concat(target, 1, 0, 0, -1, bounds.x + offsetX, bounds.y + offsetY + bounds.height);
    writeQuad(false, 0, 0, content->width, content->height, 0, 0, content->width, content->height, content->width,
              content->height);
    drawRenderBuffer(content->renderBufferId);
    target.alpha = savedAlpha;
    // Restored before the pop, which has to write its rectangle under the matrix the push used.
    target.matrix = savedMatrix;
    if (hasRect)
        popMaskRect(r.x + offsetX, r.y + offsetY, r.width, r.height);
    freeTarget(std::move(content));
    return count;
}

std::int32_t DisplayListWalk::drawFiltered(DisplayObject& node, RenderTargetState& target, float offsetX, float offsetY)
{
    std::vector<FilterData*> filters;
    for (std::int32_t id : node.filters) {
        if (FilterData* filter = m_tables.filter(id))
            filters.push_back(filter);
    }
    if (filters.empty())
        return drawNode(node, target, offsetX, offsetY);
    DisplayObject* maskNode = drawableMask(node);
    // One filter of these types can be applied while the node's own quads are drawn, which saves
    // the offscreen target. Padding rules this out for type 4, since a node's quad has no room
    // around it.
    const bool direct = !maskNode && !isPlainContainer(node) && filters.size() == 1
        && (filters[0]->type() == 1 || (filters[0]->type() == 4 && !filters[0]->hasPadding()));
    if (direct) {
        setBlendMode(node.blendMode);
        target.directFilter = filters[0];
        std::int32_t count = hasRectangles(node) ? drawClipped(node, target, offsetX, offsetY)
                                                 : drawNode(node, target, offsetX, offsetY);
        target.directFilter = nullptr;
        return count;
    }

    const float savedPendingX = m_renderer.pendingOffsetX, savedPendingY = m_renderer.pendingOffsetY;
    const Rect bounds = targetBounds(node);
    if (!(bounds.width > 0 && bounds.height > 0) || !finiteRect(bounds))
        return 0;
    Target first = newTarget(bounds.width, bounds.height);
    std::int32_t count = 0;
    if (maskNode)
        count = drawMasked(node, *first, -bounds.x, -bounds.y);
    else if (hasRectangles(node))
        count = drawClipped(node, *first, -bounds.x, -bounds.y);
    else
        count = drawNode(node, *first, -bounds.x, -bounds.y);
    if (count == 0) {
        switchTarget(target);
        freeTarget(std::move(first));
        return 0;
    }
    setBlendMode(node.blendMode);
    m_renderer.pendingOffsetX = 0;
    m_renderer.pendingOffsetY = 0;
    RenderTargetState* previous = first.get();
    Target intermediate;
    // The filters but the last run from target to target. With three, the first goes from first to
    // A, the second from A to B with A freed, and the last draws B into the real target. newTarget
    // makes next current, so the draw that follows lands there.
    for (std::size_t i = 0; i + 1 < filters.size(); ++i) {
        Target next = newTarget(previous->width, previous->height);
        next->matrix = {1, 0, 0, -1, 0, next->height};
        drawTargetThroughFilter(*filters[i], *previous);
        if (intermediate)
            freeTarget(std::move(intermediate));
        intermediate = std::move(next);
        previous = intermediate.get();
    }
    count += static_cast<std::int32_t>(filters.size()) - 1;

    switchTarget(target);
    const Matrix2D savedMatrix = target.matrix;
    // The target's copy of the offset is folded into its matrix ahead of the flip;
    // drawTargetThroughFilter sets the renderer's copy aside for its quad, or the offset would
    // count twice.
    m_renderer.pendingOffsetX = target.pendingOffsetX = bounds.x + offsetX;
    m_renderer.pendingOffsetY = target.pendingOffsetY = bounds.y + offsetY;
    applyPendingOffset(target);
    concat(target, 1, 0, 0, -1, 0, previous->height);
    drawTargetThroughFilter(*filters.back(), *previous);
    target.matrix = savedMatrix;
    ++count;
    if (intermediate)
        freeTarget(std::move(intermediate));
    m_renderer.pendingOffsetX = savedPendingX;
    m_renderer.pendingOffsetY = savedPendingY;
    freeTarget(std::move(first));
    return count;
}

void DisplayListWalk::drawTargetThroughFilter(FilterData& filter, RenderTargetState& source)
{
    const float pendingX = m_renderer.pendingOffsetX, pendingY = m_renderer.pendingOffsetY;
    m_renderer.pendingOffsetX = 0;
    m_renderer.pendingOffsetY = 0;
    writeQuad(false, 0, 0, source.width, source.height, 0, 0, source.width, source.height, source.width, source.height);
    m_renderer.commands().drawRenderBufferFiltered(source.renderBufferId, filter.id());
    m_renderer.pendingOffsetX = pendingX;
    m_renderer.pendingOffsetY = pendingY;
}

// The texture's flag is changed at once while the command waits in the list. During the walk the
// flag therefore tells what the list will have set by this point, and a command is written only on
// a change.
void DisplayListWalk::matchSmoothing(std::int32_t bitmapDataId, bool smoothing)
{
    BitmapDataEntry* entry = m_tables.displayList ? m_tables.displayList->bitmapData(bitmapDataId) : nullptr;
    if (!entry || !entry->texture())
        return;
    WebGLTexture& texture = *entry->texture();
    if (texture.smoothing() == smoothing)
        return;
    texture.setSmoothing(smoothing);
    m_renderer.commands().setSmoothing(bitmapDataId, smoothing);
}

void DisplayListWalk::writeSourceQuad(std::int32_t kind, bool rotated, float sourceX, float sourceY, float sourceW,
                                      float sourceH, float offsetX, float offsetY, float destW, float destH,
                                      float textureW, float textureH)
{
    if (kind != 1) {
        writeQuad(rotated, sourceX, sourceY, sourceW, sourceH, offsetX, offsetY, destW, destH, textureW, textureH);
        return;
    }
    // A render buffer's picture is upside down: flip the quad within its own rectangle.
    RenderTargetState& t = *m_current;
    const Matrix2D saved = t.matrix;
    const float pendingX = m_renderer.pendingOffsetX, pendingY = m_renderer.pendingOffsetY;
    t.pendingOffsetX = pendingX;
    t.pendingOffsetY = pendingY;
    // The pending offset must be in the matrix before the flip, or it would be mirrored as well.
    applyPendingOffset(t);
    m_renderer.pendingOffsetX = 0;
    m_renderer.pendingOffsetY = 0;
    // Mirrors y about the middle of the rectangle: with offsetY 10 and destH 40, y goes to 60 - y,
    // so 10 and 50 change places.
    concat(t, 1, 0, 0, -1, 0, 2 * offsetY + destH);
    writeQuad(rotated, sourceX, sourceY, sourceW, sourceH, offsetX, offsetY, destW, destH, textureW, textureH);
    t.matrix = saved;
    m_renderer.pendingOffsetX = pendingX;
    m_renderer.pendingOffsetY = pendingY;
}

// Picks between nine-slice quads, repeated tiles, one clipped tile and one stretched quad. With
// bitmap data present the result is 1 even if nothing was drawn, as with too many tiles.
std::int32_t DisplayListWalk::drawBitmap(Bitmap& bitmap)
{
    BitmapDataEntry* entry = entryOf(bitmap.texture());
    if (!entry)
        return 0;
    const std::int32_t id = entry->id();
    const std::int32_t kind = std::max(entry->sourceKind(), 0);
    const TextureRecord& r = bitmap.textureRecord;
    const bool rotated = r.rotated > 0;
    if (bitmap.gridOn) {
        if (bitmap.quadsStale)
            bitmap.buildNineSliceQuads();
        for (const NineSliceQuad& q : bitmap.quads()) {
            writeQuad(rotated, q.sourceX, q.sourceY, q.sourceWidth, q.sourceHeight, q.targetX, q.targetY, q.targetWidth,
                      q.targetHeight, q.textureSourceWidth, q.textureSourceHeight);
            drawTexture(id, kind, 2);
        }
        return 1;
    }
    const float w = bitmap.getWidth(), h = bitmap.getHeight();
    auto drawTile = [&](float x, float y, float tileW, float tileH) {
        float sw = r.bitmapWidth, sh = r.bitmapHeight;
        // A tile narrower than the full texture cuts the source, counted from the texture's edge
        // and not the picture's: with offsetX 10, a bitmap width of 80 and a tile of 60, 30 are
        // cut and 50 remain.
        if (r.offsetX + r.bitmapWidth - tileW > 0)
            sw -= r.offsetX + r.bitmapWidth - tileW;
        if (r.offsetY + r.bitmapHeight - tileH > 0)
            sh -= r.offsetY + r.bitmapHeight - tileH;
        writeSourceQuad(kind, rotated, r.bitmapX, r.bitmapY, sw, sh, r.offsetX + x, r.offsetY + y, sw, sh,
                        r.sourceWidth, r.sourceHeight);
        matchSmoothing(id, bitmap.smoothing);
        drawTexture(id, kind, 2);
    };
    switch (bitmap.fillMode) {
    case BitmapFillMode::Repeat: {
        // A step of zero would keep the loops below from ending; the negated tests turn NaN away
        // too.
        if (!(w > 0) || !(r.textureWidth > 0) || !(r.textureHeight > 0))
            return 1;
        // A tile per texture size: bounded so that a huge node over a tiny texture ends.
        const double tiles = std::ceil(double(w) / r.textureWidth) * std::ceil(double(h) / r.textureHeight);
        // 10000 by 10000 over a 10 by 10 texture would be a million tiles. The negated test
        // refuses a NaN or infinite count as well.
        if (!(tiles <= 65536)) {
            if (firstWarning(kWarnRepeat, bitmap))
                nativeLog(LogLevel::Warning, "bitmap %d: %.0f repeated tiles, not drawn", bitmap.id(), tiles);
            return 1;
        }
        for (float x = 0; x < w; x += r.textureWidth) {
            for (float y = 0; y < h; y += r.textureHeight)
                drawTile(x, y, std::min(r.textureWidth, w - x), std::min(r.textureHeight, h - y));
        }
        break;
    }
    case BitmapFillMode::Clip:
        drawTile(0, 0, std::min(w, r.textureWidth), std::min(h, r.textureHeight));
        break;
    default: {
        // The offset scales with the picture: a texture 100 wide shown at 200 gives sx = 2, which
        // moves offsetX 10 to 20 and widens 80 to 160. An empty texture side gives 0 instead of a
        // division by zero.
        const float sx = r.textureWidth != 0 ? w / r.textureWidth : 0;
        const float sy = r.textureHeight != 0 ? h / r.textureHeight : 0;
        writeSourceQuad(kind, rotated, r.bitmapX, r.bitmapY, r.bitmapWidth, r.bitmapHeight, r.offsetX * sx,
                        r.offsetY * sy, r.bitmapWidth * sx, r.bitmapHeight * sy, r.sourceWidth, r.sourceHeight);
        matchSmoothing(id, bitmap.smoothing);
        drawTexture(id, kind, 2);
        break;
    }
    }
    return 1;
}

std::int32_t DisplayListWalk::drawParticles(ParticleSystem& particles, RenderTargetState& target, float offsetX,
                                            float offsetY)
{
    BitmapDataEntry* entry = entryOf(particles.bitmapData());
    if (!entry)
        return 0;
    const std::int32_t id = entry->id();
    const std::int32_t kind = std::max(entry->sourceKind(), 0);
    const TextureRecord& r = particles.textureRecord;
    // The offset goes into the particles' matrices below; left pending, it would be added again.
    m_renderer.pendingOffsetX = 0;
    m_renderer.pendingOffsetY = 0;
    std::vector<Particle> copies;
    copies.reserve(particles.particles().size());
    for (const auto& particle : particles.particles())
        copies.push_back(*particle);
    for (const Particle& particle : copies) {
        const Matrix2D m = particles.particleMatrix(particle);
        const Matrix2D savedMatrix = target.matrix;
        const float savedAlpha = target.alpha;
        concat(target, m.a, m.b, m.c, m.d, m.tx + offsetX, m.ty + offsetY);
        // A particle's alpha replaces the node's.
        target.alpha = particle.alpha;
        writeSourceQuad(kind, r.rotated > 0, r.bitmapX, r.bitmapY, r.bitmapWidth, r.bitmapHeight, r.offsetX, r.offsetY,
                        r.bitmapWidth, r.bitmapHeight, r.sourceWidth, r.sourceHeight);
        matchSmoothing(id, true);
        drawTexture(id, kind, 2);
        target.alpha = savedAlpha;
        target.matrix = savedMatrix;
    }
    return 1;
}

} // namespace ostrel::nr
