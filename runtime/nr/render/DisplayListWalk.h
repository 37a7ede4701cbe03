#pragma once

// The walk that turns a display subtree into the renderer's quads, meshes and
// commands: transforms, alpha and tint concatenate down the tree; blend modes,
// scroll and mask rectangles, mask nodes, cached bitmaps and filters become
// scissor boxes, stencil rectangles and offscreen targets. It makes no GL call
// itself, except that text fields and vector graphics are rasterised on the
// spot through the renderer's offscreen 2D context. Main thread.

#include "runtime/nr/display/DisplayObject.h"
#include "runtime/nr/render/DisplayListRenderer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace ostrel::nr {

class Bitmap;
class DisplayObject;
class DisplayObjectContainer;
class FilterData;
class ParticleSystem;
struct SceneTables;

class DisplayListWalk {
public:
    // Deeper trees are cut there: a chain built by script must not overflow the stack.
    static constexpr std::int32_t kMaxDepth = DisplayObject::kMaxWalkDepth;

    explicit DisplayListWalk(DisplayListRenderer& renderer);
    ~DisplayListWalk();
    DisplayListWalk(const DisplayListWalk&) = delete;
    DisplayListWalk& operator=(const DisplayListWalk&) = delete;

    // Draws `node` onto the screen target under `matrix`, then takes the matrix off again.
    void render(DisplayObject& node, const Matrix2D& matrix);
    // Number of things drawn, 0 for nothing.
    std::int32_t drawNode(DisplayObject& node, RenderTargetState& target, float offsetX, float offsetY);

    // Applies (a, b, c, d, tx, ty) before the target's matrix.
    static void concat(RenderTargetState& target, float a, float b, float c, float d, float tx, float ty);
    static void applyPendingOffset(RenderTargetState& target);
    // Frees the offscreen targets of nodes whose cache is off or that are gone.
    void pruneCaches();
    std::size_t cachedTargets() const { return m_caches.size(); }

private:
    using Target = std::unique_ptr<RenderTargetState>;

    // The target's translation with the renderer's pending offset and this offset mapped by its matrix.
    void origin(float offsetX, float offsetY, float& x, float& y) const;
    void writeQuad(bool rotated, float sourceX, float sourceY, float sourceW, float sourceH, float offsetX,
                   float offsetY, float destW, float destH, float textureW, float textureH);
    // False when the mesh cannot be drawn (logged once per node).
    bool writeMesh(const DisplayObject& node, const std::vector<float>& uvs, const std::vector<float>& positions,
                   const std::vector<float>& indices, float sourceX, float sourceY, float sourceW, float sourceH,
                   float offsetX, float offsetY, float destW, float destH, float textureW, float textureH,
                   std::int32_t& triangles);
    // The draw command of a texture quad, in its filtered form while the target has a direct filter.
    void drawTexture(std::int32_t textureId, std::int32_t kind, std::int32_t triangles);
    void drawRenderBuffer(std::int32_t renderBufferId);
    Target newTarget(float width, float height);
    void freeTarget(Target target);
    void switchTarget(RenderTargetState& target);
    void pushMaskRect(float x, float y, float width, float height);
    void popMaskRect(float x, float y, float width, float height);
    void setBlendMode(std::int32_t mode);
    // The node's mask node when it can be drawn: none when the mask is an ancestor of the
    // node or is being drawn as a mask already, since drawing it would draw the node again.
    DisplayObject* drawableMask(DisplayObject& node);
    // The bounds an offscreen target of the node covers: its filters' padding is cut so that
    // the padded bounds fit the target size limit and the content stays on the target.
    Rect targetBounds(DisplayObject& node);
    // True the first time a warning of this kind is asked for the node.
    bool firstWarning(std::int32_t kind, const DisplayObject& node);

    std::int32_t drawCached(DisplayObject& node, RenderTargetState& target, float offsetX, float offsetY);
    std::int32_t drawContent(DisplayObject& node, RenderTargetState& target, float offsetX, float offsetY);
    std::int32_t drawChildren(DisplayObjectContainer& container, RenderTargetState& target, float offsetX,
                              float offsetY);
    std::int32_t drawClipped(DisplayObject& node, RenderTargetState& target, float offsetX, float offsetY);
    std::int32_t drawMasked(DisplayObject& node, RenderTargetState& target, float offsetX, float offsetY);
    std::int32_t drawFiltered(DisplayObject& node, RenderTargetState& target, float offsetX, float offsetY);
    void drawTargetThroughFilter(FilterData& filter, RenderTargetState& source);
    std::int32_t drawBitmap(Bitmap& bitmap);
    std::int32_t drawParticles(ParticleSystem& particles, RenderTargetState& target, float offsetX, float offsetY);
    std::int32_t drawGraphicsQuad(DisplayObject& owner, std::int32_t drawId, bool storeResult);
    // A quad of a bitmap data's region, upside down within its own rectangle when the data is
    // a render buffer's picture.
    void writeSourceQuad(std::int32_t kind, bool rotated, float sourceX, float sourceY, float sourceW, float sourceH,
                         float offsetX, float offsetY, float destW, float destH, float textureW, float textureH);
    void matchSmoothing(std::int32_t bitmapDataId, bool smoothing);

    DisplayListRenderer& m_renderer;
    SceneTables& m_tables;
    RenderTargetState* m_current = nullptr;
    std::map<std::int32_t, Target> m_caches;
    std::int32_t m_depth = 0;
    bool m_depthWarned = false;
    // Masks being drawn into their offscreen targets, innermost last.
    std::vector<const DisplayObject*> m_masksDrawing;
    // (kind, node id) of the warnings given, so that a frame after frame fault logs once.
    std::set<std::pair<std::int32_t, std::int32_t>> m_warned;
};

// The premultiplied colour a target's alpha and tint give a vertex.
std::uint32_t quadColour(const RenderTargetState& target);

} // namespace ostrel::nr
